// Radio buttons: the group of one parent, clicks and keys, and where the
// caption is painted for each font size; radio groups built from their
// items and arranged in columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/KvRadioButton.h"
#include "controls/KvRadioGroup.h"
#include "platform/core/Properties.h"
#include "platform/ui/ExtCtrls.h"

namespace {

using Log = std::vector<std::string>;

class RadioTest : public ctltest::OnForm {
protected:
    // Creates a named button with its name as caption, at the given top, whose clicks are logged
    // by name.
    TKvRadioButton* Radio(const std::string& name, TWinControl* parent, int top)
    {
        auto* r = Make<TKvRadioButton>(name, parent);
        r->SetCaption(name);
        r->SetTop(top);
        r->OnClick = [this, r](TObject*) { log.push_back("click " + r->Name()); };
        return r;
    }
    // Three buttons on one panel.
    void MakeGroup()
    {
        panel = Make<TPanel>("pnlMode");
        panel->SetBounds(0, 0, 200, 100);
        queue = Radio("rdoQueue", panel, 0);
        now = Radio("rdoNow", panel, 20);
        timed = Radio("rdoTimed", panel, 40);
    }
    Log States() const
    {
        // Each entry gives the name, on or off, and "tab" when the button is a tab stop, so
        // checked state and tab stops are compared together.
        Log out;
        for (TKvRadioButton* r : {queue, now, timed})
            out.push_back(r->Name() + (r->Checked() ? " on" : " off") + (r->TabStop() ? " tab" : ""));
        return out;
    }
    TPanel* panel = nullptr;
    TKvRadioButton *queue = nullptr, *now = nullptr, *timed = nullptr;
};

TEST_F(RadioTest, CheckingOneUnchecksTheOthersOfItsParentAndClicksOnce)
{
    MakeGroup();
    // A new button is 113 by 17.
    EXPECT_EQ(queue->Width(), 113);
    EXPECT_EQ(queue->Height(), 17);
    queue->SetChecked(true);
    log.clear();
    // Checking a button unchecks the other two on the panel and logs one click, for the newly
    // checked button; only the checked button is a tab stop.
    now->SetChecked(true);
    EXPECT_EQ(log, (Log{"click rdoNow"}));
    EXPECT_EQ(States(), (Log{"rdoQueue off", "rdoNow on tab", "rdoTimed off"}));
    // Unchecking logs no click, and a second uncheck changes nothing; afterwards no button is
    // checked or a tab stop.
    now->SetChecked(false);
    now->SetChecked(false);
    EXPECT_EQ(log, (Log{"click rdoNow"}));
    EXPECT_EQ(States(), (Log{"rdoQueue off", "rdoNow off", "rdoTimed off"}));
    // Through the published property, as schemes and scripts set it.
    SetPropValue(timed, "Checked", Variant(true));
    EXPECT_EQ(States(), (Log{"rdoQueue off", "rdoNow off", "rdoTimed on tab"}));
}

TEST_F(RadioTest, ButtonsOnAnotherParentAreAnotherGroup)
{
    MakeGroup();
    // On the form, not the panel, so checking it leaves the panel's buttons alone.
    auto* daily = Radio("rdoDaily", form.get(), 120);
    queue->SetChecked(true);
    daily->SetChecked(true);
    EXPECT_TRUE(queue->Checked());
    EXPECT_TRUE(daily->Checked());
}

TEST_F(RadioTest, TheMouseTheSpaceKeyAndTheArrowsCheckButtons)
{
    MakeGroup();
    queue->SetChecked(true);
    form->Show();
    log.clear();
    // A click on the caption area focuses the button and checks it.
    uitest::ClickAt(timed, 40, 8);
    EXPECT_TRUE(timed->Focused());
    EXPECT_EQ(log, (Log{"click rdoTimed"}));
    // A click on the checked button changes nothing.
    uitest::ClickAt(timed, 40, 8);
    EXPECT_EQ(log, (Log{"click rdoTimed"}));
    // Arrows move through the group, wrapping, and check the button reached.
    ctltest::Type(timed, Qt::Key_Down);
    EXPECT_TRUE(queue->Focused());
    ctltest::Type(queue, Qt::Key_Right);
    ctltest::Type(now, Qt::Key_Up);
    EXPECT_EQ(log, (Log{"click rdoTimed", "click rdoQueue", "click rdoNow", "click rdoQueue"}));
    EXPECT_EQ(States(), (Log{"rdoQueue on tab", "rdoNow off", "rdoTimed off"}));
    // Space checks the focused button, a disabled one is passed over.
    now->SetEnabled(false);
    // With rdoNow disabled, Down from rdoQueue passes over it and checks rdoTimed.
    ctltest::Type(queue, Qt::Key_Down);
    EXPECT_TRUE(timed->Checked());
    now->SetEnabled(true);
    now->SetFocus();
    ctltest::Type(now, Qt::Key_Space, " ");
    EXPECT_EQ(States(), (Log{"rdoQueue off", "rdoNow on tab", "rdoTimed off"}));
}

TEST(RadioCaption, OffsetGrowsWithTheFontSize)
{
    // Pairs such as 9 and 15 give the same offset, and sizes of 0 or less give the same offset as
    // 81 and above.
    const std::vector<std::pair<int, int>> cases = {
        {-3, 44}, {0, 44},  {1, 17},  {8, 17},  {9, 19},  {15, 19}, {16, 20}, {17, 20}, {18, 21}, {23, 21},
        {24, 23}, {29, 23}, {30, 25}, {35, 25}, {36, 27}, {41, 27}, {42, 29}, {43, 29}, {44, 31}, {60, 31},
        {61, 39}, {80, 39}, {81, 44}, {200, 44},
    };
    for (const auto& [points, offset] : cases) EXPECT_EQ(TKvRadioButton::CaptionOffset(points), offset) << points;
}

TEST_F(RadioTest, TheCaptionIsPaintedAtTheOffsetOfItsFontSize)
{
    const TColor face = ColorToRGB(clBtnFace);
    for (const auto& [points, offset] : std::vector<std::pair<int, int>>{{9, 19}, {20, 21}}) {
        SCOPED_TRACE(points);
        // A new form for each font size, holding a single button.
        SetUp();
        auto* r = Radio("rdoDaily", form.get(), 0);
        r->SetCaption("每天");
        r->Font()->SetSize(points);
        // The height grows with the font so the caption fits.
        r->SetHeight(points * 2 + 6);
        form->Show();
        r->SetFocus();
        TBitmap shot;
        r->PaintTo(shot);
        // Nothing between the circle and the focus mark around the caption.
        EXPECT_EQ(ctltest::LeftmostInk(shot, face, 13, offset, 0, shot.Height()), offset - 1);
        form->SetActiveControl(nullptr);
        r->PaintTo(shot);
        EXPECT_EQ(ctltest::LeftmostInk(shot, face, 13, offset, 0, shot.Height()), -1);
        // The caption's own ink starts within three pixels after the offset.
        const int text = ctltest::LeftmostInk(shot, face, offset, shot.Width(), 0, shot.Height());
        EXPECT_GE(text, offset);
        EXPECT_LE(text, offset + 3);
    }
}

TEST_F(RadioTest, ACheckedButtonShowsTheDotAndTheCaptionLooksTheSameDisabled)
{
    MakeGroup();
    TBitmap off, on, disabled;
    now->PaintTo(off);
    now->SetChecked(true);
    now->PaintTo(on);
    // (6, 8) lies inside the circle: window colour when unchecked, window-text colour for the dot,
    // and grey-text colour for the dot when disabled.
    EXPECT_EQ(off.Pixel(6, 8), ColorToRGB(clWindow));
    EXPECT_EQ(on.Pixel(6, 8), ColorToRGB(clWindowText));
    now->SetEnabled(false);
    now->PaintTo(disabled);
    EXPECT_EQ(disabled.Pixel(6, 8), ColorToRGB(clGrayText));
    // From x 15 on, the disabled picture matches the enabled one pixel for pixel, so disabling
    // changes only the circle.
    for (int y = 0; y < on.Height(); ++y)
        for (int x = 15; x < on.Width(); ++x) ASSERT_EQ(disabled.Pixel(x, y), on.Pixel(x, y)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Radio groups

class RadioGroupTest : public ctltest::OnForm {
protected:
    TKvRadioGroup* NewGroup(const std::string& lines)
    {
        // A 210 by 100 group with one item per line, logging the group's ItemIndex on each click.
        auto* g = Make<TKvRadioGroup>("rgPeriod");
        g->SetBounds(10, 10, 210, 100);
        g->Items()->SetText(lines);
        g->OnClick = [this, g](TObject*) { log.push_back("click " + std::to_string(g->ItemIndex())); };
        return g;
    }
    static std::vector<int> Checked(const TKvRadioGroup* g)
    {
        std::vector<int> on;
        for (int i = 0; i < g->ButtonCount(); ++i)
            if (g->Buttons(i)->Checked()) on.push_back(i);
        return on;
    }
};

TEST_F(RadioGroupTest, FiveItemsInTwoColumnsAreArrangedThreeAndTwo)
{
    TKvRadioGroup* g = NewGroup("每天\n每周\n每月\n每小时\n日期范围");
    g->SetColumns(2);
    ASSERT_EQ(g->ButtonCount(), 5);
    TBitmap measure;
    measure.Canvas()->Font()->Assign(*g->Font());
    // The layout depends on the text height, so it is measured with the group's font.
    const int h = measure.Canvas()->TextHeight("0");
    // Three rows share the height left under the caption (100 - h - 5), with half the remainder
    // added to the top; two columns each get half of 210 - 10. With h = 13: room 82, rows of 27
    // from top 14, columns 100 wide at left 8 and 108.
    const int room = 100 - h - 5, height = room / 3, top = h + 1 + (room % 3) / 2, width = (210 - 10) / 2;
    const std::vector<TPoint> expected = {{8, top}, {8, top + height}, {8, top + 2 * height},
                                          {8 + width, top}, {8 + width, top + height}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TKvGroupButton* b = g->Buttons(i);
        EXPECT_EQ((TPoint{b->Left(), b->Top()}), expected[static_cast<std::size_t>(i)]);
        EXPECT_EQ(b->Width(), width);
        EXPECT_EQ(b->Height(), height);
        EXPECT_TRUE(b->Visible());
        EXPECT_EQ(b->Parent(), g);
    }
    EXPECT_EQ(g->Buttons(3)->Caption(), "每小时");
    // Fewer columns arrange them again.
    g->SetColumns(1);
    EXPECT_EQ(g->Buttons(4)->Left(), 8);
    // A group too small for its buttons leaves them without size.
    g->SetBounds(10, 10, 4, 4);
    EXPECT_EQ(g->Buttons(0)->Width(), 0);
    EXPECT_EQ(g->Buttons(0)->Height(), 0);
}

TEST_F(RadioGroupTest, ItemIndexIsLimitedAndFollowsTheItems)
{
    TKvRadioGroup* g = NewGroup("A\nB\nC");
    EXPECT_EQ(g->ItemIndex(), -1);
    struct Step {
        int set, expected;
    };
    // Setting ItemIndex through the property clamps it: 10 becomes 2 (the last item), -5 becomes
    // -1 with nothing checked, and a valid index checks just that button.
    for (const Step& s : {Step{10, 2}, Step{-5, -1}, Step{1, 1}}) {
        SetPropValue(g, "ItemIndex", Variant(s.set));
        EXPECT_EQ(g->ItemIndex(), s.expected) << s.set;
        EXPECT_EQ(Checked(g), s.expected < 0 ? std::vector<int>{} : std::vector<int>{s.expected});
    }
    g->SetItemIndex(2);
    // Deleting items removes their buttons; the checked index follows, ending at 0 here.
    g->Items()->Delete(2);
    g->Items()->Delete(1);
    EXPECT_EQ(g->ItemIndex(), 0);
    EXPECT_EQ(g->ButtonCount(), 1);
    EXPECT_EQ(Checked(g), std::vector<int>{0});
    // Columns are limited to 1 through 16.
    for (const auto& [set, expected] : std::vector<std::pair<int, int>>{{0, 1}, {20, 16}, {3, 3}}) {
        g->SetColumns(set);
        EXPECT_EQ(g->Columns(), expected);
    }
}

TEST_F(RadioGroupTest, AButtonClickSetsItemIndexAndClicksTheGroupOnce)
{
    TKvRadioGroup* g = NewGroup("A\nB\nC");
    form->Show();
    // Clicking a button sets ItemIndex to its position and logs one group click.
    uitest::ClickAt(g->Buttons(1), 30, 5);
    EXPECT_EQ(g->ItemIndex(), 1);
    EXPECT_EQ(log, (Log{"click 1"}));
    // Keys reach the group's handlers after the button's own: the arrow
    // checks the next button, which clicks the group.
    g->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) { log.push_back("key " + std::to_string(key)); };
    ctltest::Type(g->Buttons(1), Qt::Key_Down);
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_EQ(log, (Log{"click 1", "click 2", "key 0"}));
    // Disabling the group disables its buttons.
    g->SetEnabled(false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(g->Buttons(i)->Enabled());
    // Replacing the items keeps no button of the old ones checked beyond the end.
    g->Items()->SetText("X\nY");
    EXPECT_EQ(g->ItemIndex(), 1);
    EXPECT_EQ(g->ButtonCount(), 2);
    EXPECT_FALSE(g->Buttons(1)->Enabled());
}

} // namespace
