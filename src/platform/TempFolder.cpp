#include "platform/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only a real folder of ours that nobody else can write into is safe for a file of fixed name.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st
    {
    };
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QByteArray withoutTrailingSeparators(QByteArray path)
{
    while (path.size() > 1 && path.endsWith(kPathSeparator))
        path.chop(1);
    return path;
}

} // namespace

QByteArray privateTempFolder()
{
    const QByteArray runtime = withoutTrailingSeparators(qgetenv("XDG_RUNTIME_DIR"));
    if (isPrivateFolder(runtime))
        return runtime;

    return ownFolderIn(systemTempFolder());
}

QByteArray systemTempFolder()
{
    const QByteArray base = withoutTrailingSeparators(qgetenv("TMPDIR"));
    return base.isEmpty() || base.front() != kPathSeparator ? QByteArray("/tmp") : base;
}

QByteArray ownFolderIn(const QByteArray &base)
{
    const QByteArray own = base + "/fumibako-" + QByteArray::number(static_cast<qulonglong>(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? own : QByteArray();
}

int getTempPath(char *buffer, int size)
{
    QByteArray folder = privateTempFolder();
    if (folder.isEmpty())
        return 0;
    if (!folder.endsWith(kPathSeparator))
        folder.append(kPathSeparator);
    if (folder.size() + 1 > size)
        return 0;
    std::memcpy(buffer, folder.constData(), static_cast<size_t>(folder.size()) + 1);
    return static_cast<int>(folder.size());
}

} // namespace platform
