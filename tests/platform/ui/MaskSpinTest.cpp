/*
 * Tests TMaskEdit and TSpinEdit. For the mask edit, it covers how a mask string turns a value into
 * the edited text and the value text, along with change events, validation, typing and Escape. For
 * the spin edit, it covers range limits, stepping, the key filter and the placement of the up and
 * down buttons. Controls stand alone with no owner unless focus matters, in which case they sit on
 * a shown form. Keys are sent through uitest::Type.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "MouseTestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Spin.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

using uitest::Type;

// Each character is sent as a key with its text. Lowercase letters get the uppercase key code, 32
// lower, while the text keeps the typed case; for example, 'a' sends key 'A' with text "a".
void TypeText(TWinControl* c, const std::string& s)
{
    for (char ch : s) Type(c, ch >= 'a' && ch <= 'z' ? ch - 32 : ch, QString(QChar(ch)));
}

TEST(MaskEdit, TextAndEditTextFollowTheMask)
{
    struct Case {
        const char* mask;
        const char* value;
        const char* editText;
        const char* text;
    };
    // A mask has three fields separated by ';': the pattern, 1 or 0 for whether literals stay in
    // Text, and the blank character for empty positions. EditText always shows the literals and
    // blanks, while Text holds spaces where nothing was typed. A literal in the value that comes
    // early jumps to that literal and leaves the skipped positions blank, so "113.2.5" under
    // 999.99.99 gives "113.2 .5 ".
    const Case cases[] = {
        // date masks of the system: literals kept, blank placeholder
        {"9999/99/99;1; ", "", "    /  /  ", "    /  /  "},
        {"9999/99/99;1; ", "2024/01/05", "2024/01/05", "2024/01/05"},
        {"9999/99/99;1; ", "20240105", "2024/01/05", "2024/01/05"},
        {"9999/99/99;1; ", "2024/  /05", "2024/  /05", "2024/  /05"},
        {"99-99-9999;1; ", "12-31-2024", "12-31-2024", "12-31-2024"},
        {"999.99.99;1; ", "113.2.5", "113.2 .5 ", "113.2 .5 "},
        // literals left out of the value
        {"9999/99/99;0; ", "2024/01/05", "2024/01/05", "20240105"},
        {"9999/99/99;0; ", "20240105", "2024/01/05", "20240105"},
        {"9999/99/99;0; ", "", "    /  /  ", "        "},
        // another placeholder; the value has spaces where nothing is typed
        {"9999/99/99;1;_", "2024", "2024/__/__", "2024/  /  "},
        {"99:99;1;_", "12:3", "12:3_", "12:3 "},
        {"(999)000-0000;0;_", "0212345678", "(021)234-5678", "0212345678"},
        // a character the position does not take leaves it empty
        {"99;1; ", "x5", " 5", " 5"},
        {"LL;1;_", "a1", "a_", "a "},
        // case conversion and escaped literals
        {">LL-000;1;_", "ab-123", "AB-123", "AB-123"},
        {"<LL\\A0;1;_", "XYA7", "xyA7", "xyA7"},
        // no field for the literals: they are kept; no blank: "_"
        {"00/00", "1", "1_/__", "1 /  "},
        // no mask: plain text
        {"", "abc", "abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- \"" + c.value + "\"");
        TMaskEdit e(nullptr);
        e.SetEditMask(c.mask);
        e.SetText(c.value);
        EXPECT_EQ(e.EditText(), c.editText);
        EXPECT_EQ(e.Text(), c.text);
        // The published Text property must read the same as Text().
        EXPECT_EQ(GetStrProp(&e, "Text"), c.text);
    }
}

// SetEditMask reformats the current value, so the plain "20240105" gains slashes under a mask that
// keeps literals. Removing the mask keeps the last text exactly as it was.
TEST(MaskEdit, ChangingTheMaskKeepsTheValue)
{
    TMaskEdit e(nullptr);
    e.SetText("20240105");
    e.SetEditMask("9999/99/99;1; ");
    EXPECT_EQ(e.Text(), "2024/01/05");
    // The blank text of a mask that keeps literals: switch them off, clear,
    // switch them back on and read.
    e.SetEditMask("9999/99/99;0; ");
    EXPECT_EQ(e.Text(), "20240105");
    e.SetText("");
    e.SetEditMask("9999/99/99;1; ");
    EXPECT_EQ(e.Text(), "    /  /  ");
    SetStrProp(&e, "EditMask", "");
    EXPECT_FALSE(e.IsMasked());
    EXPECT_EQ(e.Text(), "    /  /  ");
}

// OnChange fires only when the text really changes. Setting the mask turns the empty text into the
// blank mask text once, and setting the same value again fires nothing.
TEST(MaskEdit, ChangeRunsOncePerValueSetFromCode)
{
    TMaskEdit e(nullptr);
    int changes = 0;
    e.OnChange = [&](TObject*) { ++changes; };
    e.SetEditMask("9999/99/99;1; ");
    EXPECT_EQ(changes, 1); // from "" to the blank mask text
    e.SetText("2024/  /05");
    EXPECT_EQ(changes, 2);
    e.SetText("2024/  /05");
    EXPECT_EQ(changes, 2);
}

// Positions in the message count from 1: with mask 0000 and "12" typed, the first empty required
// position is the third.
TEST(MaskEdit, ValidateEditRequiresTheRequiredPositions)
{
    TMaskEdit e(nullptr);
    e.SetEditMask("0000;1;_");
    e.SetText("12");
    try {
        e.ValidateEdit();
        ADD_FAILURE() << "no error for an unfilled required position";
    } catch (const EDBEditError& err) {
        EXPECT_NE(err.Message().find("position 3"), std::string::npos) << err.Message();
    }
    e.SetText("1234");
    EXPECT_NO_THROW(e.ValidateEdit());
    e.SetEditMask("9999/99/99;1; ");
    e.SetText("");
    EXPECT_NO_THROW(e.ValidateEdit()); // optional positions only
}

// Typing marks the edit as Modified. Leaving while required positions are still empty makes
// SetFocus throw EDBEditError. Escape puts back the text from before the typing and clears
// Modified, after which leaving is not checked.
TEST(MaskEdit, TypingFillsThePositionsAndEscapeRestores)
{
    TForm form(nullptr);
    auto* e = new TMaskEdit(&form);
    e->SetParent(&form);
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    e->SetEditMask("0000/00/00;1;_");
    form.Show();
    e->SetFocus();
    TypeText(e, "2024");
    EXPECT_EQ(e->EditText(), "2024/__/__");
    EXPECT_TRUE(e->Modified());
    // Leaving with required positions empty is refused; the focus stays.
    EXPECT_THROW(other->SetFocus(), EDBEditError);
    EXPECT_EQ(form.ActiveControl(), e);
    Type(e, Qt::Key_Escape);
    EXPECT_EQ(e->EditText(), "____/__/__");
    EXPECT_FALSE(e->Modified());
    other->SetFocus(); // untouched: no check
    EXPECT_EQ(form.ActiveControl(), other);
}

TEST(SpinEdit, ValueIsLimitedToTheRangeUnlessBothEndsAreEqual)
{
    struct Case {
        int min, max, set, expected;
    };
    // When MinValue equals MaxValue there is no limit, so 0..0 accepts -5 and 1000. Otherwise the
    // value is clamped: 20 in 1..10 becomes 10, and -3 becomes 1.
    const Case cases[] = {{0, 0, -5, -5}, {0, 0, 1000, 1000}, {1, 10, 20, 10}, {1, 10, -3, 1}, {-99, 99, 50, 50}};
    for (const Case& c : cases) {
        TSpinEdit s(nullptr);
        s.SetMinValue(c.min);
        s.SetMaxValue(c.max);
        s.SetValue(c.set);
        EXPECT_EQ(s.Value(), c.expected) << c.min << ".." << c.max << " <- " << c.set;
        EXPECT_EQ(s.Text(), std::to_string(c.expected));
    }
}

TEST(SpinEdit, TextThatIsNotANumberReadsAsMinValue)
{
    TSpinEdit s(nullptr);
    s.SetMinValue(3);
    s.SetMaxValue(9);
    // Value parses the text and falls back to MinValue when parsing fails, including a trailing
    // sign as in "12-". Text keeps exactly what was set, and a leading "+" parses.
    for (const char* t : {"", "abc", "12-", "  "}) {
        s.SetText(t);
        EXPECT_EQ(s.Value(), 3) << t;
        EXPECT_EQ(s.Text(), t); // the text itself stays
    }
    s.SetText("+7");
    EXPECT_EQ(s.Value(), 7);
}

// Each step adds Increment and then clamps: 0, 5, 10, then 15 is clamped to 12. The Down and Up
// keys step the same way, from 12 to 7 and back. ReadOnly blocks DownClick. All three UpClicks
// change the value, so OnChange runs three times.
TEST(SpinEdit, StepsByIncrementWithinTheRange)
{
    TSpinEdit s(nullptr);
    s.SetMinValue(0);
    s.SetMaxValue(12);
    s.SetIncrement(5);
    int changes = 0;
    s.OnChange = [&](TObject*) { ++changes; };
    s.UpClick();
    s.UpClick();
    EXPECT_EQ(s.Value(), 10);
    s.UpClick();
    EXPECT_EQ(s.Value(), 12);
    EXPECT_EQ(changes, 3);
    Type(&s, Qt::Key_Down);
    EXPECT_EQ(s.Value(), 7);
    Type(&s, Qt::Key_Up);
    EXPECT_EQ(s.Value(), 12);
    s.SetReadOnly(true);
    s.DownClick();
    EXPECT_EQ(s.Value(), 12);
}

TEST(SpinEdit, TheButtonsAreStackedAtTheRightEdgeAndStep)
{
    TForm form(nullptr);
    auto* s = new TSpinEdit(&form);
    s->SetParent(&form);
    s->SetBounds(10, 10, 60, 21);
    s->SetValue(3);
    form.Show();
    const QList<QToolButton*> buttons = WidgetOf(s)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // The order of the two button children is not relied on; arrowType is used to pick the up
    // button.
    QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
    QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];
    // For a 60x21 edit the buttons are 15 wide at x 45. The up button takes the top 10 pixels and
    // the down button the other 11, so an odd extra pixel goes to the down button. At height 30
    // each button gets 15.
    EXPECT_EQ(up->geometry(), QRect(45, 0, 15, 10));
    EXPECT_EQ(down->geometry(), QRect(45, 10, 15, 11));
    // The text keeps the rest of the width.
    EXPECT_EQ(WidgetAs<QLineEdit>(WidgetOf(s))->textMargins().right(), 15);
    up->click();
    up->click();
    down->click();
    EXPECT_EQ(s->Value(), 4);
    // They follow the edit's size.
    s->SetBounds(10, 10, 100, 30);
    EXPECT_EQ(down->geometry(), QRect(85, 15, 15, 15));
}

// Characters other than digits, '+' and '-' are dropped before OnKeyPress, so the handler sees
// only the accepted ones.
TEST(SpinEdit, OnlyDigitsAndSignsAreTyped)
{
    TSpinEdit s(nullptr);
    s.SetText("");
    std::string seen;
    s.OnKeyPress = [&](TObject*, char& k) { seen += k; };
    TypeText(&s, "1a-2.+");
    EXPECT_EQ(s.Text(), "1-2+");
    EXPECT_EQ(seen, "1-2+");
}

// On leaving, an out-of-range text is rewritten to its clamped value, so "99" in 0..23 becomes
// "23". An empty text is left alone.
TEST(SpinEdit, LeavingPutsAnOutOfRangeValueBack)
{
    TForm form(nullptr);
    auto* s = new TSpinEdit(&form);
    s->SetParent(&form);
    s->SetMinValue(0);
    s->SetMaxValue(23);
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    form.Show();
    s->SetFocus();
    s->SetText("99");
    other->SetFocus();
    EXPECT_EQ(s->Text(), "23");
    s->SetFocus();
    s->SetText("");
    other->SetFocus();
    EXPECT_EQ(s->Text(), ""); // an empty text reads as MinValue, which is in range
}

} // namespace
