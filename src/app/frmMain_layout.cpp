#include "app/frmMain.h"

#include "app/Globals.h"
#include "info/AppIcon.h"
#include "platform/Centring.h"
#include "platform/Twips.h"
#include "platform/UiStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// How far the restore-only controls move up from their design places.
constexpr int kRestoreLift = 2400;
// Of the inner height of 4185 this leaves 3785; the lifted cmdIshView ends at 5760 + 315 - 2400 =
// 3675.
constexpr int kRestoreShorter = 400;

// The move is relative, so lifting a control twice would carry it too far up.
void liftTwips(QWidget *widget, int twips)
{
    widget->move(widget->x(), widget->y() - platform::twipsToPixelsY(twips));
}

void setBackground(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    box->setPalette(palette);
}

} // namespace

// FormWidth and FormHeight must be set before this call: ShowSyoriOptions copies them and
// centreByDesignSize subtracts them.
void frmMain::layoutAtStartup()
{
    // The captions fit their design widths only with compact indicators; every window shares it.
    platform::useDesignStyle();
    setWindowIcon(programIcon());
    ShowSyoriOptions(0);
    chkDecodeFile->setEnabled(false);
    for (QWidget *control : {static_cast<QWidget *>(fraSameFile), static_cast<QWidget *>(chkClipboard),
                             static_cast<QWidget *>(chkDecodeFile), static_cast<QWidget *>(fraDecodeFile),
                             static_cast<QWidget *>(cmdIshView)})
        liftTwips(control, kRestoreLift);
    cmdIshView->setEnabled(false);
    centreByDesignSize();

    // A black line with a white one a pixel below sets the menu bar off from the controls.
    const int innerWidth = centralWidget()->width();
    linMenu[0]->setGeometry(0, 0, innerWidth, 1);
    linMenu[1]->setGeometry(0, 1, innerWidth, 1);
}

void frmMain::centreByDesignSize()
{
    const QSize screen = platform::screenSizeTwips();
    // Whole twips, as the size is kept; the place is then put on the screen's own pixels.
    platform::moveOuterTo(this, QPointF((screen.width() - FormWidth) / 2 / platform::twipsPerPixelX(),
                                        (screen.height() - FormHeight) / 2 / platform::twipsPerPixelY()));
}

void frmMain::setInputFileText(const QString &text)
{
    // The box's change handler runs for every text that code puts in, the same text too, so the
    // restore commands always follow the box.
    if (txtInputFile->text() == text)
        txtInputFile_Change();
    else
        txtInputFile->setText(text);
}

void frmMain::setInputFileLocked(bool locked)
{
    // Read-only stops typing but not setText from code. ShowSyoriOptions reads this state back to
    // tell whether the box is locked.
    txtInputFile->setReadOnly(locked);
    setBackground(txtInputFile, locked ? QColor(192, 192, 192) : QColor(255, 255, 255));
}

void frmMain::ShowSyoriOptions(std::int16_t index)
{
    if (index == 0) {
        ShowRestoreFlag = false;
        ShowFlag = true;
        lblOption->setText(u"作成オプション"_s);
        NewWidth = FormWidth;
        NewHeight = FormHeight;
        if (txtInputFile->isReadOnly()) {
            setInputFileLocked(false);
            setInputFileText(LastInputFile[0]);
        }
    } else {
        ShowFlag = false;
        ShowRestoreFlag = true;
        lblOption->setText(u"復元オプション"_s);
        NewWidth = FormWidth;
        NewHeight = std::int16_t(FormHeight - kRestoreShorter);
        ClipboardRestore();
    }

    for (QWidget *control : {static_cast<QWidget *>(chkEscape), static_cast<QWidget *>(lblTitleLine),
                             static_cast<QWidget *>(txtTitleLine), static_cast<QWidget *>(fraOS)})
        control->setVisible(ShowFlag);
    for (QRadioButton *button : optOS)
        button->setVisible(ShowFlag);
    fraMode->setVisible(ShowFlag);
    for (QRadioButton *button : optMode)
        button->setVisible(ShowFlag);
    chkAppendFile->setVisible(ShowFlag);

    // This has to follow the lines above, because it overwrites ShowFlag with its own result: in
    // creating mode with chkAppendFile unchecked, the flag turns false here.
    ShowAppendFile();

    fraSameFile->setVisible(ShowRestoreFlag);
    for (QRadioButton *button : optSameFile)
        button->setVisible(ShowRestoreFlag);
    cmdIshView->setVisible(ShowRestoreFlag);
    chkClipboard->setVisible(ShowRestoreFlag);
    chkDecodeFile->setVisible(ShowRestoreFlag);

    ShowDecodeFile();
}

void frmMain::ShowAppendFile()
{
    ShowFlag = chkAppendFile->isChecked() && optSyori[0]->isChecked();
    cmdAppendFile->setVisible(ShowFlag);
    txtAppendFile->setVisible(ShowFlag);
}

void frmMain::optSyori_Click(std::int16_t index)
{
    ShowSyoriOptions(index);
    if (optSyori[0]->isChecked()) {
        // ShowSyoriOptions refills the box only if it was locked; this call also covers a box left
        // unlocked.
        setInputFileText(LastInputFile[0]);
        cmdBrowseFile->setEnabled(true);
    } else if (chkClipboard->isChecked()) {
        cmdBrowseFile->setEnabled(false);
    }
}

void frmMain::chkAppendFile_Click()
{
    ShowAppendFile();
}

void frmMain::mnuFileSelection_Click(std::int16_t index)
{
    // Index 2 is the separator and falls to the default.
    switch (index) {
    case 0:
        cmdBrowseFile_Click();
        break;
    case 1:
        cmdBrowseFolder_Click();
        break;
    case 3:
        cmdExit_Click();
        break;
    default:
        break;
    }
}
