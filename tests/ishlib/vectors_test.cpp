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

// The modification time of every vector.
void setVectorTime(const fs::path &file)
{
    fs::last_write_time(
        file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1000000000}}));
}

class Vectors : public testing::TestWithParam<Vector>
{
};

TEST_P(Vectors, EncodeExactly)
{
    const Vector v = GetParam();
    TempDir dir;
    writeFile(dir / v.file, v.content);
    setVectorTime(dir / v.file);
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

// The split file of the format document: `s.bin`, the 500 bytes i mod 256, in parts of at most 1 KiB with one
// recovery part.
std::vector<std::string> splitVector()
{
    return {
        R"(# ish s.bin  part 1 of 3  500 bytes  UNIX  JIS7
#__cw@0ReIW000000002WnmYgh008e&GmiyxE@EkJ)J68m[Z@];0000000000000620dfHV0000009'9-G5^Po0000000000ozgwD
#__cw@0ReIW000000002WnmYgh008e&GmiyxE@EkJ)J68m[Z@];0000000000000620dfHV0000009'9-G5^Po0000000000ozgwD
000010s_mE1]uZU3JVMk4i69!5)&_[78e*98XFuP9v;hfA{oUvCMPH/Dl054E,x@KGBY%aHa9pqIy*c)K0iP}LPJDFMn]0VaJ$Kw
1[^M+OifNtP*GA,R8;|2SXo+ITwPvYU|0ioWMyV'XlZI{Y-A6DaB*[Tbai&jczJqze0]d@fPsR8goTEOh;41ejE$/ukdcy-EY%l2
3-;jsmY0}Bnwy,Ro|ZwhqNAjxrl+W;s-jK6uCK7Mva]]cwzs'sy1Tr+zQ4f1!o%SH$;dFX&FE2n'd/:&(%mz_*4NnC+S|aSc6'm+
5'+)c-Njxq/mKk):-^X}<CtLF@bU8V[!4^l^1%($_Qds]009C61O)}M2nh,c3:Iws5D[j+6crX17$SKH9337XAR!]nBqb'&3_*&5
7yu{KDl054E,x@KGBY%aHa9pqIy*c)K0iP}LPJDFMn]0VN:r-lPESx$Qd3k]R$$YAT3cLQUSD8gVq-^wW@l(:YHMt5Zf{gLRbHdj
;HsJy5)'L91]uxk8XF^fE,yGaA{os/78hV)YHM]Let%<wva^Isrl+v6y1T[1'd:D_!o%qXHa7qP3JVk!9v[6FQd3,AMn]Ol@Ph*w
@BnD<8,YdNf*4KLp9P),GpS/uB))p!Y4Zo2)la@86N'e2I,q3!qd9E%z9eh%$%1-T(MyjNUc<2T*G-@85sQKt@oTR'X!55%gKl^i
# end s.bin  part 1 of 3
)",
        R"(# ish s.bin  part 2 of 3  500 bytes  UNIX  JIS7
