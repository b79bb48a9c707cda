#include "BusyLock.h"

#include "fd.h"
#include "ish/privatefolder.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ish32 {

namespace {

constexpr const char *kLockName = "ish32.lock";
// The lock's own folder in the temporary folder, when the runtime folder is not private.
constexpr const char *kFolderPrefix = "ish32-";

// Only this process's calls; the lock file adds the other processes.
std::atomic<bool> g_busyHere{false};

using ish::detail::Fd;

int openLockFile(bool create)
{
    std::string folder;
    const Fd dir(ish::openPrivateRuntimeFolder(kFolderPrefix, create, folder));
    if (dir.get() < 0)
        return -1;
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    return ::openat(dir.get(), kLockName, flags, 0600);
}

struct flock wholeFile(short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

std::string lockFilePath()
{
    std::string folder;
    const Fd dir(ish::openPrivateRuntimeFolder(kFolderPrefix, true, folder));
    return dir.get() < 0 ? std::string() : folder + "/" + kLockName;
}

bool isRunning()
{
    if (g_busyHere.load())
        return true;
    const Fd fd(openLockFile(false));
    if (fd.get() < 0)
        return false;
    // Open-file-description locks conflict even within one process and can be tested without
    // taking them.
    struct flock probe = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

BusyLock::BusyLock()
{
    if (g_busyHere.exchange(true))
        return;
    Fd fd(openLockFile(true));
    if (fd.get() >= 0) {
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
            // EAGAIN or EACCES: another process is at work. Any other failure leaves only the
            // in-process flag, which must not keep the user from working.
            if (errno == EAGAIN || errno == EACCES) {
                g_busyHere.store(false);
                return;
            }
        } else {
            m_fd = fd.release();
        }
    }
    m_acquired = true;
}

BusyLock::~BusyLock()
{
    if (!m_acquired)
        return;
    if (m_fd >= 0)
        ::close(m_fd);
    g_busyHere.store(false);
}

} // namespace ish32
