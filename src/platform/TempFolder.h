#pragma once

#include <QByteArray>

namespace platform {

// The folder separator of this platform's paths.
constexpr char kPathSeparator = '/';

// The user's private temporary folder, in the narrow encoding: $XDG_RUNTIME_DIR when it is an absolute
// path and private, else a folder of the user's own (0700, not a link) in the system temporary folder, made
// when missing. Empty when neither is safe to use.
QByteArray privateTempFolder();

// The system temporary folder: $TMPDIR when it is an absolute path, else /tmp.
QByteArray systemTempFolder();

// The user's own folder (0700, not a link) in `base`, made when missing; empty when it is not safe.
QByteArray ownFolderIn(const QByteArray &base);

// Writes the private temporary folder with a trailing separator and a NUL into buffer, as the
// classic GetTempPath does, and returns its length; 0 when there is none or when it does not fit
// into size bytes with its NUL.
int getTempPath(char *buffer, int size);

} // namespace platform
