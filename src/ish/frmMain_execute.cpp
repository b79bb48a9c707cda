#include "app/frmMain.h"

#include "app/Unbuilt.h"

bool frmMain::CheckIshDll()
{
    FUMIBAKO_UNBUILT();
    return false;
}

bool frmMain::ExecIsh(QString &, bool)
{
    FUMIBAKO_UNBUILT();
    return false;
}

QString frmMain::GetOutputFolder() const
{
    FUMIBAKO_UNBUILT();
    return {};
}

void frmMain::cmdExcute_Click()
{
    FUMIBAKO_UNBUILT();
}

bool frmMain::MakeFolder(QString &)
{
    FUMIBAKO_UNBUILT();
    return false;
}
