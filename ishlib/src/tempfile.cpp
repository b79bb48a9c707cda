#include "tempfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ish::detail {

namespace {

// Where the signal handler finds the hidden names of the files being written: a folder's descriptor and
// a name in it. Plain arrays and lock-free flags, since a handler may only read those.
constexpr int kSlots = 8;
struct Slot
{
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    int dir = AT_FDCWD;
    char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

int claimSlot(int dir, const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].used.compare_exchange_strong(expected, true)) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].dir = dir;
            g_slots[i].ready.store(true);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int &slot)
{
    if (slot < 0)
        return;
    g_slots[slot].ready.store(false);
    g_slots[slot].used.store(false);
    slot = -1;
}

extern "C" void removeTempFilesAndEnd(int signal)
{
    for (Slot &slot : g_slots)
        if (slot.ready.load())
            ::unlinkat(slot.dir, slot.path, 0);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr std::string_view kTempSuffix = ".ishtmp";

constexpr std::size_t kRandomDigits = 12;

std::string randomHex()
{
    std::random_device rd;
    const std::uint64_t v = (std::uint64_t{rd()} << 32) | rd();
    char text[kRandomDigits + 1];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(v & 0xFFFFFFFFFFFFull));
    return text;
}

// ".NAME.RANDOM.ishtmp", NAME cut so that the whole stays a short name.
std::string tempNameFor(const std::string &name)
{
    std::string stem = name.substr(0, 200);
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
        stem.pop_back();
    if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
        stem.pop_back();
    return "." + stem + "." + randomHex() + std::string(kTempSuffix);
}

