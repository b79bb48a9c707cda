#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "fd.h"

namespace ish::detail {

// An output folder, opened once for a run and used by its handle from then on: every file of the run
// is made, linked and renamed relative to it, so that a swap of its path for a link while the run goes
// on sends nothing elsewhere. A name in it is never followed when it is a link.
class Folder
{
public:
    // Follows the path as the caller named it, this once; errno or 0. An empty path is the current folder.
    int open(const std::filesystem::path &path);
    int fd() const { return m_fd.get(); }
    // As named when opened (empty for the current folder), for questions and messages only.
    const std::filesystem::path &path() const { return m_path; }
    // `name` in it as the caller would write it: without a folder named, the bare name.
    std::filesystem::path pathOf(const std::string &name) const { return m_path / name; }
    // What `name` in it is, a link itself rather than what it points to; false when there is nothing.
    bool stat(const std::string &name, struct ::stat &st) const;
    // Whether this user may write `name` in it.
    bool writable(const std::string &name) const;

private:
    Fd m_fd;
    std::filesystem::path m_path;
};

} // namespace ish::detail
