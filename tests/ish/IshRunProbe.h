#pragma once

#include "app/frmMain.h"

#include <QString>

// Reaches the window's library steps that no control of its own calls (the check runs only for a
// drop), so tests can drive them one by one.
class IshRunProbe
{
public:
    static bool checkIshDll(frmMain &window) { return window.CheckIshDll(); }
    static bool execIsh(frmMain &window, const QString &commandLine, bool quiet)
    {
        return window.ExecIsh(commandLine, quiet);
    }
    static bool makeFolder(frmMain &window, QString &folder) { return window.MakeFolder(folder); }
    static QString outputFolder(const frmMain &window) { return window.GetOutputFolder(); }
};
