// The test vectors of docs/ish-format.md: the codec writes exactly these texts and reads them back.
#include <gtest/gtest.h>

#include "IshTestUtil.h"

using namespace ishtest;

namespace {

struct Vector
{
    const char *file;
    std::string content;
    const char *switches;
    std::string text;
};

// Format version 2, as the codec writes it.
std::vector<Vector> vectors()
{
    return {
        {"empty", "", "/n /u /s7 /t0",
         std::string("# ish empty  0 bytes  UNIX  JIS7\n") +
             std::string("#__cw<0RaF2000000002WnmYgh00000000GLZE%pX0;(RK") + std::string(50, '0') + "(K_HA\n" +
             std::string("#__cw<0RaF2000000002WnmYgh00000000GLZE%pX0;(RK") + std::string(50, '0') + "(K_HA\n" +
             std::string("# end empty\n")},
        {"a.txt", "a", "/n /u /sn",
         std::string("# ish a.txt  1 bytes  UNIX  non-kana\n") +
             std::string("#__cw<0{5a5000000002WnmYgh001yU(7[;[E]8Twf:CI(") + std::string(50, '0') + "(K_HA\n" +
             std::string("#__cw<0{5a5000000002WnmYgh001yU(7[;[E]8Twf:CI(") + std::string(50, '0') + "(K_HA\n" +
             std::string("003bC") + std::string(90, '0') + "hFVCO\n" + std::string(";HuK<") + std::string(90, '0') +
             "1-@0C\n" + std::string("@BoMa") + std::string(90, '0') + "7W6jf\n" + std::string("# end a.txt\n")},
        {"hello.txt", "hello world\n", "/n /u /s7",
         std::string("# ish hello.txt  12 bytes  UNIX  JIS7\n") +
             std::string("#__cw<0RapE000000002WnmYgh005G5{L]TDWo'G3E]8TwK_+uD") + std::string(45, '0') + "P]b-j\n" +
             std::string("#__cw<0RapE000000002WnmYgh005G5{L]TDWo'G3E]8TwK_+uD") + std::string(45, '0') + "P]b-j\n" +
             std::string("003xZY-12JcW,iRWC_QP") + std::string(75, '0') + "JQl+E\n" +
             std::string(";HuhEY-12JcW,iRWC_QP") + std::string(75, '0') + "zl&QW\n" +
             std::string("@Bpa2ot-Cq_X;GC]x:C<") + std::string(75, '0') + "K*K@[\n" + std::string("# end hello.txt\n")},
        {"bytes.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16), "/n /u /s8",
         std::string("# ish bytes.bin  16 bytes  UNIX  JIS8\n") +
             std::string("#__cw<009sH000000002WnmYgh008R/%:L}Fd30rSE@EkJ5%v6W") + std::string(45, '0') + "P]b-j\n" +
             std::string("#__cw<009sH000000002WnmYgh008R/%:L}Fd30rSE@EkJ5%v6W") + std::string(45, '0') + "P]b-j\n" +
             std::string("000088642\xA1_\xD0_aKB63X\xC0\xD8") + std::string(70, '0') + "2\xCFnvU\n" +
             std::string("\xD5"
                         "00088642\xA1_\xD0_aKB63X\xC0\xD8") +
             std::string(70, '0') + "CG\xBA-\xA2\n" +
             std::string("\xD8"
                         "004\xB4\xB3yr-\xC8zs\xB1"
                         "3\xDDql\xA5vu8") +
             std::string(70, '0') + "Dv\xD1T\xDC\n" + std::string("# end bytes.bin\n")},
    };
}

// Format version 1, as the codec wrote it before: still read.
std::vector<Vector> versionOne()
{
    return {
        {"empty", "", "",
         std::string("# ish empty  0 bytes  UNIX  JIS7\n") +
             std::string("#__cw;0RaF2000000002WnmYgh00000000GLZE%pXob9^K") + std::string(50, '0') + "(K_HA\n" +
             std::string("#__cw;0RaF2000000002WnmYgh00000000GLZE%pXob9^K") + std::string(50, '0') + "(K_HA\n" +
             std::string("# end empty\n")},
        {"a.txt", "a", "",
         std::string("# ish a.txt  1 bytes  UNIX  non-kana\n") +
             std::string("#__cw;0{5a5000000002WnmYgh001yU(7[;[E]8Tw9Ak-u") + std::string(50, '0') + "(K_HA\n" +
             std::string("#__cw;0{5a5000000002WnmYgh001yU(7[;[E]8Tw9Ak-u") + std::string(50, '0') + "(K_HA\n" +
             std::string("003bC") + std::string(90, '0') + "ex&XS\n" + std::string("CIDdo") + std::string(90, '0') +
             "qKh-'\n" + std::string("Cjf_5") + std::string(90, '0') + "j770X\n" + std::string("# end a.txt\n")},
        {"hello.txt", "hello world\n", "",
         std::string("# ish hello.txt  12 bytes  UNIX  JIS7\n") +
             std::string("#__cw;0RapE000000002WnmYgh005G5{L]TDWo'G3E]8TwFhqLd") + std::string(45, '0') + "P]b-j\n" +
             std::string("#__cw;0RapE000000002WnmYgh005G5{L]TDWo'G3E]8TwFhqLd") + std::string(45, '0') + "P]b-j\n" +
             std::string("003xZY-12JcW,iRWC_QP") + std::string(75, '0') + "rs{h^\n" +
             std::string("CIDz/Y-12JcW,iRWC_QP") + std::string(75, '0') + "dc{[;\n" +
             std::string("Cjh9uot-Cq_X;GC]x:C<") + std::string(75, '0') + "xNr%-\n" + std::string("# end hello.txt\n")},
        {"bytes.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16), "",
         std::string("# ish bytes.bin  16 bytes  UNIX  JIS8\n") +
             std::string("#__cw;009sH000000002WnmYgh008R/%:L}Fd30rSE@EkJV3F2p") + std::string(45, '0') + "P]b-j\n" +
             std::string("#__cw;009sH000000002WnmYgh008R/%:L}Fd30rSE@EkJV3F2p") + std::string(45, '0') + "P]b-j\n" +
             std::string("000088642\xA1_\xD0_aKB63X\xC0\xD8") + std::string(70, '0') +
             "D\xB2\xD4"
             "D\xAF\n" +
             std::string("J00088642\xA1_\xD0_aKB63X\xC0\xD8") + std::string(70, '0') + "CS_\xD5\xDD\n" +
             std::string("J_04\xB4\xB3yr-\xC8zs\xB1"
                         "3\xDDql\xA5vu8") +
             std::string(70, '0') + "4K\xA3WP\n" + std::string("# end bytes.bin\n")},
    };
}

std::string testName(const testing::TestParamInfo<Vector> &info)
{
    std::string n = info.param.file;
    for (char &c : n)
        if (c == '.')
            c = '_';
    return n;
}

class Vectors : public testing::TestWithParam<Vector>
{
};

TEST_P(Vectors, EncodeExactly)
{
    const Vector v = GetParam();
    TempDir dir;
    writeFile(dir / v.file, v.content);
    fs::last_write_time(
        dir / v.file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1000000000}}));
    ASSERT_EQ(runIsh(quote(dir / v.file) + " /f=" + quote(dir.path()) + " " + v.switches), 0);
    const std::string stem = fs::path(v.file).stem().string();
    EXPECT_EQ(readFile(dir / (stem + ".ish")), v.text);
}

void decodesExactly(const Vector &v)
{
    TempDir dir;
    writeFile(dir / "vector.txt", v.text);
    fs::create_directory(dir / "out");
    ASSERT_EQ(runIsh(quote(dir / "vector.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
    EXPECT_EQ(readFile(dir / "out" / v.file), v.content);
    const auto when = fs::last_write_time(dir / "out" / v.file);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::to_sys(when)).time_since_epoch(),
              std::chrono::seconds{1000000000});
}

TEST_P(Vectors, DecodeExactly)
{
    decodesExactly(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Doc, Vectors, testing::ValuesIn(vectors()), testName);

class VersionOne : public testing::TestWithParam<Vector>
{
};

TEST_P(VersionOne, DecodeExactly)
{
    decodesExactly(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Doc, VersionOne, testing::ValuesIn(versionOne()), testName);

} // namespace
