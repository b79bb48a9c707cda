#pragma once

#include <QString>
#include <QStringList>

// The archive names of a file list text: lines are ended by LF (a CR stays in its line, text after
// the last LF is no line); from line 9 every odd-numbered line is a name, up to the first odd line
// that begins with "-----".
QStringList archiveNames(const QString &fileListText);

// The file list text as the list window shows it: up to the first NUL, every line indented by one
// space, each LF turned into CR LF.
QString displayText(const QString &fileListText);
