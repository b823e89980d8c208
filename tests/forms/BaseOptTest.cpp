// The run-option form against the in-process application server: its
// controls, the jobs it submits in each run mode as the server stores and
// runs them, the required fields of the run mode, the OK menu, notification,
// scheme fields and unreadable run times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormHostSupport.h"
#include "RunOptionForm.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Dialogs.h"
#include "suite/appserver/AppServer.h"
#include "../platform/ui/UiTestSupport.h"

namespace {

using formtest::HostParams;

using BaseOptTest = runoptiontest::TRunFormTest;

// Checks the form as Initialize leaves it: its named controls with their captions and hints, the
// default run state, the spin-edit ranges, what it declares and asks the server, and the system
// page's layout once shown, with no dialog raised on the way.
TEST_F(BaseOptTest, TheRunOptionControls)
{
    auto* form = InitializedForm();
    // A null caption or hint skips that property for the control, so one table covers controls
    // that have only a caption, only a hint, both or neither.
    struct Case {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Case cases[] = {
        {"grpGenTime", "生成时间", nullptr},
        {"rdoRealTime", "实时生成信息", "信息需要立即生成"},
        {"rdoQueue", "放入工作队列", "排入工作队列等候运行"},
        {"rdoExceptTime", "在下列时间生成信息", "按设置时间生成报表"},
        {"edDate", nullptr, "[F2]日期快手"},
        {"btnDate", nullptr, "日期快手"},
        {"chkNotify", "完成后通知", nullptr},
        {"btnNotify", nullptr, "选择需要通知的用户"},
        {"btnSpd", nullptr, nullptr},
        {"miOKExit", "处理后直接退出作业(&C)", nullptr},
        {"miOKNoExit", "处理后并不退出作业(&B)", nullptr},
    };
    for (const Case& c : cases) {
        TComponent* component = form->FindComponent(c.name);
        // ASSERT leaves the test at the first name FindComponent does not know, so GetStrProp is
        // never called with a null component.
        ASSERT_NE(nullptr, component) << c.name;
        if (c.caption) { EXPECT_EQ(c.caption, GetStrProp(component, "Caption")) << c.name; }
        if (c.hint) { EXPECT_EQ(c.hint, GetStrProp(component, "Hint")) << c.name; }
    }
    EXPECT_EQ(587, form->Width());
    EXPECT_EQ(456, form->Height());
    // Run mode 0 is the queue; with it the time panel and the notify button start disabled.
    EXPECT_TRUE(form->rdoQueue->Checked()) << "run mode 0 after Initialize";
    EXPECT_FALSE(form->pnlTime->Enabled());
    EXPECT_FALSE(form->btnNotify->Enabled());
    // Comparing the event with one bound to TfrmBaseOpt::btnNotifyClick checks that the button is
    // wired to the base form's receiver handler.
    EXPECT_TRUE(form->btnNotify->OnClick == TNotifyEvent(static_cast<TfrmBaseOpt*>(form), &TfrmBaseOpt::btnNotifyClick))
        << "the receiver dialog";
    EXPECT_TRUE(form->CloseAfterOK);
    EXPECT_FALSE(form->btnOK01->Visible());
    EXPECT_FALSE(form->btnOk->Glyph()->Empty()) << "OK shows the picture btnOK02 holds";
    struct Range {
        TSpinEdit* edit;
        int max;
    };
    // Hours run 0..23 and minutes and seconds 0..59; each starts at 0 and takes at most two
    // digits, so an hour of 24 is out of range.
    for (const Range& r : {Range{form->edHour, 23}, Range{form->edMin, 59}, Range{form->edSec, 59}}) {
        EXPECT_EQ(0, r.edit->MinValue());
        EXPECT_EQ(r.max, r.edit->MaxValue());
        EXPECT_EQ(0, r.edit->Value());
        EXPECT_EQ(2, r.edit->MaxLength());
    }

    // What the form declares and what it asked the server.
    EXPECT_EQ(12, form->EnvCount);
    // The date fields name edDate as well as the program's own; their picks need the quick-pick
    // service, hence the check that it is not empty.
    EXPECT_EQ("edDate,meStartDate,meEndDate,edPrintDate", form->DateFields);
    EXPECT_FALSE(VarIsEmpty(form->QuickPickService)) << "the date picks need the quick-pick window";
    EXPECT_EQ("ReportCounterS.dmReportCounter", form->MainMidas->ServerName);
    // Only the program's edAction is stored in schemes; the scheme tests below show that the
    // system page's controls are left out.
    EXPECT_EQ("edAction.text;", form->SchemeFields);
    EXPECT_TRUE(form->pnlCondition->Visible());

    // The system page laid out.
    form->Show();
    form->pgOption->SetActivePage(form->tsOption2);
    // pgOptionChange is called directly after the page switch so the page's layout has run before
    // positions are read.
    form->pgOptionChange(form->pgOption);
    EXPECT_EQ(8, form->grpGenTime->Left());
    EXPECT_EQ(41, form->grpGenTime->Top());
    EXPECT_EQ(28, form->rdoQueue->Top());
    EXPECT_EQ(15, form->pnlTime->Left());
    EXPECT_EQ(130, form->edSec->Left());
    // btnDate sits Gap pixels right of the date edit's right edge, e.g. an edit at Left 15 and
    // Width 100 with a Gap of 2 puts the button at 117.
    EXPECT_EQ(form->edDate->Left() + form->edDate->Width() + form->btnDate->Gap(), form->btnDate->Left());
    EXPECT_EQ(162, form->chkNotify->Top());
    EXPECT_EQ(108, form->btnNotify->Left());
    // btnSpd abuts OK on its right and has its height, so the two read as one button with a
    // drop-down part.
    EXPECT_EQ(form->btnOk->Left() + form->btnOk->Width(), form->btnSpd->Left());
    EXPECT_EQ(form->btnOk->Height(), form->btnSpd->Height());
    // gtest evaluates the streamed message only on failure, so Records()[0] is read only when a
    // dialog was recorded.
    EXPECT_TRUE(Dialogs.Records().empty()) << Dialogs.Records()[0].Text;
}

TEST_F(BaseOptTest, EachRunModeReachesTheServersQueueAndRuns)
{
    // The same check as over the socket; here the job belongs to U01, the user that HostParams
    // passes first.
    runoptiontest::CheckEachRunMode([this] { return InitializedForm(); }, Data(), "U01");
}

TEST_F(BaseOptTest, ATimedJobRunsWhenItIsDue)
{
    // The shared timed-job check, run against the in-process server's data folder.
    runoptiontest::CheckTimedJobRunsWhenDue(*InitializedForm(), Data());
}

// The OK menu's two choices: staying open after a submission, and closing. It also covers a host
// that asked for no job message.
TEST_F(BaseOptTest, StayingOpenAfterOkAndRecordingTheJobWithoutADialog)
{
    auto* form = InitializedForm();
    // miOKNoExit submits and turns CloseAfterOK off; the plain OK clicks that follow keep that
    // choice.
    form->miOKNoExit->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(Alive()) << "the menu's choice to stay";
    const std::string first = form->ResultValue.AsString();
    // The fake catalogue renders a message as code, colon and three slots; the result value fills
    // the first and the other two stay empty, e.g. a value R gives "I;000004:R||".
    ASSERT_EQ(std::vector<std::string>{"I;000004:" + first + "||"}, DialogTexts());
    EXPECT_FALSE(form->CloseAfterOK);

    // The next OK keeps the choice; each submission overwrites the result.
    form->btnOk->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(Alive());
    const std::string second = form->ResultValue.AsString();
    // Each submission stores a new job, so the result value changes from one OK to the next.
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, Dialogs.Records().size());
    EXPECT_TRUE(runoptiontest::StoredJob(Data(), second).has_value());

    // A host that asked for no job message: recorded, not shown.
    form->ShowJobMessage = false;
    form->btnOk->Click();
    const std::string third = form->ResultValue.AsString();
    EXPECT_EQ(2u, Dialogs.Records().size()) << "no dialog";
    EXPECT_NE(std::string::npos, form->MessageCodes.find("I;-000004;" + third + "; "));
    EXPECT_NE(std::string::npos, form->MessageText.find("I;000004:" + third));
    EXPECT_EQ(1, form->ResultCode);

    // miOKExit sets CloseAfterOK again before its submission; the form closes only on the next
    // message pass, so Alive is checked after ProcessMessages.
    form->miOKExit->Click();
    EXPECT_TRUE(form->CloseAfterOK);
    Application->ProcessMessages();
    EXPECT_FALSE(Alive()) << "the menu's choice to close";
    // The form has closed itself, so the fixture's pointer to it is cleared.
    Form = nullptr;
}

// btnSpd drops down pmOKExit; the menu is closed again before the test ends.
TEST_F(BaseOptTest, TheOkMenuDropsDownBelowOk)
{
    auto* form = InitializedForm();
    form->Show();
    form->btnSpd->Click();
    EXPECT_TRUE(form->pmOKExit->IsPoppedUp());
    form->pmOKExit->CloseMenu();
}

TEST_F(BaseOptTest, AServerThatRefusesTheJobIsReported)
{
    auto* form = InitializedForm();
    const int jobs = runoptiontest::StoredJobCount(Data());
    // A company database the server does not have.
    form->DatabaseName = "NODB";
    form->btnOk->Click();
    Application->ProcessMessages();
    ASSERT_TRUE(Alive()) << "the form stays open";
    ASSERT_EQ(1u, Dialogs.Records().size());
    EXPECT_EQ("E;000013:The company database 'NODB' does not exist||", Dialogs.Records()[0].Text);
    EXPECT_EQ(mtError, Dialogs.Records()[0].Type);
    EXPECT_EQ(0, form->ResultCode) << "nothing recorded";
    EXPECT_EQ(jobs, runoptiontest::StoredJobCount(Data()));

    // A server that cannot be reached at all: the call's own reason.
    form->AppServer = Unassigned();
    form->btnOk->Click();
    ASSERT_EQ(2u, Dialogs.Records().size());
    EXPECT_EQ(0u, Dialogs.Records()[1].Text.find("E;000013:"));
    EXPECT_GT(Dialogs.Records()[1].Text.size(), std::string("E;000013:||").size()) << Dialogs.Records()[1].Text;
    EXPECT_EQ(0, form->ResultCode);
}

TEST_F(BaseOptTest, AnUnreadableRunTimeSubmitsNothing)
{
    struct Case {
        const char* name;
        const char* date;
        const char* hour;
    };
    // Each case spoils the timed run's date or hour: empty, a day that does not exist, text that
    // is no date, an empty hour, or an hour past 23.
    const Case cases[] = {
        {"no date", "", "10"},
        {"30 February", "2003/02/30", "10"},
        {"no date at all", "abc", "10"},
        {"no hour", "2003/05/01", ""},
        {"hour 24", "2003/05/01", "24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder and form for each case, so each case counts only its own single dialog.
        TDialogRecorder dialogs;
        auto* form = InitializedForm();
        const int jobs = runoptiontest::StoredJobCount(Data());
        form->rdoExceptTime->SetChecked(true);
        form->edDate->SetText(c.date);
        form->edHour->SetText(c.hour);
        // A 1-based array of 12 slots, as EnvCount says; slot 10 holds the run mode and slot 12
        // the receivers.
        Variant env = VarArrayCreate({1, 12});
        // CollectEnvironment fails on the bad time, yet it still writes run mode 0 into slot 10.
        EXPECT_FALSE(form->CollectEnvironment(env, 12));
        EXPECT_EQ(0, env[10].AsInteger()) << "the run mode falls back to the queue";
        ASSERT_EQ(1u, dialogs.Records().size());
        EXPECT_EQ(mtError, dialogs.Records()[0].Type);
        // The texts of the two hints are the message's arguments.
        EXPECT_NE(std::string::npos, form->MessageCodes.find("E;000005;I;000009:%s|%s|%s;I;000010:%s|%s|%s; "))
            << form->MessageCodes;

        // OK: the date is required in this mode; with one that is no date,
        // nothing reaches the server.
        form->btnOk->Click();
        // The job count and ResultCode 0 are unchanged, so OK stopped before the server.
        EXPECT_EQ(jobs, runoptiontest::StoredJobCount(Data()));
        EXPECT_EQ(0, form->ResultCode);
        // The form is freed by hand on each pass and the fixture's pointer cleared, so the next
        // case's form replaces it.
        form->Free();
        Form = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Required fields of the run mode

TEST_F(BaseOptTest, TheTimedModeMakesTheDateRequired)
{
    auto* form = InitializedForm();
    form->Show();
    // The date edit's colour before it is required, used to check that the colour is restored when
    // the date stops being required.
    const TColor plain = form->edDate->Color();
    // edAction is required by the program and left empty, so it fails the required check in both
    // run modes.
    form->SetRequiredFields("edAction");
    form->edAction->SetText("");

    // The timed mode puts edDate in front of the program's entries and colours it. OK then reports
    // E;000037, focuses the date first and switches to the system page that holds it.
    form->rdoExceptTime->SetChecked(true);
    EXPECT_TRUE(form->pnlTime->Enabled());
    EXPECT_EQ("edDate,edAction", form->RequiredFields);
    EXPECT_EQ(RequiredFieldColor, form->edDate->Color());
    EXPECT_EQ(RequiredFieldColor, form->edAction->Color()) << "the program's field stays required";
    form->btnOk->Click();
    ASSERT_EQ(1u, Dialogs.Records().size());
    EXPECT_EQ(0u, Dialogs.Records()[0].Text.find("E;000037"));
    EXPECT_EQ(form->edDate, form->ActiveControl()) << "the date is checked first";
    EXPECT_EQ(form->tsOption2, form->pgOption->ActivePage());

    // Back in the queue mode the date entry goes but its comma stays, leaving ",edAction";
    // edAction is still checked and gets the focus.
    form->rdoQueue->SetChecked(true);
    EXPECT_FALSE(form->pnlTime->Enabled());
    EXPECT_EQ(",edAction", form->RequiredFields);
    EXPECT_EQ(plain, form->edDate->Color());
    EXPECT_EQ(RequiredFieldColor, form->edAction->Color());
    form->btnOk->Click();
    ASSERT_EQ(2u, Dialogs.Records().size());
    EXPECT_EQ(form->edAction, form->ActiveControl()) << "still checked without the date";

    // The program sets its list while a time is to be given: the date stays.
    form->rdoExceptTime->SetChecked(true);
    // The program's new list replaces edAction, and the form's edDate is added after it because a
    // time is still to be given.
    form->SetRequiredFields("edCustomerNote;N");
    EXPECT_EQ("edCustomerNote;N,edDate", form->RequiredFields);
    EXPECT_EQ(RequiredFieldColor, form->edDate->Color());
    EXPECT_EQ(plain, form->edAction->Color()) << "replaced by the program's new list";
}

// RequiredFields mixes the program's entries (name with optional ";" parts) and the form's edDate.
// SetRequiredFields replaces the entries of the side that calls, given by OwnRequiredCall, and
// keeps the other side's.
TEST_F(BaseOptTest, TheMergeKeepsTheOtherSidesEntries)
{
    struct Case {
        const char* name;
        const char* current;
        bool own; // the form sets its own list
        const char* list;
        const char* result;
    };
    // For example, in the first case the form's call with an empty list drops edDate and keeps
    // "edAction;N;2" whole, giving ",edAction;N;2". In the second case the program's list comes
    // first and edDate follows with its ";N" dropped.
    const Case cases[] = {
        {"the program's entries keep their parts", "edAction;N;2,edDate", true, "", ",edAction;N;2"},
        {"the form's entries keep only their names", "edDate;N,edAction", false, "edAction", "edAction,edDate"},
        {"a name is kept once", "edAction,edAction;N", true, "edDate", "edDate,edAction"},
        {"names that are no control are dropped", "edNothing,edAction", true, "", ",edAction"},
        {"a name that starts another is its own", "edDateX,edDate", false, "", ",edDateX,edDate"},
        {"spaces around entries", " edAction ; N , edDate ", true, "edDate", "edDate,edAction;N"},
    };
    auto* form = InitializedForm();
    // A second date-like field on the system page, whose name begins with
    // the name of the form's own date field.
    auto* edDateX = MakeComponent<TEdit>(form, form->tsOption2, "edDateX");
    (void)edDateX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->RequiredFields = c.current;
        // Set only around the call and reset afterwards, so the flag is off once the loop ends.
        form->OwnRequiredCall = c.own;
        form->SetRequiredFields(c.list);
        form->OwnRequiredCall = false;
        EXPECT_EQ(c.result, form->RequiredFields);
    }
}

TEST_F(BaseOptTest, TheDatePickFillsTheTimedRunsDate)
{
    auto* form = InitializedForm();
    form->rdoExceptTime->SetChecked(true);
    form->Show();
    // The picker answers in yyyymmdd; the form writes the date back with "/" between its parts.
    Manager->QuickPick->Reply = "20030501";
    // 113 is the key code of F2, the same code the dialog tests log for an F2 pick.
    form->QuickPick(113, form->edDate);
    EXPECT_EQ("2003/05/01", form->edDate->Text());
    // The request's second element is the day the picker starts from, today in yyyymmdd.
    EXPECT_EQ(FormatDateTime("yyyymmdd", Date()), Manager->QuickPick->Requests.back()[1].AsString())
        << "the picker starts from today";
}

// ---------------------------------------------------------------------------
// Notification and cancel

TEST_F(BaseOptTest, NotifyingTheCurrentUser)
{
    auto* form = InitializedForm();
    // Ticking the box with no receivers fills them with the current user U01 as a single R1
    // element.
    const std::string receiver = "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                                 "<Root><R1 ID=\"U01\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
    form->chkNotify->Click();
    ASSERT_TRUE(form->chkNotify->Checked());
    EXPECT_EQ(receiver, form->NotifyReceivers);
    EXPECT_TRUE(form->btnNotify->Enabled());

    // Unticking disables the button and leaves slot 12 of the environment empty.
    form->chkNotify->Click();
    EXPECT_FALSE(form->btnNotify->Enabled());
    Variant env = VarArrayCreate({1, 12});
    ASSERT_TRUE(form->CollectEnvironment(env, 12));
    EXPECT_EQ("", env[12].AsString()) << "unticked: no receivers";

    // A list edited in between is kept when ticked again.
    form->NotifyReceivers = "<Root><R1 ID=\"U02\"/></Root>";
    // A list that is not empty survives re-ticking; only an empty list is refilled with the
    // current user, as the next steps show.
    form->chkNotify->Click();
    EXPECT_EQ("<Root><R1 ID=\"U02\"/></Root>", form->NotifyReceivers);

    form->NotifyReceivers.clear();
    form->chkNotify->Click();
    form->chkNotify->Click();
    form->miOKNoExit->Click();
    // The stored job carries the receivers both in its own field and in slot 12 of its first
    // parameter array.
    const auto job = runoptiontest::StoredJob(Data(), form->ResultValue.AsString());
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(receiver, job->Receivers);
    EXPECT_EQ(receiver, job->Params[0][12].AsString());

    // A user name is written as an attribute value.
    form->UserID = "a\"<&b";
    EXPECT_NE(std::string::npos, form->CurrentUserReceiver().find("ID=\"a&quot;&lt;&amp;b\""));
}

TEST_F(BaseOptTest, CancelRecordsItsResult)
{
    // Cancel records ResultCode 2 and closes the form on the next message pass.
    auto* form = InitializedForm();
    form->btnCancel->Click();
    EXPECT_EQ(2, form->ResultCode);
    Application->ProcessMessages();
    EXPECT_FALSE(Alive());
    Form = nullptr;
}

// ---------------------------------------------------------------------------
// What condition schemes store

class TfrmTESTS : public TfrmTEST {
public:
    // Built once as a function-local static, this class info derives from TfrmTEST's, so ClassType
    // reports the subclass.
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmTESTS>("TfrmTESTS", TfrmTEST::StaticClass()).Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }
    explicit TfrmTESTS(TComponent* AOwner) : TfrmTEST(AOwner)
    {
        // The program's page in tab order: an edit, a panel holding a check
        // box and a radio button, a combo box, a memo, an unnamed edit; a
        // second page with a mask edit.
        auto* panel = MakeComponent<TPanel>(this, tsOption1, "pnlChoice");
        MakeComponent<TBitCheckBox>(this, panel, "chkDetail");
        MakeComponent<TKvRadioButton>(this, panel, "rdoSummary");
        MakeComponent<TComboBox>(this, tsOption1, "cboKind");
        MakeComponent<TMemo>(this, tsOption1, "mmoNote");
        (new TEdit(this))->SetParent(tsOption1);
        // A page created without a parent and joined to pgOption through SetPageControl.
        auto* page = MakeComponent<TTabSheet>(this, nullptr, "tsOption3");
        page->SetPageControl(pgOption);
        MakeComponent<TMaskEdit>(this, page, "meUntil");
    }
};

class TfrmTESTM : public TfrmTEST {
public:
    static const TClassInfo& StaticClass()
    {
        static const TClassInfo info = TClassBuilder<TfrmTESTM>("TfrmTESTM", TfrmTEST::StaticClass()).Build();
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClass(); }
    // Takes edAction off the form and adds only a memo, so no control is left whose value a scheme
    // stores.
    explicit TfrmTESTM(TComponent* AOwner) : TfrmTEST(AOwner)
    {
        edAction->SetParent(nullptr);
        MakeComponent<TMemo>(this, tsOption1, "mmoNote");
    }
};

TEST_F(BaseOptTest, SchemesStoreTheProgramsControlsOnly)
{
    auto* form = NewRunForm<TfrmTESTS>();
    ASSERT_TRUE(form->Initialize(HostParams()));
    // Each kind keeps one property: text for edits and mask edits, checked for check and radio
    // buttons, itemindex for combo boxes. Memos, panels, unnamed controls and the system page are
    // left out.
    EXPECT_EQ("edAction.text;chkDetail.checked;rdoSummary.checked;cboKind.itemindex;meUntil.text;",
              form->SchemeFields)
        << "nothing of the system page";
    EXPECT_TRUE(form->pnlCondition->Visible());
    form->Free();

    auto* memoOnly = NewRunForm<TfrmTESTM>();
    ASSERT_TRUE(memoOnly->Initialize(HostParams()));
    // With no scheme field the condition panel is hidden.
    EXPECT_EQ("", memoOnly->SchemeFields);
    EXPECT_FALSE(memoOnly->pnlCondition->Visible()) << "nothing a scheme could store";
}

} // namespace
