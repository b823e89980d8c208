/*
 * Turns the TEdit line edit into a numeric spin edit. Two stacked arrow buttons sit inside the
 * edit's right edge. Button clicks and the Up and Down keys step the number by Increment, kept
 * within MinValue..MaxValue unless the two bounds are equal. The number is never stored: Value
 * parses the text on each read, and SetValue writes it back through CheckValue. Typed keys are
 * limited to digits, signs and control characters, and leaving the control pulls an out-of-range
 * number back into range.
 */
#include "platform/ui/Spin.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <charconv>
#include <climits>

#include "platform/core/SysUtils.h"
#include "platform/ui/internal/QtBridge.h"

const TClassInfo& TSpinEdit::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TSpinEdit>("TSpinEdit", TEdit::StaticClass())
                                       .Prop<int>("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement)
                                       .Prop<int>("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue)
                                       .Prop<int>("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue)
                                       .Prop<int>("Value", &TSpinEdit::Value, &TSpinEdit::SetValue)
                                       .Build();
    return info;
}

namespace {

// Pixel width of the button column; it is also the edit's right text margin, so typed text stops
// before the buttons.
constexpr int SpinButtonWidth = 15;

// The up and down buttons, stacked at the edit's right edge, each half its
// height, as on the classic spin edit; the text stops short of them. They
// follow the edit's size.
class TSpinButtons : public QObject {
public:
    explicit TSpinButtons(QLineEdit* edit) : QObject(edit), FEdit(edit)
    {
        for (QToolButton*& b : FButtons) {
            b = new QToolButton(edit);
            b->setFocusPolicy(Qt::NoFocus);
            b->setAutoRepeat(true);
            b->setCursor(Qt::ArrowCursor);
        }
        FButtons[0]->setArrowType(Qt::UpArrow);
        FButtons[1]->setArrowType(Qt::DownArrow);
        edit->setTextMargins(0, 0, SpinButtonWidth, 0);
        edit->installEventFilter(this);
        Place();
    }
    QToolButton* Up() const { return FButtons[0]; }
    QToolButton* Down() const { return FButtons[1]; }

    // Buttons are placed again after each resize of the edit. Returning false lets the edit still
    // handle the resize itself.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) Place();
        return false;
    }

private:
    void Place()
    {
        // For a height of 21, the up button gets 10 pixels and the down button gets h - top = 11,
        // so odd heights leave no gap.
        const int h = FEdit->height(), top = h / 2;
        const int left = FEdit->width() - SpinButtonWidth;
        FButtons[0]->setGeometry(left, 0, SpinButtonWidth, top);
        FButtons[1]->setGeometry(left, top, SpinButtonWidth, h - top);
    }
    QLineEdit* FEdit;
    QToolButton* FButtons[2] = {};
};

} // namespace

TSpinEdit::TSpinEdit(TComponent* AOwner) : TEdit(AOwner)
{
    // The buttons only report clicks; stepping is ours.
    auto* w = WidgetAs<QLineEdit>(Widget());
    auto* buttons = new TSpinButtons(w);
    QToolButton* up = buttons->Up();
    QToolButton* down = buttons->Down();
    // Wraps a step method so a click arriving during destruction does nothing. Exceptions go to
    // the application handler instead of escaping into Qt's signal dispatch.
    auto guarded = [this](void (TSpinEdit::*step)()) {
        return [this, step] {
            if (Destroying()) return;
            try {
                (this->*step)();
            } catch (...) {
                Application->HandleCurrentException();
            }
        };
    };
    QObject::connect(up, &QToolButton::clicked, w, guarded(&TSpinEdit::UpClick));
    QObject::connect(down, &QToolButton::clicked, w, guarded(&TSpinEdit::DownClick));
    SetText("0");
}

int TSpinEdit::Value() const
{
    const std::string t = Trim(Text());
    const char* first = t.data();
    // std::from_chars does not accept a leading '+', so it is skipped by hand; "+5" reads as 5.
    if (!t.empty() && t[0] == '+') ++first;
    int v = 0;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
    // Empty text, text that does not fit in an int, or text with trailing characters such as "12a"
    // all read as FMinValue.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return FMinValue;
    return v;
}

void TSpinEdit::SetValue(int v) { SetText(std::to_string(CheckValue(v))); }

int TSpinEdit::CheckValue(int v) const
{
    // Equal bounds, for example both 0, mean no limit at all.
    if (FMaxValue == FMinValue) return v;
    if (v < FMinValue) return FMinValue;
    if (v > FMaxValue) return FMaxValue;
    return v;
}

void TSpinEdit::UpClick()
{
    if (ReadOnly()) return;
    // The sum is computed in long long and clamped back to int, so stepping up from INT_MAX stays
    // at INT_MAX instead of overflowing.
    const long long next = static_cast<long long>(Value()) + FIncrement;
    SetValue(int(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void TSpinEdit::DownClick()
{
    if (ReadOnly()) return;
    const long long next = static_cast<long long>(Value()) - FIncrement;
    SetValue(int(std::clamp<long long>(next, INT_MIN, INT_MAX)));
}

void TSpinEdit::KeyDown(std::uint16_t& key, TShiftState shift)
{
    if (key == VK_UP) {
        UpClick();
        // Zeroing the key marks it as handled; TEdit::KeyDown is still called, but receives 0.
        key = 0;
    } else if (key == VK_DOWN) {
        DownClick();
        key = 0;
    }
    TEdit::KeyDown(key, shift);
}

void TSpinEdit::KeyPress(char& key)
{
    // Control characters below 0x20, such as backspace, pass so that editing keys keep working.
    // The position of a sign is not checked, so text like "1-2" can be typed, and Value reads it
    // as FMinValue.
    const bool valid = (key >= '0' && key <= '9') || key == '+' || key == '-' || static_cast<unsigned char>(key) < 0x20;
    if (!valid) key = 0;
    if (key != 0) TEdit::KeyPress(key);
}

void TSpinEdit::DoExit()
{
    // Text is rewritten only when its number is out of range. Unparsable text reads as FMinValue,
    // so it is left as typed.
    const int v = Value();
    if (CheckValue(v) != v) SetValue(v);
    TEdit::DoExit();
}