// A new file in `dir` under the first name that `nameOf()` gives and no file holds, never through a link: its
// descriptor, with that name in `made`; -1 with errno when none could be made.
template <typename NameOf>
int createFresh(int dir, NameOf &&nameOf, int access, mode_t mode, std::string &made)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = nameOf();
        const int fd = ::openat(dir, made.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A run at work holds this lock on its file for as long as the file may be needed.
bool lockForWork(int fd)
{
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool sameFile(const struct ::stat &a, const struct ::stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder `dir` is the file open as `fd`.
bool names(int dir, const std::string &name, int fd)
{
    struct ::stat named
    {
    };
    struct ::stat open
    {
    };
    return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           sameFile(named, open);
}

// The steps that give an open file a name, with what they need made beforehand: a child process runs them
// from memory it shares with this one and may allocate nothing.
struct Linking
{
    int dir = -1;
    int fd = -1;
    char self[32] = {}; // the descriptor's name under /proc
    const char *hidden = nullptr;
    const char *name = nullptr;
    int error = 0;
};

// Links the file open as `fd` as `to` in `dir`: through /proc, or, where there is none, through the
// descriptor itself, which only a privileged process may. errno or 0.
int linkDescriptor(const Linking &l, const char *to)
{
    if (::linkat(AT_FDCWD, l.self, l.dir, to, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == ENOENT && ::linkat(l.fd, "", l.dir, to, AT_EMPTY_PATH) == 0)
        return 0;
    return errno;
}

// Over an existing file: the new one under a hidden name, then renamed over it.
int linkAndRename(void *arg)
{
    auto &l = *static_cast<Linking *>(arg);
    l.error = linkDescriptor(l, l.hidden);
    if (l.error == 0 && ::renameat(l.dir, l.hidden, l.dir, l.name) != 0) {
        l.error = errno;
        ::unlinkat(l.dir, l.hidden, 0);
    }
    return 0;
}

// Runs `steps` to their end in a child process that shares this one's memory and descriptors, and waits
// for it. A SIGKILL of this process, which nothing can catch, then cannot fall between two steps: the
// child is another process and finishes them. No signal reaches the child; this thread waits meanwhile.
// false when no child could be started.
bool runToTheEnd(int (*steps)(void *), void *arg)
{
    constexpr std::size_t kStack = 64 * 1024;
    void *stack = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // No exit signal: a caller's handler of SIGCHLD neither hears of the child nor reaps it.
    const pid_t child = ::clone(steps, static_cast<char *>(stack) + kStack, CLONE_VM | CLONE_VFORK, arg);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
        }
    }
    ::munmap(stack, kStack);
    return child > 0;
}

Linking linkingOf(int dir, int fd, const std::string &name)
{
    Linking l;
    l.dir = dir;
    l.fd = fd;
    std::snprintf(l.self, sizeof l.self, "/proc/self/fd/%d", fd);
    l.name = name.c_str();
    return l;
}

} // namespace

bool isTempName(std::string_view name)
{
    // ".NAME.RANDOM.ishtmp" with RANDOM of kRandomDigits hexadecimal digits. Older versions wrote decimal
    // digits and took no lock, so a file of theirs cannot tell whether its run still lives: it stays.
    if (name.size() < 3 + kRandomDigits + kTempSuffix.size() || name[0] != '.' || !name.ends_with(kTempSuffix))
        return false;
    name.remove_suffix(kTempSuffix.size());
    const std::string_view random = name.substr(name.size() - kRandomDigits);
    return name[name.size() - kRandomDigits - 1] == '.' &&
           random.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TempFile::~TempFile()
{
    discard();
}

int TempFile::create(const std::filesystem::path &target, Form form)
{
    Folder folder;
    if (const int e = folder.open(target.has_parent_path() ? target.parent_path() : std::filesystem::path(".")))
        return e;
    return create(folder, target.filename().string(), form);
}

int TempFile::create(const Folder &folder, const std::string &name, Form form)
{
    discard();
    m_dir = Fd(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    if (!m_dir.valid())
        return errno;
    m_folderPath = folder.path();
    m_name = name;
    m_written = 0;
    // Never readable by more than the file it replaces, not even while it is written.
    struct ::stat old
    {
    };
    const mode_t mode = folder.stat(name, old) && S_ISREG(old.st_mode) ? (old.st_mode & 0777) : 0666;
    if (form == Form::Unnamed) {
        const int fd = ::openat(m_dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_fd = Fd(fd);
            lockForWork(fd);
            return 0;
        }
        // EOPNOTSUPP (or EISDIR, EINVAL from older kernels): no unnamed files here.
    }
    return createNamed(mode);
}

int TempFile::createNamed(mode_t mode)
{
    std::string candidate;
    const int fd = createFresh(
        m_dir.get(), [this] { return tempNameFor(m_name); }, O_RDWR, mode, candidate);
    if (fd < 0)
        return errno;
    m_fd = Fd(fd);
    m_hidden = candidate;
    m_tempPath = m_folderPath / candidate;
    m_slot = claimSlot(m_dir.get(), m_hidden);
    lockForWork(fd);
    return 0;
}

int TempFile::write(const void *data, std::size_t size)
{
    return writeCounted(m_fd.get(), data, size, m_written);
}

int TempFile::pwrite(const void *data, std::size_t size, std::uint64_t offset)
{
    return writeAt(m_fd.get(), data, size, offset);
}

int TempFile::commit(std::int64_t mtime, Flush flush)
{
    if (!m_fd.valid())
        return EBADF;
    if (mtime >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
        if (::futimens(m_fd.get(), times) != 0)
            return errno;
    }
    struct ::stat old
    {
    };
    const bool replacing = ::fstatat(m_dir.get(), m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && S_ISREG(old.st_mode) && ::fchmod(m_fd.get(), old.st_mode & 0777) != 0)
        return errno;
    // The name may reach the disk before the data does (xfs, ext4 without its rename heuristic): a power loss
    // would leave the old name on an incomplete file where the user had a whole one.
    bool synced = false;
    if (flush == Flush::Everything || replacing) {
        if ((flush == Flush::Everything ? ::fsync(m_fd.get()) : ::fdatasync(m_fd.get())) != 0)
            return errno;
        synced = true;
    }
    if (const int e = m_hidden.empty() ? linkInPlace(synced) : renameInPlace())
        return e;
    return flush == Flush::Everything ? syncFolder() : 0;
}

int TempFile::linkInPlace(bool synced)
{
    Linking l = linkingOf(m_dir.get(), m_fd.get(), m_name);
    const int first = linkDescriptor(l, l.name);
    if (first != 0) {
        if (first != EEXIST)
            return first;
        if (!synced && ::fdatasync(m_fd.get()) != 0)
            return errno;
        // A file is in the way: ours goes under a hidden name beside it and is renamed over it, both steps in
        // a child that ends them even when this process is killed in between.
        l.error = EEXIST;
        for (int attempt = 0; attempt < 100 && l.error == EEXIST; ++attempt) {
            const std::string hidden = tempNameFor(m_name);
            l.hidden = hidden.c_str();
            if (!runToTheEnd(linkAndRename, &l))
                linkAndRename(&l);
        }
        if (l.error != 0)
            return l.error;
    }
    m_fd.reset();
    return 0;
}

int TempFile::renameInPlace()
{
    // A late write error (NFS) shows at a close, so the target is replaced only after one; a second
    // descriptor keeps the lock until the rename, so that no sweep takes the finished file.
    const Fd held(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!held.valid() || ::close(m_fd.release()) != 0) {
        const int e = errno;
        discard();
        return e;
    }
    // Whoever may rename in the folder may have put something else under the hidden name: ours is then
    // named afresh through its descriptor, so that only our file can take the target's place.
    if (!names(m_dir.get(), m_hidden, held.get())) {
        const std::string fresh = tempNameFor(m_name);
        const Linking l = linkingOf(m_dir.get(), held.get(), m_name);
        if (const int e = linkDescriptor(l, fresh.c_str())) {
            discard();
            return e;
        }
        releaseSlot(m_slot);
        m_hidden = fresh;
        m_tempPath = m_folderPath / fresh;
        m_slot = claimSlot(m_dir.get(), m_hidden);
    }
    // Swapped with the file in the way, when there is one, so that a swap in the last moment can be undone.
    bool exchanged = ::renameat2(m_dir.get(), m_hidden.c_str(), m_dir.get(), m_name.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && ::renameat2(m_dir.get(), m_hidden.c_str(), m_dir.get(), m_name.c_str(), RENAME_NOREPLACE) != 0) {
        // A file system without those flags renames plainly.
        if ((errno != EINVAL && errno != ENOSYS) ||
            ::renameat(m_dir.get(), m_hidden.c_str(), m_dir.get(), m_name.c_str()) != 0) {
            const int e = errno;
            discard();
            return e;
        }
    }
    if (!names(m_dir.get(), m_name, held.get())) {
        // Swapped under us after all: what was in the target's place goes back there where it can.
        if (exchanged)
            ::renameat2(m_dir.get(), m_hidden.c_str(), m_dir.get(), m_name.c_str(), RENAME_EXCHANGE);
        else
            ::renameat2(m_dir.get(), m_name.c_str(), m_dir.get(), m_hidden.c_str(), RENAME_NOREPLACE);
        forgetName();
        return EBUSY;
    }
    if (exchanged)
        ::unlinkat(m_dir.get(), m_hidden.c_str(), 0);
    forgetName();
    return 0;
}

int TempFile::syncFolder() const
{
    const Fd dir(::openat(m_dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && ::fsync(dir.get()) == 0 ? 0 : errno;
}

void TempFile::forgetName()
{
    releaseSlot(m_slot);
    m_hidden.clear();
    m_tempPath.clear();
}

void TempFile::discard()
{
    m_fd.reset();
    if (!m_hidden.empty())
        ::unlinkat(m_dir.get(), m_hidden.c_str(), 0);
    forgetName();
}

int ScratchFile::create(const std::filesystem::path &folder)
{
    m_fd.reset();
    m_written = 0;
    Folder dir;
    if (const int e = dir.open(folder))
        return e;
    return create(dir);
}

int ScratchFile::create(const Folder &dir)
{
    m_fd.reset();
    m_written = 0;
    if (const int fd = ::openat(dir.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
        m_fd = Fd(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    std::string name;
    const int fd = createFresh(
        dir.fd(), [] { return ".ish-scratch-" + randomHex(); }, O_RDWR, 0600, name);
    if (fd < 0)
        return errno;
    m_fd = Fd(fd);
    ::unlinkat(dir.fd(), name.c_str(), 0);
    return 0;
}

int ScratchFile::write(const void *data, std::size_t size)
{
    return writeCounted(m_fd.get(), data, size, m_written);
}

int ScratchFile::pwrite(const void *data, std::size_t size, std::uint64_t offset)
{
    return writeAt(m_fd.get(), data, size, offset);
}

int ScratchFile::clear()
{
    m_written = 0;
    return ::ftruncate(m_fd.get(), 0) == 0 && ::lseek(m_fd.get(), 0, SEEK_SET) == 0 ? 0 : errno;
}

Input::Opened ScratchFile::read(Input &in) const
{
    // pread from the start: the shared offset of the descriptor does not matter.
    Fd copy(::dup(m_fd.get()));
    if (!copy.valid() || ::lseek(copy.get(), 0, SEEK_SET) != 0)
        return Input::Opened::Refused;
    return in.adopt(std::move(copy));
}

void sweepStaleTempFiles(const Folder &folder)
{
    const Fd dirFd(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return;
    DIR *dir = ::fdopendir(::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        struct ::stat named
        {
        };
        if (::fstatat(dirFd.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != me || named.st_nlink != 1)
            continue;
        const Fd file(::openat(dirFd.get(), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct ::stat opened
        {
        };
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, named) || !lockForWork(file.get()))
            continue;
        // The name must still be that very file when it goes.
        struct ::stat now
        {
        };
        if (::fstatat(dirFd.get(), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, named))
            ::unlinkat(dirFd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

void sweepStaleTempFiles(const std::filesystem::path &folder)
{
    Folder held;
    if (held.open(folder) == 0)
        sweepStaleTempFiles(held);
}

void removeTempFilesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old
        {
        };
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action
        {
        };
        action.sa_handler = removeTempFilesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace ish::detail
