/*
 * Checks the run array MakeSvrRunArray builds and the coded message lines of SvrMessages. Kind b
 * gives a seven-item array and kind r a twelve-item one, each with a job number built from the job
 * text's first eight characters or fewer plus 0001. A message line carries its kind, number and
 * percent-escaped arguments in a trailing bracket, which ParseSvrMessageLine reads back.
 */
#include "runtime/SvrController.h"
#include "runtime/SvrMessages.h"

#include <gtest/gtest.h>

namespace {

TEST(SvrRunArray, ItsShapeFollowsTheProgramKind)
{
    const Variant values = VarArrayOf({Variant("Y"), Variant("20240131")});
    // The batch layout is job, database, user, values, the fifth text, the derived job number and
    // the last integer.
    const Variant batch = MakeSvrRunArray("202401310007", "b", "DEMO", "U01", "DEMOD", values, 3);
    ASSERT_EQ(6, VarArrayHighBound(batch, 1));
    EXPECT_EQ("202401310007", batch[0].AsString());
    EXPECT_EQ("DEMO", batch[1].AsString());
    EXPECT_EQ("U01", batch[2].AsString());
    EXPECT_EQ(values, batch[3]);
    EXPECT_EQ("DEMOD", batch[4].AsString());
    EXPECT_EQ("202401310001", batch[5].AsString()) << "the first 8 characters and 0001";
    EXPECT_EQ(3, batch[6].AsInteger());

    // Kind r puts the extra text second, inserts 1 and the upper-case kind, and adds another 1 and
    // the trailing text.
    const Variant other = MakeSvrRunArray("1234567", "r", "DEMO", "U01", "DEMOD", values, 3, "extra", "950");
    ASSERT_EQ(11, VarArrayHighBound(other, 1));
    const std::vector<std::string> texts = {"1234567", "extra", "DEMO", "U01", "DEMOD"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(texts[i], other[i].AsString()) << i;
    EXPECT_EQ(values, other[5]);
    EXPECT_EQ(1, other[6].AsInteger());
    EXPECT_EQ("R", other[7].AsString()) << "the kind in upper case";
    EXPECT_EQ("12345670001", other[8].AsString()) << "a 7-character job number keeps all 7";
    EXPECT_EQ(3, other[9].AsInteger());
    EXPECT_EQ(1, other[10].AsInteger());
    EXPECT_EQ("950", other[11].AsString());
}

// A coded line keeps its arguments whatever they hold, and reads as its
// English text; lines that only look alike are no messages.
TEST(SvrMessages, ALineCarriesItsCodeAndArgumentsBesideItsText)
{
    const TSvrMessage message{"E", "200602", {"20261015", "a;b[c]%d\r\n", ""}, "The date 20261015 is wrong"};
    const std::string line = SvrMessageLine(message);
    // Semicolons, brackets, percent signs, CR and LF in arguments are written as %XX, so they
    // cannot break the code's fields.
    EXPECT_EQ("The date 20261015 is wrong [E;200602;20261015;a%3Bb%5Bc%5D%25d%0D%0A;]", line);
    // Trailing spaces after the bracket are ignored when reading back.
    const std::optional<TSvrMessage> back = ParseSvrMessageLine(line + "  ");
    ASSERT_TRUE(back);
    EXPECT_EQ("E", back->Kind);
    EXPECT_EQ("200602", back->Number);
    EXPECT_EQ(message.Args, back->Args);
    EXPECT_EQ(message.Text, back->Text);
    // Rejected lines have a number that is not six digits, a lower-case kind, text after the
    // bracket, or a bracket that is no code.
    for (const char* plain : {"Job 7: the rate [USD] is wrong", "no code [E;2006;x]", "kind [e;200602]",
                              "number [E;20060X]", "text after [E;200602] the code", "", "[", "]"})
        EXPECT_FALSE(ParseSvrMessageLine(plain)) << plain;
}

TEST(SvrMessages, RenderingReplacesCodedLinesAndKeepsTheRest)
{
    const std::string text = "Job 7 failed\r\nA [I;200611;ADJ;001]\r\nB [E;200601]\nlast line [x]";
    const std::string rendered = RenderSvrMessages(text, [](const TSvrMessage& m) {
        std::string s = m.Kind + m.Number;
        for (const std::string& a : m.Args) s += "/" + a;
        return s;
    });
    // Lines ending in LF alone are split as well. A line without a code, or with a non-code
    // bracket, is kept as written.
    EXPECT_EQ("Job 7 failed\r\nI200611/ADJ/001\r\nE200601\nlast line [x]", rendered);
    // PlainSvrMessages drops the code together with the space before it.
    EXPECT_EQ("Job 7 failed\r\nA\r\nB\nlast line [x]", PlainSvrMessages(text));
    EXPECT_EQ("", PlainSvrMessages(""));
}

} // namespace
