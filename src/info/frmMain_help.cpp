#include "app/frmMain.h"

#include "app/Unbuilt.h"

void frmMain::mnuHelpSelection_Click(std::int16_t)
{
    FUMIBAKO_UNBUILT();
}
