/*
 * Checks which folder platform::getTempPath picks from XDG_RUNTIME_DIR and TMPDIR and how it fills
 * the caller's buffer. A private runtime folder is used itself; one that others can write to, or
 * that is a link, gives way to a folder of the user's own under TMPDIR. The fixture makes the
 * folders inside a temporary directory, and its tempPath turns a refusal into an empty string.
 */
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test sets the two variables the folder comes from and puts them back afterwards.
class TempFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_oldTmp = qgetenv("TMPDIR");
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        qputenv("TMPDIR", m_oldTmp);
    }

    QByteArray makeFolder(const char *name, mode_t mode)
    {
        const QByteArray path = QFile::encodeName(m_dir.path()) + '/' + name;
        EXPECT_EQ(::mkdir(path.constData(), mode), 0);
        // mkdir's mode is cut by the umask: with 022, 0777 would become 0755 and the shared folder
        // would not be shared. chmod sets the mode exactly.
        EXPECT_EQ(::chmod(path.constData(), mode), 0);
        return path;
    }

    std::string tempPath(int size = 128)
    {
        // The filler shows that the NUL checked below was written by getTempPath and was not there
        // before. The returned length leaves the NUL out.
        std::string buffer(size_t(size), '#');
        const int length = platform::getTempPath(buffer.data(), size);
        if (length == 0)
            return {};
        EXPECT_EQ(buffer[size_t(length)], '\0');
        return buffer.substr(0, size_t(length));
    }

    QTemporaryDir m_dir;
    QByteArray m_oldRuntime;
    QByteArray m_oldTmp;
};

TEST_F(TempFolderTest, PrivateRuntimeFolderGetsOneTrailingSeparator)
{
    const QByteArray runtime = makeFolder("run", 0700);
    for (const QByteArray &given : {runtime, runtime + "/", runtime + "//"}) {
        qputenv("XDG_RUNTIME_DIR", given);
        EXPECT_EQ(tempPath(), (runtime + "/").toStdString()) << given.constData();
    }
}

TEST_F(TempFolderTest, RuntimeFolderOthersCanWriteIsRefused)
{
    const QByteArray shared = makeFolder("shared", 0777);
    const QByteArray tmp = makeFolder("tmp", 0755);
    qputenv("XDG_RUNTIME_DIR", shared);
    qputenv("TMPDIR", tmp);
    const std::string own = (tmp + "/fumibako-" + QByteArray::number(::geteuid()) + "/").toStdString();
    EXPECT_EQ(tempPath(), own);
    struct stat st
    {
    };
    // The test made only the parent, so this folder comes from getTempPath.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFolderTest, LinkPlantedWhereTheOwnFolderGoesIsRefused)
{
    const QByteArray tmp = makeFolder("tmp", 0777);
    const QByteArray target = makeFolder("elsewhere", 0700);
    const QByteArray own = tmp + "/fumibako-" + QByteArray::number(::geteuid());
    // The link leads to a private folder of the same user, so the link itself is what gets
    // refused.
    ASSERT_EQ(::symlink(target.constData(), own.constData()), 0);
    qputenv("XDG_RUNTIME_DIR", "");
    qputenv("TMPDIR", tmp);
    EXPECT_EQ(tempPath(), "");
}

TEST_F(TempFolderTest, RuntimeFolderThatIsALinkIsRefused)
{
    const QByteArray real = makeFolder("real", 0700);
    const QByteArray link = QFile::encodeName(m_dir.path()) + "/link";
    ASSERT_EQ(::symlink(real.constData(), link.constData()), 0);
    const QByteArray tmp = makeFolder("tmp", 0700);
    qputenv("XDG_RUNTIME_DIR", link);
    qputenv("TMPDIR", tmp);
    // rfind from position 0 can match only at the start, so 0 means "begins with".
    EXPECT_EQ(tempPath().rfind((tmp + "/fumibako-").toStdString(), 0), 0u);
}

TEST_F(TempFolderTest, PathThatDoesNotFitTheBufferGivesNothing)
{
    const QByteArray runtime = makeFolder("run", 0700);
    qputenv("XDG_RUNTIME_DIR", runtime);
    const int needed = int(runtime.size()) + 2; // separator and NUL
    // A path of 20 bytes needs 22. With 21 the result is empty, not cut short.
    EXPECT_EQ(tempPath(needed), (runtime + "/").toStdString());
    EXPECT_EQ(tempPath(needed - 1), "");
}

} // namespace
