// Edits with their own caption label, and the data-aware edit with a
// quick-pick button: where label and button go, what they follow, and what
// the button does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/F2Button.h"
#include "controls/KvtEdit.h"
#include "platform/core/Properties.h"
#include "platform/ui/ExtCtrls.h"

namespace {

using Log = std::vector<std::string>;

class EditTest : public ctltest::OnForm {
protected:
    // Gives the label's top-left corner as one point, so each case compares a single value.
    static TPoint LabelAt(const TLabel* l) { return {l->Left(), l->Top()}; }
    // An edit at left 100, top 20, height 21 whose label is 30 x 13.
    TKvEdit* NewEdit()
    {
        auto* e = Make<TKvEdit>("edHours");
        e->SetCaption("每隔");
        e->EditLabel()->SetBounds(0, 0, 30, 13);
        e->SetBounds(100, 20, 80, 21);
        return e;
    }
};

// With the label 30 x 13 beside an edit at left 100, top 20, width 80 and height 21, each position
// is a sum: left is 100 - 30 - 4 = 66, above is 20 - 13 - 4 = 3, below is 20 + 21 + 4 = 45, right
// is 100 + 80 + 4 = 184. Beside the edit the label is centred on it, at 20 + (21 - 13) / 2 = 24.
// With spacing 0 above, it is 20 - 13 = 7.
TEST_F(EditTest, TheLabelSitsOnItsSideAtItsSpacing)
{
    TKvEdit* e = NewEdit();
    TLabel* label = e->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "EditLabel");
    EXPECT_EQ(label->Owner(), e);
    EXPECT_EQ(label->Parent(), form.get());
    EXPECT_EQ(GetStrProp(e, "Caption"), "每隔");
    // A caption sizes the label to its text.
    e->SetCaption("小时处理一次数据");
    TBitmap measure;
    measure.Canvas()->Font()->Assign(*label->Font());
    EXPECT_EQ(label->Width(), measure.Canvas()->TextWidth("小时处理一次数据"));
    // The label starts on the left at spacing 4, so its left edge moves with its measured width.
    EXPECT_EQ(label->Left(), 100 - label->Width() - 4);
    // Setting the caption resized the label, so it is set back to 30 x 13 before the sums in the
    // cases are checked.
    label->SetBounds(0, 0, 30, 13);
    struct Case {
        TLabelPosition position;
        int spacing;
        TPoint at;
    };
    for (const Case& c : {Case{lpLeft, 4, {66, 24}}, Case{lpAbove, 4, {100, 3}}, Case{lpBelow, 4, {100, 45}},
                          Case{lpRight, 4, {184, 24}}, Case{lpAbove, 0, {100, 7}}}) {
        SCOPED_TRACE(c.position);
        e->SetLabelSpacing(c.spacing);
        // The position goes through the published property by its value name, indexed by the enum
        // value, so the streamed path is tested as well as the setter.
        SetPropValue(e, "LabelPosition", Variant(GetPropInfo(e, "LabelPosition")->ValueNames[c.position]));
        EXPECT_EQ(LabelAt(label), c.at);
        EXPECT_EQ(label->Width(), 30); // the label keeps its size
    }
    // Negative spacing is ignored; nothing is clipped at 0.
    e->SetLabelSpacing(-1);
    EXPECT_EQ(e->LabelSpacing(), 0);
    // At spacing 0, moving the edit to left 10 puts the label at 10 - 30 - 0 = -20 and leaves its
    // top at 24.
    e->SetLabelPosition(lpLeft);
    e->SetLeft(10);
    EXPECT_EQ(LabelAt(label), (TPoint{-20, 24}));
}

