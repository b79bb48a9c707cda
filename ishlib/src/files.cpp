#include "files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ish::detail {

void Fd::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Input::Opened Input::open(const std::filesystem::path &path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    const Opened opened = take(std::move(fd));
    if (opened == Opened::Ok && !m_regular) {
        m_fd.reset();
        return Opened::NotAFile;
    }
    return opened;
}

Input::Opened Input::openStream(const std::filesystem::path &path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? Opened::Missing : Opened::Refused;
    return take(std::move(fd));
}

Input::Opened Input::adopt(Fd fd)
{
    const Opened opened = take(std::move(fd));
    if (opened == Opened::Ok && m_regular) {
        const off_t at = ::lseek(m_fd.get(), 0, SEEK_CUR);
        m_start = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    }
    return opened;
}

Input::Opened Input::take(Fd fd)
{
    m_fd = std::move(fd);
    m_start = 0;
    struct stat st
    {
    };
    if (::fstat(m_fd.get(), &st) != 0)
        return Opened::Refused;
    m_regular = S_ISREG(st.st_mode);
    if (!m_regular && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        m_fd.reset();
        return Opened::NotAFile;
    }
    m_size = m_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    m_mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return Opened::Ok;
}

Input Input::slice(std::uint64_t from, std::uint64_t length) const
{
    Input part;
    part.m_fd = Fd(::dup(m_fd.get()));
    part.m_regular = m_regular && part.m_fd.valid();
    part.m_start = from;
    part.m_size = std::min(m_size, from + length);
    part.m_mtime = m_mtime;
    return part;
}

