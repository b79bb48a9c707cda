/*
 * Checks the platform's volume and directory functions directly, without any window. Matching a
 * path to its volume is tested on a fixed list of roots, the rest on the machine's real mounts and
 * on temporary folders. Connected volumes and the current directory belong to the process, so what
 * one test sets can still be in force in the next.
 */
#include "platform/RuntimeError.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct VolumeCase
{
    const char *path;
    // An empty string means that no volume holds the path, as for a relative one.
    const char *expected;
};

class VolumeOf : public ::testing::TestWithParam<VolumeCase>
{
};

TEST_P(VolumeOf, IsTheLongestRootThatHoldsThePathAsAFolder)
{
    // The shorter root "/work" stands before "/work/disk", so taking the first match would fail. A
    // root is returned exactly as listed, which is why "/media/usb/" keeps its slash.
    const QStringList volumes{QStringLiteral("/"), QStringLiteral("/work"), QStringLiteral("/work/disk"),
                              QStringLiteral("/media/usb/")};
    EXPECT_EQ(platform::volumeOf(QString::fromUtf8(GetParam().path), volumes), QString::fromUtf8(GetParam().expected));
}

// Matching goes by whole folder names: "/work/diskette" begins with the text "/work/disk" but is
// not inside that folder, so "/work" is expected. In the same way "/workshop" falls back to "/".
INSTANTIATE_TEST_SUITE_P(Paths, VolumeOf,
                         ::testing::Values(VolumeCase{"/", "/"}, VolumeCase{"/home/user", "/"},
                                           VolumeCase{"/work", "/work"}, VolumeCase{"/work/main/src", "/work"},
                                           VolumeCase{"/workshop", "/"}, VolumeCase{"/work/disk/a", "/work/disk"},
                                           VolumeCase{"/work/diskette", "/work"},
                                           VolumeCase{"/media/usb/photos", "/media/usb/"},
                                           VolumeCase{"relative/path", ""}));

TEST(MountedVolumes, ListTheRootFirstOnceAndOnlyFolders)
{
    const QStringList volumes = platform::mountedVolumes();
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_EQ(volumes.first(), QStringLiteral("/"));
    EXPECT_EQ(volumes.count(QStringLiteral("/")), 1);
    for (const QString &root : volumes)
        EXPECT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
}

TEST(ConnectVolume, AddsTheFolderOnceForTheRestOfTheRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same folder is connected with and without a trailing slash; both must end up as one
    // entry in its clean form, placed after the mounts.
    platform::connectVolume(dir.path() + QStringLiteral("/"));
    platform::connectVolume(dir.path());
    const QStringList volumes = platform::mountedVolumes();
    EXPECT_EQ(volumes.count(QDir::cleanPath(dir.path())), 1);
    EXPECT_EQ(volumes.last(), QDir::cleanPath(dir.path()));
}

TEST(Subfolders, ListsFoldersOnlySortedWithoutHiddenOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The names are created out of order, and file.txt would sort between beta and gamma if files
    // were let through.
    for (const char *name : {"beta", "Alpha", ".hidden", "gamma"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(name)));
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(platform::subfolders(dir.path()),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
}

TEST(Subfolders, ThrowsForWhatCannotBeOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    try {
        platform::subfolders(file.fileName());
        // Reached only if nothing was thrown, so a silent empty result also fails the test.
        FAIL() << "a plain file was listed";
    } catch (const platform::RuntimeError &error) {
        EXPECT_EQ(error.number(), platform::ErrorNumber::PathNotFound);
    }
    try {
        platform::subfolders(dir.filePath(QStringLiteral("missing")));
        FAIL() << "a missing folder was listed";
    } catch (const platform::RuntimeError &error) {
        // A missing folder and a plain file must give different error numbers, because the chooser
        // reports them with different messages.
        EXPECT_EQ(error.number(), platform::ErrorNumber::FileNotFound);
    }
}

TEST(ChangeDirectory, EachVolumeKeepsTheFolderLastCurrentOnIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir::cleanPath(dir.path());
    for (const char *name : {"disk/inner", "home/user"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(name)));
    const QString disk = root + QStringLiteral("/disk");
    // The disk lies inside the other root, so a folder on it must count for the disk alone. That
    // is why moving to disk/inner leaves home/user remembered for the root.
    const QStringList volumes{root, disk};
    platform::changeDirectory(root + QStringLiteral("/home/user"));
    platform::changeDirectory(disk + QStringLiteral("/inner"));
    EXPECT_EQ(platform::currentDirectory(), disk + QStringLiteral("/inner"));
    EXPECT_EQ(platform::volumeFolder(disk, volumes), disk + QStringLiteral("/inner"));
    EXPECT_EQ(platform::volumeFolder(root, volumes), root + QStringLiteral("/home/user"));
    EXPECT_THROW(platform::changeDirectory(root + QStringLiteral("/missing")), platform::RuntimeError);
    // A failed change must leave the current directory untouched.
    EXPECT_EQ(platform::currentDirectory(), disk + QStringLiteral("/inner"));
}

} // namespace
