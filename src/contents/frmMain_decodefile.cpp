#include "app/frmMain.h"

#include "app/Globals.h"
#include "contents/FileList.h"
#include "contents/frmIshView.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

// The panel makes the restore-mode window this much taller than the create-mode one.
constexpr int kPanelTaller = 300;
constexpr int kRestoreShorter = 400;
// The editor is this much wider and shorter than the viewer, to fit a long choice on one line.
constexpr int kEditorWider = 1600;
constexpr int kEditorShorter = 1600;
constexpr int kF2 = 113;
constexpr int kShiftBit = 1;

} // namespace

void frmMain::ShowDecodeFile()
{
    bool show = false;
    if (chkDecodeFile->isChecked() && optSyori[1]->isChecked()) {
        NewWidth = FormWidth;
        NewHeight = std::int16_t(FormHeight + kPanelTaller);
        show = true;
        if (txtInputFile->text() != ListedFile) {
            ListedFile = txtInputFile->text();
            txtDecodeFile->clear();
            lstDecodeFile->clear();
            lstDecodeFile->addItems(archiveNames(FileListText));
        }
    } else if (!chkDecodeFile->isChecked() && optSyori[1]->isChecked()) {
        NewWidth = FormWidth;
        NewHeight = std::int16_t(FormHeight - kRestoreShorter);
    }
    fraDecodeFile->setVisible(show);
    lblDecodeFile->setVisible(show);
    txtDecodeFile->setVisible(show);
    lstDecodeFile->setVisible(show);
    Form_Resize();
}

void frmMain::EditDecodeFile()
{
    IshViewMode = u"DecodeFile"_s;
    frmIshView editor(this);
    editor.setOuterSizeTwips(editor.initWidth() + kEditorWider, editor.initHeight() - kEditorShorter);
    editor.setWindowTitle(u"復元ファイル指定の編集"_s);
    editor.txtDetail->resize(platform::twipsToPixelsX(editor.initDetailWidth() + kEditorWider),
                             platform::twipsToPixelsY(editor.initDetailHeight() - kEditorShorter));
    editor.cmdCopy->move(platform::twipsToPixelsX(editor.initCopyLeft() + kEditorWider),
                         platform::twipsToPixelsY(editor.initButtonTop() - kEditorShorter));
    editor.cmdClose->move(platform::twipsToPixelsX(editor.initCloseLeft() + kEditorWider),
                          platform::twipsToPixelsY(editor.initButtonTop() - kEditorShorter));
    editor.cmdCopy->setText(u"OK"_s);
    editor.cmdClose->setText(u"ｷｬﾝｾﾙ"_s);
    editor.txtDetail->setReadOnly(false);
    editor.setDetailText(txtDecodeFile->text());
    editor.setTabIndexes({editor.txtDetail, editor.cmdCopy, editor.cmdClose});
    editor.exec();
}

void frmMain::chkDecodeFile_Click()
{
    ShowDecodeFile();
}

void frmMain::lstDecodeFile_Click()
{
    QString choice;
    for (int i = 0; i < lstDecodeFile->count(); ++i) {
        const QListWidgetItem *item = lstDecodeFile->item(i);
        if (!item->isSelected())
            continue;
        if (!choice.isEmpty())
            choice += u';';
        choice += item->text();
    }
    txtDecodeFile->setText(choice);
}

void frmMain::txtDecodeFile_DblClick()
{
    EditDecodeFile();
}

void frmMain::txtDecodeFile_KeyDown(int keyCode, int shift)
{
    if (keyCode == kF2 && ((shift & kShiftBit) != 0 || shift == 0))
        EditDecodeFile();
}
