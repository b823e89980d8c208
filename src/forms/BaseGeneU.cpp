// Bodies of the generic option form's shared services: the host's service
// objects and the application server, coded messages, system parameters and
// dates, required-field colours.
#include <algorithm>
#include <map>
#include <utility>

#include "controls/SelectPnl.h"
#include "forms/BaseGene.h"
#include "platform/core/Automation.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/CodePage.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "runtime/KVDownLoadNewFileU.h"
#include "runtime/LibStrs.h"
#include "runtime/MoxenGeneratorU.h"
#include "runtime/OrvaneINI.h"
#include "runtime/SchemeText.h"
#include "runtime/SvrController.h"
#include "runtime/SvrMessages.h"

namespace {


using TDynamicKey = std::pair<const TClassInfo*, int>;

// A function-local static is built on first use, so registrations made from static initialisers in
// any file find the map ready, whatever order the files initialise in. Each entry is keyed by a
// class descriptor's address together with an operation index.
std::map<TDynamicKey, TfrmBaseGene::TDynamicBody>& DynamicTable()
{
    static std::map<TDynamicKey, TfrmBaseGene::TDynamicBody> table;
    return table;
}

// The generic form's own bodies.
const bool BaseBodiesRegistered = [] {
    // Runs once while this file's statics initialise. It registers the three base bodies under
    // TfrmBaseGene's own class, so a derived form with no body of its own for an index falls back
    // to these when CallDynamicFrom walks up the parents.
    const TClassInfo& cls = TfrmBaseGene::StaticClass();
    TfrmBaseGene::RegisterDynamic(cls, TfrmBaseGene::dmQuickPick,
                                  [](TfrmBaseGene& f, std::uint16_t key, TWinControl* c) { f.BaseQuickPick(key, c); });
    TfrmBaseGene::RegisterDynamic(cls, TfrmBaseGene::dmConnectHostServices,
                                  [](TfrmBaseGene& f, std::uint16_t, TWinControl*) { f.BaseConnectHostServices(); });
    TfrmBaseGene::RegisterDynamic(cls, TfrmBaseGene::dmConnectQuickPickWindow, [](TfrmBaseGene& f, std::uint16_t,
                                                                                   TWinControl*) {
        f.BaseConnectQuickPickWindow();
    });
    // The value only records that registration ran. CallDynamicFrom names it so that the
    // dispatcher and this initialiser belong together.
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Operations dispatched by index

void TfrmBaseGene::RegisterDynamic(const TClassInfo& Class, int Index, TDynamicBody Body)
{
    // Assignment through operator[] means a second registration for the same class and index
    // replaces the first rather than adding a second body.
    DynamicTable()[{&Class, Index}] = Body;
}

// The search starts at the object's runtime class, so the most derived class that registered a
// body for Index is the one whose body runs.
void TfrmBaseGene::CallDynamic(int Index, std::uint16_t Key, TWinControl* Control)
{
    CallDynamicFrom(ClassType(), Index, Key, Control);
}

// This lets a body run its parent's version. Class must be the class the calling body was
// registered under. With no parent, nothing runs.
void TfrmBaseGene::CallInheritedDynamic(const TClassInfo& Class, int Index, std::uint16_t Key, TWinControl* Control)
{
    if (Class.Parent()) CallDynamicFrom(*Class.Parent(), Index, Key, Control);
}

void TfrmBaseGene::CallDynamicFrom(const TClassInfo& From, int Index, std::uint16_t Key, TWinControl* Control)
{
    (void)BaseBodiesRegistered;
    const auto& table = DynamicTable();
    // Walks from From up through Parent() and runs only the first body found. If no class in the
    // chain registered Index, the call does nothing. Example: a derived form registers
    // dmQuickPick, so its body runs and the base body runs only if that body calls
    // CallInheritedDynamic with the derived class.
    for (const TClassInfo* cls = &From; cls; cls = cls->Parent()) {
        auto it = table.find({cls, Index});
        if (it != table.end()) {
            it->second(*this, Key, Control);
            return;
        }
    }
}

// Key is not used. A null control is ignored, focus moves to the control first, and only
// edPrintDate gets the date picker; its text is replaced by whatever PickDate returns.
void TfrmBaseGene::BaseQuickPick(std::uint16_t, TWinControl* Control)
{
    if (!Control) return;
    if (Control->CanFocus()) Control->SetFocus();
    if (Control == edPrintDate) edPrintDate->SetText(PickDate(edPrintDate->Text()));
}

// ---------------------------------------------------------------------------
// Host services

void TfrmBaseGene::BaseConnectHostServices()
{
    // In the exe build the form creates the host manager itself, and a failure leaves Manager
    // unassigned. In DLL mode Manager is used as it already stands.
    if (!IsDllMode) {
        try {
            Manager = Variant(os::CreateOleObject("PavokWorkCenter.Manager"));
        } catch (const EPlatformError&) {
            Manager = Unassigned();
        }
    }
    // The counter service must be set before GetSysParam(""), because that call returns at once
    // without it. The empty name loads the whole parameter table into SysParams, which is where
    // the KVT002 title is read from. A failure at any of the three steps clears only
    // CounterService, and TitleText keeps its earlier value.
    try {
        CounterService = OleInvoke(Manager, "Com_Counter");
        GetSysParam("");
        TitleText = GetSysParam("KVT002");
    } catch (const EPlatformError&) {
        CounterService = Unassigned();
    }
    // This step has its own try so that a missing validator does not undo the counter service, and
    // the reverse.
    try {
        ValidatorService = OleInvoke(Manager, "Com_Validator");
    } catch (const EPlatformError&) {
        ValidatorService = Unassigned();
    }
}

// This runs only when HostServices has hsQuickPickWindow set. Otherwise QuickPickService keeps
// whatever it already held, and the pickers that test it stay inactive while it is empty.
void TfrmBaseGene::BaseConnectQuickPickWindow()
{
    if (!(HostServices & hsQuickPickWindow)) return;
    try {
        QuickPickService = OleInvoke(Manager, "Com_F2Window");
    } catch (const EPlatformError&) {
        QuickPickService = Unassigned();
    }
}

// The Converted flag gates only this direction. ToDatabase below always passes through
// KvConverter.
Variant TfrmBaseGene::ConvertFromDatabase(const Variant& Value) const
{
    return Converted ? KvConverter->FromDatabase(Value) : Value;
}

Variant TfrmBaseGene::ToDatabase(const Variant& Value) const { return KvConverter->ToDatabase(Value); }

// The connection is closed before anything else. The configuration reader lives in an inner scope,
// so it is gone before any message is shown. The Broker argument is ignored: ObjectBroker is
// cleared, so the address and port taken from the configuration are used. A ServerList that is not
// a 2-D array with rows 0..1 and a column 0 leaves the address as it was and still returns true.
bool TfrmBaseGene::SetupConnection(TSocketConnection& Connection, TSimpleObjectBroker* Broker)
{
    try {
        Connection.Close();
        std::string failure;
        {
            // The reader leaves a message code when the configuration cannot
            // be used (no registry key, no server named); those are shown
            // before the form reports that it cannot connect.
            TOrvaneIniC ini;
            // The error code is in the coded "Kind;Number;..." form that ShowMessages parses. It
            // wins over any server list, and the call returns false after it is shown.
            if (!ini.ErrorCode.empty()) {
                failure = ini.ErrorCode;
            } else if (VarIsArray(ini.ServerList) && VarArrayDimCount(ini.ServerList) == 2 &&
                       VarArrayHighBound(ini.ServerList, 1) >= 1 && VarArrayHighBound(ini.ServerList, 2) >= 0) {
                // Row 0 of the first column is the address and row 1 is the port. Example:
                // ServerList(0,0) = "srv1" and ServerList(1,0) = 211 connect to srv1 on port 211.
                Connection.Address = VarToStr(ini.ServerList(0, 0));
                Connection.ObjectBroker = nullptr;
                Connection.Port = ini.ServerList(1, 0).AsInteger();
            }
        }
        (void)Broker; // detached above: the configured address is used, not the broker's list
        if (failure.empty()) return true;
        ShowMessages(failure);
        return false;
    } catch (const EPlatformError& e) {
        AddErrorText(e.what());
        return false;
    }
}

// AppServer is cleared and any open connection closed first, so a failed attempt never leaves the
// old server in use. Any platform error is added to the message text and gives false.
bool TfrmBaseGene::CreateAppServer()
{
    try {
        AppServer = Unassigned();
        if (MainMidas->GetConnected()) MainMidas->Close();
        // On the local host the server object is created in this process by its class name and
        // handed straight to the connection, with no socket and no start-up calls.
        LocalServer = IsLocalHost(MainMidas->Address);
        if (LocalServer) {
            const Variant server(os::CreateOleObject(MainMidas->ServerName));
            MainMidas->SetAppServer(server);
            AppServer = server;
        } else {
            // The calls of the start-up travel with the login.
            TAppServerClient::TStartup startup;
            // The queued start-up calls are sent with Open. Their answers are kept in AppClient
            // even when the connection did not open, and CallServerMethod serves later matching
            // calls from them.
            StartupCalls(startup);
            MainMidas->Open(startup.Calls);
            if (MainMidas->GetConnected()) AppServer = MainMidas->AppServer();
            AppClient.KeepAnswers(std::move(startup.Calls));
        }
        return true;
    } catch (const EPlatformError& e) {
        AddErrorText(e.what());
        return false;
    }
}

// Queues the two requests that fill the scheme list: the table load for this user and program, and
// the scheme provider's data. Both run as part of the login in CreateAppServer.
void TfrmBaseGene::StartupCalls(TAppServerClient::TStartup& Startup)
{
    // The scheme list, read when the form is first shown.
    Startup.LoadTable(UserID, ProgramID);
    Startup.GetProviderData(SchemeProvider);
}

// The ID is stored upper-cased and the server class name is derived from it; for example "ab01"
// gives "AB01S.Class1".
void TfrmBaseGene::SetProgramID(const std::string& ID)
{
    ProgramID = UpperCase(ID);
    ServerClassName = ProgramID + "S.Class1";
    std::string name;
    try {
        Variant record;
        // The program record comes from validator table ADMMB, kind 01. Element 0 is the name,
        // element 4 equal to "Y" turns on the log, and under code page 437 element 7, when
        // present, replaces the name. When the lookup is refused, the name stays empty, and
        // ProgramName and CaptionName become empty too.
        if (CheckOrQueryValue("ADMMB", "01", false, record, VarArrayOf({ProgramID})) && VarIsArray(record)) {
            name = VarToStr(record[0]);
            WantLog = VarArrayHighBound(record, 1) >= 4 && VarToStr(record[4]) == "Y";
            if (VarArrayHighBound(record, 1) >= 7 && GetUICodePage() == "437") name = VarToStr(record[7]);
        } else {
            WantLog = false;
        }
    } catch (const std::exception&) {
        // Only an exception, as opposed to a refused lookup, falls back to the ID itself as the
        // name.
        name = ProgramID;
        WantLog = false;
    }
    ProgramName = name;
    CaptionName = name;
}

// In the exe build a localised suffix is appended to the caption. The window title is then rebuilt
// through ShowProgramCaption.
void TfrmBaseGene::SetProgramCaption(const std::string& Name)
{
    CaptionName = Name;
    if (!IsDllMode) {
        std::string suffix;
        GetLangString("TfrmBaseGene", "sExeVer", suffix, true, "[您现在运行的是Exe版本!]");
        CaptionName += suffix;
    }
    ShowProgramCaption();
}

void TfrmBaseGene::ShowProgramCaption()
{
    // The title is shown in brackets after the caption and converted for the interface. Example:
    // CaptionName "Sales" and TitleText "Head Office" give "Sales[Head Office]".
    TForm::SetCaption(KvConverter->ToInterface(Variant(CaptionName + "[" + TitleText + "]")).AsString());
}

void TfrmBaseGene::CallServerMethod(const std::string& Name, const Variant& Params, Variant& Result)
{
    // Without the counter service the result stays Unassigned and nothing is sent.
    Result = Unassigned();
    if (VarIsEmpty(CounterService)) return;
    // A call the start-up sent with the connection's login has its answer.
    if (AppClient.Answered(UpperCase(Name), Params, CompanyID, DatabaseName, Result)) {
        Result = ConvertFromDatabase(Result);
        return;
    }
    // The call travels as the upper-cased method name, its parameters, and a pair holding company
    // and database. These are the same values the pre-answered lookup above is matched on.
    std::vector<Variant> args = {UpperCase(Name), Params, VarArrayOf({CompanyID, DatabaseName})};
    try {
        Result = OleInvoke(CounterService, "GetCounter", args);
    } catch (const EMidasRemoteError&) {
        // A remote error is passed on unchanged, without marking the connection lost, because the
        // server answered.
        throw; // the server's refusal
    } catch (const EOleError& e) {
        // The host's link to the server is the same server: its lost
        // connection is told as the window's own.
        AppClient.ConnectionLost(e.Message());
        throw;
    }
    Result = ConvertFromDatabase(Result);
}

bool TfrmBaseGene::CheckOrQueryValue(const std::string& Table, const std::string& Kind, bool Query, Variant& Result,
                                     const Variant& Params)
{
    bool ok = false;
    const Variant converted = ToDatabase(Params);
    if (!VarIsEmpty(ValidatorService)) {
        try {
            OleSetProperty(ValidatorService, "ProductID", ProductNumber);
            OleSetProperty(ValidatorService, "BaseLimited", Variant(BaseLimit));
        } catch (const std::exception&) {
        }
        try {
            std::vector<Variant> args = {Table, Kind, DatabaseName, converted, Result};
            ok = OleInvoke(ValidatorService, Query ? "QueryData" : "CheckValue", args).AsBoolean();
            Result = args[4];
        } catch (const std::exception&) {
            ok = false;
        }
    }
    Result = ConvertFromDatabase(Result);
    return ok;
}

// ---------------------------------------------------------------------------
// Running a job in this process

std::string TfrmBaseGene::FindServerLibrary(const std::string& ProgramID, const TStringList& Folders)
{
    const std::string fileName = ProgramID + "S.so";
    // Brings the file up to date from the master copy the host names.
    auto upToDate = [&](const std::string& path) {
        std::string list;
        if (!VarIsEmpty(Manager)) {
            try {
                list = VarToStr(OleInvoke(Manager, "GetFileList", {VarArrayOf({Variant(LowerCase(fileName))})}));
            } catch (const std::exception& e) {
                AddErrorText(e.what());
            }
        }
        std::string error;
        const bool ok = UpdateFileFromList(list, path, error, [this](const std::string& message) {
            return ShowDialog(message, mtError, MsgDlgButtons({mbAbort, mbRetry})) == mrRetry;
        });
        if (!ok) AddErrorText(error);
        return ok;
    };
    std::string packageFolder;
    std::vector<std::string> failed;
    for (int i = 0; i < Folders.Count(); ++i) {
        const std::string folder = os::IncludeTrailingPathDelimiter(Folders[i]);
        if (os::FileExists(folder + fileName)) {
            if (upToDate(folder + fileName)) return folder + fileName;
            failed.push_back(folder + fileName);
        }
        if (packageFolder.empty() && UpperCase(folder).find("S_PKG") != std::string::npos) packageFolder = folder;
    }
    if (Folders.Count() == 0) return std::string();
    if (packageFolder.empty()) packageFolder = os::IncludeTrailingPathDelimiter(Folders[0]);
    // A copy whose update has just failed is not updated (nor asked about) again.
    const std::string path = packageFolder + fileName;
    if (std::find(failed.begin(), failed.end(), path) != failed.end()) return std::string();
    return upToDate(path) ? path : std::string();
}

bool TfrmBaseGene::ExecuteLocally(const std::string& JobNo, const std::string& ProgramID, const std::string& SubJob,
                                  std::int32_t One, const Variant& Values, const std::string& Database,
                                  const std::string& Kind, const std::string& ServerClass, const std::string& User,
                                  const std::string& Company, const std::string& Extra)
{
    // The run array carries the sub-job (the job number's first 8 characters
    // + "0001") and the single run the same way for every caller.
    (void)SubJob;
    (void)One;
    (void)ServerClass;
    Application->ProcessMessages();
    TStringList folders;
    TSvrRunContext context;
    {
        TOrvaneIniS config;
        config.GetWorkDLLPaths(folders);
        context.InstallPath = config.ServerPath;
    }
    // The server in this process gives the company database it serves the
    // window, as it does for the window's own reads; its log is the client's
    // alert log.
    context.CompanyConnection = [this](const std::string& database) {
        if (!SameText(database, DatabaseName))
            throw EPlatformError("The server library asked for the company database '" + database + "', not '" +
                                 DatabaseName + "'");
        Variant connection;
        CallServerMethod("ResultConnectString", VarArrayOf({Variant("")}), connection);
        if (VarToStr(connection).empty()) throw EPlatformError("The application server gives no company database");
        return VarToStr(connection);
    };
    context.Log = [](const std::string& line) { WriteAlertLog("SvrLibrary", line, "D"); };
    const std::string path = FindServerLibrary(ProgramID, folders);
    TLibraryRun run;
    if (path.empty()) {
        run.Error = "The server library " + ProgramID + "S.so was not found in the server's library folders";
    } else {
        // Loaded by its plain file name from the folder it was found in only.
        run = RunSvrLibrary(os::ExtractFileName(path), {os::ExtractFilePath(path)},
                            MakeSvrRunArray(JobNo, Kind, Company, User, Database, Values, ProductNumber, Extra,
                                            GetUICodePage()),
                            context);
    }
    // An empty text would clear the messages collected so far.
    if (!run.Error.empty()) AddErrorText(ServerMessageText(run.Error));
    const std::string messages = Trim(ServerMessageText(run.Messages));
    if (!messages.empty()) AddErrorText(messages);
    Application->ProcessMessages();
    return run.Ok;
}

void TfrmBaseGene::ApplyUserRights(const Variant& Reply)
{
    const std::string rights = GetField(VarToStr(Reply[1]), ",", 4);
    auto flag = [&rights](std::size_t n) { return rights.size() >= n && rights[n - 1] != 'N'; };
    RightFlag7 = flag(7);
    RightFlag8 = flag(8);
    BaseLimit = JoinCounted(VarToStr(Reply[4]), Reply[5]);
    AfterSystemInfo();
}

void TfrmBaseGene::GetQuickPickData(const std::string& Table, const std::string& Kind, Variant& Result, bool Flag,
                                    const std::string& Default, const Variant& Params)
{
    if (VarIsEmpty(QuickPickService) || VarIsNull(QuickPickService)) {
        Result = Unassigned();
        return;
    }
    Variant request = VarArrayCreate({0, 18});
    request[0] = Table;
    request[1] = Kind;
    request[2] = ToDatabase(Params);
    request[3] = Flag;
    request[4] = ToDatabase(Variant(Default));
    request[5] = CompanyID;
    request[6] = DatabaseName;
    request[7] = static_cast<std::int64_t>(Handle());
    request[8] = 1;
    request[9] = false;
    request[10] = ProductNumber;
    request[11] = std::string();
    request[12] = std::string();
    request[13] = std::string();
    request[14] = Variant(BaseLimit);
    request[15] = RightFlag8;
    request[16] = RightFlag7;
    request[17] = Manager;
    request[18] = UserID;
    std::vector<Variant> args = {request};
    Result = ConvertFromDatabase(OleInvoke(QuickPickService, "F2GetData", args));
}

void TfrmBaseGene::PickPhrase(TWinControl* Control)
{
    if (VarIsEmpty(QuickPickService) || !Control) return;
    std::vector<Variant> args = {UserID, DatabaseName, static_cast<std::int64_t>(Handle())};
    const std::string text = VarToStr(ConvertFromDatabase(OleInvoke(QuickPickService, "GetPhrase", args)));
    if (!text.empty() && IsPublishedProp(Control, "Text")) SetStrProp(Control, "Text", text);
}

// ---------------------------------------------------------------------------
// Coded messages

// The catalogue text with its arguments; when the placeholders do not match
// the arguments, the raw text followed by each argument and ";".
static std::string FormatMessage(const std::string& raw, const std::vector<Variant>& args)
{
    // Format throws when the placeholders do not fit the arguments. The fallback then keeps every
    // argument visible instead of losing the message.
    try {
        return Format(raw, args);
    } catch (const std::exception&) {
        std::string text = raw + "\r";
        for (const Variant& a : args) text += a.AsString() + ";";
        return text;
    }
}

void TfrmBaseGene::GetMessageText(const std::string& Kind, const std::string& Number, std::string& Text)
{
    // Without a host manager the text names the message kind and ID so the user can still report
    // it. That fallback is converted from the database encoding too, like a catalogue text.
    if (VarIsEmpty(Manager)) Text = Format("Can not Get Message\rType= %s, ID= %s ", {Kind, Number});
    else Text = VarToStr(OleInvoke(Manager, "GetMessage", {Kind, Number}));
    Text = KvConverter->FromDatabase(Variant(Text)).AsString();
}

// A missing btnCancel counts as not focused. The message methods use this check so that leaving a
// field to press Cancel raises no messages.
bool TfrmBaseGene::CancelFocused() const
{
    // Also while the control being left runs its exit check on the way to Cancel.
    return btnCancel && (ActiveControl() == btnCancel || FocusingControl() == btnCancel);
}

// Coded is "Kind;Number;arg1;...". An empty code clears both the collected codes and the collected
// texts. The raw code is always appended to MessageCodes, even when the text is a duplicate.
void TfrmBaseGene::ShowMessages(const std::string& Coded)
{
    if (CancelFocused()) return;
    if (Coded.empty()) {
        MessageCodes.clear();
        MessageText.clear();
        return;
    }
    MessageCodes += Coded + "; ";
    std::string rest = Coded;
    auto cut = [&rest]() {
        const std::size_t p = rest.find(';');
        std::string head = rest.substr(0, p);
        rest = p == std::string::npos ? "" : rest.substr(p + 1);
        return head;
    };
    const std::string kind = cut();
    std::string number = cut();
    // Unfilled arguments stay as empty strings, so a catalogue text with more placeholders than
    // supplied arguments still formats.
    std::vector<Variant> args(10, Variant(std::string()));
    // The rest is split at every ";" into at most ten arguments.
    for (int i = 0; i < 10; ++i) {
        const std::size_t p = rest.find(';');
        // The tenth argument takes the whole remainder, with any further ";" left inside it.
        // Example: remainder "a;b" gives args "a" and "b", and the other eight stay empty.
        if (p == std::string::npos || i == 9) {
            args[i] = rest;
            break;
        }
        args[i] = rest.substr(0, p);
        rest = rest.substr(p + 1);
    }
    // A number above zero means the message is shown in a dialog. Any other number drops its first
    // character and is only collected. Example: "E;-000005" looks up "000005" and adds its text to
    // MessageText without a dialog, while "E;000005" also shows an error dialog.
    const bool shown = StrToIntDef(number, 0) > 0;
    if (!shown && !number.empty()) number.erase(0, 1);
    std::string raw;
    GetMessageText(kind, number, raw);
    const std::string text = FormatMessage(raw, args);
    // The same text is collected only once, even though each call appends to MessageCodes.
    if (MessageText.find(text) == std::string::npos) MessageText += text + "; ";
    if (!shown) return;
    TMsgDlgType type = mtCustom;
    // Kinds C, D and W share the warning icon. An unknown kind gets a plain custom dialog, and the
    // dialog always has the single OK button here, whatever the kind.
    if (kind == "C" || kind == "D" || kind == "W") type = mtWarning;
    else if (kind == "E") type = mtError;
    else if (kind == "I") type = mtInformation;
    else if (kind == "Q") type = mtConfirmation;
    ShowDialog(text, type, MsgDlgButton(mbOK));
}

// Plain text errors join the same collection as coded messages. Blank or all-space text clears the
// collection, as an empty code does in ShowMessages.
void TfrmBaseGene::AddErrorText(const std::string& Text)
{
    if (CancelFocused()) return;
    const std::string text = Trim(Text);
    if (text.empty()) {
        MessageCodes.clear();
        MessageText.clear();
        return;
    }
    // Each call records the fixed code "E;-1" so the code list counts the plain errors, even when
    // the text itself was already collected.
    MessageCodes += "E;-1; ";
    if (MessageText.find(text) == std::string::npos) MessageText += text + "; ";
}

// RenderSvrMessages walks the coded messages in a server's text and asks this callback for each
// one. Without a host manager, the message's own text is used instead of the catalogue.
std::string TfrmBaseGene::ServerMessageText(const std::string& Text)
{
    return RenderSvrMessages(Text, [this](const TSvrMessage& message) {
        if (VarIsEmpty(Manager)) return message.Text;
        std::string raw;
        GetMessageText(message.Kind, message.Number, raw);
        // The arguments are the database's texts (currencies, documents).
        std::vector<Variant> args;
        for (const std::string& arg : message.Args) args.push_back(ConvertFromDatabase(Variant(arg)));
        return FormatMessage(raw, args);
    });
}

// Unlike ShowMessages, this always shows a dialog and returns the button pressed. Kind R, used by
// btnOpenClick, falls through to a custom dialog with OK.
TModalResult TfrmBaseGene::ShowMessageCode(const std::string& Kind, const std::string& Number,
                                           TMsgDlgButtons Buttons, const std::vector<Variant>& Args)
{
    std::string raw;
    GetMessageText(Kind, Number, raw);
    const std::string text = FormatMessage(raw, Args);
    TMsgDlgType type = mtCustom;
    TMsgDlgButtons buttons = MsgDlgButton(mbOK);
    if (Kind == "C") type = mtWarning, buttons = mbOKCancel;
    else if (Kind == "D") type = mtWarning, buttons = mbYesNoCancel;
    else if (Kind == "E") type = mtError;
    else if (Kind == "I") type = mtInformation;
    else if (Kind == "Q") type = mtConfirmation, buttons = mbOKCancel;
    else if (Kind == "W") type = mtWarning, buttons = mbOKCancel;
    // Any non-empty Buttons set from the caller overrides the kind's default buttons.
    if (Buttons != 0) buttons = Buttons;
    return ShowDialog(text, type, buttons);
}

// While ChangingPage is set, any non-error dialog is skipped and 0 is returned, so callers testing
// for mrYes or mrOK treat it as not confirmed.
TModalResult TfrmBaseGene::ShowDialog(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    // While the pages change only errors are shown.
    if (ChangingPage && Type != mtError) return 0;
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(Text, Type, Buttons));
    // The window's caption once the program has declared itself; before
    // that the window has only its definition's name and the dialog keeps
    // the caption of its type.
    if (!ProgramID.empty()) dialog->SetCaption(Caption());
    // Button captions are replaced by DialogButtonCaption texts and converted for the interface,
    // except under code page 437. An empty lookup keeps the dialog's own caption.
    if (GetUICodePage() != "437") {
        for (int i = 0; i < dialog->ComponentCount(); ++i) {
            auto* button = dynamic_cast<TButton*>(dialog->Components(i));
            if (!button) continue;
            const std::string caption = DialogButtonCaption(button->Name());
            if (!caption.empty()) button->SetCaption(KvConverter->ToInterface(Variant(caption)).AsString());
        }
    }
    TCodeConverter::SetCharsetFont(*dialog->Font(), KvConverter->UIConvertType);
    const TModalResult result = ::ShowMessageDialog(*dialog);
    dialog.reset();
    // A button pressed before the dialog must not stay pressed.
    if (ActiveControl()) Application->PostMessage(ActiveControl(), WM_LBUTTONUP, 0, 0);
    // Only error dialogs send focus back to the last focused control, and never to the form
    // itself.
    if (Type == mtError && LastFocused && LastFocused != this && LastFocused->CanFocus()) LastFocused->SetFocus();
    return result;
}

// ---------------------------------------------------------------------------
// System parameters and dates

std::string TfrmBaseGene::GetSysParam(const std::string& Name)
{
    // An empty name reloads the parameter table and returns the converted empty string. Any other
    // name reads the table loaded earlier, so parameters are only as fresh as the last empty-name
    // call.
    std::string value;
    if (Name.empty()) {
        if (VarIsEmpty(CounterService)) return value;
        std::vector<Variant> args = {CompanyID};
        const Variant table = OleInvoke(CounterService, "GetSysInfo", args);
        // The table is 2-D with row 0 holding names and row 1 holding values. Columns with a blank
        // name are skipped, and a repeated name overwrites the earlier value.
        if (VarIsArray(table) && VarArrayDimCount(table) == 2) {
            for (int i = VarArrayLowBound(table, 2); i <= VarArrayHighBound(table, 2); ++i) {
                const std::string name = VarToStr(table(0, i));
                if (name.empty()) continue;
                SysParams.SetValue(name, VarToStr(table(1, i)));
            }
        }
    } else {
        try {
            value = SysParams.Values(Name);
        } catch (const std::exception&) {
            value.clear();
        }
    }
    // Values are stored as the server sent them and converted from the database encoding each time
    // they are read.
    return ConvertFromDatabase(Variant(value)).AsString();
}

// The date format type comes from Sys001, with 1 when it is missing or not numeric. The value is
// cached in DateFormatType on each call, so every date routine re-reads the parameter table entry.
int TfrmBaseGene::GetDateFormatType()
{
    DateFormatType = StrToIntDef(Trim(GetSysParam("Sys001")), 1);
    return DateFormatType;
}

// The date separator comes from Sys002, with "/" when it is empty.
std::string TfrmBaseGene::GetDateSeparator()
{
    DateSeparator = GetSysParam("Sys002");
    if (DateSeparator.empty()) DateSeparator = "/";
    return DateSeparator;
}

namespace {

// The separator as it appears in a mask: characters that mean something to
// the mask are written as literals.
std::string MaskLiteral(const std::string& sep)
{
    std::string out;
    for (char c : sep) {
        // Characters that the mask syntax treats specially are escaped with a backslash. Example:
        // ";" becomes "\;" so it does not end the mask's first field, while "/" and "." pass
        // unchanged.
        if (std::string_view("09#LlAaCc<>\\_!;").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

} // namespace

// Types 1 to 3 use a four-digit year, 4 a two-digit year and 5 a three-digit year. Types 2 and 3
// put the year last, and all others put it first. A type outside 1..5 leaves the year part empty.
std::string TfrmBaseGene::GetDateEditMask()
{
    const int type = GetDateFormatType();
    const std::string s = MaskLiteral(FirstChar(GetDateSeparator()));
    std::string year;
    if (type >= 1 && type <= 3) year = "9999";
    else if (type == 4) year = "99";
    else if (type == 5) year = "999";
    const std::string positions = (type == 2 || type == 3) ? "99" + s + "99" + s + year : year + s + "99" + s + "99";
    // The ";1; " tail keeps the literals in the text and shows blanks as spaces; IsEmptyControl
    // relies on that "1". Example: type 1 with "/" gives "9999/99/99;1; ", and type 2 with "."
    // gives "99.99.9999;1; ".
    return positions + ";1; ";
}

// This is the text of a blank date field, with the same layout as the mask and spaces in place of
// digits. Example: type 1 with "/" gives "    /  /  ".
std::string TfrmBaseGene::GetEmptyDateText()
{
    const int type = GetDateFormatType();
    const std::string s = FirstChar(GetDateSeparator());
    std::string year;
    if (type >= 1 && type <= 3) year = "    ";
    else if (type == 4) year = "  ";
    else if (type == 5) year = "   ";
    if (type == 2 || type == 3) return "  " + s + "  " + s + year;
    return year + s + "  " + s + "  ";
}

std::string TfrmBaseGene::DisplayToStorageDate(const std::string& Text)
{
    const std::string text = Trim(Text);
    try {
        // Blank text, or the untouched blank mask, means no date and gives an empty result, which
        // the validators accept.
        if (text.empty() || text == Trim(GetEmptyDateText())) return std::string();
        const std::string sep = GetDateSeparator();
        // A piece counts only when it is all digits and at most nine characters long; otherwise it
        // is -1. That length limit keeps StrToIntDef within int range.
        auto piece = [&](int n) {
            const std::string p = Trim(GetField(text, sep, n));
            if (p.empty()) return -1;
            for (char c : p)
                if (c < '0' || c > '9') return -1;
            return p.size() > 9 ? -1 : StrToIntDef(p, -1);
        };
        const int a = piece(1), b = piece(2), c = piece(3);
        // Text that does not split into three numeric pieces is returned trimmed but unconverted,
        // so the caller's IsValidDate8 test rejects it.
        if (a < 0 || b < 0 || c < 0) return text;
        int y, m, d;
        switch (GetDateFormatType()) {
        case 1: y = a, m = b, d = c; break;
        case 2: y = c, m = a, d = b; break;
        case 3: y = c, m = b, d = a; break;
        case 4:
        // Types 4 and 5 add 1911 to the year written, before the year is stored. Example: type 5
        // with "113/03/15" gives 2024, month 3, day 15, and so "20240315".
        case 5: y = a + 1911, m = b, d = c; break;
        default: return std::string();
        }
        // Month and day are zero-padded to two digits, but the year is written as it is. Example:
        // type 2 with "3/5/2024" gives "20240305".
        return Format("%d%.2d%.2d", {y, m, d});
    } catch (const std::exception&) {
        return text;
    }
}

// Date8ToDate gives 0 for text it cannot read, and that becomes an empty display text rather than
// a zero date.
std::string TfrmBaseGene::StorageToDisplayDate(const std::string& Date8)
{
    const TDateTime date = Date8ToDate(Trim(Date8));
    if (date == 0) return std::string();
    return FormatDateByType(GetDateFormatType(), GetDateSeparator(), date);
}

// Keys are "Component.Event", compared ignoring case. The first saved entry wins, and with no
// match an empty method comes back, which clears the handler when it is restored.
TMethod TfrmBaseGene::SavedDateHandler(const std::string& Key) const
{
    for (const TSavedHandler& saved : FSavedDateHandlers)
        if (SameText(saved.Key, Key)) return saved.Handler;
    return TMethod();
}

// For each listed component, OnEnter and OnExit get the form's date handlers. A handler already
// there, other than the form's own, is saved under "Name.Event" first, so that CheckDateEvent can
// still call it after the date check.
void TfrmBaseGene::HookDateFields(const std::string& List)
{
    for (const std::string& name : SplitTrimmed(List)) {
        TComponent* component = name.empty() ? nullptr : FindComponent(name);
        if (!component) continue;
        const std::pair<const char*, TNotifyEvent*> events[] = {{"OnEnter", &OnDateFieldEnter},
                                                                {"OnExit", &OnDateFieldExit}};
        for (const auto& [event, handler] : events) {
            if (!IsPublishedProp(component, event)) continue;
            const TMethod current = GetMethodProp(component, event);
            // A field hooked already keeps the program's handler saved first.
            if (current && !(current == handler->ToMethod()))
                FSavedDateHandlers.push_back({name + "." + event, current});
            // Because the lookup returns the first entry for a key, saving again on a later hook
            // never changes which handler is called.
            SetMethodProp(component, event, handler->ToMethod());
        }
    }
}

// Names the form cannot find are skipped. Each event gets back the saved handler, or is cleared
// when none was saved.
void TfrmBaseGene::UnhookDateFields(const std::string& List)
{
    for (const std::string& name : SplitTrimmed(List)) {
        TComponent* component = name.empty() ? nullptr : FindComponent(name);
        if (!component) continue;
        // Only events the component publishes are touched, matching what HookDateFields changed.
        for (const char* event : {"OnEnter", "OnExit"})
            if (IsPublishedProp(component, event))
                SetMethodProp(component, event, SavedDateHandler(name + "." + event));
    }
}

// An unchanged list does nothing. Otherwise the old fields are unhooked before the new list is
// hooked.
void TfrmBaseGene::SetDateFields(const std::string& List)
{
    std::string list = Trim(List);
    if (list == DateFields) return;
    if (!DateFields.empty()) UnhookDateFields(DateFields);
    // A new list that does not mention edPrintDate keeps the old fields as well. Example: old
    // "edPrintDate,edFrom" and new "edTo" become "edTo,edPrintDate,edFrom", while a new list
    // naming edPrintDate replaces the old one.
    if (list.find("edPrintDate") == std::string::npos && !DateFields.empty()) list += "," + DateFields;
    DateFields = list;
    HookDateFields(DateFields);
}

void TfrmBaseGene::SetYearMonthFields(const std::string& List) { YearMonthFields = Trim(List); }

// Entering a field starts with no failure recorded, and ValidateDateControl then puts the date
// mask or blank template in place.
void TfrmBaseGene::DateFieldEnter(TObject* Sender)
{
    ValidationFailed = false;
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) CheckDateEvent(control, "OnEnter");
}

void TfrmBaseGene::DateFieldExit(TObject* Sender)
{
    if (CancelFocused()) return;
    auto* control = dynamic_cast<TWinControl*>(Sender);
    if (!control) return;
    // Each attempt to leave is checked afresh: a date that failed before and
    // still fails shows its message again rather than holding the focus silently.
    ValidationFailed = false;
    CheckDateEvent(control, "OnExit");
    // A date that failed keeps the focus, wherever the user was going, with
    // its text selected so that the corrected date is typed over it.
    if (!ValidationFailed || !control->CanFocus()) return;
    control->SetFocus();
    if (auto* edit = dynamic_cast<TEdit*>(control)) edit->SelectAll();
}

// The program's saved handler runs only when the date check did not fail. On exit a failed date
// therefore keeps the program's own OnExit from seeing it.
void TfrmBaseGene::CheckDateEvent(TWinControl* Control, const std::string& Event)
{
    // The name is looked up in the list text as it is, so a name contained
    // in another listed name counts as a date field too.
    if (!Control->Name().empty() && DateFields.find(Control->Name()) != std::string::npos) {
        std::string code;
        // The flag is or'ed, so a failure already recorded by an earlier step stays set.
        ValidationFailed = ValidationFailed || !ValidateDateControl(Control, Event == "OnEnter", code);
        if (!code.empty()) ShowMessages(code);
    }
    if (ValidationFailed) return;
    TNotifyEvent previous;
    if (previous.AssignMethod(SavedDateHandler(Control->Name() + "." + Event)) && previous) previous(Control);
}

// On entry this only prepares the control. On exit it returns false and sets MessageCode to
// "E;000005" for a text that converts to an invalid date, while an empty date is accepted.
bool TfrmBaseGene::ValidateDateControl(TWinControl* Control, bool Entering, std::string& MessageCode)
{
    MessageCode.clear();
    if (auto* panel = dynamic_cast<TSelectPanel*>(Control)) {
        // A date range: both ends under the date mask, each a date or empty.
        if (Entering) {
            // The mask is set only when it differs, so re-entering a panel does not reset the text
            // already in it.
            if (panel->EditMask() != GetDateEditMask()) panel->SetEditMask(GetDateEditMask());
            return true;
        }
        // Both ends are checked in turn, and the first invalid one takes the focus, unless it
        // already has it.
        for (TMaskEdit* end : {static_cast<TMaskEdit*>(panel->BeginEdit), static_cast<TMaskEdit*>(panel->EndEdit)}) {
            const std::string s = DisplayToStorageDate(end->Text());
            if (s.empty() || IsValidDate8(s)) continue;
            MessageCode = "E;000005";
            if (end->CanFocus() && ActiveControl() != end) end->SetFocus();
            return false;
        }
        return true;
    }
    auto* edit = dynamic_cast<TEdit*>(Control);
    if (!edit) {
        std::string text;
        GetLangString("TfrmBaseGene", "sDatePramError", text, true,
                      "判断日期的函数第一个参数错误, 只能传下列三种物件:");
        // Any control other than a range panel or an edit gets a localised error dialog naming the
        // three accepted control types, and the check fails.
        ShowMessageDialog(text + "\rTSelectPanel, TMaskedit, TEdit", mtCustom, MsgDlgButton(mbOK));
        return false;
    }
    auto* masked = dynamic_cast<TMaskEdit*>(edit);
    // On entry a masked edit gets the date mask. A plain edit instead has its whole text replaced
    // by the blank date template.
    if (Entering) {
        if (masked) masked->SetEditMask(GetDateEditMask());
        else edit->SetText(GetEmptyDateText());
        return true;
    }
    const std::string s = DisplayToStorageDate(edit->Text());
    if (!s.empty() && !IsValidDate8(s)) {
        MessageCode = "E;000005";
        if (edit->CanFocus() && ActiveControl() != edit) edit->SetFocus();
        return false;
    }
    return true;
}

// Without a picker service the typed text comes back unchanged.
std::string TfrmBaseGene::PickDate(const std::string& Text)
{
    // Without a date picker there is nothing to pick: the date typed stays.
    if (VarIsEmpty(QuickPickService)) return Text;
    // The picker starts from the date the text holds (a storage date or one
    // in the company's notation), else from today.
    auto isDate = [](const std::string& d) { return !d.empty() && IsValidDate8(d); };
    std::string start = Trim(Text);
    if (!isDate(start)) start = DisplayToStorageDate(Text);
    // The start date is the text itself when it is already a valid storage date, then the text
    // converted from the company's notation, and otherwise today as yyyymmdd.
    if (!isDate(start)) start = FormatDateTime("yyyymmdd", Date());
    // The first flag is true for format types above 3, the types that shift the year by 1911, so
    // the picker can show the year the same way.
    std::vector<Variant> args = {VarArrayOf({GetDateFormatType() > 3, start, DatabaseName})};
    const std::string reply = Trim(VarToStr(OleInvoke(QuickPickService, "ShowInputDay", args)));
    const std::string shown = StorageToDisplayDate(reply);
    // An empty or unreadable reply, such as a cancelled picker, leaves the original text.
    return shown.empty() ? Text : shown;
}

// ---------------------------------------------------------------------------
// Required fields

namespace {

// A part of a range panel by its number in a required-field item: 1 the
// begin edit, 2 the end edit, 3 the list.
TWinControl* PanelPart(TSelectPanel& panel, int part)
{
    // Any number other than 1 or 2, including 0, gives the list.
    switch (part) {
    case 1: return panel.BeginEdit;
    case 2: return panel.EndEdit;
    default: return panel.ListView;
    }
}

// The parts' saved colour lines: the panel's name and these suffixes.
constexpr std::pair<const char*, int> PanelColorParts[] = {{".edBegin", 1}, {".edFinal", 2}, {".ListBox", 3}};

} // namespace

// Walks the control tree, recursing into containers, and stores colours by component name in
// SavedColors, overwriting earlier entries. Range panels store one line per part under the panel
// name plus a suffix. Unnamed leaf controls are skipped.
void TfrmBaseGene::SaveControlColors(TWinControl* Control)
{
    for (int i = 0; i < Control->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(Control->Controls(i));
        if (!child) continue;
        if (auto* panel = dynamic_cast<TSelectPanel*>(child)) {
            for (const auto& [suffix, part] : PanelColorParts)
                SavedColors.SetValue(panel->Name() + suffix, IntToStr(PanelPart(*panel, part)->Color()));
            continue;
        }
        // A TSpinEdit has child controls but is treated as one field, so its own colour is saved
        // instead of its children's.
        if (child->ControlCount() > 0 && child->ClassName() != "TSpinEdit") SaveControlColors(child);
        else if (!child->Name().empty() && IsPublishedProp(child, "Color"))
            SavedColors.SetValue(child->Name(), IntToStr(child->Color()));
    }
}

// Mirrors SaveControlColors. Controls with no saved line keep their current colour.
void TfrmBaseGene::RestoreControlColors(TWinControl* Control)
{
    for (int i = 0; i < Control->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(Control->Controls(i));
        if (!child) continue;
        if (auto* panel = dynamic_cast<TSelectPanel*>(child)) {
            for (const auto& [suffix, part] : PanelColorParts) {
                const std::string saved = SavedColors.Values(panel->Name() + suffix);
                TWinControl* target = PanelPart(*panel, part);
                // A saved value that is not a number falls back to the current colour, leaving the
                // part unchanged.
                if (!saved.empty()) target->SetColor(static_cast<TColor>(StrToIntDef(saved, target->Color())));
            }
            continue;
        }
        if (child->ControlCount() > 0 && child->ClassName() != "TSpinEdit") {
            RestoreControlColors(child);
        } else if (!child->Name().empty()) {
            const std::string saved = SavedColors.Values(child->Name());
            if (!saved.empty()) child->SetColor(static_cast<TColor>(StrToIntDef(saved, child->Color())));
        }
    }
}

// An item is "Name;Flag;Part". "N", or any integer other than -1, marks the control as coloured
// but not tested. A blank or other flag keeps the struct's default. Example: "edCust;-1" is
// tested, "edCust;0" is not, and "pnlDate;;2" names only the end edit.
TRequiredItem ParseRequiredItem(const std::string& Item)
{
    TRequiredItem r;
    r.Name = Trim(GetField(Item, ";", 1));
    const std::string flag = Trim(GetField(Item, ";", 2));
    if (SameText(flag, "N")) r.Tested = false;
    else if (auto n = TryStrToInt(flag); n && *n != -1) r.Tested = false;
    const auto part = TryStrToInt(Trim(GetField(Item, ";", 3)));
    // A part that is missing, non-numeric or outside 0..3 becomes 0, which means all three parts
    // of a range panel.
    r.Part = part && *part >= 0 && *part <= 3 ? *part : 0;
    return r;
}

// A previous list is undone first: colours come back from SavedColors and the four submit buttons
// get back their saved click handlers. An empty new list therefore leaves every button unhooked.
void TfrmBaseGene::SetRequiredFields(const std::string& List)
{
    const std::string list = Trim(List);
    if (!RequiredFields.empty()) {
        RestoreControlColors(this);
        for (const std::string& name : {std::string("btnOk"), std::string("btnQuery"), std::string("btnDesign"),
                                        std::string("btnPeriod")}) {
            TComponent* button = FindComponent(name);
            if (button && IsPublishedProp(button, "OnClick"))
                SetMethodProp(button, "OnClick", SavedRequiredHandler(name));
        }
    }
    RequiredFields = list;
    // Items that name no component are skipped. A range panel colours only the part the item
    // names, or all three parts for part 0.
    for (const std::string& item : SplitTrimmed(list)) {
        const TRequiredItem r = ParseRequiredItem(item);
        auto* control = dynamic_cast<TControl*>(r.Name.empty() ? nullptr : FindComponent(r.Name));
        if (!control) continue;
        if (auto* panel = dynamic_cast<TSelectPanel*>(control)) {
            for (int part = 1; part <= 3; ++part)
                if (r.Part == 0 || r.Part == part) PanelPart(*panel, part)->SetColor(RequiredFieldColor);
        } else if (IsPublishedProp(control, "Color")) {
            control->SetColor(RequiredFieldColor);
        }
        // The buttons are intercepted again for each item found, which is harmless, because a
        // button already carrying the hook saves nothing more.
        InterceptSubmitButtons();
    }
}

// Matching ignores case, the first entry wins, and an unknown name gives an empty method.
TMethod TfrmBaseGene::SavedRequiredHandler(const std::string& Name) const
{
    for (const TSavedHandler& saved : FSavedRequiredHandlers)
        if (SameText(saved.Key, Name)) return saved.Handler;
    return TMethod();
}

// Each of btnOk, btnQuery, btnDesign and btnPeriod that exists and publishes OnClick is rerouted
// through the required-field check in RequiredExit.
void TfrmBaseGene::InterceptSubmitButtons()
{
    const TMethod hook = OnRequiredExit.ToMethod();
    for (const std::string& name :
         {std::string("btnOk"), std::string("btnQuery"), std::string("btnDesign"), std::string("btnPeriod")}) {
        TComponent* button = FindComponent(name);
        if (!button || !IsPublishedProp(button, "OnClick")) continue;
        const TMethod current = GetMethodProp(button, "OnClick");
        // The first handler saved for a button is the program's own.
        if (current && !(current == hook)) FSavedRequiredHandlers.push_back({name, current});
        // The program's handler is saved only when it is not already the hook, so repeated
        // interception never saves the hook itself.
        SetMethodProp(button, "OnClick", hook);
    }
}

// A control without a Text property never counts as empty, so it never blocks a submit.
bool TfrmBaseGene::IsEmptyControl(TControl* Control)
{
    if (!IsPublishedProp(Control, "Text")) return false;
    const std::string text = GetStrProp(Control, "Text");
    std::string empty;
    // A mask that keeps its literals in the text: empty is the blank mask.
    if (IsPublishedProp(Control, "EditMask") && Trim(GetField(GetStrProp(Control, "EditMask"), ";", 2)) == "1") {
        // For a mask that keeps its literals, blank is found by writing "" and reading back what
        // the mask shows, then putting the original text back. Example: the date mask turns ""
        // into "    /  /  ", which matches an untouched date field.
        SetStrProp(Control, "Text", "");
        empty = GetStrProp(Control, "Text");
        SetStrProp(Control, "Text", text);
    }
    // Both sides are trimmed, so spaces alone count as empty.
    return Trim(text) == Trim(empty);
}

// Returns true at the first tested field that is empty, after showing "E;000037", bringing its
// page forward and focusing it. It returns false when every tested field is filled.
bool TfrmBaseGene::CheckRequiredFields(const std::string& List)
{
    for (const std::string& item : SplitTrimmed(List)) {
        const TRequiredItem r = ParseRequiredItem(item);
        auto* control = dynamic_cast<TControl*>(r.Name.empty() ? nullptr : FindComponent(r.Name));
        // Untested items are skipped, as are names the form cannot find.
        if (!control || !r.Tested) continue;
        // A range panel is empty when an end of its range, or its list, is.
        auto* panel = dynamic_cast<TSelectPanel*>(control);
        TWinControl* focus = dynamic_cast<TWinControl*>(control);
        if (panel) {
            const bool range = panel->IsRangeActive();
            focus = range ? static_cast<TWinControl*>(panel->BeginEdit) : panel->ListView;
            const bool empty = range ? IsEmptyControl(panel->BeginEdit) || IsEmptyControl(panel->EndEdit)
                                     : panel->ListView->Items()->Count() == 0;
            if (!empty) continue;
        } else if (!IsEmptyControl(control)) {
            continue;
        }
        // The number is positive, so ShowMessages shows the error dialog as well as collecting it.
        ShowMessages("E;000037");
        // Bring its page to the front, then focus it.
        for (TWinControl* p = control->Parent(); p && p != this; p = p->Parent()) {
            if (auto* sheet = dynamic_cast<TTabSheet*>(p)) {
                if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
                break;
            }
        }
        if (focus && focus->CanFocus()) focus->SetFocus();
        return true;
    }
    return false;
}

// The check runs for btnOk, btnQuery or btnDesign, and for any sender while btnPeriod is down.
// Other senders skip it and go straight to their saved handler.
void TfrmBaseGene::RequiredExit(TObject* Sender)
{
    ValidationFailed = false;
    TComponent* period = FindComponent("btnPeriod");
    const bool periodDown = period && IsPublishedProp(period, "Down") && GetOrdProp(period, "Down") != 0;
    if (Sender == btnOk || periodDown) ValidationFailed = CheckRequiredFields(RequiredFields);
    TComponent* query = FindComponent("btnQuery");
    TComponent* design = FindComponent("btnDesign");
    if ((query && Sender == query) || (design && Sender == design))
        ValidationFailed = CheckRequiredFields(RequiredFields);
    if (ValidationFailed) {
        // A periodic run refused: the period page goes away unless it is the
        // one shown.
        const int last = pgOption->PageCount() - 1;
        // On failure, when the option pages' last page is not the one shown, btnPeriod is released
        // and that page's tab hidden. The program's click handler is not called.
        if (period && last >= 0 && pgOption->ActivePage() != pgOption->Pages(last)) {
            if (IsPublishedProp(period, "Down")) SetOrdProp(period, "Down", 0);
            pgOption->Pages(last)->SetTabVisible(false);
        }
        return;
    }
    auto* component = dynamic_cast<TComponent*>(Sender);
    TNotifyEvent saved;
    // On success the program's own handler for the sender's name runs, receiving the same Sender.
    if (component && saved.AssignMethod(SavedRequiredHandler(component->Name())) && saved) saved(Sender);
}

// ---------------------------------------------------------------------------
// Condition schemes

bool TfrmBaseGene::IsListedIn(const std::string& List, const std::string& Name) const
{
    // Names must match whole and ignoring case, unlike the substring test in CheckDateEvent.
    for (const std::string& listed : SplitTrimmed(List))
        if (SameText(listed, Name)) return true;
    return false;
}

TDateRule TfrmBaseGene::DateRuleOf(const std::string& Name) const
{
    TDateRule rule;
    // Rules that fail to parse are skipped, and the first rule matching the name wins. With no
    // rule found, a default-constructed rule is returned.
    for (int i = 0; i < DateRules.Count(); ++i)
        if (TDateRule r; ParseDateRule(DateRules[i], r) && SameText(r.Name, Name)) return r;
    return rule;
}

// The display text is turned into a storage date first, and then the rule's side is applied to
// that date.
std::string TfrmBaseGene::DatedValue(const std::string& Text, const TDateRuleSide& Side)
{
    return ApplyDateRuleSide(DisplayToStorageDate(Text), Side);
}

// Each scheme entry gives exactly one line, empty when its control is missing or the entry is
// unusable. That keeps lines aligned by position with the field list that RestoreScheme pairs them
// with.
std::string TfrmBaseGene::SchemeValueLine(const std::string& Entry)
{
    const TSchemeField field = ParseSchemeField(Entry);
    TComponent* component = field.Usable() ? FindComponent(field.Control) : nullptr;
    if (!component) return std::string();
    // The "Style" property of a range panel stands for its whole value. For a listed date field,
    // each non-blank end is stored as a storage date with the rule's begin or end side applied.
    if (auto* panel = dynamic_cast<TSelectPanel*>(component); panel && SameText(field.Property, "Style")) {
        TPanelValue value = panel->Value();
        if (panel->Style() == sp_Range && IsListedIn(DateFields, panel->Name())) {
            const TDateRule rule = DateRuleOf(panel->Name());
            if (!Trim(value.Begin).empty()) value.Begin = DatedValue(value.Begin, rule.Begin);
            if (!Trim(value.End).empty()) value.End = DatedValue(value.End, rule.End);
        }
        return FormatPanelValue(value);
    }
    const TPropInfo* info = GetPropInfo(component, field.Property);
    // A combo box without the named property stores its ItemIndex, and any other control without
    // it stores an empty line.
    if (!info) return dynamic_cast<TComboBox*>(component) ? IntToStr(GetOrdProp(component, "ItemIndex")) : std::string();
    switch (info->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkSet: return std::to_string(GetOrdProp(component, field.Property));
    case TTypeKind::tkEnumeration: return GetEnumProp(component, field.Property);
    case TTypeKind::tkFloat: return FloatToStr(GetFloatProp(component, field.Property));
    case TTypeKind::tkString: {
        const std::string text = GetStrProp(component, field.Property);
        if (IsListedIn(DateFields, component->Name())) return DatedValue(text, DateRuleOf(component->Name()).Begin);
        // Year-month fields keep the first six characters of the converted text. Example:
        // "20240315" gives "202403".
        if (IsListedIn(YearMonthFields, component->Name())) return DisplayToStorageDate(text).substr(0, 6);
        return text;
    }
    default: return std::string();
    }
}

// Returns false with the message in SchemeError on any failure. A non-empty reply from the server
// counts as a failure too.
bool TfrmBaseGene::SaveScheme(const std::string& Fields, const std::string& Name, bool Replace)
{
    SchemeError.clear();
    try {
        std::vector<std::string> lines;
        // The field list is stored as given, and the values are stored as one joined text
        // converted to the database encoding, one line per entry.
        for (const std::string& entry : SplitSchemeFieldList(Fields)) lines.push_back(SchemeValueLine(entry));
        Variant record = VarArrayCreate({0, 6});
        record[0] = ToDatabase(Variant(Name));
        record[1] = UserID;
        record[2] = FormatDateTime("yyyymmdd", Date());
        record[3] = ProgramID;
        record[4] = Fields;
        record[5] = ToDatabase(Variant(JoinSchemeLines(lines)));
        record[6] = Replace;
        // Record layout: name, creator, today's date as yyyymmdd, program, field list, values, and
        // the replace flag.
        const std::string reply = AppClient.InsertConTable(record);
        if (!reply.empty()) throw EPlatformError(reply);
        return true;
    } catch (const std::exception& e) {
        SchemeError = e.what();
        return false;
    }
}

// Writes one stored line back into a control, reversing SchemeValueLine. A line that does not
// parse as the property's type throws, and RestoreScheme turns that into a false result.
void TfrmBaseGene::RestoreValue(TComponent* Control, const TSchemeField& Field, const std::string& Line)
{
    if (auto* panel = dynamic_cast<TSelectPanel*>(Control); panel && SameText(Field.Property, "Style")) {
        TPanelValue value = ParsePanelValue(Line);
        // Date ranges get the date mask before their ends are written, so the display dates land
        // in the right positions. The panel path returns without calling AfterValueRestored.
        if (value.Style == TPanelStyle::Range && IsListedIn(DateFields, panel->Name())) {
            panel->SetEditMask(GetDateEditMask());
            value.Begin = StorageToDisplayDate(value.Begin);
            value.End = StorageToDisplayDate(value.End);
        }
        panel->SetValue(value);
        return;
    }
    const TPropInfo* info = GetPropInfo(Control, Field.Property);
    // A combo box without the named property takes the line as its ItemIndex. Other controls
    // without the property are left unchanged.
    if (!info) {
        if (!dynamic_cast<TComboBox*>(Control)) return;
        SetOrdProp(Control, "ItemIndex", StrToInt(Trim(Line)));
        AfterValueRestored(Control, Line);
        return;
    }
    switch (info->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkSet: SetOrdProp(Control, Field.Property, StrToInt64(Trim(Line))); break;
    case TTypeKind::tkEnumeration: SetEnumProp(Control, Field.Property, Trim(Line)); break;
    case TTypeKind::tkFloat: SetFloatProp(Control, Field.Property, StrToFloat(Trim(Line))); break;
    case TTypeKind::tkString: {
        auto* masked = dynamic_cast<TMaskEdit*>(Control);
        if (IsListedIn(DateFields, Control->Name())) {
            if (masked) masked->SetEditMask(GetDateEditMask());
            SetStrProp(Control, Field.Property, StorageToDisplayDate(Line));
        } else if (IsListedIn(YearMonthFields, Control->Name())) {
            // A stored year-month gains day 01 so it can be shown as a full date. Example:
            // "202403" is shown as the display form of "20240301".
            const std::string shown = StorageToDisplayDate(Trim(Line) + "01");
            SetStrProp(Control, Field.Property, shown);
        } else {
            SetStrProp(Control, Field.Property, Line);
        }
        break;
    }
    // Property kinds that SchemeValueLine stores as empty lines are refused here with an
    // exception.
    default: throw EPlatformError("The property " + Field.Property + " of " + Control->Name() + " is not stored");
    }
    // Each restored value is followed by the AfterValueRestored hook, with the raw line.
    AfterValueRestored(Control, Line);
}

bool TfrmBaseGene::RestoreScheme(const std::string& Fields, const std::string& Values)
{
    // Only the controls the form itself stores are written, whatever a
    // stored field list names.
    std::vector<std::string> own = SplitSchemeFieldList(SchemeFields);
    auto isOwn = [&own](const std::string& entry) {
        return std::any_of(own.begin(), own.end(), [&entry](const std::string& e) { return SameText(e, entry); });
    };
    // Entries and lines are paired by position, so both lists must come from the same SaveScheme
    // record.
    const std::vector<std::string> entries = SplitSchemeFieldList(Fields);
    const std::vector<std::string> lines = SplitSchemeLines(Values);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            // A text cut short leaves the controls after its end alone.
            if (i >= lines.size()) break;
            const std::string& line = lines[i];
            const TSchemeField field = ParseSchemeField(entries[i]);
            // Only entries that the form's own SchemeFields also lists, compared ignoring case as
            // "Control.Property", are written. Unusable entries and names the form lacks are
            // skipped.
            if (!field.Usable() || !isOwn(field.Control + "." + field.Property)) continue;
            TComponent* control = FindComponent(field.Control);
            if (!control) continue;
            BeforeValueRestored(control, line);
            RestoreValue(control, field, line);
        } catch (const std::exception&) {
            // The first value that fails stops the restore. Values already written stay in place.
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The scheme panel

Variant TfrmBaseGene::SchemeKey(const std::string& Name) const
{
    // The key is name, creator and program, in the same order as the three fields that
    // LocateScheme searches.
    return VarArrayOf({ToDatabase(Variant(Name)), UserID, ProgramID});
}

// An inactive dataset finds nothing, and neither does an unknown name.
bool TfrmBaseGene::LocateScheme(const std::string& Name)
{
    return ClientDataSet1->Active() && ClientDataSet1->Locate("NCONDITION;CREATOR;PROGRAMME", SchemeKey(Name));
}

// Only visible buttons count towards the toolbar's right edge.
void TfrmBaseGene::FitSchemeToolBar()
{
    int right = 0;
    for (int i = 0; i < ToolBar1->ButtonCount(); ++i) {
        const TToolButton* b = ToolBar1->Buttons(i);
        if (b->Visible()) right = std::max(right, b->Left() + b->Width());
    }
    // When the panel is already wide enough, nothing changes. Example: buttons reaching 260
    // against a 240-wide panel widen the window by 20 and set the panel to 260.
    if (right <= pnlCondition->Width()) return;
    // The window grows with the panel, so the option pages keep their width.
    SetWidth(Width() + right - pnlCondition->Width());
    pnlCondition->SetWidth(right);
}

// Moving focus to the list makes the field being left run its exit checks. A date that fails there
// sets ValidationFailed.
void TfrmBaseGene::btnInsertClick(TObject*)
{
    ValidationFailed = false;
    if (lstCondition->CanFocus()) lstCondition->SetFocus();
    // Raising EAbort ends the click here when the field being left failed its check.
    if (ValidationFailed) throw EAbort();
}

// Nothing happens without a selected item, or when its scheme is not in the loaded list.
void TfrmBaseGene::btnOpenClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    if (!item || !LocateScheme(item->Caption())) return;
    const std::string fields = VarToStr(ClientDataSet1->FieldByName("SCONDITION")->Value());
    const std::string values = VarToStr(ConvertFromDatabase(ClientDataSet1->FieldByName("VCONDITION")->Value()));
    // A failed restore shows message 200235, and AfterSchemeOpened runs whether or not the restore
    // succeeded.
    if (!RestoreScheme(fields, values)) ShowMessageCode("R", "200235", MsgDlgButton(mbOK), {});
    AfterSchemeOpened();
}

// The question is the localised text followed by the scheme's name, and only Yes continues.
void TfrmBaseGene::btnDeleteClick(TObject*)
{
    TListItem* item = lstCondition->Selected();
    if (!item) return;
    std::string question;
    GetLangString("TfrmBaseGene", "sDeleteProj", question, true, "确实要删除此方案吗？");
    if (ShowMessageDialog(question + item->Caption(), mtConfirmation, MsgDlgButtons({mbYes, mbNo})) != mrYes) return;
    // A non-empty reply is thrown as an error before the list is reloaded, so the list stays as it
    // was.
    const std::string reply = AppClient.DeleteConTable(SchemeKey(item->Caption()));
    if (!reply.empty()) throw EPlatformError(reply);
    LoadSchemeList();
}

// S is the edited name, and the method may change it. Each refusal shows an error and puts the old
// caption back into S, cancelling the edit.
void TfrmBaseGene::lstConditionEdited(TObject*, TListItem* Item, std::string& S)
{
    auto refuse = [&](const char* key, const char* text) {
        std::string message;
        GetLangString("TfrmBaseGene", key, message, true, text);
        ShowMessageDialog(message, mtError, MsgDlgButton(mbOK));
        S = Item->Caption();
    };
    // A name made only of spaces is refused the same way as an empty one.
    if (Trim(S).empty()) return refuse("sProjNameEmpty", "方案名不可空白!");
    int bytes = static_cast<int>(S.size());
    try {
        // The length is counted in bytes of the UI code page, with 936 when the page is not
        // numeric. When conversion fails, the character count is used instead. Under 936 a name of
        // 10 Chinese characters is 20 bytes and passes, while 11 are refused.
        bytes = os::CodePageByteLength(S, StrToIntDef(GetUICodePage(), 936));
    } catch (const std::exception&) {
    }
    if (bytes > 20) return refuse("sProjNameError", "方案名长度不可大于20!");
    for (int i = 0; i < lstCondition->Items()->Count(); ++i) {
        const TListItem* other = lstCondition->Items()->Item(i);
        // The duplicate test compares exact text, so names that differ only in case count as
        // different.
        if (other != Item && other->Caption() == S) return refuse("sProjNameExist", "此方案名称已经存在！");
    }
    // An unchanged name needs no server call.
    if (S == Item->Caption()) return;
    const std::string old = Item->Caption();
    // The server renames using the old and new keys. On a refused rename the old caption is
    // restored before the error is raised.
    const std::string reply = AppClient.ChangeConName(SchemeKey(old), SchemeKey(S));
    if (!reply.empty()) {
        refuse("sFailedRename", "更改方案名失败!");
        throw EPlatformError(reply);
    }
    // The loaded row is updated too, so a later open or delete locates the scheme by its new name.
    if (LocateScheme(old)) {
        ClientDataSet1->Edit();
        ClientDataSet1->FieldByName("NCONDITION")->SetValue(ToDatabase(Variant(S)));
        ClientDataSet1->Post();
    }
}

// The view change is wrapped in BeginUpdate and EndUpdate on the items, and the matching menu item
// is checked.
void TfrmBaseGene::SetSchemeView(TViewStyle Style, TMenuItem* Item)
{
    lstCondition->Items()->BeginUpdate();
    lstCondition->SetViewStyle(Style);
    lstCondition->Items()->EndUpdate();
    Item->SetChecked(true);
}

void TfrmBaseGene::ViewIconExecute(TObject*) { SetSchemeView(vsIcon, N7); }
void TfrmBaseGene::ViewSmallIconExecute(TObject*) { SetSchemeView(vsSmallIcon, N8); }
void TfrmBaseGene::ViewListExecute(TObject*) { SetSchemeView(vsList, N9); }
void TfrmBaseGene::ViewReportExecute(TObject*) { SetSchemeView(vsReport, N10); }

// Each click moves the tag 0, 1, 2, 3 and back to 0, then applies the view at that position.
// Example: tag 3 becomes 0, which gives the icon view, and a first click from tag 0 gives small
// icons.
void TfrmBaseGene::ToolButton1Click(TObject*)
{
    using TView = void (TfrmBaseGene::*)(TObject*);
    static constexpr TView views[] = {&TfrmBaseGene::ViewIconExecute, &TfrmBaseGene::ViewSmallIconExecute,
                                      &TfrmBaseGene::ViewListExecute, &TfrmBaseGene::ViewReportExecute};
    ToolButton1->SetTag((ToolButton1->Tag() + 1) % 4);
    (this->*views[ToolButton1->Tag()])(ToolButton1);
}
