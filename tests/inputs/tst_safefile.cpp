#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    EXPECT_EQ(readAll(path("new.tmp")), bytes);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("new.tmp")).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("new.tmp")});
}

TEST_F(SafeFileTest, ReplacesAnOlderLongerFile)
{
    ASSERT_TRUE(QFile(path("old.tmp")).open(QIODevice::WriteOnly));
    {
        QFile file(path("old.tmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'x'));
    }
    platform::writeWholeFile(path("old.tmp"), "short\r\n");
    EXPECT_EQ(readAll(path("old.tmp")), QByteArray("short\r\n"));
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
    EXPECT_EQ(readAll(path("victim")), QByteArray("keep me"));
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
    EXPECT_EQ(readAll(path("other")), QByteArray("other"));
}

TEST_F(SafeFileTest, AFolderThatCannotBeWrittenLeavesNothingBehind)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    const QString locked = path("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(errorNumberOf([&] { platform::writeWholeFile(locked + QStringLiteral("/f.tmp"), "x"); }),
              platform::ErrorNumber::PermissionDenied);
    EXPECT_TRUE(QDir(locked).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    EXPECT_EQ(readAll(path("victim")), QByteArray("keep me"));
    EXPECT_EQ(errorNumberOf([&] { platform::deleteFile(path("link.tmp")); }), platform::ErrorNumber::FileNotFound);
}

} // namespace
