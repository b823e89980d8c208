/*
 * Extends the generic form into a job-submission form. It adds run-mode controls (real time,
 * queue, or at a set date and time) and a notify-on-completion option to the system page, an OK
 * button with a drop-down that decides whether the form closes after submitting, and a periodic
 * page. Initialisation connects to the report server, loads the user's rights and collects the
 * scheme fields of the program's own pages. On submission, CollectEnvironment fills environment
 * slots 9 to 12 and btnOkClick sends the parameters, then shows the job or the server's error.
 * Required fields from the form and from the program are merged so that neither side erases the
 * other's entries.
 */
#include "forms/BaseOpt.h"
#include "forms/GeneConditionCF.h"
#include "forms/KvNotify.h"

#include "controls/GSpdBtn.h"
#include "forms/MakeComponent.h"
#include "platform/core/Automation.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Guards.h"
#include "platform/core/SysUtils.h"
#include "platform/os/System.h"
#include "runtime/LibXml.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

const TClassInfo& TfrmBaseOpt::StaticClass()
{
    // Built once, on the first call, as a function-local static. It names the published fields
    // with TfrmBaseGene's class info as the parent, and the quick-pick registration below is keyed
    // to it.
    static const TClassInfo info = TClassBuilder<TfrmBaseOpt>("TfrmBaseOpt", TfrmBaseGene::StaticClass())
                                       .Field("grpGenTime", &TfrmBaseOpt::grpGenTime)
                                       .Field("rdoRealTime", &TfrmBaseOpt::rdoRealTime)
                                       .Field("rdoQueue", &TfrmBaseOpt::rdoQueue)
                                       .Field("rdoExceptTime", &TfrmBaseOpt::rdoExceptTime)
                                       .Field("pnlTime", &TfrmBaseOpt::pnlTime)
                                       .Field("edDate", &TfrmBaseOpt::edDate)
                                       .Field("btnDate", &TfrmBaseOpt::btnDate)
                                       .Field("edHour", &TfrmBaseOpt::edHour)
                                       .Field("edMin", &TfrmBaseOpt::edMin)
                                       .Field("edSec", &TfrmBaseOpt::edSec)
                                       .Field("chkNotify", &TfrmBaseOpt::chkNotify)
                                       .Field("btnNotify", &TfrmBaseOpt::btnNotify)
                                       .Field("btnSpd", &TfrmBaseOpt::btnSpd)
                                       .Field("btnOK01", &TfrmBaseOpt::btnOK01)
                                       .Field("btnOK02", &TfrmBaseOpt::btnOK02)
                                       .Field("pmOKExit", &TfrmBaseOpt::pmOKExit)
                                       .Field("btnPeriod", &TfrmBaseOpt::btnPeriod)
                                       .Field("tsPeriodOption", &TfrmBaseOpt::tsPeriodOption)
                                       .Field("meStartDate", &TfrmBaseOpt::meStartDate)
                                       .Field("meEndDate", &TfrmBaseOpt::meEndDate)
                                       .Field("cbocondition", &TfrmBaseOpt::cbocondition)
                                       .Build();
    return info;
}

