/*
 * Adds direct processing to the batch option form: btnQueryClick builds the job parameters,
 * registers the job with the application server, runs it in this process or on the server, writes
 * the program's message-centre records and reports the end state back. The run-option members
 * extend the base form by putting the log option ("Y"/"N") in the slot just below the date entry.
 * UpdateQueryButton runs after Initialize and after every period switch, so the button follows
 * both the schedule mode and the program record. FRunning and FCloseAfterRun, shared by
 * btnQueryClick, its scope guard and FormCloseQuery, hold a close back until the handler returns.
 */
#include "forms/BaseBatchCF.h"

#include <optional>

#include "l10n/LanguageController.h"
#include "platform/core/Automation.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"
#include "runtime/LibXml.h"
#include "runtime/SvrController.h"

const TClassInfo& TfrmBaseBatch::StaticClass()
{
    // Built once, on the first call, on top of the base form's class info, so these three members
    // can be found by name as well.
    static const TClassInfo info = TClassBuilder<TfrmBaseBatch>("TfrmBaseBatch", TfrmBaseOpt::StaticClass())
                                       .Field("chkLog", &TfrmBaseBatch::chkLog)
                                       .Field("btnQuery", &TfrmBaseBatch::btnQuery)
                                       .Field("ShowCompletionMessage", &TfrmBaseBatch::ShowCompletionMessage)
                                       .Build();
    return info;
}

TfrmBaseBatch::TfrmBaseBatch(TComponent* AOwner)
    : TfrmBaseOpt(AOwner), ADO1(std::make_unique<TKvADOConnection>()), Query2(std::make_unique<TKvADOQuery>()),
      Query3(std::make_unique<TKvADOQuery>())
{
    SetName("frmBaseBatch");
    chkLog = new TBitCheckBox(this);
    chkLog->SetName("chkLog");
    chkLog->SetParent(tsOption2);
    chkLog->SetCaption("生成Log文档");
    chkLog->SetBounds(16, 48, 150, 17);
    btnQuery = new TBitBtn(this);
    btnQuery->SetName("btnQuery");
    btnQuery->SetParent(this);
    btnQuery->SetCaption("直接处理");
    btnQuery->SetHint("直接处理");
    btnQuery->SetBounds(245, 300, 75, 25);
    btnQuery->OnClick = TNotifyEvent(this, &TfrmBaseBatch::btnQueryClick);
    btnOk->SetCaption("后台处理");
    btnOk->SetHint("后台处理");
    lblToday->SetCaption("作业日期");
    grpGenTime->SetCaption("运行方式");
    // Both queries share the form's one connection, which WriteCompletionNotices opens on first
    // use.
    for (TKvADOQuery* q : {Query2.get(), Query3.get()}) q->SetConnection(ADO1.get());
    OnCloseQuery = TCloseQueryEvent(this, &TfrmBaseBatch::FormCloseQuery);
}

// Members go in reverse order of declaration, so Query3 and Query2 are released before ADO1.
TfrmBaseBatch::~TfrmBaseBatch() = default;

void TfrmBaseBatch::DeclareProgram()
{
    TfrmBaseOpt::DeclareProgram();
    ProgramKind = 'B';
    BaseOptionCount = 2;
    // With the base count now 2, SetOptionCount(0) gives 2, for example: an OptionCount of 1 left
    // by the base call is not above 2, so it becomes 0 + 2.
    SetOptionCount(0); // the log option and the date
    ShowCompletionMessage = true;
}

bool TfrmBaseBatch::CollectOptionTexts(Variant& Texts, std::int32_t N)
{
    if (!TfrmBaseOpt::CollectOptionTexts(Texts, N)) return false;
    // BuildParameters passes N = OptionCount - 2, so the base entry lands at N + 2 = OptionCount
    // and the log entry at N + 1; with OptionCount 2 the log is index 1 and the date index 2.
    return PutLogOption(Texts, N + 1, VarArrayOf({chkLog->Caption(), chkLog->Name()}));
}

bool TfrmBaseBatch::CollectOptionValues(Variant& Values, std::int32_t N)
{
    if (!TfrmBaseOpt::CollectOptionValues(Values, N)) return false;
    return PutLogOption(Values, N + 1, Variant(std::string(chkLog->Checked() ? "Y" : "N")));
}

bool TfrmBaseBatch::PutLogOption(Variant& Array, std::int32_t Index, const Variant& Value)
{
    // An option count too small for the base entries leaves no slot.
    if (!VarIsArray(Array) || Index < VarArrayLowBound(Array, 1) || Index > VarArrayHighBound(Array, 1)) {
        ShowMessages("E;000030");
        return false;
    }
    Array[Index] = Value;
    return true;
}

bool TfrmBaseBatch::Initialize(const Variant& Params)
{
    const bool result = TfrmBaseOpt::Initialize(Params);
    // Runs even when the base call refuses a second initialization, so the button always reflects
    // the current state.
    UpdateQueryButton(btnPeriod->Down());
    return result;
}

