#pragma once

#include "ish/CommandLine.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a drop batch does with one dropped file.
enum class BatchKind
{
    Create,  // encoded into the batch's new ish file, which it creates
    Append,  // encoded and appended to that file
    Restore, // holds ish data and is restored
};

// The plan of one drop, made before anything runs. Every command has the same fixed switches
// whatever the window's settings, and writes into the folder of the last dropped file.
struct DropBatch
{
    std::vector<BatchKind> kinds;
    // The ish file the batch creates; empty when every file is restored.
    QString createTarget;
    // One line per file, each after a CrLf: its number, its name, a tab and what is done to it.
    QString summary;
    // Where every command writes and the closing message points; empty for a bare name.
    QString outputFolder;
    QStringList commands;
};

// The plan for `files` (full paths in the drop's order, as the list query left them), given for
// each whether the list query found ish data in it. Both lists have the same length.
DropBatch planDropBatch(const QStringList &files, const std::vector<bool> &holdsIsh, const SwitchTables &switches);
