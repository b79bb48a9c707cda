#include "platform/TempFolder.h"

#include "ish/privatefolder.h"

#include <cstring>
#include <string>

#include <unistd.h>

namespace platform {

namespace {

constexpr const char *kFolderPrefix = "fumibako-";

// The path of a folder the check opened; the program keeps only the path.
QByteArray pathOf(int fd, const std::string &path)
{
    if (fd < 0)
        return {};
    ::close(fd);
    return QByteArray::fromStdString(path);
}

} // namespace

QByteArray privateTempFolder()
{
    std::string path;
    const int fd = ish::openPrivateRuntimeFolder(kFolderPrefix, true, path);
    return pathOf(fd, path);
}

QByteArray systemTempFolder()
{
    return QByteArray::fromStdString(ish::systemTempFolder());
}

QByteArray ownFolderIn(const QByteArray &base)
{
    std::string path;
    const int fd = ish::openOwnFolder(base.toStdString(), kFolderPrefix, true, path);
    return pathOf(fd, path);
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