namespace {

// Pictures of the suite's resource library used here.
constexpr int PictureArrowRight = 3;
constexpr int PictureArrowDown = 6;
constexpr int PictureCheck = 7;
constexpr int PictureCalendar = 9;
constexpr int PictureUsers = 39;

// Creates a spin edit that accepts 0 to maxValue in at most two characters and starts at 0. It
// keeps its position and sets the size to 33 by 21. The hour edit passes 23, and the minute and
// second edits pass 59.
TKvSpinEdit* MakeTimeEdit(TComponent* owner, TWinControl* parent, const char* name, int maxValue)
{
    auto* edit = MakeComponent<TKvSpinEdit>(owner, parent, name);
    edit->SetMinValue(0);
    edit->SetMaxValue(maxValue);
    edit->SetMaxLength(2);
    edit->SetValue(0);
    edit->SetBounds(edit->Left(), edit->Top(), 33, 21);
    return edit;
}

// The date-picking fields of the option form; a quick pick on them sets
// their text from the date picker.
bool IsOptionDateField(const TWinControl* control)
{
    const std::string& name = control->Name();
    // The comparison ignores case, so "EDDATE" also counts as a date field.
    return SameText(name, "edDate") || SameText(name, "meStartDate") || SameText(name, "meEndDate");
}

// Runs during static initialisation through an immediately invoked lambda. The handler always runs
// the generic quick pick first. Only for the three date fields that publish Text does it then
// replace the text with PickDate's result, passing the current text in.
const bool QuickPickRegistered = [] {
    TfrmBaseGene::RegisterDynamic(TfrmBaseOpt::StaticClass(), TfrmBaseGene::dmQuickPick,
                                  [](TfrmBaseGene& f, std::uint16_t key, TWinControl* control) {
                                      f.BaseQuickPick(key, control);
                                      if (control && IsOptionDateField(control) && IsPublishedProp(control, "Text"))
                                          SetStrProp(control, "Text", f.PickDate(GetStrProp(control, "Text")));
                                  });
    return true;
}();

} // namespace

bool IsOfClass(const TComponent* component, const std::string& name)
{
    // Walks from the component's own class through every parent class, comparing names exactly. A
    // class derived from TEdit therefore gives true for "TEdit" as well as for its own name.
    for (const TClassInfo* cls = &component->ClassType(); cls; cls = cls->Parent())
        if (cls->Name() == name) return true;
    return false;
}

