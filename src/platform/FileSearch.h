#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Whether a plain file matches `pattern`: a path whose last component may hold the wildcards * and ?
// (matched with the file system's own case rule). Read-only files count; folders, hidden files (a
// name beginning with ".") and special files (devices, sockets, pipes) do not.
// Throws RuntimeError when a folder cannot be read or the file system refuses the name.
bool fileExists(const QString &pattern);

// The same search with folders admitted as matches. The empty path stands for the current folder
// (and, as the first prefix of an absolute path, for the root), which exists.
bool fileOrFolderExists(const QString &pattern);

// The plain files that `pattern` matches, as fileExists() counts them: the path itself when it
// holds no wildcard. Throws as fileExists() does.
QStringList matchingFiles(const QString &pattern);

// Whether two paths name one file (the same file on the same device), links followed.
bool isSameFile(const QString &one, const QString &other);

} // namespace platform
