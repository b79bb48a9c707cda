#include "app/frmMain.h"

#include "app/Unbuilt.h"

void frmMain::cmdBrowseFile_Click()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::cmdAppendFile_Click()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::txtAppendFile_LostFocus()
{
    FUMIBAKO_UNBUILT();
}

void frmMain::cmdBrowseFolder_Click()
{
    FUMIBAKO_UNBUILT();
}