void TfrmBaseBatch::ArrangeSystemPage()
{
    TfrmBaseOpt::ArrangeSystemPage();
    // Placed 12 pixels under the notification check box, as wide as its caption needs.
    chkLog->SetBounds(chkNotify->Left(), chkNotify->Top() + chkNotify->Height() + 12, chkLog->FitWidth(),
                      chkLog->Height());
    chkLog->SetTabOrder(3);
}

void TfrmBaseBatch::btnPeriodClick(TObject* Sender)
{
    TfrmBaseOpt::btnPeriodClick(Sender);
    UpdateQueryButton(btnPeriod->Down());
}

void TfrmBaseBatch::UpdateQueryButton(bool PeriodDown)
{
    btnQuery->SetEnabled(!PeriodDown && LocalServer);
    Variant record;
    // Only a lookup that succeeds and returns at least four items with "Y" in item 3 disables the
    // button; a failed or short lookup leaves the first setting.
    if (CheckOrQueryValue("ADMMB", "11", false, record, VarArrayOf({Variant(ProgramID)})) && VarIsArray(record) &&
        VarArrayHighBound(record, 1) >= 3 && !VarIsEmptyOrNull(record[3]) && VarToStr(record[3]) == "Y")
        btnQuery->SetEnabled(false);
}

bool TfrmBaseBatch::RunUnattended(std::int32_t Mode)
{
    // The base result is ignored: the form always reports success and closes. A mode 5 click runs
    // synchronously, so the run has ended before Close is called.
    TfrmBaseOpt::RunUnattended(Mode);
    if (Mode == 5) btnQuery->Click();
    Close();
    return true;
}

void TfrmBaseBatch::FormCloseQuery(TObject*, bool& CanClose)
{
    // Outside a direct run the close goes ahead untouched.
    if (!FRunning) return;
    CanClose = false;
    FCloseAfterRun = true;
}