TEST_F(EditTest, TheLabelFollowsMovesParentEnabledAndVisible)
{
    TKvEdit* e = NewEdit();
    TLabel* label = e->EditLabel();
    e->SetBounds(150, 60, 80, 21);
    // Moving to 150, 60 moves the label to 150 - 30 - 4 = 116 and 60 + 4 = 64.
    EXPECT_EQ(LabelAt(label), (TPoint{116, 64}));
    auto* panel = Make<TPanel>("pnlHours");
    e->SetParent(panel);
    EXPECT_EQ(label->Parent(), panel);
    e->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    e->SetVisible(false);
    EXPECT_FALSE(label->Visible());
    e->SetVisible(true);
    EXPECT_TRUE(label->Visible());
    // A label freed on its own is forgotten.
    delete label;
    // Once the label is gone, the caption reads empty, and setting it or moving the edit must not
    // touch the freed label.
    EXPECT_EQ(e->EditLabel(), nullptr);
    EXPECT_EQ(e->Caption(), "");
    e->SetCaption("小时");
    e->SetLeft(20);
    EXPECT_EQ(e->Caption(), "");
}

// The quick-pick handler logs which control the message names and which control is active when it
// arrives, so the order of focus and message shows.
class BtnEditTest : public ctltest::OnForm {
protected:
    void SetUp() override
    {
        OnForm::SetUp();
        form->SetMessageHandler(WM_QUICKPICK, [this](TMessage& m) {
            TWinControl* c = QuickPickControl(m);
            log.push_back("quickpick " + (c ? c->Name() : std::string("none")) + " focused " +
                          (form->ActiveControl() ? form->ActiveControl()->Name() : std::string("none")));
        });
        edit = Make<TKvBtnDBEdit>("edCustomer");
        // At left 50 and width 80, the button lands at 50 + 80 + 2 = 132 with the default spacing
        // 2, square at the edit's height of 21.
        edit->SetBounds(50, 10, 80, 21);
        other = Make<TEdit>("edOther");
        other->SetTop(60);
    }
    TKvBtnDBEdit* edit = nullptr;
    TEdit* other = nullptr;
};

TEST_F(BtnEditTest, TheButtonIsSquareBesideTheEditAndFollowsIt)
{
    TGSpeedButton* b = edit->F2Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Name(), "F2Button");
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->GlyphIndex(), 8);
    EXPECT_EQ(b->Parent(), form.get());
    EXPECT_EQ((TRect{b->Left(), b->Top(), b->Width(), b->Height()}), (TRect{132, 10, 21, 21}));
    edit->SetButtonSpacing(5);
    edit->SetTop(30);
    // Spacing 5 moves the button to 50 + 80 + 5 = 135, and it follows the edit down to top 30.
    EXPECT_EQ((TRect{b->Left(), b->Top(), b->Width(), b->Height()}), (TRect{135, 30, 21, 21}));
    edit->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(b->Visible());
    SetPropValue(edit, "GlyphIndex", Variant(9));
    EXPECT_EQ(b->GlyphIndex(), 9);
    SetStrProp(edit, "ButtonHint", "客户快手");
    EXPECT_EQ(b->Hint(), "客户快手");
}

// Without OnDialog, the click first focuses the edit and then has the form's quick-pick handler
// run before Click returns. With OnDialog set, only the handler runs, with the edit as sender, and
// focus stays on the other edit.
TEST_F(BtnEditTest, TheButtonAsksTheFormsQuickPickUnlessOnDialogIsSet)
{
    form->Show();
    other->SetFocus();
    edit->F2Button()->Click();
    EXPECT_EQ(log, (Log{"quickpick edCustomer focused edCustomer"}));
    log.clear();
    other->SetFocus();
    edit->OnDialog = [this](TObject* sender) { log.push_back("dialog " + static_cast<TComponent*>(sender)->Name()); };
    edit->F2Button()->Click();
    EXPECT_EQ(log, (Log{"dialog edCustomer"}));
    EXPECT_TRUE(other->Focused());
    // A button freed on its own is forgotten.
    delete edit->F2Button();
    EXPECT_EQ(edit->F2Button(), nullptr);
    edit->SetLeft(70);
    edit->SetGlyphIndex(3);
    // Without the button, the glyph index is not stored: it reads the default 8 and not 3.
    EXPECT_EQ(edit->GlyphIndex(), 8);
}

} // namespace
