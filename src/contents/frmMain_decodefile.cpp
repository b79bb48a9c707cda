#include "app/frmMain.h"

#include "app/Unbuilt.h"
#include "contents/FileList.h"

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
    FUMIBAKO_UNBUILT();
}

void frmMain::chkDecodeFile_Click()
{
    ShowDecodeFile();
}

void frmMain::lstDecodeFile_Click()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::txtDecodeFile_DblClick()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::txtDecodeFile_KeyDown(int, int)
{
    FUMIBAKO_UNBUILT();
}
