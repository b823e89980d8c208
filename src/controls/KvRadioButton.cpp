/*
 * Implements the self-painted radio button. SetChecked is the one place the state changes: Click
 * and the arrow keys both end in it, and Paint only reads FChecked, the font size and Alignment.
 * Checking a button walks the parent's controls and unchecks each sibling radio button, then
 * raises OnClick for the newly checked one only.
 */
#include "controls/KvRadioButton.h"

#include <algorithm>
#include <vector>

#include "controls/internal/ControlPainting.h"

namespace {

// Diameter in pixels of the drawn circle; the dot is inset 4 pixels on each side, so it is 5
// pixels across.
constexpr int CircleSize = 13;

} // namespace

const TClassInfo& TKvRadioButton::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TKvRadioButton>("TKvRadioButton", TCaptionControl::StaticClass())
            .Prop<bool>("Checked", &TKvRadioButton::Checked, &TKvRadioButton::SetChecked)
            .Build();
    return info;
}

TKvRadioButton::TKvRadioButton(TComponent* AOwner) : TCaptionControl(AOwner)
{
    SetTabStop(false);
    SetBounds(0, 0, 113, 17);
}

// Returns the offset of the first step whose Upto is at least `points`. For example, 10 points
// passes 0 and 8 and matches 15, giving 19; sizes of 0 or less and sizes above 80 both give 44.
int TKvRadioButton::CaptionOffset(int points)
{
    struct TStep {
        int Upto, Offset;
    };
    static constexpr TStep steps[] = {{0, 44},  {8, 17},  {15, 19}, {17, 20}, {23, 21}, {29, 23},
                                      {35, 25}, {41, 27}, {43, 29}, {60, 31}, {80, 39}};
    for (const TStep& s : steps)
        if (points <= s.Upto) return s.Offset;
    return 44;
}

void TKvRadioButton::SetChecked(bool v)
{
    // An unchanged value repaints nothing and raises no OnClick, so checking an already checked
    // button is silent.
    if (v == FChecked) return;
    FChecked = v;
    SetTabStop(v);
    Invalidate();
    // Unchecking stops here: no sibling is touched and no OnClick is raised.
    if (!v) return;
    if (TWinControl* parent = Parent()) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* other = dynamic_cast<TKvRadioButton*>(parent->Controls(i));
            // Each sibling's SetChecked(false) returns before reaching this loop, so the walk does
            // not recurse.
            if (other && other != this) other->SetChecked(false);
        }
    }
    // Calls the base Click, which raises OnClick; this class's own Click would only re-enter
    // SetChecked.
    TCaptionControl::Click();
}

void TKvRadioButton::Click() { SetChecked(true); }

void TKvRadioButton::KeyDown(std::uint16_t& key, TShiftState shift)
{
    TCaptionControl::KeyDown(key, shift);
    const bool back = key == VK_LEFT || key == VK_UP;
    if (!back && key != VK_RIGHT && key != VK_DOWN) return;
    TWinControl* parent = Parent();
    if (!parent) return;
    std::vector<TKvRadioButton*> group;
    // Collects the parent's radio buttons in tab order, keeping this one always and the others
    // only when they can take focus.
    for (TWinControl* c : parent->TabList())
        if (auto* radio = dynamic_cast<TKvRadioButton*>(c); radio && (radio == this || radio->CanFocus()))
            group.push_back(radio);
    // The arrow key is consumed even when there is no other button to move to.
    key = 0;
    if (group.size() < 2) return;
    const auto at = std::find(group.begin(), group.end(), this) - group.begin();
    const auto n = static_cast<std::ptrdiff_t>(group.size());
    // Moves with wrap-around: with 3 buttons and this one at index 0, left or up picks (0 + 2) % 3
    // = 2, and right or down picks 1.
    TKvRadioButton* next = group[static_cast<std::size_t>((at + (back ? n - 1 : 1)) % n)];
    next->SetFocus();
    // Checks only when focus really arrived, so a button that refused focus stays unchecked.
    if (next->Focused()) next->SetChecked(true);
}

void TKvRadioButton::Paint()
{
    TCanvas& c = *Canvas();
    const int width = ClientWidth(), height = ClientHeight();
    // The whole control, the caption's area from the offset - 4 included,
    // in the control's colour; then the caption, the same whether enabled
    // or not.
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(Rect(0, 0, width, height));
    const int x = CaptionOffset(Font()->Size());
    c.Brush()->SetStyle(bsClear);
    const std::string& caption = Caption();
    TRect text = Rect(x, 0, width, height);
    ctlpaint::DrawCaption(c, caption, text, DT_SINGLELINE | DT_VCENTER, true, false, Font()->Color());
    if (Focused() && !caption.empty()) {
        const int th = c.TextHeight(caption);
        // The focus rectangle surrounds the vertically centred caption one pixel out on each side,
        // clipped to the client area.
        const int top = (height - th) / 2;
        c.DrawFocusRect(ctlpaint::Intersect(Rect(x - 1, top - 1, x + c.TextWidth(caption) + 1, top + th + 1),
                                            Rect(0, 0, width, height)));
    }

    // The circle, white inside (face-coloured when disabled), with the dot
    // when checked; at the right edge with taLeftJustify.
    const int cx = Alignment() == taLeftJustify ? width - CircleSize : 0;
    // Centres the circle vertically; for example, a height of 17 gives (17 - 13) / 2 = 2.
    const int cy = (height - CircleSize) / 2;
    c.Brush()->SetStyle(bsSolid);
    c.Pen()->SetColor(clBtnShadow);
    c.Brush()->SetColor(Enabled() ? clWindow : clBtnFace);
    c.Ellipse(cx, cy, cx + CircleSize, cy + CircleSize);
    if (FChecked) {
        const TColor dot = Enabled() ? clWindowText : clGrayText;
        c.Pen()->SetColor(dot);
        c.Brush()->SetColor(dot);
        c.Ellipse(cx + 4, cy + 4, cx + 9, cy + 9);
    }
}
