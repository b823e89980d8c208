#include "runtime/SvrController.h"

#include <gtest/gtest.h>

namespace {

TEST(SvrRunArray, ItsShapeFollowsTheProgramKind)
{
    const Variant values = VarArrayOf({Variant("Y"), Variant("20240131")});
    const Variant batch = MakeSvrRunArray("202401310007", "b", "DEMO", "U01", "DEMOD", values, 3);
    ASSERT_EQ(6, VarArrayHighBound(batch, 1));
    EXPECT_EQ("202401310007", batch[0].AsString());
    EXPECT_EQ("DEMO", batch[1].AsString());
    EXPECT_EQ("U01", batch[2].AsString());
    EXPECT_EQ(values, batch[3]);
    EXPECT_EQ("DEMOD", batch[4].AsString());
    EXPECT_EQ("202401310001", batch[5].AsString()) << "the first 8 characters and 0001";
    EXPECT_EQ(3, batch[6].AsInteger());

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

} // namespace
