#include "app/frmMain.h"

#include "contents/FileList.h"
#include "contents/frmIshView.h"
#include "ish/CommandLine.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace {

// The panel makes the restore-mode window this much taller than the create-mode one.
constexpr int kPanelTaller = 300;
constexpr int kRestoreShorter = 400;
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
    frmIshView editor(this);
    editor.setMode(IshViewMode::DecodeFile);
    editor.setDetailText(txtDecodeFile->text());
    // Only OK hands the text back; the selection in the list stays as it was.
    if (editor.exec() == QDialog::Accepted)
        txtDecodeFile->setText(editor.detailText());
}

void frmMain::chkDecodeFile_Click()
{
    ShowDecodeFile();
}

void frmMain::lstDecodeFile_Click()
{
    QStringList listed, chosen;
    for (int i = 0; i < lstDecodeFile->count(); ++i) {
        const QListWidgetItem *item = lstDecodeFile->item(i);
        listed.append(item->text());
        if (item->isSelected())
            chosen.append(item->text());
    }
    // A chosen name restores that file alone, whatever it holds: one that a pattern could not stand for goes
    // in quotes.
    txtDecodeFile->setText(chosenPatterns(chosen, listed).join(u';'));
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
