// The option forms' page control: tabs drawn like title bars, the active
// one bold and 2 pixels smaller, by the tabs that are visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/ExtPage.h"

namespace {

// Each test gets a 360 x 240 page control with three sheets, all owned by the form and given the
// same caption, and the form is shown before any tab is painted.
class ExtPageTest : public ctltest::OnForm {
protected:
    void SetUp() override
    {
        OnForm::SetUp();
        pages = Make<TExtPageControl>("pgOption");
        pages->SetBounds(0, 0, 360, 240);
        for (const char* name : {"tsOption1", "tsOption2", "tsOption3"}) {
            auto* sheet = new TTabSheet(form.get());
            sheet->SetName(name);
            sheet->SetPageControl(pages);
            sheet->SetCaption("选项");
        }
        form->Show();
    }
    TTabSheet* Page(int i) const { return pages->Pages(i); }
    TExtPageControl* pages = nullptr;
};

// The rows of a tab's rectangle where its caption's pixels are (first, last).
std::pair<int, int> InkRows(const TBitmap& row, const TRect& r, TColor back)
{
    // Scans row by row and stops at the first pixel in each row that differs from back; the result
    // is the first and last rows holding ink, or (-1, -1) when the rectangle has none.
    int first = -1, last = -1;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (row.Pixel(x, y) != back) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(ExtPageTest, TheActiveTabIsBoldOnTheActiveCaptionColourAndTwoPixelsSmaller)
{
    EXPECT_TRUE(pages->OwnerDraw());
    // Page 1 is made active so that the active tab has an inactive tab on each side.
    pages->SetActivePageIndex(1);
    TBitmap row;
    pages->PaintTabsTo(row);
    const TColor face = ColorToRGB(clBtnFace), active = ColorToRGB(clActiveCaption),
                 inactive = ColorToRGB(clInactiveCaption);
    const TRect a = pages->TabRect(1), first = pages->TabRect(0), third = pages->TabRect(2);
    // Filled 2 pixels inside its rectangle.
    EXPECT_EQ(row.Pixel(a.Left + 1, a.Top + 1), face);
    EXPECT_EQ(row.Pixel(a.Left + 2, a.Top + 2), active);
    EXPECT_EQ(row.Pixel(a.Right - 3, a.Bottom - 3), active);
    EXPECT_EQ(row.Pixel(a.Right - 2, a.Bottom - 2), face);
    // The others fill their whole rectangle.
    for (const TRect& r : {first, third}) {
        EXPECT_EQ(row.Pixel(r.Left, r.Top), inactive);
        EXPECT_EQ(row.Pixel(r.Right - 1, r.Bottom - 1), inactive);
    }
    // The same caption in bold (the active one) has more ink.
    const TRect inner = Rect(a.Left + 2, a.Top + 2, a.Right - 2, a.Bottom - 2);
    // Ink is counted against each tab's own fill over the same 2-pixel inset; since all three
    // captions are the same text, more ink means the bold font.
    const int activeInk = ctltest::InkCount(row, active, inner);
    const int plainInk = ctltest::InkCount(row, inactive, Rect(first.Left + 2, first.Top + 2, first.Right - 2,
                                                                first.Bottom - 2));
    EXPECT_GT(plainInk, 0);
    EXPECT_GT(activeInk, plainInk);

    // An inactive caption is centred in its rectangle less its top 2 pixels.
    TBitmap expected(row.Width(), row.Height());
    expected.Canvas()->Brush()->SetColor(clInactiveCaption);
    expected.Canvas()->FillRect(Rect(0, 0, row.Width(), row.Height()));
    expected.Canvas()->Font()->Assign(*pages->Font());
    expected.Canvas()->Font()->SetColor(clInactiveCaptionText);
    // The reference draws the same caption centred in the rectangle less its top 2 pixels; only
    // the first and last inked rows are compared, which pins the vertical placement.
    TRect lowered = Rect(first.Left, first.Top + 2, first.Right, first.Bottom);
    expected.Canvas()->DrawText("选项", lowered, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EXPECT_EQ(InkRows(row, first, inactive), InkRows(expected, first, inactive));
    EXPECT_NE(InkRows(row, first, inactive).first, -1);
}

TEST_F(ExtPageTest, TabsCountOnlyVisiblePages)
{
    Page(0)->SetCaption("基本选项");
    Page(1)->SetCaption("系统选项");
    Page(2)->SetCaption("周期性设置");
    // Hiding page 0's tab leaves two tabs, and tab indexes count visible pages only, so tab 0
    // belongs to page 1 and the active page 2 is tab 1.
    Page(0)->SetTabVisible(false);
    pages->SetActivePageIndex(2);
    TBitmap row;
    pages->PaintTabsTo(row);
    // Tab 0 is the second page's: drawn inactive with its caption.
    ASSERT_EQ(pages->TabCount(), 2);
    // The reference is an inactive fill with the caption drawn centred below a 2-pixel drop,
    // compared pixel for pixel over tab 0's whole rectangle.
    TBitmap expected(row.Width(), row.Height());
    expected.Canvas()->Brush()->SetColor(clInactiveCaption);
    expected.Canvas()->FillRect(Rect(0, 0, row.Width(), row.Height()));
    expected.Canvas()->Font()->Assign(*pages->Font());
    expected.Canvas()->Font()->SetColor(clInactiveCaptionText);
    const TRect t0 = pages->TabRect(0);
    TRect text = Rect(t0.Left, t0.Top + 2, t0.Right, t0.Bottom);
    expected.Canvas()->DrawText("系统选项", text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    for (int y = t0.Top; y < t0.Bottom; ++y)
        for (int x = t0.Left; x < t0.Right; ++x) ASSERT_EQ(row.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
}

TEST_F(ExtPageTest, AFormThatSetsOnDrawTabDrawsEveryTab)
{
    std::vector<std::string> calls;
    // The handler is called once per tab, in order, with the active flag, and its lime fill
    // replaces the built-in drawing: the active tab's pixel one inside its corner, which the
    // built-in drawing leaves button face, comes out lime.
    pages->OnDrawTab = [&](TPageControl* control, int tab, const TRect& r, bool isActive) {
        calls.push_back(std::to_string(tab) + (isActive ? " active" : ""));
        control->Canvas()->Brush()->SetColor(clLime);
        control->Canvas()->FillRect(r);
    };
    TBitmap row;
    pages->PaintTabsTo(row);
    EXPECT_EQ(calls, (std::vector<std::string>{"0 active", "1", "2"}));
    const TRect a = pages->TabRect(0);
    EXPECT_EQ(row.Pixel(a.Left + 1, a.Top + 1), clLime);
}

} // namespace
