/*
 * Connects controls to Qt widgets. A TControlBridge event filter on each control's widget turns Qt
 * focus, key, mouse, context menu, close, resize and move events into calls on the parent form's
 * focus and key paths and on the control's own handlers. Exceptions from those handlers go to
 * Application rather than into Qt. TControl keeps its own bounds, visibility, enabled state, font,
 * colour and hint and pushes each change to the widget when there is one; SetWidget replays all of
 * them onto a new widget. TWinControl keeps the child list and tab list, docks aligned children in
 * Realign, and sends focus requests through the form. Focus reports are muted while widgets are
 * reparented or deleted, so Qt's own focus moves are not taken for the user's.
 */
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "platform/core/Guards.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/internal/GraphicsQt.h"
#include "platform/ui/internal/QtBridge.h"

// Shared by every bridge: while it is above zero, FocusIn events are ignored. Nested mutes add up.
int TControlBridge::FocusMuted = 0;

namespace {

// Raises FocusMuted for its lifetime. It wraps reparenting and deleting widgets, where Qt moves
// the focus on its own.
struct TMuteFocus {
    TMuteFocus() { ++TControlBridge::FocusMuted; }
    ~TMuteFocus() { --TControlBridge::FocusMuted; }
};

// Letters and digits pass unchanged, because Qt's codes for A–Z and 0–9 are their ASCII capitals,
// which the virtual key codes share. F keys are offset from VK_F1, so Key_F3 gives VK_F1 + 2.
std::uint16_t QtKeyToVK(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return std::uint16_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return std::uint16_t(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as Backtab; it maps to VK_TAB as well, and the shift state carries the
    // direction.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // 0 means no key-down or key-up is reported; the press can still go through the character
    // path.
    default: return 0;
    }
}

// Qt hands a key the focused widget leaves unused on to its parent widgets;
// the form handled it already at the control that has the focus, so a
// control that holds the active control lets it pass.
bool PassedUpFromActiveControl(const TWinControl* control)
{
    const TForm* form = control->GetParentForm();
    const TWinControl* active = form ? form->ActiveControl() : nullptr;
    // The walk starts at the active control's parent, so this is true only for a strict ancestor
    // of the active control, never for the active control itself.
    for (const TControl* c = active ? active->Parent() : nullptr; c; c = c->Parent())
        if (c == control) return true;
    return false;
}

// Key events pass no buttons, so only the modifier flags are set for them.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton)
{
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= Shift(ssShift);
    if (mods & Qt::AltModifier) s |= Shift(ssAlt);
    if (mods & Qt::ControlModifier) s |= Shift(ssCtrl);
    if (buttons & Qt::LeftButton) s |= Shift(ssLeft);
    if (buttons & Qt::RightButton) s |= Shift(ssRight);
    if (buttons & Qt::MiddleButton) s |= Shift(ssMiddle);
    return s;
}

TMouseButton ButtonOf(Qt::MouseButton b)
{
    // Any button other than right or middle, extra buttons included, counts as left.
    return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

// The character a key press types, as the 8-bit key of OnKeyPress; 0 when
// it types nothing or a character outside ASCII (those go to the widget).
char CharOf(const QKeyEvent* e)
{
    const QString text = e->text();
    // Empty text and text of two or more units (composed input, for instance) type nothing here.
    if (text.size() != 1) return 0;
    const char16_t c = text.at(0).unicode();
    // NUL and DEL are excluded. 'a' (0x61) passes, while 'é' (0xE9) gives 0 and stays with the
    // widget.
    return c > 0 && c < 0x80 && c != 0x7F ? char(c) : 0;
}

} // namespace

// Gives nullptr for a null control and for a control without a widget yet.
QWidget* WidgetOf(const TControl* control) { return control ? control->FWidget : nullptr; }

QString WithLineFeeds(const std::string& text)
{
    // CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    QString q = QString::fromStdString(text);
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

QColor ToQColor(TColor color)
{
    // ColorToRGB resolves system colours before the value is split into its components.
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// ---------------------------------------------------------------------------
// Qt input and focus reports

bool TControlBridge::eventFilter(QObject* watched, QEvent* event)
{
    TControl* control = FControl;
    // Once the control is being destroyed, every event goes to Qt untouched.
    if (control->Destroying()) return false;
    try {
        switch (event->type()) {
        case QEvent::FocusIn: {
            auto* wc = dynamic_cast<TWinControl*>(control);
            TForm* form = control->GetParentForm();
            // Returning false lets Qt still move its focus; only the form's record is left alone
            // when there is no form, focus is muted, the form itself is setting Qt's focus, or the
            // form is going away.
            if (!wc || !form || FocusMuted > 0 || form->FSettingQtFocus || form->Destroying()) return false;
            // Qt moving its focus while an exit check runs (its dialog
            // taking and giving back the focus) is no new move of the user's.
            if (form->FExitingControl) return false;
            if (form == wc) return false; // the window itself; its active control is restored below
            // Only a real change goes through UserFocusChange, so a widget that gets back the
            // focus it already had (on window reactivation) runs no exit or enter.
            if (form->ActiveControl() != wc) form->UserFocusChange(wc);
            return false;
        }
        case QEvent::KeyPress: return KeyPressed(watched, event);
        case QEvent::KeyRelease: return KeyReleased(event);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return Mouse(event);
        case QEvent::ContextMenu: {
            TPopupMenu* menu = control->PopupMenu();
            if (!menu) return false;
            const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            // The menu opens at the global position of the request and the event is consumed.
            // Without a popup menu, Qt handles the request.
            menu->Popup(at.x(), at.y());
            return true;
        }
        case QEvent::Close: {
            auto* form = dynamic_cast<TForm*>(control);
            if (!form) return false;
            // The user closes the window: the form decides through Close.
            event->ignore();
            form->Close();
            return true;
        }
        case QEvent::Resize: {
            // Only the form's own widget reports its size. Resized gets the new client size.
            if (auto* form = dynamic_cast<TForm*>(control); form && WidgetOf(form) == watched) {
                const auto* r = static_cast<QResizeEvent*>(event);
                form->Resized(r->size().width(), r->size().height());
            }
            return false;
        }
        case QEvent::Move: {
            if (auto* form = dynamic_cast<TForm*>(control); form && WidgetOf(form) == watched) {
                const auto* m = static_cast<QMoveEvent*>(event);
                form->FLeft = m->pos().x();
                form->FTop = m->pos().y();
                // Handlers of the form see the move once it is recorded.
                form->Perform(WM_MOVE, 0, (LPARAM(form->FTop & 0xFFFF) << 16) | (form->FLeft & 0xFFFF));
            }
            return false;
        }
        default: return false;
        }
    } catch (...) {
        // Any exception from a handler is reported here and the event is consumed, so it never
        // unwinds through Qt's event loop.
        Application->HandleCurrentException();
        return true;
    }
}

// Handles a press in two phases: the virtual key goes through the form's HandleKeyDown (or
// KeyDown), then the typed character goes through HandleKeyPress (or KeyPress). Returning true
// keeps the event from the widget.
bool TControlBridge::KeyPressed(QObject* watched, QEvent* event)
{
    auto* wc = dynamic_cast<TWinControl*>(FControl);
    // FForwarding lets the character re-sent below reach the widget without a second round of
    // handlers.
    if (!wc || FForwarding || PassedUpFromActiveControl(wc)) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    TForm* form = wc->GetParentForm();
    // Handlers may free the widget. The QPointer notices that, and the event is then reported as
    // consumed so Qt does not go on with it.
    QPointer<QObject> alive(watched);
    const TShiftState shift = ShiftOf(ke->modifiers());

    bool downConsumed = false;
    std::uint16_t key = QtKeyToVK(ke->key());
    if (key) {
        if (form) downConsumed = form->HandleKeyDown(wc, key, shift);
        else {
            wc->KeyDown(key, shift);
            // Without a form, a handler consumes the key by setting it to 0.
            downConsumed = key == 0;
        }
        if (!alive) return true;
        // Tab walks the form's tab order (ours, not Qt's focus chain).
        if (!downConsumed && key == VK_TAB && form && !(shift & (Shift(ssCtrl) | Shift(ssAlt)))) {
            // The walk starts at the active control, or at this control when none is active. Shift
            // reverses it. Ctrl+Tab and Alt+Tab are not taken.
            form->SelectNext(form->ActiveControl() ? form->ActiveControl() : wc, !(shift & Shift(ssShift)), true);
            return true;
        }
    }

    const char typed = CharOf(ke);
    // A key that types nothing is consumed exactly when its key-down was.
    if (!typed) return downConsumed;
    char ch = typed;
    bool pressConsumed;
    if (form) pressConsumed = form->HandleKeyPress(wc, ch);
    else {
        wc->KeyPress(ch);
        pressConsumed = ch == 0;
    }
    if (!alive) return true;
    if (pressConsumed) return true;
    // If OnKeyPress turns 'a' into 'A', the original event is dropped and the widget gets a new
    // event carrying 'A' alone. The same happens when the key-down was swallowed but the character
    // was not.
    if (ch != typed || downConsumed) {
        // A handler changed the character, or swallowed the key but not the
        // character: the widget gets the character alone.
        QKeyEvent forwarded(QEvent::KeyPress, Qt::Key_unknown, ke->modifiers(),
                            QString(QChar(char16_t(static_cast<unsigned char>(ch)))));
        FForwarding = true;
        QCoreApplication::sendEvent(watched, &forwarded);
        if (alive) FForwarding = false;
        return true;
    }
    return false;
}

bool TControlBridge::KeyReleased(QEvent* event)
{
    auto* wc = dynamic_cast<TWinControl*>(FControl);
    if (!wc || FForwarding || PassedUpFromActiveControl(wc)) return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    std::uint16_t key = QtKeyToVK(ke->key());
    // Releases without a virtual key code go to the widget unseen.
    if (!key) return false;
    const TShiftState shift = ShiftOf(ke->modifiers());
    if (TForm* form = wc->GetParentForm()) return form->HandleKeyUp(wc, key, shift);
    wc->KeyUp(key, shift);
    // Without a form, the release is consumed when a handler set the key to 0.
    return key == 0;
}

bool TControlBridge::Mouse(QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    TControl* c = FControl;
    // Positions are widget-local and truncated to whole pixels.
    const int x = int(me->position().x()), y = int(me->position().y());
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A press on a control that takes the focus by click focuses it
        // through the focus path first (Qt may have reported it already,
        // or not yet when the window is not active). When the path refuses
        // (an exit check kept the focus where it was) the press goes
        // nowhere: a button must not click, a control must not act on it.
        if (auto* wc = dynamic_cast<TWinControl*>(c); wc && c->FWidget && (c->FWidget->focusPolicy() & Qt::ClickFocus)) {
            TForm* form = wc->GetParentForm();
            if (form && form != wc && wc->CanFocus()) {
                // The form's record of a refused focus move to this control is read and cleared,
                // so it stops only this one press.
                const bool refused = form->FRefusedUserFocus == wc;
                form->FRefusedUserFocus = nullptr;
                if (!refused && form->ActiveControl() != wc) {
                    QPointer<QWidget> alive(c->FWidget);
                    form->UserFocusChange(wc); // an exit check may show a dialog meanwhile
                    if (!alive) return true;
                }
                if (refused || form->ActiveControl() != wc) {
                    // The record is cleared again because UserFocusChange may have just set it.
                    form->FRefusedUserFocus = nullptr;
                    c->FMousePressed = false;
                    return true;
                }
            }
        }
        // Only a left press is remembered; the release uses it to decide on a click.
        c->FMousePressed = me->button() == Qt::LeftButton;
        c->MouseDown(ButtonOf(me->button()), ShiftOf(me->modifiers(), me->buttons()), x, y);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        // A click needs a left press followed by a left release inside the control. A press at
        // (5,5) released at (Width(), 3) gives no click, because x must be below Width().
        const bool click = c->FMousePressed && me->button() == Qt::LeftButton && x >= 0 && y >= 0 &&
                           x < c->Width() && y < c->Height();
        c->FMousePressed = false;
        QPointer<QWidget> alive(WidgetOf(c));
        c->MouseUp(ButtonOf(me->button()), ShiftOf(me->modifiers(), me->buttons()), x, y);
        // Controls whose ClicksFromMouse is false raise their clicks themselves. alive makes sure
        // a MouseUp handler did not free the widget first.
        if (alive && click && c->ClicksFromMouse()) c->Click();
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        c->DblClick();
        return false;
    }
    default:
        // Only mouse moves reach this branch, since the filter passes just the four mouse event
        // types here.
        c->MouseMove(ShiftOf(me->modifiers(), me->buttons()), x, y);
        return false;
    }
}

// ---------------------------------------------------------------------------
// TControl

const TClassInfo& TControl::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TControl>("TControl", TComponent::StaticClass())
            .Prop<TAlign>("Align", &TControl::Align, &TControl::SetAlign,
                          {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
            .Prop<TColor>("Color", &TControl::Color, &TControl::SetColor)
            .Prop<bool>("Enabled", &TControl::Enabled, &TControl::SetEnabled)
            .Prop<TFont*>("Font", &TControl::Font, &TControl::SetFont)
            .Prop<int>("Height", &TControl::Height, &TControl::SetHeight)
            .Prop<std::string>("Hint", &TControl::Hint, &TControl::SetHint)
            .Prop<int>("Left", &TControl::Left, &TControl::SetLeft)
            .Prop<bool>("ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
            .Prop<bool>("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
            .Prop<int>("Top", &TControl::Top, &TControl::SetTop)
            .Prop<bool>("Visible", &TControl::Visible, &TControl::SetVisible)
            .Prop<int>("Width", &TControl::Width, &TControl::SetWidth)
            .Field("OnClick", &TControl::OnClick)
            .Field("OnDblClick", &TControl::OnDblClick)
            .Field("OnMouseDown", &TControl::OnMouseDown)
            .Field("OnMouseMove", &TControl::OnMouseMove)
            .Field("OnMouseUp", &TControl::OnMouseUp)
            .Build();
    return info;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>())
{
    // This runs before a derived constructor, such as TWinControl's, creates a widget.
    Application->Initialize();
    // Font edits reach FontOnChange, which turns ParentFont off unless the edit came from the
    // parent.
    FFont->OnChange = TNotifyEvent(this, &TControl::FontOnChange);
}

TControl::~TControl()
{
    // BeginDestroy comes first so the bridge ignores the events that the teardown causes. The form
    // is told next, then the parent drops the control, and the widget goes last.
    BeginDestroy();
    if (TForm* form = GetParentForm(); form && form != this) form->ControlDestroying(this);
    if (FParent) FParent->RemoveControl(this);
    DestroyWidget();
}

void TControl::SetWidget(QWidget* widget)
{
    // Any previous widget is deleted first. The new one gets the control's stored state: enabled,
    // geometry, font, colour and hint.
    DestroyWidget();
    FWidget = widget;
    if (!FWidget) return;
    if (!FBridge) FBridge = std::make_unique<TControlBridge>(this);
    FWidget->installEventFilter(FBridge.get());
    FWidget->setEnabled(FEnabled);
    // A control whose width and height are both zero leaves the widget's geometry as Qt set it.
    if (FWidth > 0 || FHeight > 0) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    ApplyFont();
    ApplyColor();
    ApplyHint();
}

void TControl::DestroyWidget()
{
    if (!FWidget) return;
    QWidget* w = FWidget;
    // FWidget is cleared before the delete, so code reached during the deletion sees no widget.
    FWidget = nullptr;
    TMuteFocus mute;
    if (FBridge) w->removeEventFilter(FBridge.get());
    // Qt deletes the widget's own children with it; none of them is a
    // control's widget any more (children were freed or detached first).
    delete w;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) return;
    // Walks up from the new parent. Making a control the parent of itself or of one of its
    // ancestors throws before anything changes.
    for (TControl* p = parent; p; p = p->FParent)
        if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (TForm* form = GetParentForm(); form && form != this) form->ControlDestroying(this);
    TWinControl* old = FParent;
    if (FParent) FParent->RemoveControl(this);
    // The old parent re-lays its children only when the leaving control was docked.
    if (old && FAlign != alNone) old->Realign();
    if (parent) parent->InsertControl(this);
    // A form's widget keeps its top-level window; only the widgets of other controls are
    // reparented.
    if (FWidget && !dynamic_cast<TForm*>(this)) {
        TMuteFocus mute;
        if (parent && parent->FWidget) {
            FWidget->setParent(parent->FWidget);
            FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
            // Qt hides a widget when its parent changes, so the stored visibility is applied
            // again.
            FWidget->setVisible(FVisible);
        } else {
            FWidget->setParent(nullptr); // hidden until it has a parent again
        }
    }
    if (FParentFont) ParentFontChanged();
    if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes clamp to 0.
    width = std::max(0, width);
    height = std::max(0, height);
    const bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    if (FWidget) FWidget->setGeometry(FLeft, FTop, FWidth, FHeight);
    // An aligned child keeps its place; a resized container re-lays its own.
    if (FParent && FAlign != alNone) FParent->Realign();
    if (resized)
        if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->Realign();
}

void TControl::SetAlign(TAlign v)
{
    if (v == FAlign) return;
    FAlign = v;
    if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool v)
{
    if (v == FVisible) return;
    FVisible = v;
    // A form's visibility is not pushed here, and a widget without a parent widget stays hidden
    // until it is reparented.
    if (FWidget && FWidget->parentWidget() && !dynamic_cast<TForm*>(this)) FWidget->setVisible(v);
    if (FParent && FAlign != alNone) FParent->Realign();
    VisibleChanged();
}

void TControl::SetEnabled(bool v)
{
    if (v == FEnabled) return;
    FEnabled = v;
    if (FWidget) FWidget->setEnabled(v);
}

void TControl::SetColor(TColor v)
{
    if (v == FColor) return;
    FColor = v;
    ApplyColor();
}

void TControl::ApplyColor()
{
    if (!FWidget) return;
    QPalette p = FWidget->palette();
    p.setColor(QPalette::Window, ToQColor(FColor));
    p.setColor(QPalette::Button, ToQColor(FColor));
    FWidget->setPalette(p);
}

void TControl::SetFont(TFont* font)
{
    if (font) FFont->Assign(*font);
}

void TControl::FontOnChange(TObject*)
{
    // An edit that does not come from the parent ends ParentFont, and the font from then on is the
    // control's own.
    if (!FUpdatingFromParent) FParentFont = false;
    FontChanged();
}

void TControl::FontChanged()
{
    ApplyFont();
    // Children with ParentFont follow the new font.
    if (auto* wc = dynamic_cast<TWinControl*>(this))
        for (TControl* child : wc->FControls)
            if (child->FParentFont) child->ParentFontChanged();
}

void TControl::ApplyFont()
{
    if (!FWidget) return;
    const QFont f = ToQFont(*FFont);
    FWidget->setFont(f);
    QPalette p = FWidget->palette();
    const QColor c = ToQColor(FFont->Color());
    // A disabled control keeps the grey text that tells it from an enabled one.
    const QColor grey = ToQColor(clGrayText);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        // The Disabled role gets clGrayText whatever the font colour is.
        p.setColor(QPalette::Disabled, role, grey);
    }
    FWidget->setPalette(p);
}

void TControl::SetParentFont(bool v)
{
    FParentFont = v;
    // Turning ParentFont off keeps the current font.
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent) return;
    // FUpdatingFromParent stays set for this scope only, so the FontOnChange run by Assign keeps
    // ParentFont on.
    TRestoreGuard updating(FUpdatingFromParent, true);
    FFont->Assign(*FParent->FFont);
}

void TControl::SetHint(const std::string& v)
{
    FHint = v;
    ApplyHint();
}

void TControl::SetShowHint(bool v)
{
    FShowHint = v;
    ApplyHint();
}

void TControl::ApplyHint()
{
    // With ShowHint off, the tooltip is empty even if a hint is set.
    if (FWidget) FWidget->setToolTip(FShowHint ? QString::fromStdString(FHint) : QString());
}

TForm* TControl::GetParentForm() const
{
    // The walk starts at the control itself, so a form is its own parent form.
    for (const TControl* c = this; c; c = c->FParent)
        if (auto* f = dynamic_cast<const TForm*>(c)) return const_cast<TForm*>(f);
    return nullptr;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& message)
{
    if (auto it = FHandlers.find(message.Msg); it != FHandlers.end()) {
        // The handler is copied before the call, so a handler that replaces or removes itself
        // through SetMessageHandler does not destroy the function that is running.
        TMessageHandler handler = it->second; // the handler may replace itself
        handler(message);
        return;
    }
    DefaultHandler(message);
}

void TControl::SetMessageHandler(unsigned msg, TMessageHandler handler)
{
    // An empty handler removes the entry, and the message falls back to DefaultHandler.
    if (handler) FHandlers[msg] = std::move(handler);
    else FHandlers.erase(msg);
}

LRESULT TControl::Perform(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Result starts at 0 and is whatever the handlers leave in it.
    TMessage m{msg, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::Click() { OnClick(this); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) { OnMouseDown(this, button, shift, x, y); }

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) { OnMouseUp(this, button, shift, x, y); }

void TControl::MouseMove(TShiftState shift, int x, int y) { OnMouseMove(this, shift, x, y); }

void TControl::DblClick() { OnDblClick(this); }

TPopupMenu* TControl::PopupMenu() const { return FPopupMenu.Get(); }

void TControl::SetPopupMenu(TPopupMenu* menu) { FPopupMenu.Set(menu); }

TPoint TControl::ClientToScreen(TPoint p) const
{
    if (FWidget) {
        // With a widget, Qt maps the point.
        const QPoint g = FWidget->mapToGlobal(QPoint(p.X, p.Y));
        return {g.x(), g.y()};
    }
    // No window yet: through the parent, from the control's place in it.
    if (FParent) return FParent->ClientToScreen({p.X + FLeft, p.Y + FTop});
    // At the top with no widget, the offsets found so far are the result. A control at (10,20)
    // inside a parent at (100,50) that has no parent maps (0,0) to (110,70).
    return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    // The inverse of ClientToScreen: the control's screen origin is subtracted.
    const TPoint origin = ClientToScreen({0, 0});
    return {p.X - origin.X, p.Y - origin.Y};
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
}

// ---------------------------------------------------------------------------
// TWinControl

const TClassInfo& TWinControl::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TWinControl>("TWinControl", TControl::StaticClass())
                                       .Prop<int>("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                                       .Prop<bool>("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop)
                                       .Field("OnEnter", &TWinControl::OnEnter)
                                       .Field("OnExit", &TWinControl::OnExit)
                                       .Field("OnKeyDown", &TWinControl::OnKeyDown)
                                       .Field("OnKeyPress", &TWinControl::OnKeyPress)
                                       .Field("OnKeyUp", &TWinControl::OnKeyUp)
                                       .Build();
    return info;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner)
{
    auto* w = new QWidget;
    // The widget fills its background, so the Window colour set by ApplyColor shows.
    w->setAutoFillBackground(true);
    SetWidget(w);
}

// Makes no widget; for derived classes that create and set their own.
TWinControl::TWinControl(TComponent* AOwner, TNoWidget) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    BeginDestroy();
    if (TForm* form = GetParentForm(); form && form != this) form->ControlDestroying(this);
    // Children go before the handle is released.
    DestroyChildren();
    if (FHandle) Application->ReleaseHandle(FHandle);
    FHandle = 0;
}

