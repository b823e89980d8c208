/*
 * Tests the code-page conversions against GBK (936), Big5 (950), UTF-8 (65001) and the single-byte
 * pages 437 and 1252. They cover byte counts, encoding and decoding with replacement marks,
 * truncation to whole characters, and finding the first character a page cannot hold. Unknown
 * pages must raise EConvertError. Program-side text is UTF-8 throughout: a character a page lacks
 * is encoded as one "?", and bytes that form no character decode to U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/os/CodePage.h"

namespace {

const std::string Zhong = "\xE4\xB8\xAD";     // 中, in GBK and Big5 alike
const std::string EAcute = "\xC3\xA9";        // é
const std::string Grinning = "\xF0\x9F\x98\x80"; // outside GBK and Big5
// U+FFFD in UTF-8, the character decoding puts in place of bytes that form no character.
const std::string Replacement = "\xEF\xBF\xBD";

TEST(CodePageTest, CountsBytesInTheCodePage)
{
    struct Case {
        std::string Text;
        int CodePage;
        int Bytes;
    };
    // Lengths are of the encoded text: Zhong is two bytes in GBK and Big5 but three in UTF-8. A
    // character the page lacks, such as Zhong in 437 or Grinning in 950, counts as the single "?"
    // it becomes.
    const Case cases[] = {
        {Zhong, 936, 2},        {Zhong, 950, 2},         {Zhong, 65001, 3},
        {EAcute, 437, 1},       {EAcute, 1252, 1},       {EAcute, 936, 2},
        {Zhong, 437, 1},        {"abc", 936, 3},         {"", 950, 0},
        {Grinning, 950, 1},     {"\xFF\xFE", 936, 2}, // one "?" per broken byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::CodePageByteLength(c.Text, c.CodePage), c.Bytes) << c.Text << " in " << c.CodePage;
}

TEST(CodePageTest, EncodesAndDecodesWithReplacements)
{
    // ASCII passes through unchanged around the two-byte GBK form of Zhong.
    EXPECT_EQ(os::EncodeToCodePage("a" + Zhong + "b", 936), "a\xD6\xD0" "b");
    EXPECT_EQ(os::EncodeToCodePage(Zhong, 950), "\xA4\xA4");
    EXPECT_EQ(os::EncodeToCodePage("caf" + EAcute, 437), "caf\xE9");
    EXPECT_EQ(os::EncodeToCodePage("a" + Grinning + "b" + Zhong, 437), "a?b?");
    EXPECT_EQ(os::EncodeToCodePage("a\xE4\xB8" "b", 936), "a?b") << "a cut-off character is one \"?\"";

    EXPECT_EQ(os::DecodeFromCodePage("a\xD6\xD0\xCE\xC4", 936), "a" + Zhong + "\xE6\x96\x87");
    EXPECT_EQ(os::DecodeFromCodePage("\xA4\xA4", 950), Zhong);
    EXPECT_EQ(os::DecodeFromCodePage("caf\xE9", 437), "caf" + EAcute);
    // A lead byte with no trail byte, a byte no character starts with, and an overlong UTF-8 form
    // each become one U+FFFD. The bytes around them survive.
    EXPECT_EQ(os::DecodeFromCodePage("a\xD6", 936), "a" + Replacement) << "lead byte at the end";
    EXPECT_EQ(os::DecodeFromCodePage("\xFF" "a", 936), Replacement + "a");
    EXPECT_EQ(os::DecodeFromCodePage("\x81", 1252), Replacement) << "byte without a character";
    EXPECT_EQ(os::DecodeFromCodePage("a\xC0\x80" "b", 65001), "a" + Replacement + "b");

    // Every character here exists in each of the three pages, so encoding then decoding must
    // restore the text exactly.
    for (int codePage : {936, 950, 65001})
        EXPECT_EQ(os::DecodeFromCodePage(os::EncodeToCodePage("Orvane " + Zhong, codePage), codePage), "Orvane " + Zhong)
            << codePage;
}

TEST(CodePageTest, TruncatesToWholeCharactersWithinTheByteLimit)
{
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += Zhong;
    struct Case {
        std::string Text;
        int MaxBytes;
        int CodePage;
        std::string Expected;
    };
    // Limits count bytes in the target page, but results are UTF-8. Twelve Zhong are 24 GBK bytes,
    // so a 20-byte limit keeps ten characters, the first 30 UTF-8 bytes. In 65001, "ab" plus Zhong
    // needs 5 bytes, so a limit of 4 drops the whole character. Zero and negative limits give an
    // empty string.
    const Case cases[] = {
        {twelve, 20, 936, twelve.substr(0, 30)},        // ten characters
        {twelve, 20, 950, twelve.substr(0, 30)},
        {"ab" + Zhong, 3, 936, "ab"},                   // never half a character
        {"ab" + Zhong, 4, 936, "ab" + Zhong},
        {"ab" + Zhong, 4, 65001, "ab"},
        {"caf" + EAcute + "s", 4, 437, "caf" + EAcute},
        {"abc", 0, 936, ""},
        {"abc", -1, 936, ""},
        {"abc", 10, 936, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::TruncateToCodePageBytes(c.Text, c.MaxBytes, c.CodePage), c.Expected)
            << c.Text << " / " << c.MaxBytes << " / " << c.CodePage;
}

TEST(CodePageTest, FindsTheFirstCharacterTheCodePageCannotHold)
{
    const std::string Fa = "\xE5\x8F\x91"; // 发: GBK only
    struct Case {
        std::string Text;
        int CodePage;
        std::string Expected;
    };
    // An empty result means every character fits; otherwise the first character that does not is
    // returned in UTF-8. A cut-off UTF-8 sequence is reported as the replacement character.
    const Case cases[] = {
        {"ab" + Zhong, 950, ""},          {"ab" + Fa + Grinning, 950, Fa},  {Fa, 936, ""},
        {"a" + Grinning + Fa, 936, Grinning}, {"caf" + EAcute, 437, ""},     {"a" + Zhong, 437, Zhong},
        {"", 950, ""},                    {"a\xE4\xB8", 936, Replacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::FirstUnencodableCharacter(c.Text, c.CodePage), c.Expected) << c.Text << " in " << c.CodePage;
    // Code page 0 is no page, so the lookup raises instead of reporting a character.
    EXPECT_THROW(os::FirstUnencodableCharacter("a", 0), EConvertError);
}

TEST(CodePageTest, UnknownCodePagesRaise)
{
    // CodePageCharset names the charset a page is converted with, or gives an empty string for a
    // page it does not know.
    EXPECT_EQ(os::CodePageCharset(437), "CP1252");
    EXPECT_EQ(os::CodePageCharset(0), "");
    // Zero, a negative number and an unknown large number must each raise from every conversion,
    // not fall back to a default page.
    for (int codePage : {0, -1, 99999}) {
        EXPECT_THROW(os::EncodeToCodePage("a", codePage), EConvertError) << codePage;
        EXPECT_THROW(os::DecodeFromCodePage("a", codePage), EConvertError) << codePage;
        EXPECT_THROW(os::CodePageByteLength("a", codePage), EConvertError) << codePage;
        EXPECT_THROW(os::TruncateToCodePageBytes("a", 1, codePage), EConvertError) << codePage;
    }
}

} // namespace
