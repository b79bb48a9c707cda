// Reading files that other processes change meanwhile: pieces that end where the file ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IshTestUtil.h"
#include "files.h"

using namespace ishtest;
using ish::detail::Input;
using ish::detail::PieceReader;

namespace {

TEST(PieceReader, ReadsAFileWholeInPieces)
{
    TempDir dir;
    const std::string data = randomBytes(10000, 61);
    writeFile(dir / "f", data);
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    PieceReader reader(in, 4096);
    std::string got;
    while (reader.next())
        got.append(reinterpret_cast<const char *>(reader.data()), reader.size());
    EXPECT_TRUE(got == data);
    EXPECT_FALSE(reader.shrunk());
    EXPECT_FALSE(reader.failed());
}

TEST(PieceReader, AFileCutShortWhileReadHasShrunk)
{
    TempDir dir;
    writeFile(dir / "f", randomBytes(10000, 62));
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    PieceReader reader(in, 4096);
    ASSERT_TRUE(reader.next());
    ASSERT_EQ(::truncate((dir / "f").c_str(), 5000), 0);
    std::size_t total = reader.size();
    while (reader.next())
        total += reader.size();
    EXPECT_EQ(total, 5000u);
    EXPECT_TRUE(reader.shrunk());
}

TEST(PieceReader, AFileThatGrowsIsReadAsItWasWhenOpened)
{
    TempDir dir;
    writeFile(dir / "f", "first");
    Input in;
    ASSERT_EQ(in.open(dir / "f"), Input::Opened::Ok);
    writeFile(dir / "f", "first and more");
    PieceReader reader(in);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reader.data()), reader.size()), "first");
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.shrunk());
}

TEST(Input, OpensOnlyRegularFiles)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    writeFile(dir / "plain", "x");
    const ChildOutcome r = inChild(
        [&]() -> std::uint16_t {
            Input fifo, folder, missing, device, plain;
            return fifo.open(dir / "fifo") == Input::Opened::NotAFile &&
                           folder.open(dir.path()) == Input::Opened::NotAFile &&
                           missing.open(dir / "none") == Input::Opened::Missing &&
                           device.open("/dev/zero") == Input::Opened::NotAFile &&
                           plain.open(dir / "plain") == Input::Opened::Ok
                       ? 0
                       : 1;
        },
        20);
    EXPECT_EQ(r.signal, 0) << "the open of a FIFO blocked";
    EXPECT_EQ(r.code, 0);
}

} // namespace
