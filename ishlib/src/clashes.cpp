#include "clashes.h"

#include <sys/stat.h>

#include "decoder.h"
#include "input.h"
#include "scan.h"
#include "skim.h"

namespace fs = std::filesystem;

namespace ish::detail {
namespace {

// Takes the names of every section and none of their rows.
class NameSink final : public HeaderSink
{
public:
    std::set<std::string> names;
    Action begin(const Header &h) override
    {
        names.insert(safeName(h.name));
        return Action::Skip;
    }
    bool write(const unsigned char *, std::size_t) override { return true; }
    void end(const Header &, SectionEnd, std::uint64_t) override {}
    void headerOnly(const Header &, bool) override {}
};

} // namespace

FileId fileIdOf(const struct ::stat &st)
{
    return {st.st_dev, st.st_ino};
}

std::optional<FileId> fileIdAt(const Folder &folder, const std::string &name)
{
    struct ::stat st
    {
    };
    if (!folder.stat(name, st))
        return std::nullopt;
    return fileIdOf(st);
}

std::optional<FileId> fileIdOf(int fd)
{
    struct ::stat st
    {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return fileIdOf(st);
}

std::optional<std::string> RunFiles::restoreName(const Folder &folder, const std::string &stored, TargetOs os) const
{
    if (m_restored.empty())
        return stored;
    const std::optional<std::string> name = firstFreeName(stored, os, [&](const std::string &candidate) {
        const std::optional<FileId> id = fileIdAt(folder, safeName(candidate));
        return id && m_restored.contains(*id);
    });
    if (!name)
        return std::nullopt;
    return safeName(*name);
}

std::string newSectionName(const std::string &fitted, TargetOs os, const std::set<std::string> &held)
{
    // With every distinct name taken (not in any real file) the name stays; a restore then still keeps both.
    return firstFreeName(fitted, os, [&](const std::string &name) { return held.contains(safeName(name)); })
        .value_or(fitted);
}

bool RunFiles::wroteIsh(const Folder &folder, const std::string &name) const
{
    const std::optional<FileId> id = fileIdAt(folder, name);
    return id && m_ishFiles.contains(*id);
}

std::set<std::string> RunFiles::storedNames(const Folder &folder, const std::string &name) const
{
    if (const std::optional<FileId> id = fileIdAt(folder, name)) {
        if (const auto known = m_ishFiles.find(*id); known != m_ishFiles.end())
            return known->second;
    }
    // Only the headers are read; a file that holds no ish text, or cannot be read, holds no names.
    Input in;
    if (in.open(folder, name) != Input::Opened::Ok)
        return {};
    NameSink sink;
    skimInput(in, sink, nullptr);
    return std::move(sink.names);
}

void RunFiles::wroteIsh(std::optional<FileId> before, FileId now, std::set<std::string> names)
{
    if (before)
        m_ishFiles.erase(*before);
    m_ishFiles[now] = std::move(names);
}

} // namespace ish::detail
