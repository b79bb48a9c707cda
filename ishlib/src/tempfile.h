#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "fd.h"
#include "folder.h"
#include "input.h"
#include "ish/ish.h"
#include "writer.h"

namespace ish::detail {

// A new file that becomes `name` in a folder by commit() and is gone when it is not. Where the file system
// has unnamed files (O_TMPFILE) it has no name until commit() links it in place, so nothing of it can
// outlive the process however it ends. Elsewhere it has a hidden name beside the target that the next
// run recognises as its own (sweepStaleTempFiles); a lock on it tells a run still at work. Either way it is
// made with the permission bits of the file it is to replace, or those the umask leaves of 0666, and it is
// put in place through its descriptor and the folder's handle, never through a name another process
// could swap.
class TempFile final : public Writer
{
public:
    enum class Form
    {
        Unnamed, // falls back to Named where the file system has no unnamed files
        Named
    };
    TempFile() = default;
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    // errno on failure, 0 on success. The file can be read too (pread on fd()).
    int create(const Folder &folder, const std::string &name, Form form = Form::Unnamed);
    // The same in the folder of `target`, opened for this file alone.
    int create(const std::filesystem::path &target, Form form = Form::Unnamed);
    int fd() const { return m_fd.get(); }
    // The hidden name's path while it has one; empty for an unnamed file.
    const std::filesystem::path &tempPath() const { return m_tempPath; }
    int write(const void *data, std::size_t size) override;
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override;
    bool writesAtOffsets() const override { return true; }

    // Sets the modification time (when mtime >= 0) and the permission bits of the file it replaces, and
    // puts it in place of the target, flushed to the disk as `flush` says. errno or 0.
    int commit(std::int64_t mtime = -1, Flush flush = Flush::Replaced);
    // Removes the temporary file now.
    void discard();

private:
    int createNamed(mode_t mode);
    int linkInPlace(bool synced);
    int renameInPlace();
    int syncFolder() const;
    void forgetName();

    Fd m_dir; // the folder's handle, a descriptor of the file's own
    std::filesystem::path m_folderPath;
    std::string m_name;
    Fd m_fd;
    std::string m_hidden; // the hidden name while it has one
    std::filesystem::path m_tempPath;
    int m_slot = -1; // where the signal handler finds the hidden name
};

// Whether `name` has the form of a TempFile's hidden name, which a sweep may remove.
bool isTempName(std::string_view name);

// Removes the temporary files that killed runs left in `folder`: only names of the form a TempFile
// gives, plain files of this user with no other name, that no run at work holds.
void sweepStaleTempFiles(const Folder &folder);
void sweepStaleTempFiles(const std::filesystem::path &folder);

// For the `ish` command: SIGINT, SIGTERM, SIGHUP and SIGPIPE first remove the hidden temporary files of
// the run, then end the process as the signal would have.
void removeTempFilesOnSignals();

// A file of the run's own in a folder that no name leads to: unnamed (O_TMPFILE), or where the file
// system has no unnamed files, a name removed as soon as the file is open, both made through a handle of
// the folder. Nothing of it outlives the process, however it ends; it is gone when closed.
class ScratchFile final : public Writer
{
public:
    // errno on failure, 0 on success.
    int create(const std::filesystem::path &folder);
    // The same in a folder held open.
    int create(const Folder &folder);
    int fd() const { return m_fd.get(); }
    int write(const void *data, std::size_t size) override;
    int pwrite(const void *data, std::size_t size, std::uint64_t offset) override;
    // Empties it for another start.
    int clear();
    // Opens what was written for reading from its start.
    Input::Opened read(Input &in) const;

private:
    Fd m_fd;
};

} // namespace ish::detail
