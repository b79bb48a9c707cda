#include "app/frmMain.h"

#include "app/Unbuilt.h"

std::int16_t frmMain::GetIshFileList(QString &, QString &)
{
    FUMIBAKO_UNBUILT();
    return -1;
}

void frmMain::txtInputFile_LostFocus()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::txtInputFile_Change()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::cmdIshView_Click()
{
    FUMIBAKO_UNBUILT();
}