// Builds every control in code. Queue mode is checked, the time panel is disabled and the users
// button is disabled, so the form starts in the queue state that rdoQueueClick would produce.
TfrmBaseOpt::TfrmBaseOpt(TComponent* AOwner) : TfrmBaseGene(AOwner)
{
    (void)QuickPickRegistered;
    SetName("frmBaseOpt");
    SetBounds(Left(), Top(), 587, 456);

    // The run mode.
    grpGenTime = MakeComponent<TGroupBox>(this, tsOption2, "grpGenTime");
    grpGenTime->SetCaption("生成时间");
    grpGenTime->SetBounds(8, 41, 220, 115);
    rdoRealTime = MakeComponent<TKvRadioButton>(this, grpGenTime, "rdoRealTime");
    rdoRealTime->SetCaption("实时生成信息");
    rdoRealTime->SetHint("信息需要立即生成");
    rdoQueue = MakeComponent<TKvRadioButton>(this, grpGenTime, "rdoQueue");
    rdoQueue->SetCaption("放入工作队列");
    rdoQueue->SetHint("排入工作队列等候运行");
    rdoQueue->SetChecked(true);
    rdoExceptTime = MakeComponent<TKvRadioButton>(this, grpGenTime, "rdoExceptTime");
    rdoExceptTime->SetCaption("在下列时间生成信息");
    rdoExceptTime->SetHint("按设置时间生成报表");
    for (TKvRadioButton* radio : {rdoRealTime, rdoQueue, rdoExceptTime})
        radio->SetBounds(radio->Left(), radio->Top(), 200, 17);
    // Real time and queue share one handler because both disable the time panel and drop edDate
    // from the required fields.
    rdoRealTime->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoQueueClick);
    rdoQueue->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoQueueClick);
    rdoExceptTime->OnClick = TNotifyEvent(this, &TfrmBaseOpt::rdoExceptTimeClick);

    pnlTime = MakeComponent<TPanel>(this, grpGenTime, "pnlTime");
    pnlTime->SetCaption("");
    pnlTime->SetBevelOuter(bvNone);
    pnlTime->SetBounds(15, 60, 200, 50);
    // Enabled only by rdoExceptTimeClick and disabled again by the other two run modes.
    pnlTime->SetEnabled(false);
    edDate = MakeComponent<TMaskEdit>(this, pnlTime, "edDate");
    edDate->SetHint("[F2]日期快手");
    edDate->SetBounds(1, 1, 85, 21);
    btnDate = MakeComponent<TF2Button>(this, pnlTime, "btnDate");
    btnDate->SetHint("日期快手");
    btnDate->SetGlyphIndex(PictureCalendar);
    btnDate->SetF2Control(edDate);
    edHour = MakeTimeEdit(this, pnlTime, "edHour", 23);
    edMin = MakeTimeEdit(this, pnlTime, "edMin", 59);
    edSec = MakeTimeEdit(this, pnlTime, "edSec", 59);
    lblHour = MakeComponent<TLabel>(this, pnlTime, "lblHour");
    lblHour->SetCaption("时");
    lblMin = MakeComponent<TLabel>(this, pnlTime, "lblMin");
    lblMin->SetCaption("分");
    lblSec = MakeComponent<TLabel>(this, pnlTime, "lblSec");
    lblSec->SetCaption("秒");

    // Notification.
    chkNotify = MakeComponent<TBitCheckBox>(this, tsOption2, "chkNotify");
    chkNotify->SetCaption("完成后通知");
    chkNotify->SetBounds(chkNotify->Left(), chkNotify->Top(), 97, 17);
    chkNotify->OnClick = TNotifyEvent(this, &TfrmBaseOpt::chkNotifyClick);
    btnNotify = MakeComponent<TF2Button>(this, tsOption2, "btnNotify");
    btnNotify->SetGlyphIndex(PictureUsers);
    btnNotify->SetHint("选择需要通知的用户");
    // Follows chkNotify's checked state through chkNotifyClick.
    btnNotify->SetEnabled(false);
    btnNotify->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnNotifyClick);

    // OK with its drop-down: close after the submission or stay.
    btnOk->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnOkClick);
    btnCancel->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnCancelClick);
    btnOK01 = MakeComponent<TBitBtn>(this, Panel1, "btnOK01");
    // These two buttons stay hidden and only carry glyphs. FormCreate and ChooseCloseAfterOK copy
    // btnOK02's glyph onto btnOk.
    btnOK01->SetVisible(false);
    glyphres::LoadBmp(btnOK01->Glyph(), PictureArrowRight);
    btnOK02 = MakeComponent<TBitBtn>(this, Panel1, "btnOK02");
    btnOK02->SetVisible(false);
    glyphres::LoadBmp(btnOK02->Glyph(), PictureCheck);
    btnSpd = MakeComponent<TSpeedButton>(this, Panel1, "btnSpd");
    // An 11-pixel-wide arrow placed flush right of OK. FormShow places it again once OK's final
    // size is known.
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), 11, 23);
    glyphres::LoadBmp(btnSpd->Glyph(), PictureArrowDown);
    btnSpd->OnClick = TNotifyEvent(this, &TfrmBaseOpt::btnSpdClick);
    // The menu and its items have no parent control, but the form owns them.
    pmOKExit = MakeComponent<TPopupMenu>(this, nullptr, "pmOKExit");
    miOKExit = MakeComponent<TMenuItem>(this, nullptr, "miOKExit");
    miOKExit->SetCaption("处理后直接退出作业(&C)");
    miOKExit->OnClick = TNotifyEvent(this, &TfrmBaseOpt::miOKExitClick);
    pmOKExit->Items()->Add(miOKExit);
    miOKNoExit = MakeComponent<TMenuItem>(this, nullptr, "miOKNoExit");
    miOKNoExit->SetCaption("处理后并不退出作业(&B)");
    miOKNoExit->OnClick = TNotifyEvent(this, &TfrmBaseOpt::miOKNoExitClick);
    pmOKExit->Items()->Add(miOKNoExit);

    CreatePeriodPage();
}

