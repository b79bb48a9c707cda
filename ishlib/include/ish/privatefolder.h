#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The user's private folder for files of fixed name (locks, sockets): one rule for the program and the
// library, which each keep their own files there.
namespace ish {

// Whether the open folder is ours and nobody else may enter it; otherwise another user could hold
// our lock or plant a link where our file goes.
inline bool isPrivateFolder(int folderFd)
{
    struct stat st
    {
    };
    return ::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder at `path`, open, when it is private; else -1. A link there is refused, not followed.
inline int openPrivateFolder(const std::string &path)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || isPrivateFolder(fd))
        return fd;
    ::close(fd);
    return -1;
}

// The variable's value when it is an absolute path, without its trailing slashes ("link/" would lead an
// open through the link that O_NOFOLLOW refuses); else empty.
inline std::string absolutePathFromEnv(const char *name)
{
    const char *value = std::getenv(name);
    std::string path = value && value[0] == '/' ? std::string(value) : std::string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The system temporary folder: $TMPDIR when it is an absolute path, else /tmp.
inline std::string systemTempFolder()
{
    const std::string temp = absolutePathFromEnv("TMPDIR");
    return temp.empty() ? std::string("/tmp") : temp;
}

// The user's own folder `prefix`UID in `base`, made (0700) when missing and `create` asks, open when
// it is private; else -1. `path` gets its path either way.
inline int openOwnFolder(const std::string &base, std::string_view prefix, bool create, std::string &path)
{
    path = base + "/" + std::string(prefix) + std::to_string(::geteuid());
    if (create)
        ::mkdir(path.c_str(), 0700); // an existing one is checked like a new one
    return openPrivateFolder(path);
}

// The private folder, open, or -1: $XDG_RUNTIME_DIR when it is private, else the user's own folder
// `prefix`UID in the system temporary folder. `path` gets its path when it is open.
inline int openPrivateRuntimeFolder(std::string_view prefix, bool create, std::string &path)
{
    const std::string runtime = absolutePathFromEnv("XDG_RUNTIME_DIR");
    if (const int fd = openPrivateFolder(runtime); fd >= 0) {
        path = runtime;
        return fd;
    }
    std::string own;
    const int fd = openOwnFolder(systemTempFolder(), prefix, create, own);
    if (fd >= 0)
        path = own;
    return fd;
}

} // namespace ish
