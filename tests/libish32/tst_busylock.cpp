// The per-user busy lock: where it lives, and that a held lock is seen in this process and in
// another one, which is what IshGetRunning and the 0x801F refusal rest on.

#include "BusyLock.h"
#include "Ish32Test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace ish32test;

using testfiles::ScopedEnv;

enum class Runtime
{
    Private,
    OpenToOthers,
    Link,
    LinkWithSlash,
    Relative,
    Unset
};
enum class TempSlot
{
    Free,
    OpenToOthers,
    Link,
    OtherUser
};
enum class Place
{
    RuntimeFolder,
    TempFolder,
    Nowhere
};

struct PlaceCase
{
    const char *name;
    Runtime runtime;
    TempSlot tempSlot;
    Place expected;
};

class LockPlace : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(LockPlace, FollowsTheFoldersThatAreOurs)
{
    const PlaceCase &c = GetParam();
    const TempFolder base;
    const fs::path runtime = base / "runtime";
    const fs::path temp = base / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(temp);
    ::chmod(runtime.c_str(), c.runtime == Runtime::OpenToOthers ? 0755 : 0700);
    std::optional<std::string> xdg = runtime.string();
    if (c.runtime == Runtime::Link || c.runtime == Runtime::LinkWithSlash) {
        fs::create_directory_symlink(runtime, base / "runtime-link");
        xdg = (base / "runtime-link").string() + (c.runtime == Runtime::LinkWithSlash ? "/" : "");
    } else if (c.runtime == Runtime::Relative) {
        xdg = "runtime";
    } else if (c.runtime == Runtime::Unset) {
        xdg.reset();
    }
    const fs::path slot = temp / ("ish32-" + std::to_string(::geteuid()));
    if (c.tempSlot == TempSlot::OpenToOthers) {
        fs::create_directory(slot);
        ::chmod(slot.c_str(), 0777);
    } else if (c.tempSlot == TempSlot::Link) {
        fs::create_directory(base / "elsewhere");
        ::chmod((base / "elsewhere").c_str(), 0700);
        fs::create_directory_symlink(base / "elsewhere", slot);
    } else if (c.tempSlot == TempSlot::OtherUser) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can give a folder to another user";
        fs::create_directory(slot);
        ::chmod(slot.c_str(), 0700);
        ASSERT_EQ(::chown(slot.c_str(), 65534, 65534), 0);
    }
    const ScopedEnv xdgEnv("XDG_RUNTIME_DIR", xdg);
    const ScopedEnv tmpEnv("TMPDIR", temp.string());

    const std::string path = ish32::lockFilePath();
    switch (c.expected) {
    case Place::RuntimeFolder:
        EXPECT_EQ(path, (runtime / "ish32.lock").string());
        break;
    case Place::TempFolder: {
        EXPECT_EQ(path, (slot / "ish32.lock").string());
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(slot.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        break;
    }
    case Place::Nowhere:
        EXPECT_EQ(path, "");
        break;
    }

    // Wherever the lock lives, or without one, this process's own calls still see each other.
    EXPECT_FALSE(ish32::isRunning());
    {
        const ish32::BusyLock lock;
        ASSERT_TRUE(lock.acquired());
        EXPECT_TRUE(ish32::isRunning());
        const ish32::BusyLock second;
        EXPECT_FALSE(second.acquired());
        if (!path.empty()) {
            EXPECT_TRUE(fs::exists(path));
        }
    }
    EXPECT_FALSE(ish32::isRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LockPlace,
    testing::Values(PlaceCase{"private_runtime", Runtime::Private, TempSlot::Free, Place::RuntimeFolder},
                    PlaceCase{"runtime_open_to_others", Runtime::OpenToOthers, TempSlot::Free, Place::TempFolder},
                    PlaceCase{"runtime_is_a_link", Runtime::Link, TempSlot::Free, Place::TempFolder},
                    PlaceCase{"runtime_is_a_link_written_with_a_slash", Runtime::LinkWithSlash, TempSlot::Free,
                              Place::TempFolder},
                    PlaceCase{"runtime_relative", Runtime::Relative, TempSlot::Free, Place::TempFolder},
                    PlaceCase{"no_runtime", Runtime::Unset, TempSlot::Free, Place::TempFolder},
                    PlaceCase{"temp_slot_open_to_others", Runtime::Unset, TempSlot::OpenToOthers, Place::Nowhere},
                    PlaceCase{"temp_slot_is_a_link", Runtime::Unset, TempSlot::Link, Place::Nowhere},
                    PlaceCase{"temp_slot_of_another_user", Runtime::Unset, TempSlot::OtherUser, Place::Nowhere}),
    [](const testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

TEST(BusyLock, HeldHereIsSeenByAnotherProcess)
{
    ASSERT_EQ(probe({"running"}), "0");
    {
        const ish32::BusyLock lock;
        ASSERT_TRUE(lock.acquired());
        EXPECT_EQ(probe({"running"}), "1");
        // Refused before anything is read: neither file exists.
        EXPECT_EQ(probe({"run", "/nonexistent/a.ish /q"}), "801F");
        EXPECT_EQ(probe({"list", "/nonexistent/a.ish"}), "801F");
    }
    EXPECT_EQ(probe({"running"}), "0");
    EXPECT_NE(probe({"list", "/nonexistent/a.ish"}), "801F");
}

// The program asks IshGetRunning before it calls; the asking of another process must never be
// what makes a call fail.
TEST(BusyLock, AskingElsewhereNeverRefusesACall)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)!::write(ready[1], "r", 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end)
            (void)ish32::isRunning();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        const ish32::BusyLock lock;
        refused += lock.acquired() ? 0 : 1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(refused, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(BusyLock, HeldByAnotherProcessIsSeenHereAndEndsWithIt)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const ish32::BusyLock lock;
        const char state = lock.acquired() ? 'y' : 'n';
        (void)!::write(toParent[1], &state, 1);
        char go;
        (void)!::read(toChild[0], &go, 1);
        // Ends without unlocking: the lock must go with the process.
        ::_exit(0);
    }
    char state = 0;
    ASSERT_EQ(::read(toParent[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    EXPECT_TRUE(ish32::isRunning());
    {
        const ish32::BusyLock lock;
        EXPECT_FALSE(lock.acquired());
    }
    // A refused attempt must not clear the other process's state.
    EXPECT_TRUE(ish32::isRunning());
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(ish32::isRunning());
    const ish32::BusyLock lock;
    EXPECT_TRUE(lock.acquired());
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
}

} // namespace