#__cw@0Re'l000000002WnmYgh0093zydMQ}E@EkJ0Ojv_[Z@];00000<@:<40RRF30dfHV000000F,-8R_$J20000000000ozgwD
#__cw@0Re'l000000002WnmYgh0093zydMQ}E@EkJ0Ojv_[Z@];00000<@:<40RRF30dfHV000000F,-8R_$J20000000000ozgwD
0044xbai&jczJqze0]d@fPsR8goTEOh;41ejE$/ukdcy-l%Dm3n3/ZJoSmMZprN9pq@{_(sHv)|tgWuEu(7hUw6(UkxVgH!xy{,!
1[}RhzQ4f1!o%SH$;dFX&FE2n'd/:&(%mz_*4NnC+S|aS,rwNi-[XAy:I7{<;g(+7<(gvN[78,y00000000000000000000vmj'r
;HyBp&F4F3y1Kr-y1KTuN:i-nN:jB&T3TLST3S{CN:i-nN:kNidU|3,dU{%tN:i-nN:jB&T3V_BtgWuEu(7hUw6(UkxVgH!7hH-L
@Br%C0d92}[qaoXRXQp}Q$:^V@|1{1W(h1q%Edj1<SiMsOe2lr3|Z%qt,_j1GF[BVll+G12WX|51Wu6JkHs5Ny6^S!/*$u'5ids'
# end s.bin  part 2 of 3
)",
        R"(# ish s.bin  part 3 of 3 (recovery)  500 bytes  UNIX  JIS7
#__cw@0ReIW000000002WnmYgh002Y}%rc53E@EkJ&HVOX[Z@];00000i!^OJ0ssO40dfHV0000002!6uNdN!/0000000000ozgwD
#__cw@0ReIW000000002WnmYgh002Y}%rc53E@EkJ&HVOX[Z@];00000i!^OJ0ssO40dfHV0000002!6uNdN!/0000000000ozgwD
0044wc6M@detvRtc6M@dj*gO'mX<x{o|QADmX<x{j*hajwzjgezP]@uwzjgej*gO'mX<x{o|QADmX<x{j*jy3]V)7f__Hgv/k5f*
1]1W/[74+3l9HB{l9HaDl9HB{l9G-'va+]eva,Iuva+]eva*hjl9HB{l9HaDl9HB{l9G-'a'm&%goTEOh;41ejE$/ukdcy-)1jY}
3-;jsmY0}Bnwy,Ro|ZwhqNAjxrl+W;s-jK6uCK7Mva]]cwzs'sy1Tr+zQ4f1!o%SH$;dFX&FE2n'd/:&(%mz_*4NnC+S|aSqynZm
5'+)c-Njxq/mKk):-^X}<CtLF@bU8V[!4^l^1%($_Qds]009C61O)}M2nh,c3:Iws5D[j+6crX17$SKH9337XAR!]nBqb'&,Yu+y
7yu{KDl054E,x@KGBY%aHa9pqIy*c)K0iP}LPJDFMn]0VN:r-lPESx$Qd3k]R$$YAT3cLQUSD8gVq-^wW@l(:YHMt5Zf{gLhbKo,
;Hy}F*x9P9yuGfkprMkJWMy^DXlZ(TOieyNFfk%_G'KeX^1$7q+|+O4z^<S!goT!uh;4n-Y-CHlrlz_OuCChJ:H|{[__HIfN$(9&
@Bo5%8t*X0c7yW/&0IM0V3m80)+3$05Be+K66Xf/_tHm0c7y30uUabK6Xv-0[a1Z0LbnP0S*)ON(*rF0o:&xbOPhgFja|9TIk:a*
# end s.bin  part 3 of 3 (recovery)
)",
    };
}

std::string splitContent()
{
    std::string s;
    for (int i = 0; i < 500; ++i)
        s.push_back(static_cast<char>(i % 256));
    return s;
}

TEST(SplitVector, EncodeExactly)
{
    TempDir dir;
    writeFile(dir / "s.bin", splitContent());
    setVectorTime(dir / "s.bin");
    ASSERT_EQ(runIsh(quote(dir / "s.bin") + " /f=" + quote(dir.path()) + " /n /u /s7 /p1+1"), 0);
    const std::vector<std::string> parts = splitVector();
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"s.01.ish", "s.02.ish", "s.03.ish", "s.bin"}));
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(readFile(dir / ("s.0" + std::to_string(i + 1) + ".ish")), parts[i]) << i + 1;
}

// From the parts in any order, and from any two of them.
TEST(SplitVector, DecodeExactly)
{
    const std::vector<std::string> parts = splitVector();
    const std::vector<std::vector<std::size_t>> takes = {{0, 1, 2}, {2, 1, 0}, {1, 2}, {2, 0}, {0, 1}};
    for (const std::vector<std::size_t> &take : takes) {
        TempDir dir;
        std::string text;
        for (const std::size_t i : take)
            text += parts[i];
        writeFile(dir / "vector.txt", text);
        fs::create_directory(dir / "out");
        ASSERT_EQ(runIsh(quote(dir / "vector.txt") + " /f=" + quote(dir / "out") + " /a"), 0);
        EXPECT_EQ(readFile(dir / "out" / "s.bin"), splitContent());
        const auto when = fs::last_write_time(dir / "out" / "s.bin");
        EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::to_sys(when)).time_since_epoch(),
                  std::chrono::seconds{1000000000});
    }
}

} // namespace