void TfrmBaseOpt::FormCreate(TObject* Sender)
{
    TfrmBaseGene::FormCreate(Sender);
    btnOk->SetGlyph(btnOK02->Glyph());
    edDate->SetText("");
    // Closing after OK is the default on each creation. The drop-down menu changes it through
    // ChooseCloseAfterOK, and the choice then holds for later presses.
    CloseAfterOK = true;
}

void TfrmBaseOpt::FormShow(TObject* Sender)
{
    TfrmBaseGene::FormShow(Sender);
    btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), btnSpd->Width(), btnOk->Height());
    // Cancel keeps a gap to the arrow beside OK.
    const int cancelLeft = btnSpd->Left() + btnSpd->Width() + 6;
    if (btnCancel->Left() < cancelLeft) btnCancel->SetLeft(cancelLeft);
}

std::string TfrmBaseOpt::GetLocalComputerName() const { return os::GetComputerName(); }

// ---------------------------------------------------------------------------
// Declaration, connection, initialisation

void TfrmBaseOpt::ConfigureConnection(TSocketConnection& Connection)
{
    TfrmBaseGene::ConfigureConnection(Connection);
    // Set after the base configuration so that this server name replaces whatever the base chose.
    Connection.ServerName = "ReportCounterS.dmReportCounter";
}

void TfrmBaseOpt::DeclareProgram()
{
    TfrmBaseGene::DeclareProgram();
    // The three date fields of this form, separated by commas.
    SetDateFields("edDate,meStartDate,meEndDate");
    EnvCount = 12;
    HostServices = hsQuickPickWindow;
}

bool TfrmBaseOpt::Initialize(const Variant& Params)
{
    // The periodic page stays the last, after any page of the program.
    tsPeriodOption->SetPageIndex(pgOption->PageCount() - 1);
    // The generic initialisation runs after the periodic page has moved to the last index.
    bool result = TfrmBaseGene::Initialize(Params);
    if (result) {
        edDate->SetText("");
        // A form that closes itself without a connection (another program's
        // module) has no server to ask.
        if (AppServer.IsObject()) {
            try {
                // Nothing here depends on the kind of database behind the server.
                AppClient.SQLType();
                // Asks the server directly for the user's rights on this program.
                LoadPower();
            } catch (const EPlatformError& e) {
                // As the generic form's own steps: the reason is collected
                // and the window must not be shown.
                AddErrorText(e.what());
                result = false;
                // The close is posted rather than done at once, so it takes effect after
                // Initialize has returned false.
                Application->PostMessage(this, WM_CLOSE);
            }
        }
        // The form is shown only when every step succeeded, and never in DLL mode.
        if (result && !IsDllMode) Show();
        // The periodic page shows its tab only in periodic mode and is
        // prepared when that is first switched on.
        tsPeriodOption->SetTabVisible(btnPeriod->Down());
        PeriodPrepPending = true;
    }
    // Cleared on every call, failed or not, so the first check of chkNotify seeds the list with
    // the current user.
    NotifyReceivers.clear();
    return result;
}

void TfrmBaseOpt::StartupCalls(TAppServerClient::TStartup& Startup)
{
    TfrmBaseGene::StartupCalls(Startup);
    // Adds SQLType and GetPower, with the same arguments LoadPower uses, to the startup calls.
    Startup.SQLType();
    Startup.GetPower(DatabaseName, UserID, ProgramID);
}

void TfrmBaseOpt::LoadPower()
{
    ApplyUserRights(AppClient.GetPower(DatabaseName, UserID, ProgramID));
}

void TfrmBaseOpt::AfterSystemInfo()
{
    TfrmBaseGene::AfterSystemInfo();
    CollectSchemeFields();
    // No collected field means nothing can be saved in a scheme, so the condition panel is hidden.
    if (Trim(SchemeFields).empty()) pnlCondition->SetVisible(false);
}

