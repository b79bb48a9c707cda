#include "app/frmMain.h"

#include "app/Unbuilt.h"

void frmMain::Form_OLEDragDrop(const QStringList &)
{
    FUMIBAKO_UNBUILT();
}
