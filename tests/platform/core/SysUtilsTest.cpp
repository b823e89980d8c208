/*
 * Tests the text conversions and date functions of SysUtils and DateTime. These cover integer and
 * float parsing and printing, trimming, case, splitting, cutting off the first character, Format,
 * UTF-8/UTF-16 conversion, serial day numbers with 1899-12-30 as day 0, eight-digit dates, the
 * valid range of years 1 to 9999, and format patterns. Most tests walk a table of inputs with
 * expected results and print the input when a case fails.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/DateRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"

TEST(SysUtils, IntegerTexts)
{
    // Leading spaces, signs, "$" or "0x" hex, and hex that wraps into 32 bits ("$FFFFFFFF" gives
    // -1) are accepted. Trailing spaces or letters, an empty text, a lone sign, 2147483648 (one
    // past the int32 maximum) and decimals give nullopt.
    struct Case {
        const char* Text;
        std::optional<std::int32_t> Value;
    } cases[] = {
        {"211", 211}, {" 211", 211}, {"-5", -5}, {"+5", 5}, {"$1F", 31}, {"0x1f", 31}, {"$FFFFFFFF", -1},
        {"211 ", std::nullopt}, {"12abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"2147483648", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.Text), c.Value) << c.Text;
    // StrToIntDef falls back to its default, while StrToInt raises EConvertError on the same text.
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(SysUtils, FloatTexts)
{
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it prints "0.3", so FloatToStr rounds to fewer
    // digits. Very large and very small values use an E exponent with no plus sign or padding.
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
    EXPECT_EQ(FloatToStr(1.0), "1");
    EXPECT_EQ(FloatToStr(-2.5), "-2.5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(1e-7), "1E-7");
    EXPECT_EQ(TryStrToFloat(" 6.8235 "), 6.8235);
    EXPECT_EQ(TryStrToFloat("1e3"), 1000.0);
    // Only a point separates decimals; a comma makes the text invalid.
    EXPECT_EQ(TryStrToFloat("1,5"), std::nullopt);
    EXPECT_EQ(TryStrToFloat("abc"), std::nullopt);
    EXPECT_EQ(TryStrToFloat(""), std::nullopt);
}

TEST(SysUtils, TrimAndCase)
{
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    // Only ASCII letters change; the multi-byte characters pass through as they are.
    EXPECT_EQ(UpperCase("yes汇"), "YES汇");
    EXPECT_TRUE(SameText("ComputerName", "COMPUTERNAME"));
    EXPECT_LT(CompareText("a", "B"), 0);
}

TEST(SysUtils, SplitTrimmed)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* text;
        char separator;
        bool dropEmpty;
        List pieces;
    };
    // With dropEmpty false, an empty text still gives one empty piece, and a trailing separator
    // gives a trailing empty piece. Each piece is trimmed.
    const Case cases[] = {
        {"a, b ,,c", ',', false, {"a", "b", "", "c"}},
        {"a, b ,,c", ',', true, {"a", "b", "c"}},
        {"", ',', false, {""}},
        {"", ',', true, {}},
        {" x ", ',', false, {"x"}},
        {"a,", ',', false, {"a", ""}},
        {"k=1; l=2", ';', false, {"k=1", "l=2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pieces, SplitTrimmed(c.text, c.separator, c.dropEmpty)) << c.text;
}

TEST(SysUtils, FirstCharIsWhole)
{
    // FirstChar returns the whole multi-byte sequence of the first character. A sequence cut
    // short, or a byte that cannot start one, yields that single byte.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/x", "/"}, {"／x", "／"}, {"汇差", "汇"}, {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80"},
        {"\xEF\xBC", "\xEF"}, // cut short: the lone byte
        {"\x80" "abc", "\x80"}, // no lead byte
    };
    for (const auto& [text, first] : cases) EXPECT_EQ(first, FirstChar(text)) << text;
}

TEST(SysUtils, FormatFillsArguments)
{
    // %.2d pads 1 to "01" with zeros; %d and %s take the next arguments in order.
    EXPECT_EQ(Format("Error %.2d: Code: %d, Message: %s", {Variant(1), Variant(-3), Variant("bad")}),
              "Error 01: Code: -3, Message: bad");
    EXPECT_EQ(Format("%.4d%s%.2d", {Variant(113), Variant("/"), Variant(3)}), "0113/03");
    EXPECT_EQ(Format("%.3d", {Variant(2024)}), "2024"); // precision is a minimum
    // %% is a literal percent sign. %5s right-aligns "x" in five columns, and %-3d left-aligns 7
    // in three.
    EXPECT_EQ(Format("100%% %5s|%-3d|", {Variant("x"), Variant(7)}), "100%     x|7  |");
    // 1.005 as a double lies just below 1.005, so %.2f gives 1.00. %n adds thousands separators
    // and two decimals.
    EXPECT_EQ(Format("%.2f %n", {Variant(1.005), Variant(1234567.891)}), "1.00 1,234,567.89");
    EXPECT_EQ(Format("%x", {Variant(255)}), "FF");
    // A missing argument, or one that is not a number for %d, raises EConvertError.
    EXPECT_THROW(Format("%d", {}), EConvertError);
    EXPECT_THROW(Format("%d", {Variant("x")}), EConvertError);
}

TEST(SysUtils, Utf8AndUtf16)
{
    EXPECT_EQ(Utf8ToUtf16("a汇😀"), u"a汇😀");
    EXPECT_EQ(Utf16ToUtf8(u"a汇😀"), "a汇😀");
    // 0xD800 is a high surrogate with no low surrogate after it.
    const std::u16string lone(1, char16_t(0xD800));
    EXPECT_THROW(Utf16ToUtf8(lone), EConvertError);
    // The lenient form writes a three-byte replacement where the strict form throws.
    EXPECT_EQ(Utf16ToUtf8Lenient(lone), "\xEF\xBF\xBD");
    EXPECT_THROW(Utf8ToUtf16("\xC3"), EConvertError);        // truncated
    EXPECT_THROW(Utf8ToUtf16("\xC0\xAF"), EConvertError);    // overlong
    EXPECT_THROW(Utf8ToUtf16("\xED\xA0\x80"), EConvertError); // surrogate
    EXPECT_FALSE(IsValidUtf8("\xB2\xE2")); // GBK bytes are no UTF-8
    EXPECT_TRUE(IsValidUtf8("汇率"));
}

TEST(DateTime, EncodeDecodeRoundTrip)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. Dates before day 0 get negative numbers.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
    struct Ymd {
        int Y, M, D;
    } dates[] = {{1, 1, 1}, {1753, 1, 1}, {1899, 12, 29}, {1900, 2, 28}, {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}};
    for (const auto& d : dates) {
        int y, m, day;
        DecodeDate(EncodeDate(d.Y, d.M, d.D), y, m, day);
        // Packing year, month and day into one yyyymmdd number checks all three in a single
        // comparison; 2024-03-05 gives 20240305.
        EXPECT_EQ(y * 10000 + m * 100 + day, d.Y * 10000 + d.M * 100 + d.D);
    }
    TDateTime r;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, r));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, r));
    // Year 0 is outside the range, as are Feb 29 of a non-leap year and month 13.
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, r));
    EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    // An invalid month gives 0 days instead of raising.
    EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(DateTime, EightDigitDatesAreExactlyEightDigitsOfARealDay)
{
    struct Case {
        const char* Text;
        bool Date;
    } cases[] = {{"20240305", true},   {"00010101", true},   {"99991231", true},  {"20240229", true},
                 {"18991230", true},   {"00000101", false},  {"20230229", false}, {"20241301", false},
                 {"20240431", false},  {"20240300", false},  {"2024035", false},  {"202403051", false},
                 {"2024 3 5", false},  {"2024+3+5", false},  {"$7E80305", false}, {" 20240305", false},
                 {"", false}};
    for (const Case& c : cases) {
        // The -1 preset shows whether a failed parse wrote to the result.
        TDateTime day = -1;
        EXPECT_EQ(TryDate8(c.Text, day), c.Date) << c.Text;
        if (c.Date) EXPECT_EQ(FormatDateTime("yyyymmdd", day), c.Text);
        else EXPECT_EQ(day, -1) << c.Text << ": the result is left alone";
    }
}

TEST(DateTime, ValidDateTimesAreThoseOfTheYears1To9999)
{
    // end is midnight after 9999-12-31, the first instant that is no longer valid.
    const TDateTime first = EncodeDate(1, 1, 1), end = EncodeDate(9999, 12, 31) + 1;
    EXPECT_TRUE(IsValidDateTime(first));
    EXPECT_TRUE(IsValidDateTime(first - 0.5)) << "noon of the first day: a negative value's fraction is its time";
    EXPECT_FALSE(IsValidDateTime(first - 1));
    EXPECT_TRUE(IsValidDateTime(end - 0.001));
    EXPECT_FALSE(IsValidDateTime(end));
    EXPECT_FALSE(IsValidDateTime(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(IsValidDateTime(std::numeric_limits<double>::infinity()));
    int y, m, d;
    DecodeDate(first - 0.5, y, m, d);
    // Noon before 0001-01-01 decodes to that day itself: 1*10000 + 1*100 + 1 = 10101.
    EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
    EXPECT_THROW(DecodeDate(first - 1, y, m, d), EConvertError);
}

TEST(DateTime, Formatting)
{
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss:zzz", t), "2024/03/05 07:08:09:045");
    EXPECT_EQ(FormatDateTime("yyyymmdd", t), "20240305");
    EXPECT_EQ(FormatDateTime("hh:mm", t), "07:08"); // "mm" after an hour is minutes
    // Quoted text is copied as it is, and single-letter codes print without zero padding.
    EXPECT_EQ(FormatDateTime("yy-m-d 'at' h", t), "24-3-5 at 7");
    EXPECT_EQ(DateTimeToStr(t), "2024/03/05 07:08:09");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024/03/05"); // midnight: no time
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 7 * 10000000 + 8 * 100000 + 9 * 1000 + 45);
}