void TfrmBaseOpt::CollectSchemeFields()
{
    TComponent* periodPage = FindComponent("tsPeriodOption");
    for (int p = 0; p < pgOption->PageCount(); ++p) {
        TTabSheet* page = pgOption->Pages(p);
        std::vector<TWinControl*> controls;
        page->GetTabOrderList(controls);
        for (TWinControl* control : controls) {
            if (control->Name().empty() || IsOfClass(control, "TMemo")) continue;
            bool systemPart = false;
            // Climbs through every parent, so a control nested in panels on the system or periodic
            // page is still excluded.
            for (const TWinControl* c = control; c && !systemPart; c = c->Parent())
                systemPart = c == tsOption2 || (periodPage && c == periodPage);
            if (systemPart) continue;
            std::string suffix;
            if (IsOfClass(control, "TEdit")) suffix = ".text";
            else if (IsOfClass(control, "TComboBox")) suffix = ".itemindex";
            else if (IsOfClass(control, "TCheckBox") || IsOfClass(control, "TBitCheckBox") ||
                     IsOfClass(control, "TRadioButton") || IsOfClass(control, "TKvRadioButton"))
                suffix = ".checked";
            else if (IsOfClass(control, "TSelectPanel")) suffix = ".style";
            else if (IsOfClass(control, "TKvRadioGroup")) suffix = ".itemindex";
            if (!suffix.empty()) SchemeFields += control->Name() + suffix + ";";
        }
    }
}

// ---------------------------------------------------------------------------
// System page

void TfrmBaseOpt::ArrangeSystemPage()
{
    TfrmBaseGene::ArrangeSystemPage();
    // Keeps the form at least 340 by 275.
    if (Height() < 275) SetHeight(275);
    if (Width() < 340) SetWidth(340);
    edPrintDate->SetTabOrder(0);
    grpGenTime->SetBounds(8, 41, 220, 115);
    grpGenTime->SetTabOrder(1);
    const struct {
        TWinControl* control;
        int left, top;
    } inGroup[] = {{rdoRealTime, 5, 12}, {rdoQueue, 5, 28}, {rdoExceptTime, 5, 43}, {pnlTime, 15, 60}};
    // Places the three radio buttons and the time panel inside the group, with tab orders 0 to 3
    // in that order.
    for (int i = 0; i < 4; ++i) {
        TWinControl* c = inGroup[i].control;
        c->SetBounds(inGroup[i].left, inGroup[i].top, c->Width(), c->Height());
        c->SetTabOrder(i);
    }
    edDate->SetBounds(1, 1, edDate->Width(), edDate->Height());
    edDate->SetTabOrder(0);
    // Switching the alignment off and on places the button beside the date.
    btnDate->SetAutoAlign(false);
    btnDate->SetAutoAlign(true);
    const struct {
        TKvSpinEdit* edit;
        TLabel* label;
        int left, labelLeft;
    } times[] = {{edHour, lblHour, 1, 36}, {edMin, lblMin, 64, 100}, {edSec, lblSec, 130, 165}};
    // The hour, minute and second edits share the row at 27 and take tab orders 1 to 3 after
    // edDate's 0. Their labels sit 5 pixels lower.
    for (int i = 0; i < 3; ++i) {
        times[i].edit->SetBounds(times[i].left, 27, times[i].edit->Width(), times[i].edit->Height());
        times[i].edit->SetTabOrder(i + 1);
        times[i].label->SetBounds(times[i].labelLeft, 32, times[i].label->Width(), times[i].label->Height());
    }
    // The check box as wide as its caption in the interface's language, the
    // users button beside it.
    chkNotify->SetBounds(10, 162, chkNotify->FitWidth(), chkNotify->Height());
    chkNotify->SetTabOrder(2);
    // For example, a caption width of 80 gives 10+80+4=94, so the button stays at 108. A width of
    // 120 moves it to 134.
    btnNotify->SetBounds(std::max(108, chkNotify->Left() + chkNotify->Width() + 4), 156, btnNotify->Width(),
                         btnNotify->Height());
}

