#include "app/frmMain.h"

#include "app/Globals.h"
#include "info/frmAbout.h"
#include "platform/Messages.h"

using namespace Qt::StringLiterals;

void frmMain::mnuHelpSelection_Click(std::int16_t index)
{
    switch (index) {
    case 0:
        platform::showMessage(this,
                              u"Fumibako のヘルプは、現在のところツールヒントで"_s + CrLf +
                                  u"行っています。　m(__.__)m"_s + CrLf + CrLf +
                                  u"各コントロールにマウスをポイントし、１秒間待てば"_s + CrLf +
                                  u"ツールヒントが表示されます。　(^o^)v"_s,
                              u"Fumibako HELP について"_s, QMessageBox::Information);
        break;
    case 2: {
        frmAbout about(this);
        about.exec();
        break;
    }
    default:
        break;
    }
}
