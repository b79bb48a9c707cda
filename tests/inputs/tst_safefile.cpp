#include "TestFiles.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testfiles::qt::readFile;

int errorNumberOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const platform::RuntimeError &error) {
        return error.number();
    }
    return 0;
}

class SafeFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_F(SafeFileTest, CreatesAPrivateFileWithExactlyTheBytes)
{
    const QByteArray bytes("line\r\n\0tail", 11);
    platform::writeWholeFile(path("new.tmp"), bytes);
    EXPECT_EQ(readFile(path("new.tmp")), bytes);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("new.tmp")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("new.tmp")});
}

TEST_F(SafeFileTest, ReplacesAnOlderLongerFile)
{
    {
        QFile file(path("old.tmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    platform::writeWholeFile(path("old.tmp"), "short\r\n");
    EXPECT_EQ(readFile(path("old.tmp")), QByteArray("short\r\n"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("old.tmp")});
}

TEST_F(SafeFileTest, RefusesALinkAndLeavesWhatItPointsTo)
{
    {
        QFile victim(path("victim"));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    ASSERT_TRUE(QFile::link(path("victim"), path("link.tmp")));
    EXPECT_NE(errorNumberOf([&] { platform::writeWholeFile(path("link.tmp"), "planted"); }), 0);
    EXPECT_EQ(readFile(path("victim")), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(path("link.tmp")).isSymLink());
    EXPECT_EQ(entries().size(), 2);
}

TEST_F(SafeFileTest, RefusesALinkToAMissingFile)
{
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling.tmp")));
    EXPECT_NE(errorNumberOf([&] { platform::writeWholeFile(path("dangling.tmp"), "planted"); }), 0);
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

TEST_F(SafeFileTest, RefusesAFolderAndAHardLink)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.tmp")));
    EXPECT_NE(errorNumberOf([&] { platform::writeWholeFile(path("folder.tmp"), "x"); }), 0);
    EXPECT_TRUE(QFileInfo(path("folder.tmp")).isDir());

    {
        QFile other(path("other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("other");
    }
    ASSERT_EQ(::link(QFile::encodeName(path("other")).constData(), QFile::encodeName(path("hard.tmp")).constData()), 0);
    EXPECT_NE(errorNumberOf([&] { platform::writeWholeFile(path("hard.tmp"), "x"); }), 0);
    EXPECT_EQ(readFile(path("other")), QByteArray("other"));
}

TEST_F(SafeFileTest, AWriteThatFailsHalfwayLeavesTheOldFileWhole)
{
    {
        QFile old(path("old.tmp"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // A file-size limit makes the write fail after its first bytes, for root too.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int number = errorNumberOf([&] { platform::writeWholeFile(path("old.tmp"), QByteArray(5000, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(number, 0);
    EXPECT_EQ(readFile(path("old.tmp")), QByteArray("old contents"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("old.tmp")});
}

TEST_F(SafeFileTest, AMissingFolderIsReported)
{
    EXPECT_EQ(errorNumberOf([&] { platform::writeWholeFile(path("none/f.tmp"), "x"); }),
              platform::ErrorNumber::FileNotFound);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(SafeFileTest, DeleteRemovesALinkNotItsTarget)
{
    {
        QFile victim(path("victim"));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    ASSERT_TRUE(QFile::link(path("victim"), path("link.tmp")));
    platform::deleteFile(path("link.tmp"));
    EXPECT_FALSE(QFileInfo(path("link.tmp")).isSymLink());
    EXPECT_EQ(readFile(path("victim")), QByteArray("keep me"));
    EXPECT_EQ(errorNumberOf([&] { platform::deleteFile(path("link.tmp")); }), platform::ErrorNumber::FileNotFound);
}

} // namespace