void TWinControl::DestroyChildren()
{
    // Owned components go first. The loop then frees the controls still parented here that belong
    // to other owners.
    DestroyComponents();
    // A parent frees its remaining child controls, newest first; each
    // destructor takes the control out of our list and out of its owner's.
    while (!FControls.empty()) {
        TControl* c = FControls.back();
        c->Free();
        // The entry is popped only when the destructor did not remove it, otherwise the loop would
        // never end.
        if (!FControls.empty() && FControls.back() == c) FControls.pop_back();
    }
}

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FControls[index];
}

void TWinControl::InsertControl(TControl* control)
{
    FControls.push_back(control);
    control->FParent = this;
    // Only windowed controls join the tab list, and they join at its end.
    if (auto* wc = dynamic_cast<TWinControl*>(control)) FTabList.push_back(wc);
}

void TWinControl::RemoveControl(TControl* control)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
    // Stray null entries are dropped first.
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), static_cast<TWinControl*>(nullptr)),
                   FTabList.end());
    // Only the first match leaves the tab list.
    for (auto it = FTabList.begin(); it != FTabList.end(); ++it)
        if (static_cast<TControl*>(*it) == control) {
            FTabList.erase(it);
            break;
        }
    control->FParent = nullptr;
}

HWND TWinControl::Handle()
{
    // The handle is allocated on first request and released in the destructor.
    if (!FHandle) FHandle = Application->AllocateHandle(this);
    return FHandle;
}