// ---------------------------------------------------------------------------
// Run mode and required fields

void TfrmBaseOpt::SetOwnRequiredFields(const std::string& List)
{
    // The guard sets OwnRequiredCall for this call only and restores the previous value
    // afterwards. SetRequiredFields reads it to tell the form's own list from the program's.
    TRestoreGuard own(OwnRequiredCall, true);
    SetRequiredFields(List);
}

void TfrmBaseOpt::rdoQueueClick(TObject*)
{
    pnlTime->SetEnabled(false);
    RunModeRequired.clear();
    // An empty list removes edDate from the form's own required fields, while the program's
    // entries stay.
    SetOwnRequiredFields(RunModeRequired);
}

void TfrmBaseOpt::rdoExceptTimeClick(TObject*)
{
    pnlTime->SetEnabled(true);
    // A run at a set time cannot be submitted without a date.
    RunModeRequired = "edDate";
    SetOwnRequiredFields(RunModeRequired);
}

void TfrmBaseOpt::SetRequiredFields(const std::string& List)
{
    TComponent* periodPage = FindComponent("tsPeriodOption");
    std::string kept;
    std::vector<std::string> keptNames;
    for (const std::string& entry : SplitTrimmed(RequiredFields)) {
        const std::size_t semicolon = entry.find(';');
        const std::string name = Trim(entry.substr(0, semicolon));
        const std::string part = semicolon == std::string::npos ? std::string() : Trim(entry.substr(semicolon + 1));
        if (name.empty()) continue;
        // A name kept already is kept once.
        bool seen = false;
        // Case-insensitive, so the first entry for a name wins and later ones are dropped.
        for (const std::string& k : keptNames) seen = seen || SameText(k, name);
        if (seen) continue;
        auto* control = dynamic_cast<TWinControl*>(FindComponent(name));
        // Names that match no windowed control are dropped from the list.
        if (!control) continue;
        // The control's page: the child of a page control or of the form.
        const TWinControl* page = control;
        // Climbs to the control just below a page control or the form, or to a control without a
        // parent.
        while (page->Parent() && page->Parent() != this && !dynamic_cast<const TPageControl*>(page->Parent()))
            page = page->Parent();
        const bool formsOwn = page == tsOption2 || (periodPage && page == periodPage);
        if (OwnRequiredCall && !formsOwn) {
            kept += "," + name + (part.empty() ? std::string() : ";" + part);
            keptNames.push_back(name);
        } else if (!OwnRequiredCall && formsOwn) {
            kept += "," + name;
            keptNames.push_back(name);
        }
    }
    TfrmBaseGene::SetRequiredFields(List + kept);
}

// ---------------------------------------------------------------------------
// Job environment and submission

