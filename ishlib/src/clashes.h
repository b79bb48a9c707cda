#pragma once

#include <compare>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "folder.h"
#include "names.h"
#include "targets.h"

namespace ish::detail {

// A file by its device and inode: one file whatever name reaches it (the name in another case on a file
// system that ignores case, a second link).
struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileId &) const = default;
};
FileId fileIdOf(const struct ::stat &st);
std::optional<FileId> fileIdAt(const Folder &folder, const std::string &name); // a link is itself
std::optional<FileId> fileIdOf(int fd);

// The files one run has written, so that no later file of the run replaces one of them: a second section
// of one name is restored under a distinct name, and a second file meant for an ish file that the run made
// is added to it, under a stored name of its own.
class RunFiles
{
public:
    // The name that the section stored as `stored` (a safe name) is restored under in `folder`: that
    // name, or, where it is a file this run restored, the first distinct one that is not; none when no
    // distinct name is left.
    std::optional<std::string> restoreName(const Folder &folder, const std::string &stored, TargetOs os) const;
    void restored(FileId file) { m_restored.insert(file); }

    // Whether this run wrote the ish file `name` in `folder`.
    bool wroteIsh(const Folder &folder, const std::string &name) const;
    // The names, as a restore takes them, that the sections of that ish file hold: those this run stored
    // in it, or else those its headers give.
    std::set<std::string> storedNames(const Folder &folder, const std::string &name) const;
    // The ish file `before` (none for a new one) has been replaced by `now`, which holds `names`.
    void wroteIsh(std::optional<FileId> before, FileId now, std::set<std::string> names);

private:
    std::set<FileId> m_restored;
    std::map<FileId, std::set<std::string>> m_ishFiles;
};

// The name a new section of an ish file whose sections hold `held` (names as a restore takes them) is
// stored under: `fitted`, or, where a section holds that name already, the first distinct one none holds.
std::string newSectionName(const std::string &fitted, TargetOs os, const std::set<std::string> &held);

// `name`, or the first of its distinct names in the style of `os` for which `taken` is false; none when
// every one is.
template <typename Taken>
std::optional<std::string> firstFreeName(const std::string &name, TargetOs os, Taken &&taken)
{
    // Far more than any ish file holds of one name, and few enough that 8.3 keeps a letter of the stem.
    constexpr int kMostDistinct = 99999;
    if (!taken(name))
        return name;
    for (int n = 1; n <= kMostDistinct; ++n)
        if (std::string candidate = distinctName(name, os, n); !taken(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace ish::detail
