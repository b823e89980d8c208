/*
 * Tests form behaviour by driving it with real Qt events: focus moves and the order of OnExit,
 * OnEnter and the focus-change hook, tab order, key preview, sent and posted messages, close
 * actions and modal loops. The FocusForm fixture builds a shown form with three logging edits, one
 * of them inside a panel, so each test can compare the exact order of events. Focus and key events
 * go straight to the Qt widget behind a control through WidgetOf, so the control's own Qt link
 * does the translating. Modal tests either swap the modal loop for uitest::ModalDriver callbacks
 * or run TApplication::DefaultModalRunner with posted messages. Application->ProcessMessages
 * drains posted work, such as a deferred caFree.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/internal/QtBridge.h"

namespace {

// A shown form with three edits (E1, E2, E3), a panel holding E3, and a log
// of focus and key events.
class FocusForm : public ::testing::Test {
protected:
    // The controls are built before Show so the form can pick its first tab stop when it is shown.
    // The log is cleared afterwards, so focus events caused by Show itself never show up in a
    // test.
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetName("Form");
        e1 = MakeEdit("E1", form.get());
        e2 = MakeEdit("E2", form.get());
        // The panel has no OnEnter or OnExit handlers, so it never appears in the log. It only
        // gives E3 a nested parent.
        panel = new TWinControl(form.get());
        panel->SetParent(form.get());
        e3 = MakeEdit("E3", panel);
        // The hook reads ActiveControl when it runs, so the logged name shows that the new control
        // is already active by the time the hook fires.
        form->AddFocusChangeHook([this](TObject*) { log.push_back("hook " + form->ActiveControl()->Name()); });
        form->Show();
        log.clear();
    }

    // Each edit is owned by the form even when its parent is the panel, because owner and parent
    // are set separately. The handlers capture the edit pointer and log its current name.
    TEdit* MakeEdit(const std::string& name, TWinControl* parent)
    {
        auto* e = new TEdit(form.get());
        e->SetName(name);
        e->SetParent(parent);
        e->OnEnter = [this, e](TObject*) { log.push_back("enter " + e->Name()); };
        e->OnExit = [this, e](TObject*) { log.push_back("exit " + e->Name()); };
        return e;
    }

    // Qt reports that the user put the focus on the control's widget.
    static void UserFocuses(TWinControl* c)
    {
        // Only a FocusIn notification is sent, with a mouse reason; no Qt focus change is made.
        // The test therefore sees how the control reacts to that notification alone.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(WidgetOf(c), &in);
    }

    // A press and a matching release are sent so that both the down/press stage and OnKeyUp run.
    // Keys with empty text, such as F2, produce no press-stage entries in the expected logs.
    static void Type(TWinControl* c, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(WidgetOf(c), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(WidgetOf(c), &release);
    }

    std::unique_ptr<TForm> form;
    TEdit *e1 = nullptr, *e2 = nullptr, *e3 = nullptr;
    TWinControl* panel = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(FocusForm, ShowFocusesFirstTabStop)
{
    EXPECT_EQ(form->ActiveControl(), e1);
    EXPECT_TRUE(e1->Focused());
}

// The second move is a user focus into E3 inside the panel, and the form's hook still fires for
// it. The last step shows that focusing the active control runs no handlers.
TEST_F(FocusForm, CodeAndUserFocusMovesRunExitEnterHookInOrder)
{
    e2->SetFocus();
    EXPECT_EQ(log, (Log{"exit E1", "enter E2", "hook E2"}));
    log.clear();
    UserFocuses(e3);
    EXPECT_EQ(log, (Log{"exit E2", "enter E3", "hook E3"}));
    EXPECT_EQ(form->ActiveControl(), e3);
    log.clear();
    e3->SetFocus(); // already there: nothing runs
    EXPECT_TRUE(log.empty());
}

// An EAbort from OnExit cancels the move without any report. SetFocus rethrows it to the calling
// code, the user path swallows it, and no dialog is recorded either way. Both attempts run OnExit,
// which is why "exit E1" appears twice.
TEST_F(FocusForm, AbortInOnExitKeepsFocusOnOldControl)
{
    TDialogRecorder dialogs;
    e1->OnExit = [this](TObject*) {
        log.push_back("exit E1");
        throw EAbort();
    };
    EXPECT_THROW(e2->SetFocus(), EAbort);
    EXPECT_EQ(form->ActiveControl(), e1);
    UserFocuses(e3); // refused silently
    EXPECT_EQ(form->ActiveControl(), e1);
    EXPECT_EQ(log, (Log{"exit E1", "exit E1"}));
    EXPECT_TRUE(dialogs.Records().empty());

    // Any other error keeps the focus too and is reported.
    e1->OnExit = [](TObject*) { throw EConvertError("'x' is not a valid date"); };
    // On the user path, an error other than EAbort is shown as an mtError dialog carrying the
    // exception message, and E1 stays active.
    UserFocuses(e2);
    EXPECT_EQ(form->ActiveControl(), e1);
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].Text, "'x' is not a valid date");
    EXPECT_EQ(dialogs.Records()[0].Type, mtError);
}

// The panel is still enabled but hidden, so E3 cannot focus because a parent is not visible. A
// control with no parent form cannot focus either.
TEST_F(FocusForm, CannotFocusHiddenOrDisabledControls)
{
    e2->SetEnabled(false);
    EXPECT_FALSE(e2->CanFocus());
    EXPECT_THROW(e2->SetFocus(), EInvalidOperation);
    panel->SetVisible(false); // hides E3 with it
    EXPECT_FALSE(e3->CanFocus());
    EXPECT_THROW(e3->SetFocus(), EInvalidOperation);
    EXPECT_EQ(form->ActiveControl(), e1);
    TEdit loose(nullptr); // on no form
    EXPECT_FALSE(loose.CanFocus());
}

TEST_F(FocusForm, TabWalksTabOrderSkippingControlsThatCannotTakeFocus)
{
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetTabStop(false);
    // The tab order list includes controls that are not tab stops, such as the panel and the
    // button. A child follows its parent, as E3 follows the panel.
    EXPECT_EQ(form->GetTabOrderList(), (std::vector<TWinControl*>{e1, e2, panel, e3, button}));

    e2->SetEnabled(false);
    Type(e1, Qt::Key_Tab, "\t");
    EXPECT_EQ(form->ActiveControl(), e3); // E2 disabled, panel and button no tab stops
    Type(e3, Qt::Key_Tab, "\t");
    EXPECT_EQ(form->ActiveControl(), e1); // wraps
    Type(e1, Qt::Key_Backtab, "", Qt::ShiftModifier);
    EXPECT_EQ(form->ActiveControl(), e3);
    // With the third argument false, the search from E3 lands on the button, which plain Tab
    // skips.
    EXPECT_EQ(form->FindNextControl(e3, true, false), button); // tab stops not required
}

// With KeyPreview on, the form's OnKeyDown and OnKeyPress run before the edit's handlers. Setting
// key to 0 in a form handler keeps that stage from the edit, but OnKeyUp still reaches it. Trace
// for x: form down, edit down, form press x, no edit press, and the text stays "a".
TEST_F(FocusForm, KeyPreviewRunsFormFirstAndCanSwallowKeys)
{
    form->KeyPreview = true;
    form->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) {
        log.push_back("form down " + std::to_string(key));
        // Keys reach these handlers as virtual-key codes, hence VK_F1 + 1 for F2. Zeroing the key
        // here drops the edit's OnKeyDown, and F2 has no text, so no press stage follows.
        if (key == VK_F1 + 1) key = 0; // F2 is the form's own
    };
    form->OnKeyPress = [this](TObject*, char& key) {
        log.push_back(std::string("form press ") + key);
        if (key == 'x') key = 0;
    };
    e1->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) { log.push_back("edit down " + std::to_string(key)); };
    e1->OnKeyPress = [this](TObject*, char& key) {
        log.push_back(std::string("edit press ") + key);
        if (key == 'b') key = 'B';
    };
    e1->OnKeyUp = [this](TObject*, std::uint16_t& key, TShiftState) { log.push_back("edit up " + std::to_string(key)); };

    Type(e1, Qt::Key_A, "a");
    EXPECT_EQ(log, (Log{"form down 65", "edit down 65", "form press a", "edit press a", "edit up 65"}));
    EXPECT_EQ(e1->Text(), "a");

    log.clear();
    Type(e1, Qt::Key_X, "x"); // the form swallows the character
    EXPECT_EQ(log, (Log{"form down 88", "edit down 88", "form press x", "edit up 88"}));
    EXPECT_EQ(e1->Text(), "a");

    log.clear();
    Type(e1, Qt::Key_F2);
    EXPECT_EQ(log, (Log{"form down 113", "edit up 113"}));

    Type(e1, Qt::Key_B, "b"); // the control changes the character
    EXPECT_EQ(e1->Text(), "aB");

    // With KeyPreview off, the form's handlers are not called, so only the edit's entries remain.
    form->KeyPreview = false;
    log.clear();
    Type(e1, Qt::Key_C, "c");
    EXPECT_EQ(log, (Log{"edit down 67", "edit press c", "edit up 67"}));
}

// Qt offers a key the focused widget leaves unused to its parent widgets
// too; the form's handlers see it once.
TEST_F(FocusForm, AKeyLeftByTheFocusedControlIsHandledOnce)
{
    form->KeyPreview = true;
    form->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState shift) {
        // Shift(ssCtrl) builds the Ctrl bit of TShiftState, so an entry gets " ctrl" only when
        // that modifier was held.
        log.push_back("form down " + std::to_string(key) + (shift & Shift(ssCtrl) ? " ctrl" : ""));
    };
    // E3 is used because the panel adds one more parent widget between it and the form.
    e3->SetFocus();
    log.clear();
    Type(e3, Qt::Key_F5);
    Type(e3, Qt::Key_Tab, {}, Qt::ControlModifier);
    EXPECT_EQ(log, (Log{"form down 116", "form down 9 ctrl"}));
    EXPECT_EQ(form->ActiveControl(), e3) << "Ctrl+Tab is no focus move of its own";
}

// Enter is turned into a tab-order move: SelectNext goes forward, checking tab stops, and key = 0
// keeps the Return character from the edit. The move runs the same exit, enter and hook sequence
// as SetFocus.
TEST_F(FocusForm, EnterWalksThroughSelectNext)
{
    form->KeyPreview = true;
    form->OnKeyPress = [this](TObject*, char& key) {
        if (key == '\r') {
            form->SelectNext(form->ActiveControl(), true, true);
            key = 0;
        }
    };
    Type(e1, Qt::Key_Return, "\r");
    EXPECT_EQ(form->ActiveControl(), e2);
    EXPECT_EQ(log, (Log{"exit E1", "enter E2", "hook E2"}));
}

// Deleting the active control clears ActiveControl. The later SetFocus on E3 therefore has no
// previous control to exit, and the log ends with the hook.
TEST_F(FocusForm, FreeingTheActiveControlClearsIt)
{
    e2->SetFocus();
    delete e2;
    EXPECT_EQ(form->ActiveControl(), nullptr);
    e3->SetFocus(); // no OnExit of the freed control
    EXPECT_EQ(log.back(), "hook E3");
}

// ---------------------------------------------------------------------------
// Closing and modal forms

// Records when it is freed, so tests can see caFree take effect.
class TLoggedForm : public TForm {
public:
    // The form is owned by Application, so a caFree close destroys it there, and the destructor
    // writes through FFreed. The caller's flag must outlive the form.
    TLoggedForm(bool* freed) : TForm(Application), FFreed(freed) {}
    ~TLoggedForm() override { *FFreed = true; }

private:
    bool* FFreed;
};

// PostMessage only queues WM_CLOSE, so OnClose has not run and the form is still visible until
// ProcessMessages. caFree frees the form after OnClose returns. After that the handle no longer
// resolves and posting to it returns false.
TEST(Form, PostedCloseWaitsForTheQueueAndCaFreeFreesAfterTheHandler)
{
    bool freed = false;
    auto* form = new TLoggedForm(&freed);
    int closes = 0;
    form->OnClose = [&](TObject* sender, TCloseAction& action) {
        ++closes;
        EXPECT_EQ(sender, form);
        action = caFree;
    };
    form->Show();
    // The handle is copied while the form is alive so it can still be looked up after the form is
    // freed.
    const HWND handle = form->Handle();
    EXPECT_EQ(Application->FindControl(handle), form);
    ASSERT_TRUE(Application->PostMessage(handle, WM_CLOSE));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(form->Visible());
    Application->ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(freed);
    EXPECT_EQ(Application->FindControl(handle), nullptr);
    EXPECT_FALSE(Application->PostMessage(handle, WM_CLOSE));
}

TEST(Form, AMoveRunsTheMoveMessageWithThePositionRecorded)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(10, 10, 200, 100);
    form->Show();
    // Draining the queue first keeps the moves caused by showing the form out of the recorded
    // list.
    Application->ProcessMessages();
    std::vector<std::pair<int, int>> moves;
    // The handler checks that Left and Top already hold the new position and that they match
    // LParam: x in the low 16 bits, y above them. For a form at x 40, y 30, LParam is (30 << 16) |
    // 40.
    form->SetMessageHandler(WM_MOVE, [&](TMessage& m) {
        moves.emplace_back(form->Left(), form->Top());
        EXPECT_EQ(form->Left(), int(m.LParam & 0xFFFF));
        EXPECT_EQ(form->Top(), int(m.LParam >> 16));
    });
    form->SetBounds(40, 30, 200, 100);
    Application->ProcessMessages();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(std::make_pair(form->Left(), form->Top()), moves.back()) << "the position where the window lies";
}

TEST(Form, UpdateWindowPaintsAtOnce)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 120, 80);
    form->Show();
    Application->ProcessMessages();
    // Counts Paint events on the form's widget without consuming them; returning false lets the
    // widget paint as usual.
    struct TCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    WidgetOf(form.get())->installEventFilter(&counter);
    // UpdateWindow paints synchronously, so the count reaches 1 without running the message queue.
    UpdateWindow(form->Handle());
    EXPECT_EQ(1, counter.Paints);
    UpdateWindow(0);
    UpdateWindow(form->Handle() + 1000);
    form->Hide();
    UpdateWindow(form->Handle());
    EXPECT_EQ(1, counter.Paints) << "nothing for no handle, an unknown one or a hidden window";
    WidgetOf(form.get())->removeEventFilter(&counter);
}

// The action set in OnClose decides the outcome: caNone keeps the form open, caMinimize minimizes
// it but leaves it visible, and caHide hides it and runs OnHide. At the end, OnCloseQuery
// answering false stops the close even though the chosen action is still caHide.
TEST(Form, CloseActions)
{
    TForm form(nullptr);
    TCloseAction chosen = caNone;
    form.OnClose = [&](TObject*, TCloseAction& action) { action = chosen; };
    form.Show();
    form.Close(); // caNone keeps it open
    EXPECT_TRUE(form.Visible());
    chosen = caMinimize;
    form.Close();
    EXPECT_EQ(form.WindowState(), wsMinimized);
    EXPECT_TRUE(form.Visible());
    chosen = caHide;
    bool hidden = false;
    form.OnHide = [&](TObject*) { hidden = true; };
    form.Close();
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(hidden);
    form.Show();
    form.OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    form.Close();
    EXPECT_TRUE(form.Visible());
}

TEST(Form, MessagePostedToAFreedFormIsDropped)
{
    auto* form = new TForm(nullptr);
    int handled = 0;
    form->SetMessageHandler(WM_USER + 1, [&](TMessage&) { ++handled; });
    Application->PostMessage(form, WM_USER + 1);
    delete form;
    Application->ProcessMessages();
    EXPECT_EQ(handled, 0);
}

// A form that handles a message number of its own.
class TCounterForm : public TForm {
public:
    // WM_COUNT adds WParam to Count and returns the new Count as the result. Sending 2 returns 2;
    // the later posts of 5 and 1 then bring Count to 8.
    static constexpr unsigned WM_COUNT = WM_USER + 7;
    explicit TCounterForm(TComponent* owner) : TForm(owner)
    {
        SetMessageHandler(WM_COUNT, [this](TMessage& m) {
            Count += static_cast<int>(m.WParam);
            m.Result = Count;
        });
    }
    int Count = 0;
    int Unknown = 0;
    // Sees messages that have no registered handler before passing them on. WM_USER + 8 is counted
    // so the test can show it reached this default path.
    void DefaultHandler(TMessage& m) override
    {
        if (m.Msg == WM_USER + 8) ++Unknown;
        TForm::DefaultHandler(m);
    }
};

TEST(Form, SendDispatchesAtOncePostWaitsAndErrorsAreReported)
{
    TDialogRecorder dialogs;
    TCounterForm form(nullptr);
    // SendMessage dispatches at once and returns m.Result. For a message with no handler it
    // returns 0.
    EXPECT_EQ(Application->SendMessage(form.Handle(), TCounterForm::WM_COUNT, 2), 2);
    EXPECT_EQ(Application->SendMessage(&form, WM_USER + 8), 0);
    EXPECT_EQ(form.Unknown, 1);

    Application->PostMessage(&form, TCounterForm::WM_COUNT, 5);
    Application->PostMessage(&form, WM_USER + 9);
    Application->PostMessage(&form, TCounterForm::WM_COUNT, 1);
    // The handler for WM_USER + 9 is installed after the message was posted, yet it runs. So the
    // handler is looked up when the message is processed, not when it is posted.
    form.SetMessageHandler(WM_USER + 9, [](TMessage&) { throw EConvertError("bad value"); });
    // The posted messages have not run yet; Count is still 2 from the send.
    EXPECT_EQ(form.Count, 2);
    Application->ProcessMessages();
    EXPECT_EQ(form.Count, 8); // the failing message did not stop the queue
    // The thrown EConvertError is reported as a single dialog carrying its message.
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].Text, "bad value");
}

// ModalDriver replaces the modal loop: its callback runs while the form is shown and modal, and it
// may set ModalResult. The first OnClose answers caNone, so the form stays open and the driver
// runs a second time. After that second run the close goes through and ShowModal returns mrOk.
TEST(Form, ModalDriverSetsModalResult)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetName("Amount");
    edit->SetParent(&form);
    int runs = 0;
    uitest::ModalDriver driver([&](TForm& modal) {
        ++runs;
        EXPECT_TRUE(modal.Visible());
        EXPECT_TRUE(modal.Modal());
        dynamic_cast<TEdit*>(modal.FindComponent("Amount"))->SetText("12.5");
        modal.SetModalResult(mrOk);
    });
    bool refuseOnce = true;
    form.OnClose = [&](TObject*, TCloseAction& action) {
        if (refuseOnce) action = caNone; // the driver is asked again
        refuseOnce = false;
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(edit->Text(), "12.5");
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(form.Modal());

    // A driver that leaves the result unset counts as a cancel.
    uitest::ModalDriver idle([](TForm&) {});
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

// Without a ModalDriver, ShowModal runs the default runner's nested loop. The posted WM_USER runs
// inside that loop and clicks the button, and the button's ModalResult of mrOk ends the loop after
// OnClick.
TEST(Form, ButtonWithModalResultEndsARealModalLoop)
{
    TForm form(nullptr);
    auto* ok = new TButton(&form);
    ok->SetName("OK");
    ok->SetParent(&form);
    ok->SetModalResult(mrOk);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    // The default runner's nested loop runs posted messages; this one
    // clicks the button as a user would.
    form.SetMessageHandler(WM_USER, [&](TMessage&) { WidgetAs<QPushButton>(WidgetOf(ok))->click(); });
    Application->PostMessage(&form, WM_USER);
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(form.Visible());
}

// Every way a modal form ends lets go of the other windows: Qt keeps no modal
// window, and the main window takes input again.
TEST(Form, ModalFormsNestAndEveryEndingReleasesTheOtherWindows)
{
    TForm main(nullptr);
    main.Show();
    struct Case {
        const char* how;
        std::function<void(TForm& outer, TForm& inner)> end; // run inside the inner form's loop
    };
    // Each case ends the inner modal form a different way: by setting ModalResult, by sending
    // Escape to a form that has a cancel button, through the Qt close box, or by having the runner
    // throw. An entry with no end function marks the throwing case.
    const Case cases[] = {
        {"OK", [](TForm&, TForm& inner) { inner.SetModalResult(mrOk); }},
        {"Escape",
         [](TForm&, TForm& inner) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(WidgetOf(inner.ActiveControl()), &esc);
         }},
        {"close box", [](TForm&, TForm& inner) { WidgetOf(&inner)->close(); }},
        {"exception", nullptr}, // the runner itself fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TForm outer(nullptr), inner(nullptr);
        auto* cancel = new TButton(&inner);
        cancel->SetParent(&inner);
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        // The outer form shows the inner one, whose real loop ends it.
        inner.SetMessageHandler(WM_USER, [&](TMessage&) { c.end(outer, inner); });
        // The driver is called for both forms. For the inner form it posts WM_USER and runs the
        // default loop, or throws EAbort in the exception case. For the outer form it shows the
        // inner one modally, swallows that EAbort, checks that the outer form is still modal, and
        // ends it with mrOk.
        uitest::ModalDriver driver([&](TForm& modal) {
            if (&modal == &inner) {
                if (!c.end) throw EAbort("");
                Application->PostMessage(&inner, WM_USER);
                TApplication::DefaultModalRunner(inner);
                return;
            }
            try {
                inner.ShowModal();
            } catch (const EAbort&) {
            }
            EXPECT_NE(nullptr, QGuiApplication::modalWindow()) << "the outer form is still modal";
            outer.SetModalResult(mrOk);
        });
        outer.ShowModal();
        // Drains anything posted while the forms were closing before checking that no Qt modal
        // window remains.
        Application->ProcessMessages();
        EXPECT_EQ(nullptr, QGuiApplication::modalWindow());
        EXPECT_FALSE(outer.Visible() || inner.Visible());
    }
}

// Closing the window of a modal form yields mrCancel. The caFree it chooses is deferred, so the
// form is still alive when ShowModal returns and is freed only when the queue runs.
TEST(Form, ModalFormClosedByUserGetsCancelAndCanFreeItself)
{
    bool freed = false;
    auto* form = new TLoggedForm(&freed);
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    uitest::ModalDriver driver([](TForm& modal) { WidgetOf(&modal)->close(); }); // the window's close box
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(freed); // freed once the queue runs, not inside ShowModal
    Application->ProcessMessages();
    EXPECT_TRUE(freed);
}

} // namespace
