/*
 * Checks the readers and writers of stored scheme texts: semicolon lists of control.property
 * entries, CRLF value lines, panel values in their three layouts, and #3-separated date rules.
 * Writers and readers are checked as pairs, so what FormatPanelValue or FormatDateRule writes must
 * read back to the same fields. The last test edits seed texts at random and requires every reader
 * to return. Any text that reads as a value must then rewrite to the same text.
 */
#include "runtime/SchemeText.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/core/Exceptions.h"

namespace {

// These are single bytes 3, 4 and 1. S3 separates fields, R4 ends each row, and C1 separates a
// row's caption from its values.
const std::string S3(1, '\x03'), R4(1, '\x04'), C1(1, '\x01');

TEST(SchemeText, FieldListEntriesAreSplitAtTheirFirstDotAndTrimmed)
{
    // Entries are trimmed, and the empty piece after a final semicolon is dropped, while an empty
    // entry between two semicolons is kept.
    EXPECT_EQ(SplitSchemeFieldList(" edA.text ; cbo.itemindex;sp.style;"),
              (std::vector<std::string>{"edA.text", "cbo.itemindex", "sp.style"}));
    EXPECT_EQ(SplitSchemeFieldList("a.b;;c.d"), (std::vector<std::string>{"a.b", "", "c.d"}));
    EXPECT_TRUE(SplitSchemeFieldList("").empty());
    // Only the first dot splits, so Font.Name stays whole as the property, and both sides are
    // trimmed.
    const TSchemeField f = ParseSchemeField(" edA . Font.Name ");
    EXPECT_EQ(f.Control, "edA");
    EXPECT_EQ(f.Property, "Font.Name");
    // A field is unusable when it has no dot or when either side is empty after trimming.
    EXPECT_FALSE(ParseSchemeField("edA").Usable());
    EXPECT_FALSE(ParseSchemeField(".text").Usable());
    EXPECT_FALSE(ParseSchemeField("edA. ").Usable());
}

TEST(SchemeText, ValueLinesEndInCrLfAndAnUnendedLastLineCounts)
{
    // An empty line between CRLFs is kept, and a final CRLF adds no empty line after it.
    EXPECT_EQ(SplitSchemeLines("a\r\n\r\nc\r\n"), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(SplitSchemeLines("a\r\nb"), (std::vector<std::string>{"a", "b"}));
    // A lone LF or CR is no line break and stays inside the line.
    EXPECT_EQ(SplitSchemeLines("a\nb\r"), (std::vector<std::string>{"a\nb\r"}));
    EXPECT_EQ(JoinSchemeLines({"a", "", "c"}), "a\r\n\r\nc\r\n");
}

TEST(SchemeText, PanelValuesHaveTheStoredLayoutOfEachStyle)
{
    TPanelValue list;
    list.Style = TPanelStyle::Discrete;
    list.Rows = {{"A", "1"}, {"B"}};
    // A row with only a caption gets no C1, while a row whose value is empty still gets C1 before
    // R4.
    EXPECT_EQ(FormatPanelValue(list), "sp_Discrete" + S3 + "A" + C1 + "1" + R4 + "B" + R4);
    list.Rows = {{"A", "x"}, {"B", ""}};
    EXPECT_EQ(FormatPanelValue(list), "sp_Discrete" + S3 + "A" + C1 + "x" + R4 + "B" + C1 + R4);
    list.Rows.clear();
    EXPECT_EQ(FormatPanelValue(list), "sp_Discrete" + S3);

    TPanelValue range;
    range.Style = TPanelStyle::Range;
    range.Begin = "20030101";
    range.End = "20031231";
    EXPECT_EQ(FormatPanelValue(range), "sp_Range" + S3 + "20030101" + S3 + "20031231");

    TPanelValue choice;
    choice.Style = TPanelStyle::UserChoice;
    choice.Begin = "1";
    choice.End = "9";
    // The UserChoice flag is written as the text True or False. True is followed by begin and end,
    // and False by the rows.
    EXPECT_EQ(FormatPanelValue(choice), "sp_UserChoice" + S3 + "True" + S3 + "1" + S3 + "9");
    choice.UserChoice = false;
    choice.Rows = {{"USD"}};
    EXPECT_EQ(FormatPanelValue(choice), "sp_UserChoice" + S3 + "False" + S3 + "USD" + R4);
}

TEST(SchemeText, PanelValuesReadBackToWhatWasWritten)
{
    // The values cover an empty end, empty cells, non-ASCII rows and a list with no rows.
    const std::vector<TPanelValue> values = [] {
        std::vector<TPanelValue> v(5);
        v[0].Style = TPanelStyle::Range, v[0].Begin = "A 1", v[0].End = "";
        v[1].Style = TPanelStyle::Discrete, v[1].Rows = {{"A", "1", "x"}, {"B", "", ""}, {"", "2", ""}};
        v[2].Style = TPanelStyle::UserChoice, v[2].Begin = "01", v[2].End = "99";
        v[3].Style = TPanelStyle::UserChoice, v[3].UserChoice = false, v[3].Rows = {{"美元"}, {"港币"}};
        v[4].Style = TPanelStyle::Discrete;
        return v;
    }();
    for (const TPanelValue& v : values) {
        const TPanelValue back = ParsePanelValue(FormatPanelValue(v));
        EXPECT_EQ(back.Style, v.Style);
        EXPECT_EQ(back.UserChoice, v.UserChoice);
        EXPECT_EQ(back.Begin, v.Begin);
        EXPECT_EQ(back.End, v.End);
        EXPECT_EQ(back.Rows, v.Rows);
    }
    // A row with an empty caption and no sub-values is not kept.
    EXPECT_TRUE(ParsePanelRows("" + R4 + R4).empty());
}

TEST(SchemeText, DamagedPanelValuesReadAsFarAsTheyGo)
{
    EXPECT_EQ(ParsePanelValue("").Style, TPanelStyle::Unknown);
    // Style names must match in case, so sp_range reads as Unknown.
    EXPECT_EQ(ParsePanelValue("sp_range" + S3 + "1").Style, TPanelStyle::Unknown);
    EXPECT_EQ(ParsePanelValue("True").Style, TPanelStyle::Unknown);
    const TPanelValue cut = ParsePanelValue("sp_Range" + S3 + "5");
    EXPECT_EQ(cut.Begin, "5");
    EXPECT_EQ(cut.End, "");
    // Any flag text other than True reads as false.
    const TPanelValue odd = ParsePanelValue("sp_UserChoice" + S3 + "yes" + S3 + "A" + R4);
    EXPECT_FALSE(odd.UserChoice);
    EXPECT_EQ(odd.Rows, (std::vector<TPanelRow>{{"A"}}));
    EXPECT_EQ(ParsePanelValue("sp_Discrete").Rows.size(), 0u);
    // An empty value between two C1 separators is kept as an empty cell.
    EXPECT_EQ(ParsePanelValue("sp_Discrete" + S3 + "A" + C1 + C1 + "B").Rows, (std::vector<TPanelRow>{{"A", "", "B"}}));
}

TEST(SchemeText, DateRulesHaveEightOrThirteenFieldsAndReadBack)
{
    TDateRule single;
    single.Name = "me01";
    single.Begin = {true, "1", "1", "2", "0"};
    // A single rule has eight fields: kind 1, name, on flag, count, unit, mode, days and the
    // format letter D.
    EXPECT_EQ(FormatDateRule(single), "1" + S3 + "me01" + S3 + "Y" + S3 + "1" + S3 + "1" + S3 + "2" + S3 + "0" + S3 + "D");
    TDateRule range;
    range.Range = true;
    range.Name = "spDate";
    range.End = {true, "-2", "0", "0", "-3"};
    const std::string line = FormatDateRule(range);
    // A range rule has thirteen fields, one side after the other. An off side is written as N with
    // zeros.
    EXPECT_EQ(line, "0" + S3 + "spDate" + S3 + "N" + S3 + "0" + S3 + "0" + S3 + "0" + S3 + "0" + S3 + "Y" + S3 + "-2" +
                        S3 + "0" + S3 + "0" + S3 + "-3" + S3 + "D");
    TDateRule back;
    ASSERT_TRUE(ParseDateRule(line, back));
    EXPECT_TRUE(back.Range);
    EXPECT_EQ(back.Name, "spDate");
    EXPECT_FALSE(back.Begin.On);
    EXPECT_TRUE(back.End.On);
    EXPECT_EQ(back.End.Count, "-2");
    EXPECT_EQ(back.End.Days, "-3");

    EXPECT_FALSE(ParseDateRule("", back));
    // Kind 2 and a blank name are both rejected.
    EXPECT_FALSE(ParseDateRule("2" + S3 + "x", back));
    EXPECT_FALSE(ParseDateRule("1" + S3 + " ", back));
    // Missing side fields read as zero, so even a three-field line is a rule.
    ASSERT_TRUE(ParseDateRule("1" + S3 + "me01" + S3 + "Y", back));
    EXPECT_TRUE(back.Begin.On);
    EXPECT_EQ(back.Begin.Count, "0");
}

TEST(SchemeText, ARuleThatIsOnMovesTheDateByTheSharedArithmetic)
{
    const struct {
        TDateRuleSide side;
        std::string date, expected;
    } cases[] = {
        {{true, "1", "1", "2", "0"}, "20030115", "20030228"}, // a month on, its last day
        {{true, "0", "0", "0", "0"}, "20030115", "20030115"}, // on, but moving nothing
        {{false, "1", "1", "2", "0"}, "20030115", "20030115"}, // off
        {{true, "-1", "1", "1", "0"}, "20030315", "20030201"}, // a month back, its first day
        {{true, "1", "0", "0", "2"}, "20030115", "20030124"},  // a week and two days on
        {{true, "1", "1", "2", "0"}, "", ""},                  // no date stays none
    };
    // An off side and an empty date both come back unchanged.
    for (const auto& c : cases) EXPECT_EQ(ApplyDateRuleSide(c.date, c.side), c.expected) << c.date;
    EXPECT_THROW(ApplyDateRuleSide("20030115", {true, "x", "1", "0", "0"}), EPlatformError);
}

// Random bytes and cut or spliced stored texts: every reader returns, and a
// value read once writes the text it reads back as.
TEST(SchemeText, AnyBytesReadWithoutFailingAndSettle)
{
    // A fixed seed keeps the 3000 rounds the same on every run.
    std::mt19937 random(20030115);
    const std::string alphabet = "sp_RangeDiscreUsrChoTufl" + S3 + R4 + C1 + "\r\n;.01YND ";
    const std::string seeds[] = {"sp_Discrete" + S3 + "A" + C1 + "1" + R4 + "B" + R4,
                                 "sp_UserChoice" + S3 + "True" + S3 + "1" + S3 + "9",
                                 "0" + S3 + "sp" + S3 + "Y" + S3 + "1" + S3 + "1" + S3 + "2" + S3 + "0" + S3 + "D"};
    for (int round = 0; round < 3000; ++round) {
        std::string text = seeds[round % 3];
        // Each round makes one to six edits: inserting a byte from the alphabet, deleting one
        // byte, or cutting the text at a random point.
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : random() % text.size();
            switch (random() % 3) {
            case 0: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            case 1: if (!text.empty()) text.erase(at, 1); break;
            default: text.resize(at); break;
            }
        }
        const TPanelValue once = ParsePanelValue(text);
        // Only texts with a known style must settle after one write, because an Unknown style has
        // no layout to write.
        if (once.Style != TPanelStyle::Unknown) {
            const std::string written = FormatPanelValue(once);
            EXPECT_EQ(FormatPanelValue(ParsePanelValue(written)), written);
        }
        TDateRule rule;
        if (ParseDateRule(text, rule)) {
            TDateRule again;
            ASSERT_TRUE(ParseDateRule(FormatDateRule(rule), again));
            EXPECT_EQ(FormatDateRule(again), FormatDateRule(rule));
        }
        for (const std::string& entry : SplitSchemeFieldList(text)) (void)ParseSchemeField(entry);
        (void)SplitSchemeLines(text);
    }
}

} // namespace
