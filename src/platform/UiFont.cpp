#include "platform/UiFont.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace platform {

QFont uiFont()
{
    // The designs are measured for the proportional Japanese Gothic face; IPA P Gothic has its
    // narrow Latin letters too, where the desktop's default face would overflow the captions.
    QFont font = QApplication::font();
    font.setFamilies({u"IPAPGothic"_s, u"IPAGothic"_s, font.family()});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

} // namespace platform