void TfrmBaseBatch::btnQueryClick(TObject*)
{
    btnQuery->SetEnabled(false);
    // Until the handler is done the form stays: a close asked for meanwhile
    // (the local run processes pending messages) is posted again at its end.
    struct TRunScope {
        TfrmBaseBatch* Form;
        bool Outer;
        // Runs on every exit, including the early returns. Only the outermost handler posts the
        // held-back close, so a nested call never closes the form under the handler that is still
        // running.
        ~TRunScope()
        {
            Form->btnQuery->SetEnabled(true);
            Form->FRunning = Outer;
            if (Outer || !Form->FCloseAfterRun) return;
            Form->FCloseAfterRun = false;
            Application->PostMessage(Form, WM_CLOSE);
        }
    } runScope{this, FRunning};
    FRunning = true;
    FServerReport.clear();
    if (!BuildParameters()) return;

    std::string jobNo;
    try {
        // A thrown request is treated like a server answer of "ERROR", compared without regard to
        // case.
        jobNo = AppClient.Request1(Parameters, GetLocalComputerName());
    } catch (const std::exception&) {
        jobNo = "ERROR";
    }
    if (SameText(jobNo, "ERROR")) {
        // The connection-error handler set up by the base form has already shown the reason in a
        // dialog while the form is visible; otherwise the reason is shown here as well.
        if (AppClient.LastCallLost() && Visible()) return; // the connection error has been shown
        std::string reason;
        try {
            reason = AppClient.ErrorDescript();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        ShowMessages("E;000013;" + VarToStr(ConvertFromDatabase(Variant(reason))));
    } else {
        // The job number is the result even if the run that follows fails.
        ResultCode = 1;
        ResultValue = jobNo;
        try {
            // Item 2 holds the option values already converted for the database.
            const Variant values = Parameters[2];
            const std::string subJob = SubJobOf(jobNo);
            bool ran = true;
            if (LocalServer) {
                ran = ExecuteLocally(jobNo, ProgramID, subJob, 1, values, DatabaseName, ProgramKind, ServerClassName,
                                     UserID, CompanyID, "");
            } else {
                AppClient.ExecSvrDLL({jobNo, ProgramID, CompanyID, UserID, ServerClassName, ProgramKind, DatabaseName,
                                      values, subJob, ProductNumber});
                // Only a server run brings back a stored report; a local run writes its own
                // messages.
                AddServerRunReport(jobNo);
            }
            // A local run that failed is reported like a failed run on the
            // server: its receivers are not told that it finished.
            if (!ran) throw EPlatformError(Trim(MessageText));
        } catch (const std::exception& e) {
            AddErrorText(ServerMessageText(e.what()));
            std::string reason;
            GetLangMessage(dtClient, "TfrmBaseBatch", "sReason", reason, "有问题! 原因: ");
            ShowDialog(reason + "\r" + VarToStr(ConvertFromDatabase(Variant(MessageText))), mtError,
                       MsgDlgButton(mbOK));
            // The job ends failed with its reason rather than running on.
            UpdateJobStatus(jobNo, true);
            return;
        }
        try {
            WriteCompletionNotices();
        } catch (const std::exception& e) {
            // The job ran: it still reports and ends as done, with the reason.
            AddErrorText(e.what());
        }
        if (ShowCompletionMessage) {
            std::string over;
            GetLangMessage(dtClient, "TfrmBaseBatch", "sOver", over, "处理完毕! ");
            ShowDialog(over + VarToStr(ConvertFromDatabase(Variant(MessageText))), mtInformation, MsgDlgButton(mbOK));
        }
    }
    // Also reached on the "ERROR" path, after its message.
    UpdateJobStatus(jobNo, false);
}

void TfrmBaseBatch::AddServerRunReport(const std::string& JobNo)
{
    // The messages the server stored for the job: the run's report of its
    // document and figures, which a local run adds itself.
    try {
        // Item 3 of the job status carries the stored messages. Any failure, or an empty report,
        // leaves FServerReport empty, so UpdateJobStatus sends the messages unchanged.
        const std::string report = Trim(ServerMessageText(VarToStr(VarArrayItem(AppClient.JobStatus(JobNo), 3))));
        if (report.empty()) return;
        AddErrorText(report);
        FServerReport = report;
    } catch (const std::exception&) {
    }
}

void TfrmBaseBatch::UpdateJobStatus(const std::string& JobNo, bool Failed)
{
    try {
        // The server keeps the report it stored (coded, readable in any
        // language); the user's rendering of it is not stored beside it.
        std::string messages = MessageText;
        if (!FServerReport.empty()) {
            // Only the first occurrence of the report followed by "; " is cut; a report stored in
            // any other form stays in the text.
            const std::size_t at = messages.find(FServerReport + "; ");
            if (at != std::string::npos) messages.erase(at, FServerReport.size() + 2);
        }
        // Only a failed run says so: the server keeps a run that reports
        // nothing more as done.
        AppClient.UpdateStatus1(JobNo, messages, Now(), Failed);
    } catch (const std::exception&) {
    }
}

void TfrmBaseBatch::WriteCompletionNotices()
{
    // Opened once and then kept for later runs; the connection string comes from the application
    // server without a login prompt.
    if (!ADO1->Connected()) {
        Variant connectString;
        CallServerMethod("ResultConnectString", VarArrayOf({Variant("")}), connectString);
        ADO1->LoginPrompt = false;
        ADO1->SetConnectionString(VarToStr(connectString));
        ADO1->Open();
    }
    Query2->Close();
    // "$$" becomes DatabaseName followed by "..", so both tables are read from the company
    // database.
    Query2->SQL.SetText(Trim(ReplaceText(" SELECT MD001, MD002, MD003, MD006, ISNULL(MD007, '') MD007 "
                                         " FROM $$TMCMD "
                                         " LEFT JOIN $$TMCMC ON MC001 = MD001 AND MC002 = MD002 "
                                         " WHERE UPPER(MC005) = :MC005 "
                                         " AND MD004 = :MD004 ",
                                         "$$", DatabaseName + "..", true)));
    Query2->ParamByName("MC005") = Variant(UpperCase(ProgramID));
    Query2->ParamByName("MD004") = Variant("6");
    Query2->Open();
    // Rules with an empty MD007 write nothing.
    for (Query2->First(); !Query2->Eof(); Query2->Next()) {
        const std::string rule = Trim(Query2->FieldByName("MD007").AsString());
        if (rule.empty()) continue;
        Query3->Close();
        Query3->SQL.SetText(" SELECT GETDATE() DATEX ");
        Query3->Open();
        // The database server's clock, read again for each rule and kept to milliseconds, gives
        // each record its own stamp.
        const std::string stamp = FormatDateTime("yyyymmddhhnnsszzz", Query3->FieldByName("DATEX").AsDateTime());
        Query3->Close();

        // MD007 holds "||"-separated fields: the first is the XML with Receiver and Title, and
        // fields 2 and 3 go into the record.
        const xml::TDomDocument doc = LoadXml(GetField(rule, "||", 1));
        const xml::TDomNode receiver = SelectNode(doc.DocumentNode(), "//MD007/Receiver", false);
        const xml::TDomNode title = SelectNode(doc.DocumentNode(), "//MD007/Title/@Value", false);
        // Throwing here stops the remaining rules; btnQueryClick records the reason and still ends
        // the job as done.
        if (!receiver.Valid() || !title.Valid())
            throw EPlatformError("The message rule " + Query2->FieldByName("MD001").AsString() + "/" +
                                 Query2->FieldByName("MD002").AsString() + " has no Receiver or Title");
        // The receiver list with "Root" as its root element (also when it is
        // empty, "<Receiver/>", where replacing "Receiver>" would miss it).
        const xml::TDomDocument list = LoadXml(receiver.Xml());
        list.Root().SetName("Root");
        const std::string receivers = Trim(std::string(XmlDeclarationGB) + list.Root().Xml());
        // A record the table keeps refusing is left; the next rule follows.
        InsertNoticeRecord(*Query3, {stamp, UserID, CompanyID, receivers, title.Text(), GetField(rule, "||", 3),
                                     Trim(ReplaceText(GetField(rule, "||", 2), "[**********]", "", true))});
    }
    Query2->Close();
}
