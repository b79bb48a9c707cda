#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void makeFolder(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        throw RuntimeError::fromNumber(ErrorNumber::BadFileName);
    const QByteArray bytes = QFile::encodeName(path);
    if (::mkdir(bytes.constData(), 0777) == 0)
        return;
    const int error = errno;
    struct stat st
    {
    };
    if (error == EEXIST && ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    throw RuntimeError::fromErrno(error);
}

QString currentFolder()
{
    const std::unique_ptr<char, decltype(&::free)> folder(::getcwd(nullptr, 0), ::free);
    if (folder)
        return QFile::decodeName(folder.get());
    // The kernel still knows where a removed folder stood, and marks it so.
    char link[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/cwd", link, sizeof link);
    if (length <= 0 || length >= ssize_t(sizeof link))
        return QString();
    QByteArray path(link, length);
    const QByteArray removed = " (deleted)";
    if (path.endsWith(removed))
        path.chop(removed.size());
    return QFile::decodeName(path);
}

} // namespace platform