std::size_t Input::readAt(void *buffer, std::size_t size, std::uint64_t offset, int &error) const
{
    auto *p = static_cast<unsigned char *>(buffer);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t n = ::pread(m_fd.get(), p + have, size - have, static_cast<off_t>(offset + have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    return have;
}

Pieces::Pieces(const Input &in, std::size_t piece, std::uint64_t from, std::uint64_t length)
    : m_in(in), m_piece(std::max<std::size_t>(piece, 1)), m_from(from),
      m_length(std::min(length, from < in.size() ? in.size() - from : 0))
{}

std::size_t Pieces::read(std::uint64_t k, unsigned char *buffer, Read &state) const
{
    const std::size_t want = sizeOf(k);
    int error = 0;
    const std::size_t got = m_in.readAt(buffer, want, m_from + k * m_piece, error);
    state = error != 0 ? Read::Failed : got < want ? Read::Shrunk : Read::Whole;
    return got;
}

// A small file needs no buffer of a whole piece.
PieceReader::PieceReader(const Input &in, std::size_t piece, std::uint64_t from)
    : m_in(in),
      m_capacity(in.rereadable() ? static_cast<std::size_t>(std::clamp<std::uint64_t>(in.length(), 1, piece)) : piece),
      m_buffer(new unsigned char[m_capacity]),
      m_pieces(in, m_capacity, from == kStart || !in.rereadable() ? in.start() : from),
      m_offset(from == kStart || !in.rereadable() ? in.start() : from)
{}

bool PieceReader::next()
{
    m_have = 0;
    if (m_failed || m_shrunk)
        return false;
    if (m_in.rereadable()) {
        Pieces::Read state = Pieces::Read::Whole;
        m_have = m_pieces.read(m_next++, m_buffer.get(), state);
        m_failed = state == Pieces::Read::Failed;
        m_shrunk = state == Pieces::Read::Shrunk;
    } else {
        // A pipe gives what it has; its piece need not be full.
        for (;;) {
            const ssize_t n = ::read(m_in.fd(), m_buffer.get(), m_capacity);
            if (n < 0 && errno == EINTR)
                continue;
            m_failed = n < 0;
            m_have = n > 0 ? static_cast<std::size_t>(n) : 0;
            break;
        }
    }
    m_offset += m_have;
    return m_have > 0;
}

namespace {

// Where the signal handler finds the hidden names of the files being written. Plain arrays and
// lock-free flags, since a handler may only read those.
constexpr int kSlots = 8;
struct Slot
{
    std::atomic<bool> used{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

int claimSlot(const std::filesystem::path &path)
{
    const std::string &s = path.native();
    if (s.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].used.compare_exchange_strong(expected, true)) {
            std::memcpy(g_slots[i].path, s.c_str(), s.size() + 1);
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
            ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr std::string_view kTempSuffix = ".ishtmp";

constexpr std::size_t kRandomDigits = 12;

// ".NAME.RANDOM.ishtmp" with RANDOM of kRandomDigits hexadecimal digits. Older versions wrote decimal
// digits and took no lock, so a file of theirs cannot tell whether its run still lives: it stays.
bool isTempName(std::string_view name)
{
    if (name.size() < 3 + kRandomDigits + kTempSuffix.size() || name[0] != '.' || !name.ends_with(kTempSuffix))
        return false;
    name.remove_suffix(kTempSuffix.size());
    const std::string_view random = name.substr(name.size() - kRandomDigits);
    return name[name.size() - kRandomDigits - 1] == '.' &&
           random.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string randomHex()
{
    std::random_device rd;
    const std::uint64_t v = (std::uint64_t{rd()} << 32) | rd();
    char text[kRandomDigits + 1];
    std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(v & 0xFFFFFFFFFFFFull));
    return text;
}

std::filesystem::path tempNameBeside(const std::filesystem::path &dir, const std::filesystem::path &target)
{
    return dir / ("." + target.filename().string().substr(0, 200) + "." + randomHex() + std::string(kTempSuffix));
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

} // namespace

TempFile::~TempFile()
{
    discard();
}

int TempFile::create(const std::filesystem::path &target, Form form)
{
    discard();
    m_target = target;
    m_written = 0;
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    if (form == Form::Unnamed) {
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = Fd(fd);
            lockForWork(fd);
            return 0;
        }
        // EOPNOTSUPP (or EISDIR, EINVAL from older kernels): no unnamed files here.
    }
    return createNamed(dir);
}

int TempFile::createNamed(const std::filesystem::path &dir)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = tempNameBeside(dir, m_target);
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            m_fd = Fd(fd);
            m_temp = candidate;
            m_slot = claimSlot(candidate);
            lockForWork(fd);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

namespace {

// Writes all of data through one system call that may write less than asked; errno on failure.
template <typename Call>
int writeFully(const void *data, std::size_t size, Call call)
{
    const auto *p = static_cast<const char *>(data);
    std::uint64_t done = 0;
    while (size > 0) {
        const ssize_t n = call(p, size, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        done += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// Writes all of data to `fd` where it stands, adding what went to `written`; errno on failure.
int writeCounted(int fd, const void *data, std::size_t size, std::uint64_t &written)
{
    return writeFully(data, size, [fd, &written](const char *p, std::size_t n, std::uint64_t) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0)
            written += static_cast<std::uint64_t>(w);
        return w;
    });
}

// Writes all of data to `fd` at `offset`; errno on failure.
int writeAt(int fd, const void *data, std::size_t size, std::uint64_t offset)
{
    return writeFully(data, size, [fd, offset](const char *p, std::size_t n, std::uint64_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

} // namespace

int TempFile::write(const void *data, std::size_t size)
{
    return writeCounted(m_fd.get(), data, size, m_written);
}

int TempFile::pwrite(const void *data, std::size_t size, std::uint64_t offset)
{
    return writeAt(m_fd.get(), data, size, offset);
}

int TempFile::commit(std::int64_t mtime)
{
    if (!m_fd.valid())
        return EBADF;
    if (mtime >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
        if (::futimens(m_fd.get(), times) != 0)
            return errno;
    }
    struct stat old
    {
    };
    if (::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(m_fd.get(), old.st_mode & 0777) != 0)
        return errno;
    if (m_temp.empty())
        return linkInPlace();
    // A late write error (NFS) shows at a close, so the target is replaced only after one; a second
    // descriptor keeps the lock until the rename, so that no sweep takes the finished file.
    const Fd held(::dup(m_fd.get()));
    if (::close(m_fd.release()) != 0) {
        const int e = errno;
        discard();
        return e;
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int e = errno;
        discard();
        return e;
    }
    forgetName();
    return 0;
}

int TempFile::linkInPlace()
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
    const auto link = [&](const std::filesystem::path &to) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // Without /proc only a privileged process can link a descriptor.
        if (errno == ENOENT && ::linkat(m_fd.get(), "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        return errno;
    };
    if (const int first = link(m_target); first != 0) {
        if (first != EEXIST)
            return first;
        // A file is in the way: give ours a hidden name beside it, then rename that over it at once.
        const std::filesystem::path dir =
            m_target.has_parent_path() ? m_target.parent_path() : std::filesystem::path(".");
        int e = EEXIST;
        for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
            const std::filesystem::path candidate = tempNameBeside(dir, m_target);
            e = link(candidate);
            if (e == 0) {
                m_temp = candidate;
                m_slot = claimSlot(candidate);
            }
        }
        if (e != 0)
            return e;
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
            e = errno;
            discard();
            return e;
        }
        forgetName();
    }
    m_fd.reset();
    return 0;
}

void TempFile::forgetName()
{
    releaseSlot(m_slot);
    m_temp.clear();
}

void TempFile::discard()
{
    m_fd.reset();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    forgetName();
}

int StreamWriter::write(const void *data, std::size_t size)
{
    const int e = writeCounted(m_fd, data, size, m_written);
    if (m_error == 0)
        m_error = e;
    return e;
}

int ScratchFile::create(const std::filesystem::path &folder)
{
    m_fd.reset();
    m_written = 0;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    if (const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) {
        m_fd = Fd(fd);
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
    std::string pattern = (dir / ".ish-scratch-XXXXXX").string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_fd = Fd(fd);
    ::unlink(pattern.c_str());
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

struct OutBuffer::Behind
{
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<char[]> spare;
    const char *pending = nullptr; // the buffer being written, or nullptr
    std::size_t pendingSize = 0;
    int error = 0;
    bool quit = false;
    std::thread thread;

    void loop(Writer &file)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return quit || pending; });
            if (!pending)
                return;
            const char *data = pending;
            const std::size_t size = pendingSize;
            lock.unlock();
            const int e = file.write(data, size);
            lock.lock();
            if (e != 0 && error == 0)
                error = e;
            pending = nullptr;
            changed.notify_all();
        }
    }
    // Under the lock.
    void waitIdle(std::unique_lock<std::mutex> &lock)
    {
        changed.wait(lock, [this] { return !pending; });
    }
};

OutBuffer::OutBuffer(Writer &file, std::size_t capacity, bool behind)
    : m_file(file), m_capacity(capacity), m_buf(new char[capacity]), m_wantBehind(behind)
{}

OutBuffer::~OutBuffer()
{
    if (!m_behind)
        return;
    {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        m_behind->quit = true;
    }
    m_behind->changed.notify_all();
    m_behind->thread.join();
}

int OutBuffer::error() const
{
    if (m_error != 0 || !m_behind)
        return m_error;
    const std::lock_guard lock(m_behind->mutex);
    return m_behind->error;
}

void OutBuffer::append(const char *data, std::size_t n)
{
    while (n > 0) {
        if (m_used == m_capacity)
            spill();
        const std::size_t room = m_capacity - m_used;
        const std::size_t k = n < room ? n : room;
        std::copy(data, data + k, m_buf.get() + m_used);
        m_used += k;
        data += k;
        n -= k;
    }
}

void OutBuffer::spill()
{
    if (m_used == 0)
        return;
    if (m_wantBehind && !m_behind) {
        m_wantBehind = false;
        try {
            auto behind = std::make_unique<Behind>();
            behind->spare.reset(new char[m_capacity]);
            behind->thread = std::thread([b = behind.get(), &file = m_file] { b->loop(file); });
            m_behind = std::move(behind);
        } catch (...) {
            // No thread or no memory for it: the writes stay on this thread.
        }
    }
    if (!m_behind) {
        if (m_error == 0)
            m_error = m_file.write(m_buf.get(), m_used);
        m_used = 0;
        return;
    }
    {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        if (m_behind->error != 0)
            m_error = m_behind->error;
        if (m_error == 0) {
            m_behind->pending = m_buf.get();
            m_behind->pendingSize = m_used;
            std::swap(m_buf, m_behind->spare);
        }
    }
    m_behind->changed.notify_all();
    m_used = 0;
}

int OutBuffer::flush()
{
    spill();
    if (m_behind) {
        std::unique_lock lock(m_behind->mutex);
        m_behind->waitIdle(lock);
        if (m_error == 0)
            m_error = m_behind->error;
    }
    return m_error;
}

void sweepStaleTempFiles(const std::filesystem::path &folder)
{
    const Fd dirFd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return;
    DIR *dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir)
        return;
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        struct stat named
        {
        };
        if (::fstatat(dirFd.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != me || named.st_nlink != 1)
            continue;
        const Fd file(::openat(dirFd.get(), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat opened
        {
        };
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino || !lockForWork(file.get()))
            continue;
        // The name must still be that very file when it goes.
        struct stat now
        {
        };
        if (::fstatat(dirFd.get(), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == named.st_dev &&
            now.st_ino == named.st_ino)
            ::unlinkat(dirFd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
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

bool isRegularFile(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t regularFileSize(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool exists(const std::filesystem::path &p)
{
    struct stat st
    {
    };
    return ::lstat(p.c_str(), &st) == 0;
}

} // namespace ish::detail
