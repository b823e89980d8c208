// The data grid's record colours and check-box pictures.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/FDBGrid.h"
#include "platform/ui/Forms.h"

TEST(FDBGridColors, DefaultsStripesFocusAndRepaints)
{
    int repaints = 0;
    TFDBGridColors colors([&] { ++repaints; });
    EXPECT_EQ(colors.OddRecColor(), 0xECFFFB);
    EXPECT_EQ(colors.EvenRecColor(), 0xE7F9CE);
    EXPECT_EQ(colors.FocusRecColor(), 0xF2DCB7);
    EXPECT_EQ(GetOrdProp(&colors, "OddRecColor"), 15532027);
    EXPECT_EQ(GetOrdProp(&colors, "EvenRecColor"), 15202766);
    EXPECT_EQ(GetOrdProp(&colors, "FocusRecColor"), 15916215);

    EXPECT_EQ(colors.RowColor(1, false), colors.OddRecColor());
    EXPECT_EQ(colors.RowColor(2, false), colors.EvenRecColor());
    EXPECT_EQ(colors.RowColor(3, true), colors.FocusRecColor());
    EXPECT_EQ(colors.NextStripe(colors.OddRecColor()), colors.EvenRecColor());
    EXPECT_EQ(colors.NextStripe(colors.EvenRecColor()), colors.OddRecColor());
    EXPECT_EQ(colors.NextStripe(colors.FocusRecColor()), colors.OddRecColor());

    colors.SetOddRecColor(0xECFFFB);
    EXPECT_EQ(repaints, 0);
    colors.SetFocusRecColor(clYellow);
    EXPECT_EQ(repaints, 1);
}

TEST(FDBGridCheckImage, NineteenByFourteenAtTwelveThreeInAFortyByEighteenCell)
{
    Application->Initialize();
    const TBitmap& ticked = GridCheckImage(true);
    const TBitmap& empty = GridCheckImage(false);
    ASSERT_EQ(ticked.Width(), 19);
    ASSERT_EQ(ticked.Height(), 14);
    EXPECT_EQ(ticked.TransparentColor(), clOlive);
    EXPECT_TRUE(ticked.Transparent());

    constexpr TColor cell = 0xE7F9CE;
    for (bool checked : {true, false}) {
        TBitmap b(60, 30);
        TCanvas& c = *b.Canvas();
        c.Brush()->SetColor(cell);
        const TRect r = Bounds(5, 6, 40, 18);
        DrawCheckImage(c, r, checked);
        const TBitmap& image = checked ? ticked : empty;
        // Every pixel of the cell: the image's own where it is not
        // transparent, the cell colour everywhere else.
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const int ix = x - r.Left - 12, iy = y - r.Top - 3;
                const bool inImage = ix >= 0 && iy >= 0 && ix < 19 && iy < 14;
                const TColor own = inImage ? image.Pixel(ix, iy) : clOlive;
                ASSERT_EQ(b.Pixel(x, y), own == clOlive ? cell : own) << x << "," << y << " checked " << checked;
            }
        EXPECT_EQ(b.Pixel(r.Right, r.Top), clWhite); // nothing outside the cell
    }
    // The tick is what tells them apart.
    int blue = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) blue += (ticked.Pixel(x, y) == clBlue) - (empty.Pixel(x, y) == clBlue);
    EXPECT_GT(blue, 10);
}
