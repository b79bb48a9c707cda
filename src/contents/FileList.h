#pragma once

#include <QString>
#include <QStringList>

// The archive names of a file list text: lines are ended by LF (a CR stays in its line, text after
// the last LF is no line); from line 9 every odd-numbered line is a name, up to the first odd line
// that begins with "-----".
QStringList archiveNames(const QString &fileListText);
