// The private folder the program and the library keep their files of fixed name in: only a real folder
// of the user's own that nobody else may enter counts, and a link is refused rather than followed.

#include "TestFiles.h"
#include "ish/privatefolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testfiles::ScopedEnv;
using testfiles::TempFolder;

enum class Kind
{
    Folder,
    LinkToPrivateFolder,
    LinkWithSlash, // the path given as "link/"
    PlainFile,
    Missing,
    OtherOwner
};

struct FolderCase
{
    const char *name;
    Kind kind;
    mode_t mode;
    bool isPrivate;
};

std::string makeCase(const TempFolder &dir, const FolderCase &c)
{
    const fs::path real = dir / "real";
    switch (c.kind) {
    case Kind::Folder:
    case Kind::OtherOwner:
        fs::create_directory(real);
        break;
    case Kind::LinkToPrivateFolder:
    case Kind::LinkWithSlash:
        fs::create_directory(real);
        fs::create_directory_symlink(real, dir / "link");
        break;
    case Kind::PlainFile:
        if (FILE *f = std::fopen(real.c_str(), "w"))
            std::fclose(f);
        break;
    case Kind::Missing:
        break;
    }
    if (fs::exists(real))
        ::chmod(real.c_str(), c.mode);
    if (c.kind == Kind::OtherOwner && ::chown(real.c_str(), 65534, 65534) != 0)
        throw std::runtime_error("chown");
    if (c.kind == Kind::LinkToPrivateFolder)
        return (dir / "link").string();
    if (c.kind == Kind::LinkWithSlash)
        return (dir / "link").string() + "/";
    return real.string();
}

class PrivateFolder : public testing::TestWithParam<FolderCase>
{
};

TEST_P(PrivateFolder, IsTakenOnlyWhenOursAlone)
{
    const FolderCase &c = GetParam();
    if (c.kind == Kind::OtherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const TempFolder dir;
    const std::string path = makeCase(dir, c);

    const int fd = ish::openPrivateFolder(path);
    EXPECT_EQ(fd >= 0, c.isPrivate);
    if (fd >= 0) {
        EXPECT_TRUE(ish::isPrivateFolder(fd));
        ::close(fd);
    }

    // The same folder named by the runtime variable: a refused one leaves the own folder in the
    // temporary folder.
    fs::create_directory(dir / "tmp");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", path);
    const ScopedEnv temp("TMPDIR", (dir / "tmp").string());
    std::string chosen;
    const int chosenFd = ish::openPrivateRuntimeFolder("test-", true, chosen);
    ASSERT_GE(chosenFd, 0);
    ::close(chosenFd);
    EXPECT_EQ(chosen, c.isPrivate ? path : (dir / "tmp" / ("test-" + std::to_string(::geteuid()))).string());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrivateFolder,
                         testing::Values(FolderCase{"own_folder", Kind::Folder, 0700, true},
                                         FolderCase{"group_may_enter", Kind::Folder, 0710, false},
                                         FolderCase{"others_may_read", Kind::Folder, 0704, false},
                                         FolderCase{"open_to_all", Kind::Folder, 0777, false},
                                         FolderCase{"link_to_own_folder", Kind::LinkToPrivateFolder, 0700, false},
                                         FolderCase{"plain_file", Kind::PlainFile, 0600, false},
                                         FolderCase{"missing", Kind::Missing, 0700, false},
                                         FolderCase{"other_owner", Kind::OtherOwner, 0700, false}),
                         [](const testing::TestParamInfo<FolderCase> &info) { return std::string(info.param.name); });

TEST(PrivateFolderEnv, RuntimeFolderIsTakenWithoutTrailingSlashes)
{
    const TempFolder dir;
    fs::create_directory(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    for (const std::string suffix : {"", "/", "//"}) {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string() + suffix);
        std::string chosen;
        const int fd = ish::openPrivateRuntimeFolder("test-", false, chosen);
        ASSERT_GE(fd, 0) << suffix;
        ::close(fd);
        EXPECT_EQ(chosen, (dir / "run").string()) << suffix;
    }
}

// "link/" would lead an open through the link; the slash goes before the check.
TEST(PrivateFolderEnv, RuntimeLinkGivenWithASlashIsRefused)
{
    const TempFolder dir;
    fs::create_directory(dir / "real");
    ::chmod((dir / "real").c_str(), 0700);
    fs::create_directory_symlink(dir / "real", dir / "link");
    fs::create_directory(dir / "tmp");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "link").string() + "/");
    const ScopedEnv temp("TMPDIR", (dir / "tmp").string());
    std::string chosen;
    const int fd = ish::openPrivateRuntimeFolder("test-", true, chosen);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(chosen, (dir / "tmp" / ("test-" + std::to_string(::geteuid()))).string());
}

TEST(PrivateFolderEnv, RelativeVariablesAreNotTaken)
{
    const ScopedEnv runtime("XDG_RUNTIME_DIR", std::string("run"));
    const ScopedEnv temp("TMPDIR", std::string("tmp"));
    EXPECT_EQ(ish::absolutePathFromEnv("XDG_RUNTIME_DIR"), "");
    EXPECT_EQ(ish::systemTempFolder(), "/tmp");
}

// A folder left open to others, or a link planted where the own folder goes, gives none: it is not
// taken over, and nothing is made elsewhere.
TEST(PrivateFolderEnv, OwnFolderThatIsNotPrivateGivesNone)
{
    const TempFolder dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "elsewhere");
    ::chmod((dir / "elsewhere").c_str(), 0700);
    const std::string own = "test-" + std::to_string(::geteuid());
    fs::create_directory_symlink(dir / "elsewhere", dir / "tmp" / own);
    std::string path;
    EXPECT_LT(ish::openOwnFolder((dir / "tmp").string(), "test-", true, path), 0);
    EXPECT_EQ(path, (dir / "tmp" / own).string());

    fs::remove(dir / "tmp" / own);
    fs::create_directory(dir / "tmp" / own);
    ::chmod((dir / "tmp" / own).c_str(), 0755);
    EXPECT_LT(ish::openOwnFolder((dir / "tmp").string(), "test-", true, path), 0);
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir / "tmp" / own).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "its rights are left as they were";
}

TEST(PrivateFolderEnv, OwnFolderIsMadeOnlyWhenAskedFor)
{
    const TempFolder dir;
    fs::create_directory(dir / "tmp");
    const fs::path own = dir / "tmp" / ("test-" + std::to_string(::geteuid()));
    std::string path;
    EXPECT_LT(ish::openOwnFolder((dir / "tmp").string(), "test-", false, path), 0);
    EXPECT_FALSE(fs::exists(own));

    const int fd = ish::openOwnFolder((dir / "tmp").string(), "test-", true, path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(path, own.string());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