bool TfrmBaseOpt::CollectEnvironment(Variant& Env, std::int32_t N)
{
    // The base fills its slots first. This form then writes slots 9 to 12: the kind, the run mode,
    // the run time and the receivers.
    bool result = TfrmBaseGene::CollectEnvironment(Env, N);
    // Date texts from here on are written year first.
    FormatSettings().ShortDateFormat = "yyyy/mm/dd";
    // A lower-case kind marks a periodic job.
    const bool periodic = PeriodicMode();
    // Slot 9 is changed only in periodic mode.
    if (periodic) Env[9] = LowerCase(ProgramKind);
    // Queue and real-time runs keep the submission time. The set-time branch replaces it.
    Env[11] = Variant::FromDateTime(Now());
    if (rdoQueue->Checked()) {
        // Run mode codes: 0 for the queue, 1 for real time, 2 for a set time.
        Env[10] = 0;
    } else if (rdoRealTime->Checked()) {
        Env[10] = 1;
    } else {
        Env[10] = 2;
        try {
            bool hourly = false;
            TDateTime day = 0;
            if (periodic) {
                // The first run of the cycle from the start date, at the
                // schedule's run time.
                EncodeCycle();
                hourly = HourlyCycle();
                // The start date must convert to a valid storage date. FirstRunDate then works
                // from the Cycle that EncodeCycle has just set.
                const std::string start = DisplayToStorageDate(meStartDate->Text());
                if (!IsValidDate8(start)) throw EConvertError("'" + meStartDate->Text() + "' is not a valid date");
                FirstRunDateText = FirstRunDate(start, Cycle);
                // An hourly cycle may lack a first run date, because its run time stays at the
                // submission time.
                if (!hourly && !IsValidDate8(FirstRunDateText))
                    throw EConvertError("the cycle has no first run date");
                if (!hourly) day = Date8ToDate(FirstRunDateText);
                // The schedule's hour and minute go into the time edits with seconds at "00", so
                // the time added below is the schedule's run time.
                edHour->SetText(sePeriodHour->Text());
                edMin->SetText(sePeriodMin->Text());
                edSec->SetText("00");
            } else {
                // The date in the company's notation; a text that is no real
                // date (an empty one, or 30 February) is refused rather than
                // read as some other day.
                const std::string text = edDate->Text();
                // Read with the configured format type and separator. A zero result or an invalid
                // storage form rejects the text.
                day = ParseDateByType(text, GetDateFormatType(), GetDateSeparator());
                if (day == 0 || !IsValidDate8(DisplayToStorageDate(text)))
                    throw EConvertError("'" + text + "' is not a valid date");
            }
            auto number = [](const TKvSpinEdit* edit) { return StrToInt(Trim(edit->Text())); };
            // An hourly cycle starts from the submission.
            if (!hourly)
                Env[11] = Variant::FromDateTime(day + EncodeTime(number(edHour), number(edMin), number(edSec), 0));
        } catch (const EPlatformError&) {
            // On any platform error, the mode falls back to the queue and error 000005 names the
            // date and time captions. Returning false stops the submission.
            Env[10] = 0;
            std::string date, time;
            GetMessageText("I", "000009", date);
            GetMessageText("I", "000010", time);
            ShowMessages("E;000005;" + date + ";" + time);
            result = false;
        }
    }
    // Receivers are sent only while the box is checked. Receivers chosen earlier stay in
    // NotifyReceivers but are left out.
    Env[12] = chkNotify->Checked() ? NotifyReceivers : std::string();
    return result;
}

void TfrmBaseOpt::btnOkClick(TObject*)
{
    // Nothing is sent when the parameters cannot be built.
    if (!BuildParameters()) return;
    std::string job, failure;
    try {
        // The reply is turned into text. "ERROR", compared case-insensitively, marks a failure,
        // and an exception from the call is mapped to "ERROR" with its message kept.
        job = VarToStr(ConvertFromDatabase(Variant(AppClient.Request(Parameters))));
    } catch (const std::exception& e) {
        job = "ERROR";
        failure = e.what();
    }
    if (AppClient.LastCallLost() && Visible()) return; // the connection error has been shown
    if (!SameText(job, "ERROR")) {
        // ShowJobMessage chooses between the two message codes. The job text follows either one.
        ShowMessages((ShowJobMessage ? "I;000004;" : "I;-000004;") + job);
        // Code 1 marks a submission and Cancel sets 2. The job text is kept in ResultValue.
        ResultCode = 1;
        ResultValue = job;
        if (CloseAfterOK) Application->PostMessage(this, WM_CLOSE);
        return;
    }
    // The server's description of its failure; when the server cannot be
    // asked (the call itself failed), the reason the call gave.
    std::string description;
    try {
        description = VarToStr(ConvertFromDatabase(Variant(AppClient.ErrorDescript())));
    } catch (const EPlatformError& e) {
        // When the description cannot be fetched, the request's own failure is preferred, then the
        // fetch's error.
        description = failure.empty() ? e.what() : failure;
    }
    // An empty description falls back to the request's failure text, which may itself be empty.
    if (Trim(description).empty()) description = failure;
    ShowMessages("E;000013;" + description);
}

