#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Gives the file at path exactly these bytes, whole or not at all: they go into a new private file
// (mode 0600) beside it, which then replaces it. A link, a folder or any other non-plain file at
// path is refused, never followed or replaced, so nobody can point the write elsewhere. Throws
// RuntimeError.
void writeWholeFile(const QString &path, const QByteArray &bytes);

// Deletes the file at path; a link is removed itself, never what it points to. Throws RuntimeError.
void deleteFile(const QString &path);

} // namespace platform
