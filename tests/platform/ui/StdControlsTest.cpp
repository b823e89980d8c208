/*
 * Tests the standard controls on a 400 by 300 OnForm. Each check confirms that a control's
 * properties, its events and its Qt widget's state agree, whether a change comes from code, from a
 * property set by name, or from the user through the widget. The tests cover check boxes, radio
 * buttons, memos, combo boxes and list boxes. They then cover Enter and Escape routed through the
 * form's key path to default and cancel buttons, and finally Align layout with panels and a
 * splitter. User actions are played by calling widget slots, emitting widget signals, or sending
 * key and mouse events, mostly after the form is shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "MouseTestSupport.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

using Log = std::vector<std::string>;
using Lines = std::vector<std::string>;

using uitest::OnForm;
using uitest::Type;

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

using CheckBoxTest = OnForm;

TEST_F(CheckBoxTest, OnClickRunsWhenTheStateChangesFromCode)
{
    auto* box = Make<TCheckBox>("Box");
    // Logging State by name records the state after each change, which is how the log shows the
    // order of clicks.
    box->OnClick = [&](TObject*) { log.push_back(GetEnumProp(box, "State")); };
    box->SetChecked(true);
    box->SetChecked(true); // no change, no click
    box->SetState(cbGrayed);
    // Grayed is a third state, so Checked reads false for it.
    EXPECT_FALSE(box->Checked());
    // Setting Checked through the variant property path also fires OnClick.
    SetPropValue(box, "Checked", Variant(false));
    EXPECT_EQ(log, (Log{"cbChecked", "cbGrayed", "cbUnchecked"}));
    EXPECT_EQ(WidgetAs<QCheckBox>(WidgetOf(box))->checkState(), Qt::Unchecked);
}

TEST_F(CheckBoxTest, UserClicksStepThroughTheStates)
{
    struct Case {
        bool allowGrayed;
        TCheckBoxState from, to;
    };
    // Without AllowGrayed a user click toggles between unchecked and checked. With it, clicks
    // cycle unchecked, grayed, checked and back to unchecked.
    const Case cases[] = {
        {false, cbUnchecked, cbChecked}, {false, cbChecked, cbUnchecked}, {true, cbUnchecked, cbGrayed},
        {true, cbGrayed, cbChecked},     {true, cbChecked, cbUnchecked},
    };
    auto* box = Make<TCheckBox>("Box");
    form->Show();
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    for (const Case& c : cases) {
        box->SetAllowGrayed(c.allowGrayed);
        box->SetState(c.from);
        // SetState fires OnClick when it changes the state, so the counter is reset after it to
        // count only the user's click.
        clicks = 0;
        WidgetAs<QCheckBox>(WidgetOf(box))->click();
        EXPECT_EQ(box->State(), c.to) << c.allowGrayed << " from " << c.from;
        EXPECT_EQ(clicks, 1);
        const Qt::CheckState shown = WidgetAs<QCheckBox>(WidgetOf(box))->checkState();
        EXPECT_EQ(shown, c.to == cbChecked ? Qt::Checked : c.to == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

using RadioButtonTest = OnForm;

TEST_F(RadioButtonTest, CheckingOneUnchecksItsSiblingsOnly)
{
    auto* group = Make<TGroupBox>("Group");
    auto* a = Make<TRadioButton>("A", group);
    auto* b = Make<TRadioButton>("B", group);
    auto* c = Make<TRadioButton>("C", group);
    auto* other = Make<TRadioButton>("Other"); // on the form, another group
    auto* box = Make<TCheckBox>("Box", group);  // not a radio button: untouched
    for (TRadioButton* r : {a, b, c, other}) r->OnClick = [this, r](TObject*) { log.push_back(r->Name()); };
    form->Show();

    // Other's parent is the form, so checking it touches nothing in the group box.
    other->SetChecked(true);
    box->SetChecked(true);
    a->SetChecked(true);
    // C's click unchecks A, which code had checked just before, and the check box in the same
    // group stays checked.
    WidgetAs<QRadioButton>(WidgetOf(c))->click(); // the user
    // The check box has no OnClick handler, so only the three radio clicks appear.
    EXPECT_EQ(log, (Log{"Other", "A", "C"}));
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(box->Checked());
    EXPECT_FALSE(WidgetAs<QRadioButton>(WidgetOf(a))->isChecked());

    // Clicking the checked one keeps it checked and runs nothing.
    log.clear();
    WidgetAs<QRadioButton>(WidgetOf(c))->click();
    EXPECT_TRUE(c->Checked());
    EXPECT_TRUE(WidgetAs<QRadioButton>(WidgetOf(c))->isChecked());
    EXPECT_TRUE(log.empty());

    // Unchecking from code leaves the others alone.
    c->SetChecked(false);
    EXPECT_FALSE(a->Checked() || b->Checked() || c->Checked());
}

// ---------------------------------------------------------------------------
// Memo

using MemoTest = OnForm;

TEST_F(MemoTest, TextAndLinesFollowEachOther)
{
    struct Case {
        const char* text;
        Lines lines;
    };
    // Text splits on CR LF, lone LF and lone CR. A trailing break adds no empty last line, while
    // two breaks in a row give an empty line.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"中文\rline", {"中文", "line"}},
    };
    auto* memo = Make<TMemo>("Memo");
    for (const Case& c : cases) {
        memo->SetText(c.text);
        EXPECT_EQ(memo->Lines()->ToVector(), c.lines) << c.text;
    }

    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    memo->Lines()->Clear();
    memo->Lines()->Add("first");
    memo->Lines()->Add("second");
    memo->Lines()->Insert(1, "");
    // Text ends every line with CR LF, the last one too, while the widget holds plain LF.
    EXPECT_EQ(memo->Text(), "first\r\n\r\nsecond\r\n");
    EXPECT_EQ(WidgetAs<QPlainTextEdit>(WidgetOf(memo))->toPlainText().toStdString(), "first\n\nsecond\n");
    // The memo still held the last case's text, so Clear is a change. Clear, two Adds and Insert
    // fire OnChange once each.
    EXPECT_EQ(changes, 4);
    memo->Lines()->Put(2, "2nd");
    EXPECT_EQ(memo->Text(), "first\r\n\r\n2nd\r\n");

    // A batch shows once.
    changes = 0;
    // BeginUpdate holds OnChange back until EndUpdate, which fires it once for the whole batch.
    memo->Lines()->BeginUpdate();
    memo->Lines()->Clear();
    memo->Lines()->Add("x");
    memo->Lines()->EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memo->Text(), "x\r\n");

    // By name, as language packages do it: the lines are an object.
    auto* lines = dynamic_cast<TStrings*>(GetObjectProp(memo, "Lines"));
    ASSERT_NE(lines, nullptr);
    SetStrProp(lines, "Text", "甲\r\n乙");
    EXPECT_EQ(memo->Text(), "甲\r\n乙\r\n");
}

TEST_F(MemoTest, TypingUpdatesLinesWithinMaxLength)
{
    auto* memo = Make<TMemo>("Memo");
    form->Show();
    memo->SetText("ab");
    auto* w = WidgetAs<QPlainTextEdit>(WidgetOf(memo));
    w->moveCursor(QTextCursor::End);
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    Type(memo, Qt::Key_Return, "\r");
    Type(memo, Qt::Key_C, "c");
    EXPECT_EQ(memo->Lines()->ToVector(), (Lines{"ab", "c"}));
    // Typed text ends with "c" and no break, unlike text added through Lines, because nothing was
    // typed after it.
    EXPECT_EQ(memo->Text(), "ab\r\nc");
    // One OnChange per keystroke.
    EXPECT_EQ(changes, 2);

    // MaxLength counts the line break as one character: a, b, break, c and d make 5, so "e" is
    // refused.
    memo->SetMaxLength(5);
    Type(memo, Qt::Key_D, "d");
    Type(memo, Qt::Key_E, "e"); // one too many
    EXPECT_EQ(memo->Text(), "ab\r\ncd");
    // Nothing of "xyz" fits in the remaining room of zero characters.
    w->insertPlainText("xyz"); // a paste keeps what fits
    EXPECT_EQ(memo->Text(), "ab\r\ncd");
    memo->SetText("code may set longer texts");
    EXPECT_EQ(memo->Lines()->ToVector(), (Lines{"code may set longer texts"}));
}

// ---------------------------------------------------------------------------
// Combo box and list box

using ComboBoxTest = OnForm;

TEST_F(ComboBoxTest, ItemIndexAndTextPerStyle)
{
    struct Case {
        TComboBoxStyle style;
        std::string setText;
        int indexAfterText;
        std::string textAfterText;
    };
    // In the editable styles, Text is kept as given and selects an item only on an exact match, so
    // "beta" finds nothing. csDropDownList matches regardless of case and shows the item's own
    // spelling. With no match it selects nothing and clears Text.
    const Case cases[] = {
        {csDropDown, "Beta", 1, "Beta"},       {csDropDown, "beta", -1, "beta"},
        {csDropDown, "Other", -1, "Other"},    {csSimple, "Gamma", 2, "Gamma"},
        {csDropDownList, "Gamma", 2, "Gamma"}, {csDropDownList, "gamma", 2, "Gamma"},
        {csDropDownList, "Other", -1, ""},     {csOwnerDrawFixed, "Alpha", 0, "Alpha"},
    };
    for (const Case& c : cases) {
        auto* combo = Make<TComboBox>("Combo");
        combo->Items()->SetCommaText("Alpha,Beta,Gamma");
        // The style is set by its enum name, taken from the property's ValueNames at the enum's
        // value.
        SetEnumProp(combo, "Style", GetPropInfo(combo, "Style")->ValueNames[c.style]);
        EXPECT_EQ(combo->ItemIndex(), -1);
        EXPECT_EQ(combo->Text(), "");
        combo->SetItemIndex(1);
        EXPECT_EQ(combo->Text(), "Beta");
        combo->SetText(c.setText);
        EXPECT_EQ(combo->ItemIndex(), c.indexAfterText) << c.style << " " << c.setText;
        EXPECT_EQ(combo->Text(), c.textAfterText) << c.style << " " << c.setText;
        combo->SetItemIndex(7); // out of range: nothing selected
        EXPECT_EQ(combo->ItemIndex(), -1);
        EXPECT_EQ(combo->Text(), "");
        // Deleted each pass, so the next case's "Combo" is the only one on the form.
        delete combo;
    }
}

TEST_F(ComboBoxTest, ItemChangesKeepTheSelectedItem)
{
    auto* combo = Make<TComboBox>("Combo");
    combo->SetStyle(csDropDownList);
    combo->Items()->SetCommaText("B,D");
    combo->SetItemIndex(1);
    // Inserting before the selection moves ItemIndex from 1 to 2, so D stays selected.
    combo->Items()->Insert(0, "A");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "D");
    combo->Items()->Delete(0);
    EXPECT_EQ(combo->ItemIndex(), 1);
    // Deleting the selected item itself leaves nothing selected and clears Text.
    combo->Items()->Delete(1);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // Sorted places each added item in order, so B, then C, then A end up A, B, C in the widget as
    // well.
    combo->SetSorted(true);
    combo->Items()->Add("C");
    combo->Items()->Add("A");
    EXPECT_EQ(combo->Items()->ToVector(), (Lines{"A", "B", "C"}));
    EXPECT_EQ(WidgetAs<QComboBox>(WidgetOf(combo))->itemText(0), "A");
}

TEST_F(ComboBoxTest, UserSelectionAndTypingRunTheEvents)
{
    auto* combo = Make<TComboBox>("Combo");
    combo->Items()->SetCommaText("Alpha,Beta");
    combo->OnClick = [&](TObject*) { log.push_back("click " + combo->Text()); };
    combo->OnChange = [&](TObject*) { log.push_back("change " + combo->Text()); };
    form->Show();

    combo->SetItemIndex(0); // code: no events
    combo->SetText("Beta");
    EXPECT_TRUE(log.empty());

    auto* w = WidgetAs<QComboBox>(WidgetOf(combo));
    // Emitting activated plays a user pick. OnClick then OnChange run, both after Text already
    // shows the picked item.
    emit w->activated(0); // the user picks from the list
    EXPECT_EQ(log, (Log{"click Alpha", "change Alpha"}));
    combo->OnSelect = [&](TObject*) { log.push_back("select " + combo->Text()); };
    log.clear();
    emit w->activated(1);
    // With OnSelect assigned, the pick runs OnSelect and OnChange does not run.
    EXPECT_EQ(log, (Log{"click Beta", "select Beta"}));

    log.clear();
    combo->SetStyle(csSimple); // another edit style: typing still reports once
    Type(combo, Qt::Key_Backspace);
    // Backspace takes "Beta" to "Bet", which matches no item, so ItemIndex drops to -1. Typing "a"
    // restores "Beta" and index 1.
    EXPECT_EQ(log, (Log{"change Bet"}));
    EXPECT_EQ(combo->ItemIndex(), -1);
    Type(combo, Qt::Key_A, "a");
    EXPECT_EQ(combo->ItemIndex(), 1);
    Type(combo, Qt::Key_Return, "\r"); // never adds the text to the list
    EXPECT_EQ(combo->Items()->Count(), 2);
}

using ListBoxTest = OnForm;

TEST_F(ListBoxTest, SelectionFromCodeAndUser)
{
    auto* list = Make<TListBox>("List");
    list->Items()->SetCommaText("a,b,c,d");
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    form->Show();

    list->SetItemIndex(2);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_TRUE(list->Selected(2));
    list->SetSelected(1, true); // single-select: alone
    EXPECT_EQ(list->SelCount(), 1);
    EXPECT_EQ(list->ItemIndex(), 1);
    list->Items()->Insert(0, "z"); // the selection follows its item
    EXPECT_TRUE(list->Selected(2));
    // None of these code changes fired OnClick.
    EXPECT_EQ(clicks, 0);

    // Setting the current row on the widget fires OnClick once, as a user click would.
    WidgetAs<QListWidget>(WidgetOf(list))->setCurrentRow(3); // as a user click does
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->ItemIndex(), 3);

    list->SetMultiSelect(true);
    // In multi-select, selection and ItemIndex are separate, so two items stay selected while the
    // caret is elsewhere.
    list->ClearSelection();
    list->SetSelected(0, true);
    list->SetSelected(3, true);
    EXPECT_EQ(list->SelCount(), 2);
    list->SetItemIndex(1); // only moves the caret
    EXPECT_EQ(list->SelCount(), 2);
    EXPECT_EQ(list->ItemIndex(), 1);
    // With "z" inserted there are five items, so index 9 is out of range and throws.
    EXPECT_THROW(list->Selected(9), EListError);
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------------------
// Default and Cancel buttons through the form's key path

class DialogKeys : public OnForm {
protected:
    // Builds a dialog-like form with an edit, a memo and three logged buttons. OK is the default
    // button with modal result mrOk, and Cancel is the cancel button.
    void SetUp() override
    {
        OnForm::SetUp();
        edit = Make<TEdit>("Edit");
        memo = Make<TMemo>("Memo");
        other = Make<TButton>("Other");
        ok = Make<TButton>("OK");
        cancel = Make<TButton>("Cancel");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        cancel->SetCancel(true);
        for (TButton* b : {other, ok, cancel}) b->OnClick = [this, b](TObject*) { log.push_back(b->Name()); };
        form->Show();
    }
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
    TButton *other = nullptr, *ok = nullptr, *cancel = nullptr;
};

TEST_F(DialogKeys, EnterAndEscapeRunTheButtonsUnlessTheFocusedControlTakesThem)
{
    struct Case {
        const char* focused;
        int key;
        const char* text;
        Log clicked;
    };
    // Enter, from Return or the keypad, in the edit presses the default OK, and Escape presses
    // Cancel from any focused control here. The memo keeps Enter for itself, and a focused button
    // takes Enter as its own click.
    const Case cases[] = {
        {"Edit", Qt::Key_Return, "\r", {"OK"}},      {"Edit", Qt::Key_Enter, "\r", {"OK"}},
        {"Edit", Qt::Key_Escape, "\x1b", {"Cancel"}}, {"Memo", Qt::Key_Return, "\r", {}},
        {"Memo", Qt::Key_Escape, "\x1b", {"Cancel"}}, {"Other", Qt::Key_Return, "\r", {"Other"}},
        {"OK", Qt::Key_Escape, "\x1b", {"Cancel"}},
    };
    for (const Case& c : cases) {
        auto* target = dynamic_cast<TWinControl*>(form->FindComponent(c.focused));
        target->SetFocus();
        log.clear();
        Type(target, c.key, c.text);
        EXPECT_EQ(log, c.clicked) << c.focused << " " << c.key;
    }
    // OK is the only button with a modal result, so pressing it left mrOk on the form.
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(memo->Text(), "\r\n"); // the memo typed its line break
}

TEST_F(DialogKeys, KeyPreviewAndTheControlComeFirstAndTheCharacterIsNotTyped)
{
    char pressed = 0;
    edit->OnKeyPress = [&](TObject*, char& key) { pressed = key; };
    edit->SetFocus();
    Type(edit, Qt::Key_Return, "\r");
    EXPECT_EQ(log, (Log{"OK"}));
    EXPECT_EQ(pressed, 0); // the key ran the button instead

    log.clear();
    // With KeyPreview the form's OnKeyDown sees the key before the edit, and zeroing the key stops
    // the default button.
    form->KeyPreview = true;
    form->OnKeyDown = [](TObject*, std::uint16_t& key, TShiftState) {
        if (key == VK_RETURN) key = 0;
    };
    Type(edit, Qt::Key_Return, "\r");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(pressed, '\r'); // as before, zeroing in OnKeyDown leaves the character

    form->OnKeyDown = nullptr;
    // The control's own OnKeyDown can also zero Escape, which stops Cancel.
    edit->OnKeyDown = [](TObject*, std::uint16_t& key, TShiftState) {
        if (key == VK_ESCAPE) key = 0;
    };
    Type(edit, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(log.empty());

    // Hidden or disabled buttons do not count; a memo without WantReturns lets Enter through.
    ok->SetEnabled(false);
    cancel->SetVisible(false);
    edit->OnKeyDown = nullptr;
    // A disabled OK and a hidden Cancel leave both keys with no button to press.
    Type(edit, Qt::Key_Return, "\r");
    Type(edit, Qt::Key_Escape, "\x1b");
    EXPECT_TRUE(log.empty());
    ok->SetEnabled(true);
    memo->SetWantReturns(false);
    memo->SetFocus();
    Type(memo, Qt::Key_Return, "\r");
    EXPECT_EQ(log, (Log{"OK"}));
    // With WantReturns off, Enter goes to the default button and the memo receives no line break.
    EXPECT_EQ(memo->Text(), "");
}

// ---------------------------------------------------------------------------
// Align, panels and splitters

using AlignTest = OnForm;

// Bounds as one comparable value. PrintTo is the hook gtest uses to print a Box in failure
// messages.
struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
};
Box BoundsOf(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
void PrintTo(const Box& b, std::ostream* os) { *os << b.left << "," << b.top << " " << b.width << "x" << b.height; }

TEST_F(AlignTest, DockedControlsShareTheParentAndFollowItsSize)
{
    auto* top = Make<TPanel>("Top");
    top->SetHeight(40);
    top->SetAlign(alTop);
    auto* bottom = Make<TPanel>("Bottom");
    bottom->SetHeight(30);
    bottom->SetAlign(alBottom);
    auto* left = Make<TPanel>("Left");
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* splitter = Make<TSplitter>("Splitter");
    splitter->SetLeft(200); // right of the left panel
    auto* client = Make<TPanel>("Client");
    client->SetAlign(alClient);

    // The form's client area is 400 by 300. Top takes the full width first, and bottom sits at
    // 300-30=270. Left fills the 230 between them, the 3-wide splitter docks at 100 despite its
    // Left of 200, and client gets 400-103=297.
    EXPECT_EQ(BoundsOf(top), (Box{0, 0, 400, 40}));
    EXPECT_EQ(BoundsOf(bottom), (Box{0, 270, 400, 30}));
    EXPECT_EQ(BoundsOf(left), (Box{0, 40, 100, 230}));
    EXPECT_EQ(BoundsOf(splitter), (Box{100, 40, 3, 230}));
    EXPECT_EQ(BoundsOf(client), (Box{103, 40, 297, 230}));

    // At 500 by 400, bottom moves to 370 and client grows to 397 by 330. The other controls keep
    // their widths and heights.
    form->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(BoundsOf(bottom), (Box{0, 370, 500, 30}));
    EXPECT_EQ(BoundsOf(client), (Box{103, 40, 397, 330}));

    // Children of a panel share the area inside its bevel.
    auto* inner = Make<TPanel>("Inner", client);
    inner->SetAlign(alClient);
    // The bevel takes one pixel per side: 397-2=395 and 330-2=328.
    EXPECT_EQ(BoundsOf(inner), (Box{1, 1, 395, 328}));

    top->SetVisible(false);
    // With top hidden, left starts at 0 and takes 400-30=370.
    EXPECT_EQ(BoundsOf(left), (Box{0, 0, 100, 370}));
    top->SetVisible(true);

    // The splitter resizes the left panel within MinSize of both sides.
    struct Move {
        int delta, moved, leftWidth;
    };
    // +50 takes left from 100 to 150. -200 is cut to -120, leaving left at 30. +1000 is cut to
    // 437, leaving left at 467 and client at 500-467-3=30, the same minimum on the other side.
    const Move moves[] = {{50, 50, 150}, {-200, -120, 30}, {1000, 437, 467}};
    for (const Move& m : moves) {
        EXPECT_EQ(splitter->MoveSplitter(m.delta), m.moved) << m.delta;
        EXPECT_EQ(left->Width(), m.leftWidth) << m.delta;
        EXPECT_EQ(splitter->Left(), left->Width());
        EXPECT_EQ(client->Left(), left->Width() + 3);
    }
    EXPECT_EQ(client->Width(), 30);
    // The splitter was never given an Align, yet it reads alLeft by name.
    EXPECT_EQ(GetEnumProp(splitter, "Align"), "alLeft");

    // The user drags the splitter and resizes the window.
    form->Show();
    auto mouse = [&](QEvent::Type type, int globalX) {
        // As the window system reports it: the local position is the global
        // one seen from where the splitter is now.
        const QPointF global(globalX, 50);
        const QPointF local = global - QPointF(WidgetOf(splitter)->mapToGlobal(QPoint(0, 0)));
        QMouseEvent e(type, local, global, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(WidgetOf(splitter), &e);
    };
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };
    // The drag runs from global x 500 to 380, so -120 moves left from 467 to 347. OnMoved runs
    // once for the whole drag.
    mouse(QEvent::MouseButtonPress, 500);
    mouse(QEvent::MouseMove, 400);
    mouse(QEvent::MouseMove, 380);
    mouse(QEvent::MouseButtonRelease, 380);
    EXPECT_EQ(left->Width(), 347);
    EXPECT_EQ(moved, 1);
    // Resizing the widget directly, not through SetBounds, also re-aligns the controls, so client
    // takes 600-347-3.
    WidgetOf(form.get())->resize(600, 400);
    EXPECT_EQ(client->Width(), 600 - 347 - 3);
}

} // namespace