int TWinControl::TabOrder() const
{
    const TWinControl* p = Parent();
    if (!p) return -1;
    auto it = std::find(p->FTabList.begin(), p->FTabList.end(), this);
    // -1 when there is no parent or the control is not in its tab list.
    return it == p->FTabList.end() ? -1 : static_cast<int>(it - p->FTabList.begin());
}

void TWinControl::SetTabOrder(int v)
{
    TWinControl* p = Parent();
    if (!p) return;
    auto& list = p->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    const int count = static_cast<int>(list.size());
    // An out-of-range order goes to the end. With three other controls, both 7 and -1 give 3.
    if (v < 0 || v > count) v = count;
    list.insert(list.begin() + v, this);
}

void TWinControl::Realign()
{
    // FAligning stops re-entry from the children's own SetBounds. Nothing is laid out during
    // destruction.
    if (FAligning || Destroying()) return;
    int left = 0, top = 0, width = FWidth, height = FHeight;
    // The client rectangle starts as the whole control and AdjustClientRect may shrink it;
    // TPageControl overrides it.
    AdjustClientRect(left, top, width, height);
    int right = left + std::max(0, width), bottom = top + std::max(0, height);
    TRestoreGuard aligning(FAligning, true);
    // Each pass docks the controls of one alignment and shrinks the space that is left for the
    // later passes.
    auto place = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == align && c->FVisible) list.push_back(c);
        // Docked controls keep their order along the side they dock to.
        std::stable_sort(list.begin(), list.end(), [align](const TControl* a, const TControl* b) {
            switch (align) {
            case alTop: return a->FTop < b->FTop;
            // Bottom docks are ordered by their bottom edge, highest first, so the lowest one
            // takes the bottom edge.
            case alBottom: return a->FTop + a->FHeight > b->FTop + b->FHeight;
            case alLeft: return a->FLeft < b->FLeft;
            case alRight: return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
            default: return false;
            }
        });
        for (TControl* c : list) {
            // Docked controls keep their own height (or width), even when
            // the parent is too small to show all of it.
            const int w = std::max(0, right - left), h = std::max(0, bottom - top);
            switch (align) {
            case alTop:
                c->SetBounds(left, top, w, c->FHeight);
                top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(left, bottom - c->FHeight, w, c->FHeight);
                bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(left, top, c->FWidth, h);
                left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(right - c->FWidth, top, c->FWidth, h);
                right -= c->FWidth;
                break;
            // alClient gets the whole remainder, so several client controls overlap.
            default: c->SetBounds(left, top, w, h); break;
            }
        }
    };
    // Top and bottom docks span the full width; left and right docks get only the height that is
    // left between them.
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const
{
    for (TWinControl* c : FTabList) {
        list.push_back(c);
        // Depth-first: each child is followed by its own descendants, so a walk of the list enters
        // a container before it reaches the container's next sibling.
        c->GetTabOrderList(list);
    }
}

bool TWinControl::CanFocus() const
{
    const TForm* form = GetParentForm();
    if (!form) return false;
    // Every control up to the form must be visible and enabled; the form's own state is not
    // checked.
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus()
{
    TForm* form = GetParentForm();
    if (!form || !CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // Focus goes through the form's SetFocusedControl, not straight to Qt.
    form->SetFocusedControl(this);
}

bool TWinControl::Focused() const
{
    const TForm* form = GetParentForm();
    // A form is never Focused by this test, even when it is its own active control.
    return form && form != this && form->ActiveControl() == this;
}
