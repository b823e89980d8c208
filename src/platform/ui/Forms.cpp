/*
 * Provides forms, the application object and the screen on top of Qt widgets. TApplication maps
 * integer handles to controls and queues posted messages. TQueueWaker, a QObject that receives the
 * QEvent::User posted by WakeQueue, drains that queue inside whatever Qt loop is running;
 * CM_RELEASE waits until no TModalScope is active. TForm tracks its focused control itself:
 * SetFocusedControl runs OnExit and OnEnter, and SyncQtFocus passes the result to Qt. Keys go
 * through KeyPreview, the target control and then DialogKey for Enter and Escape. ShowModal calls
 * the application's modal runner, by default a nested QEventLoop that SetModalResult quits, until
 * CloseModal accepts a result.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/core/Guards.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/internal/QtBridge.h"
#include "platform/ui/StdCtrls.h"

// Created during static initialisation with no owner; Qt itself starts only when Initialize is
// first called.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {

// Runs the Application's message queue when Qt's loop reaches the wake-up
// event PostMessage sends, so posted messages also run inside QApplication's
// own loop and nested modal loops.
class TQueueWaker : public QObject {
public:
    explicit TQueueWaker(std::function<void()> run) : FRun(std::move(run)) {}
    bool event(QEvent* e) override
    {
        // Any other event gets QObject's usual handling.
        if (e->type() != QEvent::User) return QObject::event(e);
        Pending = false;
        FRun();
        return true;
    }
    // True while a wake-up event is in flight, so at most one is queued. It is cleared before the
    // queue runs, so a message posted from a handler posts a fresh wake-up.
    bool Pending = false;

private:
    std::function<void()> FRun;
};

// Created by the first Initialize and kept for the life of the process.
TQueueWaker* Waker = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// TForm

const TClassInfo& TForm::StaticClass()
{
    static const TClassInfo info =
        TClassBuilder<TForm>("TForm", TWinControl::StaticClass())
            .Prop<TWinControl*>("ActiveControl", &TForm::ActiveControl, &TForm::SetActiveControl)
            .SetProp<TBorderIcons>("BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons,
                                   {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"})
            .Prop<std::string>("Caption", &TForm::Caption, &TForm::SetCaption)
            .Field("KeyPreview", &TForm::KeyPreview)
            .Prop<TModalResult>("ModalResult", &TForm::ModalResult, &TForm::SetModalResult)
            .Prop<TPosition>("Position", &TForm::Position, &TForm::SetPosition,
                             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                              "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"})
            .Prop<TWindowState>("WindowState", &TForm::WindowState, &TForm::SetWindowState,
                                {"wsNormal", "wsMinimized", "wsMaximized"})
            .Field("OnActivate", &TForm::OnActivate)
            .Field("OnClose", &TForm::OnClose)
            .Field("OnCloseQuery", &TForm::OnCloseQuery)
            .Field("OnCreate", &TForm::OnCreate)
            .Field("OnDeactivate", &TForm::OnDeactivate)
            .Field("OnDestroy", &TForm::OnDestroy)
            .Field("OnHide", &TForm::OnHide)
            .Field("OnResize", &TForm::OnResize)
            .Field("OnShow", &TForm::OnShow)
            .Build();
    return info;
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    // Forms start hidden and out of the tab order. SetBorderIcons is called so the default icons
    // reach the window flags.
    FVisible = false;
    SetTabStop(false);
    SetBorderIcons(FBorderIcons);
    SetBounds(0, 0, 320, 240);
}

void TForm::BeforeDestruction()
{
    // Exceptions from OnDestroy are reported through Application and go no further, since the form
    // is on its way to destruction.
    try {
        OnDestroy(this);
    } catch (...) {
        Application->HandleCurrentException();
    }
}

TForm::~TForm()
{
    BeginDestroy();
    // A form deleted without Free still tells its OnDestroy handler.
    EnsureBeforeDestruction();
    // Ends a nested modal loop still running for this form.
    if (FModalLoop) FModalLoop->quit();
    FActiveControl = nullptr;
    DestroyChildren();
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
}

void TForm::DoCreate() { OnCreate(this); }

void TForm::SetCaption(const std::string& v)
{
    FCaption = v;
    if (Widget()) Widget()->setWindowTitle(QString::fromStdString(v));
}

// Unlike SetFocusedControl, this also rejects the form itself and controls that cannot take focus;
// nullptr clears the focus.
void TForm::SetActiveControl(TWinControl* control)
{
    if (control && (control == this || control->GetParentForm() != this || !control->CanFocus()))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetFocusedControl(control);
}

// Focus moves in two steps. First the old control's DoExit runs with FExitingControl,
// FFocusingControl and FFocusRedirected set. Then EnterControl records the new control, runs
// DoEnter and the focus hooks, and tells Qt. If OnExit moved the focus, or the target was
// destroyed meanwhile (ControlDestroying clears FFocusingControl), the original move is dropped
// and Qt is only resynchronised.
void TForm::SetFocusedControl(TWinControl* control)
{
    if (control && control->GetParentForm() != this)
        throw EInvalidOperation("Cannot focus a control of another form");
    if (FExitingControl) {
        // OnExit of the control being left moves the focus itself: that move
        // replaces the one in progress, and the control being left runs no
        // second OnExit.
        FFocusRedirected = true;
        if (control == FActiveControl) SyncQtFocus();
        else EnterControl(control);
        return;
    }
    // Asking for the control that already has focus only resynchronises Qt; it runs neither OnExit
    // nor OnEnter.
    if (control == FActiveControl) {
        SyncQtFocus();
        return;
    }
    if (TWinControl* old = FActiveControl) {
        bool redirected = false;
        {
            // The guards restore all three fields when the block ends, including when DoExit
            // throws.
            TRestoreGuard exiting(FExitingControl, old);
            TRestoreGuard focusing(FFocusingControl, control);
            TRestoreGuard moved(FFocusRedirected, false);
            old->DoExit(); // an exception here keeps the focus on the old control
            // OnExit moved the focus itself, or freed the control it was going to.
            redirected = FFocusRedirected || FFocusingControl != control;
        }
        if (redirected || FActiveControl != old) {
            SyncQtFocus();
            return;
        }
    }
    EnterControl(control);
}

void TForm::EnterControl(TWinControl* control)
{
    // Set before DoEnter, so an OnEnter handler already sees the new focus.
    FActiveControl = control;
    if (control) control->DoEnter();
    const std::vector<TNotifyEvent> hooks = FFocusHooks; // a hook may remove itself
    for (const auto& hook : hooks) hook(this);
    SyncQtFocus();
}

void TForm::AddFocusChangeHook(const TNotifyEvent& hook)
{
    // Empty handlers are never stored.
    if (hook) FFocusHooks.push_back(hook);
}

void TForm::RemoveFocusChangeHook(const TNotifyEvent& hook)
{
    // Only the first equal hook is removed, so a hook added twice needs two removals.
    auto it = std::find(FFocusHooks.begin(), FFocusHooks.end(), hook);
    if (it != FFocusHooks.end()) FFocusHooks.erase(it);
}

// Handles a focus move that Qt reports from the user. When the move throws or ends elsewhere, Qt
// is put back on FActiveControl and the refused control is remembered in FRefusedUserFocus.
void TForm::UserFocusChange(TWinControl* control)
{
    try {
        SetFocusedControl(control);
    } catch (...) {
        SyncQtFocus();
        FRefusedUserFocus = control;
        Application->HandleCurrentException();
        return;
    }
    // The press that made Qt report the move must not act on the control.
    FRefusedUserFocus = FActiveControl == control ? nullptr : control;
}

void TForm::SyncQtFocus()
{
    QWidget* w = Widget();
    // Does nothing until the form's widget is visible; a later show calls this again.
    if (!w || !w->isVisible() || !FActiveControl || !WidgetOf(FActiveControl)) return;
    // FSettingQtFocus is true only while the setFocus call below runs.
    TRestoreGuard setting(FSettingQtFocus, true);
    // A move by the keyboard shows the focus frame, as Tab does in any window.
    WidgetOf(FActiveControl)->setFocus(FKeyboardMove ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

void TForm::ControlDestroying(TControl* control)
{
    // Both walks go up the parent chain, so destroying a container also clears focus held by a
    // control inside it.
    for (TControl* c = FFocusingControl; c; c = c->Parent())
        if (c == control) FFocusingControl = nullptr; // the move in progress goes nowhere
    if (FRefusedUserFocus == control) FRefusedUserFocus = nullptr;
    for (TControl* c = FActiveControl; c; c = c->Parent())
        if (c == control) {
            FActiveControl = nullptr;
            return;
        }
}

void TForm::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FActiveControl) FActiveControl = nullptr;
}

std::vector<TWinControl*> TForm::GetTabOrderList() const
{
    std::vector<TWinControl*> list;
    TWinControl::GetTabOrderList(list);
    return list;
}

// Searches the tab order cyclically from current. When current is absent, forward starts at index
// 0 and backward at n - 1. The double modulo keeps indices in range: start 0 backward gives (-1 %
// 4 + 4) % 4 = 3. Meeting current again stops the search, so when current is the only focusable
// control the result is nullptr.
TWinControl* TForm::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const
{
    const std::vector<TWinControl*> list = GetTabOrderList();
    const int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == current) start = i;
    if (start < 0) start = goForward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        const int i = ((goForward ? start + step : start - step) % n + n) % n;
        TWinControl* c = list[i];
        if (c == current) break;
        if ((!checkTabStop || c->TabStop()) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TForm::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
    // The move counts as a keyboard move while it runs, so SyncQtFocus uses TabFocusReason.
    TRestoreGuard keyboard(FKeyboardMove, true);
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop)) SetFocusedControl(next);
}

void TForm::SetMinimumSize(int width, int height)
{
    // Negative sizes are clamped to 0.
    if (QWidget* w = Widget()) w->setMinimumSize(std::max(0, width), std::max(0, height));
}

void TForm::SetModalResult(TModalResult v)
{
    FModalResult = v;
    // Only a modal form with a real result quits its loop; mrNone, or a form that is not modal,
    // just stores the value.
    if (FModal && v != mrNone && FModalLoop) FModalLoop->quit();
}

bool TForm::CanFocus() const { return Visible() && Enabled(); }

void TForm::SetFocus()
{
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    Widget()->activateWindow();
    SyncQtFocus();
}

void TForm::Show()
{
    SetVisible(true);
    // Raise and activate happen only when the widget really became visible, so an OnShow handler
    // that hides the form skips them.
    if (Widget() && Widget()->isVisible()) {
        // The offscreen platform has no stacking order to change.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) Widget()->raise();
        Widget()->activateWindow();
    }
}

void TForm::VisibleChanged()
{
    QWidget* w = Widget();
    if (Visible()) {
        // The position is applied before OnShow, and Visible is checked again after it because
        // OnShow may hide the form.
        ApplyPosition();
        OnShow(this);
        if (!w || !Visible()) return;
        switch (FWindowState) {
        case wsMinimized: w->showMinimized(); break;
        case wsMaximized: w->showMaximized(); break;
        default: w->show(); break;
        }
        if (!FActiveControl) {
            // With no focus set yet, the first enabled tab stop in tab order receives it.
            if (TWinControl* first = FindNextControl(nullptr, true, true)) SetFocusedControl(first);
        } else {
            SyncQtFocus();
        }
    } else {
        if (w) {
            // TControlBridge::FocusMuted is raised just for the hide call and then restored.
            ++TControlBridge::FocusMuted;
            w->hide();
            --TControlBridge::FocusMuted;
        }
        OnHide(this);
    }
}

void TForm::ApplyPosition()
{
    // Both centring positions centre on the primary screen's available area. A 320 by 240 form on
    // a 1920 by 1040 area at (0, 0) goes to (800, 400).
    if (FPosition != poScreenCenter && FPosition != poDesktopCenter) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect r = screen->availableGeometry();
    SetBounds(r.x() + (r.width() - Width()) / 2, r.y() + (r.height() - Height()) / 2, Width(), Height());
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    // OnResize fires for size changes only, not for moves.
    const bool resized = width != Width() || height != Height();
    TWinControl::SetBounds(left, top, width, height);
    if (resized) OnResize(this);
}

void TForm::Resized(int width, int height)
{
    // Takes the size Qt reports and stores it directly, realigning children and firing OnResize
    // only when it differs.
    if (width == Width() && height == Height()) return;
    FWidth = width;
    FHeight = height;
    Realign();
    OnResize(this);
}

void TForm::SetWindowState(TWindowState v)
{
    if (v == FWindowState) return;
    FWindowState = v;
    // While hidden only the state is stored; VisibleChanged applies it at the next show.
    if (!Visible() || !Widget()) return;
    switch (v) {
    case wsMinimized: Widget()->showMinimized(); break;
    case wsMaximized: Widget()->showMaximized(); break;
    default: Widget()->showNormal(); break;
    }
}

void TForm::SetBorderIcons(TBorderIcons v)
{
    FBorderIcons = v & 0x0F;
    QWidget* w = Widget();
    if (!w) return;
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (v & BorderIcon(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (v & BorderIcon(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    if (v & BorderIcon(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
    if (v & BorderIcon(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
    const bool shown = w->isVisible();
    // Changing a widget's window flags hides it in Qt, so a shown form is shown again.
    w->setWindowFlags(flags);
    if (shown) w->show();
}

// The form's KeyDown runs first when KeyPreview is set, then the target's, then DialogKey; any
// handler consumes the key by setting it to 0. When DialogKey acts, FSwallowChar keeps the
// character Enter or Escape will produce so that HandleKeyPress drops it.
bool TForm::HandleKeyDown(TWinControl* target, std::uint16_t& key, TShiftState shift)
{
    FSwallowChar = 0;
    if (KeyPreview && target != this) {
        KeyDown(key, shift);
        if (key == 0) return true;
    }
    target->KeyDown(key, shift);
    if (key == 0) return true;
    if (DialogKey(target, key, shift)) {
        FSwallowChar = key == VK_RETURN ? '\r' : '\x1b';
        key = 0;
        return true;
    }
    return false;
}

namespace {

// Visible and enabled up to the form (a button on a hidden page does not count).
bool Reachable(const TControl* c, const TForm* form)
{
    // False when the chain ends without reaching form, as for a control of another form or one
    // with no parent.
    for (; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return c == form;
}

// Depth-first in control order, so a matching button nested in an earlier container wins over a
// later sibling.
TButton* FindDialogButton(const TWinControl* parent, const TForm* form, bool cancel)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c); b && (cancel ? b->Cancel() : b->Default()) && Reachable(b, form))
            return b;
        if (auto* wc = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindDialogButton(wc, form, cancel)) return b;
    }
    return nullptr;
}

} // namespace

bool TForm::DialogKey(TWinControl* target, std::uint16_t key, TShiftState shift)
{
    if ((key != VK_RETURN && key != VK_ESCAPE) || (shift & (Shift(ssCtrl) | Shift(ssAlt)))) return false;
    if (key == VK_RETURN) {
        // Enter on a focused button clicks that button, whatever the Default button is.
        if (auto* focused = dynamic_cast<TButton*>(target)) {
            focused->Click();
            return true;
        }
        // A memo that wants returns keeps Enter for itself.
        if (auto* memo = dynamic_cast<TMemo*>(target); memo && memo->WantReturns()) return false;
    }
    TButton* button = FindDialogButton(this, this, key == VK_ESCAPE);
    if (!button) return false;
    // Enter leaves the focused control for the Default button as a click
    // would, so a control whose exit check fails keeps the focus and the
    // button does not run. Escape leaves without the check.
    if (key == VK_RETURN && button != target && button->CanFocus()) {
        SetFocusedControl(button);
        if (FActiveControl != button) return true;
    }
    button->Click();
    return true;
}

bool TForm::HandleKeyPress(TWinControl* target, char& key)
{
    // Only the very next KeyPress is compared; any other character clears the pending swallow.
    if (FSwallowChar && key == FSwallowChar) {
        FSwallowChar = 0;
        return true;
    }
    FSwallowChar = 0;
    if (KeyPreview && target != this) {
        KeyPress(key);
        if (key == 0) return true;
    }
    target->KeyPress(key);
    return key == 0;
}

bool TForm::HandleKeyUp(TWinControl* target, std::uint16_t& key, TShiftState shift)
{
    if (KeyPreview && target != this) {
        KeyUp(key, shift);
        if (key == 0) return true;
    }
    target->KeyUp(key, shift);
    return key == 0;
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    // A modal form only sets mrCancel here; ShowModal's loop then calls CloseModal, which runs
    // OnCloseQuery and OnClose.
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    OnClose(this, action);
    if (action == caNone) return;
    // Closing the main form ends Run for every action except caNone and caMinimize.
    if (Application->MainForm() == this && action != caMinimize) Application->Terminate();
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

void TForm::Release()
{
    // Posts at most one CM_RELEASE; the form is freed later by DefaultHandler, once the current
    // handler has returned.
    if (FReleasing) return;
    FReleasing = true;
    Application->PostMessage(Handle(), CM_RELEASE);
}

void TForm::CloseModal()
{
    TCloseAction action = CloseQuery() ? caHide : caNone;
    if (action != caNone) OnClose(this, action);
    // A refused close resets FModalResult to mrNone, which keeps ShowModal's loop going; caFree
    // queues a release.
    if (action == caNone) FModalResult = mrNone;
    else if (action == caFree) Release();
}

// Each pass calls the runner only when no result is set, treats a runner that returns with mrNone
// as Cancel, then lets CloseModal veto. For example, Escape sets mrCancel and the loop quits; if
// OnCloseQuery refuses, CloseModal resets the result to mrNone and the runner runs again.
TModalResult TForm::ShowModal()
{
    if (Visible() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
    FModalResult = mrNone;
    FModal = true;
    // The QPointer becomes null if that window is destroyed while this form is modal.
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    TModalScope level;
    if (Widget()) Widget()->setWindowModality(Qt::ApplicationModal);
    try {
        Show();
        do {
            if (FModalResult == mrNone) {
                const TModalRunner runner = Application->ModalRunner(); // the runner may replace itself
                runner(*this);
            }
            if (FModalResult == mrNone) FModalResult = mrCancel;
            CloseModal();
        } while (FModalResult == mrNone);
    } catch (...) {
        EndModal(previouslyActive);
        throw;
    }
    EndModal(previouslyActive);
    return FModalResult;
}

void TForm::EndModal(QWidget* previouslyActive)
{
    FModal = false;
    QWidget* w = Widget();
    try {
        // Hidden while still modal: Qt lifts a window's hold on the others
        // when it hides a modal window. A window made non-modal first and
        // hidden after stays in Qt's list of modal windows and blocks every
        // other window for good.
        Hide();
    } catch (...) {
        // When Hide throws, the widget is still hidden and then made non-modal, in the same order,
        // before the exception goes on.
        if (w) {
            w->hide();
            w->setWindowModality(Qt::NonModal);
        }
        throw;
    }
    if (w) w->setWindowModality(Qt::NonModal);
    // The window that was active gets the keyboard back.
    if (previouslyActive && previouslyActive->isVisible() && previouslyActive != w)
        previouslyActive->activateWindow();
}

void TForm::DefaultHandler(TMessage& message)
{
    switch (message.Msg) {
    case WM_CLOSE: Close(); break;
    // Frees the form once the release message is taken from the queue.
    case CM_RELEASE: Free(); break;
    default: TWinControl::DefaultHandler(message); break;
    }
}

// ---------------------------------------------------------------------------
// TApplication

const TClassInfo& TApplication::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TApplication>("TApplication", TComponent::StaticClass())
                                       .Field("HintHidePause", &TApplication::HintHidePause)
                                       .Field("Title", &TApplication::Title)
                                       .Field("OnException", &TApplication::OnException)
                                       .Build();
    return info;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FModalRunner(&TApplication::DefaultModalRunner) {}

TApplication::~TApplication()
{
    BeginDestroy();
    DestroyComponents();
}

void TApplication::Initialize()
{
    // Creates the QApplication once, choosing the offscreen platform when no platform and no
    // display are configured. argc and argv are static because QApplication keeps references to
    // them.
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        static_cast<void>(app);
    }
    if (!Waker) Waker = new TQueueWaker([this] { RunQueue(); });
}

HWND TApplication::AllocateHandle(TWinControl* control)
{
    // Handles only ever increase and are never reused, so a message for a freed control finds no
    // entry.
    const HWND h = FNextHandle++;
    FHandles[h] = control;
    return h;
}

void TApplication::ReleaseHandle(HWND handle) { FHandles.erase(handle); }

TWinControl* TApplication::FindControl(HWND handle) const
{
    auto it = FHandles.find(handle);
    return it == FHandles.end() ? nullptr : it->second;
}

void UpdateWindow(HWND handle)
{
    TWinControl* control = handle && Application ? Application->FindControl(handle) : nullptr;
    QWidget* widget = control ? WidgetOf(control) : nullptr;
    if (widget && widget->isVisible()) widget->repaint();
}

bool TApplication::PostMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Posting to an unknown handle fails at once and returns false.
    if (!FindControl(handle)) return false;
    FQueue.push_back({handle, TMessage{msg, wParam, lParam, 0}});
    WakeQueue();
    return true;
}

bool TApplication::PostMessage(TWinControl* control, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return control && PostMessage(control->Handle(), msg, wParam, lParam);
}

LRESULT TApplication::SendMessage(HWND handle, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Runs the control's Perform immediately and returns 0 when the handle is unknown.
    TWinControl* c = FindControl(handle);
    return c ? c->Perform(msg, wParam, lParam) : 0;
}

LRESULT TApplication::SendMessage(TWinControl* control, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return control ? control->Perform(msg, wParam, lParam) : 0;
}

void TApplication::WakeQueue()
{
    Initialize();
    // A wake-up already in flight will also pick up this message.
    if (Waker->Pending) return;
    Waker->Pending = true;
    QCoreApplication::postEvent(Waker, new QEvent(QEvent::User));
}

TModalScope::TModalScope() { ++Application->FModalLevel; }

TModalScope::~TModalScope()
{
    // Releases kept while the modal level lasted can go now.
    if (--Application->FModalLevel == 0 && !Application->FQueue.empty()) Application->WakeQueue();
}

// Messages posted while the queue runs are appended and handled in the same pass. Kept CM_RELEASE
// messages go back to the front in their original order, ahead of anything left.
void TApplication::RunQueue()
{
    std::deque<TQueued> kept;
    while (!FQueue.empty()) {
        const TQueued q = FQueue.front();
        FQueue.pop_front();
        if (q.Message.Msg == CM_RELEASE && FModalLevel > 0) {
            kept.push_back(q);
            continue;
        }
        // The handle is looked up now: a control freed since the message
        // was posted no longer has it, and the message is dropped.
        TWinControl* target = FindControl(q.Handle);
        if (!target) continue;
        TMessage m = q.Message;
        try {
            target->WndProc(m);
        } catch (...) {
            // An exception is reported for its own message, and the rest of the queue still runs.
            HandleCurrentException();
        }
    }
    FQueue.insert(FQueue.begin(), kept.begin(), kept.end());
}

void TApplication::ProcessMessages()
{
    Initialize();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunQueue();
}

// Loops until Terminate, whose wake-up makes the blocking processEvents return.
void TApplication::Run()
{
    Initialize();
    FTerminated = false;
    if (FMainForm) FMainForm->Show();
    while (!FTerminated) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        RunQueue();
    }
}

void TApplication::Terminate()
{
    FTerminated = true;
    if (Waker) WakeQueue(); // let a waiting Run loop see it
}

void TApplication::HandleException(const std::exception& e)
{
    // EAbort is dropped silently.
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (OnException) {
        OnException(this, e);
        return;
    }
    try {
        // Shown with MessageDlg through the dialog service, so a TDialogRecorder records error
        // reports too.
        MessageDlg(e.what(), mtError, MsgDlgButtons({mbOK}), 0);
    } catch (...) {
        // Nothing sensible remains to be done with an error while reporting one.
    }
}

// Must be called inside a catch block, since it rethrows the exception in flight to sort it.
void TApplication::HandleCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(EPlatformError("Unknown exception"));
    }
}

TModalRunner TApplication::SetModalRunner(TModalRunner runner)
{
    TModalRunner old = std::move(FModalRunner);
    // An empty runner restores DefaultModalRunner; the old one is returned.
    FModalRunner = runner ? std::move(runner) : TModalRunner(&TApplication::DefaultModalRunner);
    return old;
}

void TApplication::DefaultModalRunner(TForm& form)
{
    // Returns at once when a result is already set. Otherwise it runs a nested loop that
    // SetModalResult quits through FModalLoop, which the guard resets afterwards.
    if (form.ModalResult() != mrNone) return;
    QEventLoop loop;
    TRestoreGuard<QEventLoop*> running(form.FModalLoop, &loop);
    loop.exec(QEventLoop::AllEvents);
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FMainForm) FMainForm = nullptr;
}

// ---------------------------------------------------------------------------
// TScreen

const TClassInfo& TScreen::StaticClass()
{
    static const TClassInfo info = TClassBuilder<TScreen>("TScreen", TComponent::StaticClass()).Build();
    return info;
}

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

const TStringList& TScreen::Fonts()
{
    // Loaded once and sorted case-insensitively; removeDuplicates drops only exact repeats.
    if (!FFontsLoaded) {
        Application->Initialize();
        QStringList families = QFontDatabase::families();
        families.sort(Qt::CaseInsensitive);
        families.removeDuplicates();
        for (const QString& f : families) FFonts.Add(f.toStdString());
        FFontsLoaded = true;
    }
    return FFonts;
}

int TScreen::Width() const
{
    Application->Initialize();
    const QScreen* s = QGuiApplication::primaryScreen();
    // The full geometry of the primary screen, or 0 when there is no screen.
    return s ? s->geometry().width() : 0;
}

int TScreen::Height() const
{
    Application->Initialize();
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

TForm* TScreen::ActiveForm() const
{
    // Only forms owned by Application are matched against Qt's active window.
    const QWidget* active = QApplication::activeWindow();
    if (!active) return nullptr;
    for (int i = 0; i < Application->ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TForm*>(Application->Components(i)); f && WidgetOf(f) == active) return f;
    return nullptr;
}