void TfrmBaseOpt::btnCancelClick(TObject* Sender)
{
    TfrmBaseGene::btnCancelClick(Sender);
    // Set after the base handler runs.
    ResultCode = 2;
}

void TfrmBaseOpt::ChooseCloseAfterOK(bool Close)
{
    // Restores the check glyph and stores the choice. Click then runs btnOkClick with the new
    // CloseAfterOK.
    btnOk->SetGlyph(btnOK02->Glyph());
    CloseAfterOK = Close;
    btnOk->Click();
}

void TfrmBaseOpt::btnSpdClick(TObject*)
{
    // Opens the menu at OK's bottom-left corner, converted to screen coordinates.
    const TPoint at = btnOk->ClientToScreen(TPoint{0, btnOk->Height()});
    pmOKExit->Popup(at.X, at.Y);
}

void TfrmBaseOpt::miOKExitClick(TObject*) { ChooseCloseAfterOK(true); }

void TfrmBaseOpt::miOKNoExitClick(TObject*) { ChooseCloseAfterOK(false); }

// ---------------------------------------------------------------------------
// Notification

std::string TfrmBaseOpt::CurrentUserReceiver() const
{
    // One receiver element with the current user's ID escaped as an XML attribute value and an
    // empty name.
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"" + XmlAttribute(UserID) +
           "\" Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>";
}

void TfrmBaseOpt::chkNotifyClick(TObject*)
{
    btnNotify->SetEnabled(chkNotify->Checked());
    // The current user is seeded only into an empty list, so receivers picked earlier survive
    // unchecking and checking again.
    if (chkNotify->Checked() && NotifyReceivers.empty()) NotifyReceivers = CurrentUserReceiver();
}

void TfrmBaseOpt::btnNotifyClick(TObject*)
{
    // A company without the setting keeps the value read before.
    auto setting = [this](const char* name, std::string& value) {
        Variant rows;
        CallServerMethod("SimpleSQL",
                         VarArrayOf({std::string("SELECT MA003 FROM KVTINTMA WHERE MA001='") + name + "' ",
                                     std::string("MA003")}),
                         rows);
        if (VarIsArray(rows) && VarArrayHighBound(rows, 1) >= VarArrayLowBound(rows, 1)) {
            const Variant row = rows[VarArrayLowBound(rows, 1)];
            value = VarIsArray(row) ? VarToStr(row[VarArrayLowBound(row, 1)]) : VarToStr(row);
        }
    };
    // Both settings are read again on every click, and the values are passed to the receiver
    // dialog.
    setting("StartupPortal", PortalFlag);
    setting("Portal WS", PortalUrl);
    std::string edited;
    SelectNotifyReceivers(this, NotifyReceivers, PortalFlag, edited, PortalUrl);
    // The dialog's output replaces the receiver list, even when it comes back empty.
    NotifyReceivers = edited;
}

// ---------------------------------------------------------------------------
// Condition schemes

void TfrmBaseOpt::btnInsertClick(TObject* Sender)
{
    TfrmBaseGene::btnInsertClick(Sender);
    // The dialog's first element is the scheme name. An empty name ends without saving, and the
    // third element goes to SaveScheme as a flag.
    const Variant chosen = ShowSaveSchemeDialog(DateFields, this, 4);
    const std::string name = VarToStr(chosen[0]);
    if (name.empty()) return;
    if (!SaveScheme(SchemeFields, name, chosen[2].AsBoolean()))
        ShowMessageDialog(SchemeError, mtError, MsgDlgButton(mbOK));
    // The scheme list is reloaded whether or not the save succeeded.
    LoadSchemeList();
}
