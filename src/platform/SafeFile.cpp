#include "platform/SafeFile.h"

#include "platform/RuntimeError.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Refuses anything at path that a write could be redirected through.
void checkReplaceable(const QByteArray &path)
{
    struct stat status
    {
    };
    if (::lstat(path.constData(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throw RuntimeError::fromErrno(errno);
    }
    if (S_ISLNK(status.st_mode))
        throw RuntimeError::fromErrno(ELOOP);
    if (!S_ISREG(status.st_mode))
        throw RuntimeError::fromErrno(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (status.st_uid != ::geteuid() || status.st_nlink != 1)
        throw RuntimeError::fromErrno(EACCES);
}

// Owns the new file until it has taken the target's place.
class NewFile
{
public:
    explicit NewFile(const QByteArray &target) : m_name(target + ".XXXXXX")
    {
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        if (m_fd < 0)
            throw RuntimeError::fromErrno(errno);
    }
    ~NewFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_placed)
            ::unlink(m_name.constData());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    void write(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw RuntimeError::fromErrno(errno);
            }
            data += written;
            left -= written;
        }
    }

    void placeAt(const QByteArray &target)
    {
        const int fd = m_fd;
        m_fd = -1;
        // A full disk or quota may show itself only when the file is closed.
        if (::close(fd) != 0)
            throw RuntimeError::fromErrno(errno);
        if (::rename(m_name.constData(), target.constData()) != 0)
            throw RuntimeError::fromErrno(errno);
        m_placed = true;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_placed = false;
};

} // namespace

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        throw RuntimeError::fromNumber(ErrorNumber::BadFileName);
    checkReplaceable(target);
    NewFile file(target);
    file.write(bytes);
    file.placeAt(target);
}

void deleteFile(const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    if (target.isEmpty())
        throw RuntimeError::fromNumber(ErrorNumber::BadFileName);
    if (::unlink(target.constData()) != 0)
        throw RuntimeError::fromErrno(errno);
}

} // namespace platform
