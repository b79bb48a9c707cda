#include "platform/UiFont.h"

#include <QApplication>

namespace platform {

QFont uiFont()
{
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}

} // namespace platform
