#include "app/frmMain.h"

#include "app/PathNames.h"
#include "choosers/basComdlg.h"
#include "choosers/frmFolder.h"

#include <QLineEdit>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

// Whatever the dialog did, the box gets the focus with the caret after its text.
void focusAtEnd(QLineEdit *box)
{
    box->setFocus(Qt::OtherFocusReason);
    box->end(false);
}

} // namespace

void frmMain::cmdBrowseFile_Click()
{
    QString filter;
    QString title;
    if (optSyori[0]->isChecked()) {
        filter = u"LHA圧縮ﾌｧｲﾙ (*.lzh)|*.lzh|All Files (*.*)|*.*|"_s;
        title = u"ISH形式作成対象ファイルを選択"_s;
    } else {
        filter = u"ISH形式ﾌｧｲﾙ (*.ish)|*.ish|All Files (*.*)|*.*|"_s;
        title = u"ISH形式復元対象ファイルを選択"_s;
    }
    const QString chosen = OpenFileDialog(this, filter, title);
    // The box's own checks run when it loses the focus, not here.
    if (!chosen.isEmpty())
        setInputFileText(chosen);
    focusAtEnd(txtInputFile);
}

void frmMain::cmdAppendFile_Click()
{
    const QString chosen =
        OpenFileDialog(this, u"ISH形式ﾌｧｲﾙ (*.ish)|*.ish|All Files (*.*)|*.*|"_s, u"ISH形式追加先ファイルを選択"_s);
    if (!chosen.isEmpty())
        txtAppendFile->setText(chosen);
    focusAtEnd(txtAppendFile);
}

void frmMain::txtAppendFile_LostFocus()
{
    // Only a name with no extension at all gets one; a dot in a folder name counts as one.
    if (!txtAppendFile->text().isEmpty() && GetExtName(txtAppendFile->text()).isEmpty())
        txtAppendFile->setText(txtAppendFile->text() + u".ish"_s);
}

void frmMain::cmdBrowseFolder_Click()
{
    frmFolder folder(txtOutputFolder, this);
    folder.exec();
}
