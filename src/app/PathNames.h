#pragma once

#include "platform/TempFolder.h"

#include <QString>

// Cut a path into its parts by text alone; the file system is never asked.
// The separator defaults to this platform's own.

// Everything up to and including the last separator; empty without one.
QString GetPathName(const QString &path, QChar separator = QLatin1Char(platform::kPathSeparator));
// Everything before the last "."; the whole path without one.
QString GetPathFile(const QString &path);
// Everything after the last separator; the whole path without one.
QString GetFileName(const QString &path, QChar separator = QLatin1Char(platform::kPathSeparator));
// Everything after the last "."; empty without one. The dot may stand in a folder name.
QString GetExtName(const QString &path);
