#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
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
    std::unique_ptr<char, decltype(&::free)> folder(::getcwd(nullptr, 0), ::free);
    if (!folder)
        throw RuntimeError::fromErrno(errno);
    return QFile::decodeName(folder.get());
}

} // namespace platform
