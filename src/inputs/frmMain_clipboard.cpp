#include "app/frmMain.h"

#include "app/Unbuilt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

void frmMain::chkClipboard_Click()
{
    ClipboardRestore();
}

void frmMain::ClipboardRestore()
{
    if (!chkClipboard->isChecked()) {
        UnlockInputFile();
        cmdBrowseFile->setEnabled(true);
        FileListText = SavedFileListText;
    } else {
        FUMIBAKO_UNBUILT();
    }
    if (chkDecodeFile->isChecked()) {
        chkDecodeFile->setChecked(false);
        ShowDecodeFile();
    }
}

void frmMain::UnlockInputFile()
{
    setInputFileLocked(false);
    txtInputFile->setText(LastInputFile[1]);
}
