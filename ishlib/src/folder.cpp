#include "folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ish::detail {

int Folder::open(const std::filesystem::path &path)
{
    m_path = path;
    m_fd = Fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return m_fd.valid() ? 0 : errno;
}

bool Folder::stat(const std::string &name, struct ::stat &st) const
{
    return ::fstatat(m_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::writable(const std::string &name) const
{
    return ::faccessat(m_fd.get(), name.c_str(), W_OK, 0) == 0;
}

} // namespace ish::detail
