#include "app/PathNames.h"

#include <gtest/gtest.h>

namespace {

struct PathRow
{
    const char16_t *path;
    const char16_t *pathName;
    const char16_t *pathFile;
    const char16_t *fileName;
    const char16_t *extName;
};

void PrintTo(const PathRow &row, std::ostream *os)
{
    *os << QString::fromUtf16(row.path).toStdString();
}

// The same rows serve both separators: the POSIX form swaps every "\" for "/".
const PathRow kRows[] = {
    {u"C:\\TOOLS\\ISH\\readme.txt", u"C:\\TOOLS\\ISH\\", u"C:\\TOOLS\\ISH\\readme", u"readme.txt", u"txt"},
    {u"C:\\TOOLS\\archive.tar.lzh", u"C:\\TOOLS\\", u"C:\\TOOLS\\archive.tar", u"archive.tar.lzh", u"lzh"},
    {u"C:\\OLD.V2\\readme", u"C:\\OLD.V2\\", u"C:\\OLD", u"readme", u"V2\\readme"},
    {u"readme.txt", u"", u"readme", u"readme.txt", u"txt"},
    {u"readme", u"", u"readme", u"readme", u""},
    {u"C:\\TOOLS\\", u"C:\\TOOLS\\", u"C:\\TOOLS\\", u"", u""},
    {u"C:readme.txt", u"", u"C:readme", u"C:readme.txt", u"txt"},
    {u"name.", u"", u"name", u"name.", u""},
    {u".profile", u"", u"", u".profile", u"profile"},
    {u"", u"", u"", u"", u""},
    // A double-byte name whose bytes hold 0x5C in Shift_JIS is one character here.
    {u"C:\\表\\ソ.txt", u"C:\\表\\", u"C:\\表\\ソ", u"ソ.txt", u"txt"},
};

QString posix(const char16_t *windows)
{
    return QString::fromUtf16(windows).replace(u'\\', u'/');
}

class PathNamesTest : public testing::TestWithParam<PathRow>
{
};

TEST_P(PathNamesTest, WindowsSeparator)
{
    const PathRow &row = GetParam();
    const QString path = QString::fromUtf16(row.path);
    const QChar sep = u'\\';
    EXPECT_EQ(GetPathName(path, sep), QString::fromUtf16(row.pathName));
    EXPECT_EQ(GetPathFile(path), QString::fromUtf16(row.pathFile));
    EXPECT_EQ(GetFileName(path, sep), QString::fromUtf16(row.fileName));
    EXPECT_EQ(GetExtName(path), QString::fromUtf16(row.extName));
}

TEST_P(PathNamesTest, PosixSeparatorIsTheDefault)
{
    const PathRow &row = GetParam();
    const QString path = posix(row.path);
    EXPECT_EQ(GetPathName(path), posix(row.pathName));
    EXPECT_EQ(GetPathFile(path), posix(row.pathFile));
    EXPECT_EQ(GetFileName(path), posix(row.fileName));
    EXPECT_EQ(GetExtName(path), posix(row.extName));
}

TEST_P(PathNamesTest, FolderAndNameJoinBackToThePath)
{
    const QString path = posix(GetParam().path);
    if (!path.contains(u'/'))
        GTEST_SKIP() << "only paths with a separator split into folder and name";
    EXPECT_EQ(GetPathName(path) + GetFileName(path), path);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, PathNamesTest, testing::ValuesIn(kRows));

TEST(PathNames, OnlyTheChosenSeparatorCounts)
{
    EXPECT_EQ(GetPathName(QStringLiteral("C:\\a/b"), u'\\'), QStringLiteral("C:\\"));
    EXPECT_EQ(GetPathName(QStringLiteral("/a\\b")), QStringLiteral("/"));
    EXPECT_EQ(GetFileName(QStringLiteral("/a\\b")), QStringLiteral("a\\b"));
}

} // namespace
