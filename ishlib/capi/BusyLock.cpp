#include "BusyLock.h"

#include "fd.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ish32 {

namespace {

constexpr const char *kLockName = "ish32.lock";

// Only this process's calls; the lock file adds the other processes.
std::atomic<bool> g_busyHere{false};

using ish::detail::Fd;

// A folder counts only when it is ours and nobody else may enter it; otherwise another user could
// hold our lock or plant a link where the lock file goes.
bool isPrivateFolder(int dirFd)
{
    struct stat st
    {
    };
    return ::fstat(dirFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

int openPrivateFolder(const std::string &path)
{
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0 || !isPrivateFolder(dir.get()))
        return -1;
    return dir.release();
}

// Without its trailing slashes: "link/" would lead an open through the link that O_NOFOLLOW refuses.
std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    std::string path = value && value[0] == '/' ? std::string(value) : std::string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string tempPrivateFolder(bool create)
{
    std::string temp = absoluteEnv("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    std::string folder = temp + "/ish32-" + std::to_string(::geteuid());
    if (create)
        ::mkdir(folder.c_str(), 0700);
    return folder;
}

// The folder that holds the lock file, open, or -1; `path` gets its path.
int lockFolder(bool create, std::string *path)
{
    const std::string runtime = absoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        const int fd = openPrivateFolder(runtime);
        if (fd >= 0) {
            *path = runtime;
            return fd;
        }
    }
    const std::string folder = tempPrivateFolder(create);
    const int fd = openPrivateFolder(folder);
    if (fd >= 0)
        *path = folder;
    return fd;
}

int openLockFile(bool create)
{
    std::string folder;
    const Fd dir(lockFolder(create, &folder));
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
    const Fd dir(lockFolder(true, &folder));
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
