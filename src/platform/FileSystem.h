#pragma once

#include <QString>

namespace platform {

// Makes one folder (its parent must exist). A folder that is already there counts as made, so a
// hidden folder, which the file search does not see, does not stop a path through it.
// Throws RuntimeError with the number of what the file system reported.
void makeFolder(const QString &path);

// The process's current folder, without a trailing separator unless it is the root. A folder
// removed while current is still named by the path it had; empty only when no name is left.
QString currentFolder();

} // namespace platform
