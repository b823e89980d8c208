/*
 * Implements the services behind Manager: the link to the application server, the shared context,
 * and the counter, validator and quick-pick automation objects. Each server request goes through
 * the link. The link connects on first use, in-process when the configured server is the local
 * host and by socket otherwise, and sends named calls through the server's CallMethod. While
 * answer keeping is on, a repeated named call is answered from the first reply instead of the
 * server. The validator builds SQL from a fixed table list and sends it as the SimpleSql call; the
 * quick pick shows the validator's rows in a pick list run through the context.
 */
#include "suite/host/HostServices.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/midas/SocketConnection.h"
#include "platform/os/Library.h"
#include "runtime/LibStrs.h"
#include "runtime/OrvaneINI.h"
#include "suite/host/HostMessages.h"
#include "suite/host/HostWindows.h"

namespace {

// The class name of the application server object.
constexpr const char* ServerClass = "ReportCounterS.dmReportCounter";

// Element i of an array (from its low bound), or the value itself for i = 0
// when it is no array; unassigned when missing.
Variant Element(const Variant& v, int i)
{
    if (!VarIsArray(v)) return i == 0 ? v : Variant();
    return VarArrayItem(v, i);
}

std::string ElementText(const Variant& v, int i)
{
    const Variant e = Element(v, i);
    return VarIsArray(e) ? std::string() : VarToStr(e);
}

// Grows the argument vector with unassigned variants, so the reference to position i is always
// valid. Callers read a missing argument as empty, and can write a result back into it, as Check
// does with position 4.
Variant& Arg(std::vector<Variant>& args, std::size_t i)
{
    if (args.size() <= i) args.resize(i + 1);
    return args[i];
}

// Key is a condition with one "%s", which receives the quoted key.
struct TTableSql {
    const char* Table;
    const char* Select; // the columns, key first
    const char* Key;
    const char* Filter; // what queries and pick lists leave out ("" for nothing)
};

// The COALESCE defaults keep nulls out of the rows. GENES is not in this list; Query reads it
// separately through LoadTable.
const TTableSql TableSql[] = {
    {"ADMMB",
     "PROGRAM_ID, COALESCE(PROGRAM_NAME, '') AS PROGRAM_NAME, COALESCE(SYSTEM_CODE, '') AS SYSTEM_CODE, "
     "COALESCE(PROGRAM_KIND, '') AS PROGRAM_KIND, COALESCE(NO_DIRECT_RUN, 'N') AS NO_DIRECT_RUN, "
     "COALESCE(WANT_LOG, 'N') AS WANT_LOG, COALESCE(LIBRARY, '') AS LIBRARY, COALESCE(VERSION, '') AS VERSION, "
     "COALESCE(ENGLISH_NAME, '') AS ENGLISH_NAME",
     "UPPER(PROGRAM_ID) = UPPER(%s)", ""},
    {"KVTMA",
     "USER_ID, COALESCE(USER_NAME, '') AS USER_NAME, COALESCE(MOBILE, '') AS MOBILE, COALESCE(EMAIL, '') AS EMAIL",
     "USER_ID = %s", "COALESCE(DISABLED, 'N') <> 'Y'"},
    {"CMSMF",
     "MF001, COALESCE(MF002, '') AS MF002, COALESCE(AMOUNT_DECIMALS, 0) AS AMOUNT_DECIMALS, "
     "COALESCE(ENGLISH_NAME, '') AS ENGLISH_NAME",
     "MF001 = %s", ""},
};

// The output names of a select list ("X AS Y" gives Y).
std::string FieldList(const std::string& select)
{
    // Splits at commas outside parentheses, so the commas inside COALESCE(...) do not split an
    // item. Each name is the text after the item's last " AS ", else the whole item. Example:
    // "MF001, COALESCE(MF002, '') AS MF002" gives "MF001,MF002".
    std::string fields;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= select.size(); ++i) {
        if (i < select.size() && select[i] == '(') ++depth;
        if (i < select.size() && select[i] == ')') --depth;
        if (i == select.size() || (select[i] == ',' && depth == 0)) {
            std::string item = Trim(select.substr(start, i - start));
            const std::size_t as = UpperCase(item).rfind(" AS ");
            if (as != std::string::npos) item = Trim(item.substr(as + 4));
            fields += (fields.empty() ? "" : ",") + item;
            start = i + 1;
        }
    }
    return fields;
}

// A flag from a variant; anything that is no Boolean counts as false.
bool FlagOf(const Variant& v)
{
    // Empty, null and array values are false. A conversion that throws also counts as false, so
    // the call does not fail.
    if (v.IsEmpty() || v.IsNull() || VarIsArray(v)) return false;
    try {
        return v.AsBoolean();
    } catch (const std::exception&) {
        return false;
    }
}

// Only the first occurrence is replaced; each Key condition holds a single "%s".
std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    const std::size_t p = text.find(what);
    if (p != std::string::npos) text.replace(p, what.size(), with);
    return text;
}

} // namespace

// Server link -----------------------------------------------------------------

THostServerLink::THostServerLink() = default;
THostServerLink::~THostServerLink() { Disconnect(); }

namespace {

// The first application server of the client configuration. Its
// certificate authority file becomes the process's, so that every socket
// connection, the modules' too, checks the server the same way.
std::pair<std::string, int> ConfiguredServer()
{
    // Throws EOleError with the configuration's error code and detail when there is no server
    // list. ServerList(0, 0) is the address of the first server and ServerList(1, 0) its port.
    TOrvaneIniC config;
    if (!config.ErrorCode.empty() || !VarIsArray(config.ServerList))
        throw EOleError("The client configuration names no application server (" +
                        (config.ErrorCode.empty() ? std::string("no server list") : config.ErrorCode) +
                        (config.ErrorDetail.empty() ? std::string() : ": " + config.ErrorDetail) + ")");
    // These settings are process-wide and are set again on each call, before any connection opens.
    midas::SetDefaultTlsCaFile(config.TlsCaFile);
    midas::SetAllowClearTextLogin(config.AllowClearTextLogin);
    return {Trim(VarToStr(config.ServerList(0, 0))), static_cast<int>(config.ServerList(1, 0).AsInteger())};
}

} // namespace

bool LogInToAppServer(TMidasLogin login, const std::function<std::string()>& password)
{
    const auto [address, port] = ConfiguredServer();
    // When the server runs in this process, no password is asked for and the result is false.
    if (IsLocalHost(address)) return false; // the server runs in this process: no login
    // Decided before the password is asked for or anything is sent.
    midas::CheckLoginTransport(address, midas::DefaultTlsCaFile());
    if (midas::DefaultTlsCaFile().empty() && !midas::IsLoopbackHost(address))
        std::cerr << "orvane-host: WARNING: AllowClearTextLogin: the password goes to " << address
                  << " in clear text, readable on the network" << std::endl;
    // The password callback runs once, before the first try, and is not asked again when a busy
    // server is retried.
    login.Password = password();
    // The server answers a login within its LoginTimeout (5 s), at worst
    // that it is busy; the wait here is longer, so an answer is never missed.
    // A busy server (many people opening the window at the same moment) is
    // asked again after a growing pause, up to 4 s and varied so that the
    // waiting hosts do not all come back together, for up to a minute.
    constexpr int loginWaitMs = 15000;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        try {
            midas::LoginAsDefault(address, port, login, loginWaitMs);
            return true;
        } catch (const EMidasRemoteError& e) {
            // Only the "server is busy" answer is retried. Any other remote error, and any other
            // exception type, propagates at once.
            if (e.Message().find("server is busy") == std::string::npos) throw;
            // The pause doubles with each attempt: 500 ms on attempt 1 (250 << 1), then 1000 and
            // 2000, and 4000 from attempt 4 on. The wait drawn from it lies between half the pause
            // and the whole pause, so 2000 to 4000 ms once the cap is reached.
            const int pause = std::min(4000, 250 << std::min(attempt, 4));
            const auto wait = std::chrono::milliseconds(pause / 2 + static_cast<int>(jitter() % (pause / 2 + 1)));
            // Gives up instead of sleeping past the one-minute deadline, and reports how many
            // tries were made.
            if (std::chrono::steady_clock::now() + wait > giveUp)
                throw EOleError("The application server at " + address + " was still busy after " +
                                std::to_string(attempt) + " tries in a minute: " + e.Message());
            std::this_thread::sleep_for(wait);
        }
    }
}

Variant THostServerLink::AppServer()
{
    // The server variant is cached, so no new connection opens until Disconnect clears it.
    if (!FAppServer.IsEmpty()) return FAppServer;
    auto connection = std::make_unique<TSocketConnection>();
    std::tie(connection->Address, connection->Port) = ConfiguredServer();
    connection->ServerName = ServerClass;
    Variant app;
    // A local-host address creates the server object in this process and hands it to the
    // connection. Any other address opens the socket.
    if (IsLocalHost(connection->Address)) {
        connection->SetAppServer(Variant(os::CreateOleObject(ServerClass)));
        app = connection->AppServer();
    } else {
        connection->Open();
        app = connection->AppServer();
    }
    // The connection and the variant are stored only after both steps succeed. A failed open
    // leaves the link unconnected, and the next call tries again.
    FConnection = std::move(connection);
    FAppServer = app;
    return FAppServer;
}

// params is passed by reference and receives the server's second argument back. This holds whether
// the answer came from the server or from a kept answer.
Variant THostServerLink::CallNamed(const std::string& name, Variant& params, const Variant& context)
{
    std::vector<Variant> args = {Variant(name), params, context};
    Variant result;
    if (!FKeepAnswers) {
        result = OleInvoke(AppServer(), "CallMethod", args);
    } else if (!FAnswers->Answer("CallMethod", args, result)) {
        TMidasCall call;
        call.Name = "CallMethod";
        call.Args = args;
        result = OleInvoke(AppServer(), "CallMethod", args);
        call.Answered = call.Ok = true;
        call.ArgsBack = args;
        call.Result = result;
        FAnswers->Add(std::move(call));
    }
    params = args[1];
    return result;
}

void THostServerLink::KeepAnswers(bool keep)
{
    FKeepAnswers = keep;
    // The answer store is made on first use, and every switch, on or off, clears it.
    if (!FAnswers) FAnswers = std::make_unique<TMidasAnswers>();
    FAnswers->Clear();
}

void THostServerLink::Disconnect()
{
    FAppServer = Variant();
    if (FConnection) FConnection->Close();
    FConnection.reset();
}

// Context -----------------------------------------------------------------------

std::string THostContext::DatabaseOr(const std::string& asked) const
{
    // A non-blank asked name wins, trimmed. Otherwise the session database is used, and without
    // one the company code.
    if (!Trim(asked).empty()) return Trim(asked);
    if (!Database.empty()) return Database;
    return Company;
}

TModalResult THostContext::RunWindow(TForm& form)
{
    if (WindowRunner) return WindowRunner(form);
    return form.ShowModal();
}

std::string THostContext::InterfaceLanguage() const
{
    // A language set explicitly overrides the one derived from the client configuration's
    // interface code page.
    if (!Language.empty()) return Language;
    TOrvaneIniC config;
    return TMessageCatalogue::LanguageForCodePage(config.UICodePage);
}

const std::vector<TValidatorTable>& ValidatorTables()
{
    // These are the column captions the pick lists show. The four GENES captions match the four
    // elements Query builds for each GENES row.
    static const std::vector<TValidatorTable> tables = {
        {"ADMMB", {"Program", "Name", "System", "Kind", "No direct run", "Log", "Library", "Version", "English name"}},
        {"KVTMA", {"User", "Name", "Mobile", "E-mail"}},
        {"GENES", {"Scheme", "User", "Program", "Created"}},
        {"CMSMF", {"Currency", "Name", "Decimals", "English name"}},
    };
    return tables;
}

// Counter -------------------------------------------------------------------------

THostCounter::THostCounter(std::shared_ptr<THostContext> context) : FContext(std::move(context))
{
    RegisterMethod("GetCounter", [this](std::vector<Variant>& args) -> Variant {
        // The counter name is trimmed and upper-cased. Without an array context, the session's
        // company and database are sent. Argument 1 is passed by reference, so parameters the
        // server changes reach the caller.
        const std::string name = UpperCase(Trim(VarToStr(Arg(args, 0))));
        Variant context = Arg(args, 2);
        if (!VarIsArray(context)) context = VarArrayOf({Variant(FContext->Company), Variant(FContext->Database)});
        return FContext->Server.CallNamed(name, Arg(args, 1), context);
    });
    RegisterMethod("GetSysInfo", [this](std::vector<Variant>& args) -> Variant {
        const auto params = SystemParameters(VarToStr(Arg(args, 0)));
        if (params.empty()) return Variant();
        // The result has two rows: row 0 holds the names, row 1 the values, with one column per
        // parameter. With no parameters it is unassigned.
        Variant result = VarArrayCreate({0, 1, 0, static_cast<int>(params.size()) - 1});
        for (std::size_t i = 0; i < params.size(); ++i) {
            result(0, static_cast<int>(i)) = Variant(params[i].first);
            result(1, static_cast<int>(i)) = Variant(params[i].second);
        }
        return result;
    });
}

std::vector<std::pair<std::string, std::string>> THostCounter::SystemParameters(const std::string& company)
{
    // A blank company means the session's company.
    const std::string c = Trim(company).empty() ? FContext->Company : Trim(company);
    Variant params = VarArrayOf({Variant(c)});
    const Variant rows = FContext->Server.CallNamed("SystemParameters", params,
                                                    VarArrayOf({Variant(c), Variant(FContext->DatabaseOr(""))}));
    std::vector<std::pair<std::string, std::string>> result;
    if (!VarIsArray(rows)) return result;
    // Elements 0 and 1 of each row are the parameter's name and value.
    for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r)
        result.emplace_back(VarToStr(rows[r][0]), VarToStr(rows[r][1]));
    return result;
}

// Validator -----------------------------------------------------------------------

THostValidator::THostValidator(std::shared_ptr<THostContext> context) : FContext(std::move(context))
{
    RegisterProperty(
        "ProductID", [this] { return Variant(ProductID); },
        [this](const Variant& v) { ProductID = static_cast<int>(v.AsInteger()); });
    RegisterProperty(
        "BaseLimited", [this] { return Variant(BaseLimited); }, [this](const Variant& v) { BaseLimited = VarToStr(v); });
    // CheckValue looks up one record by key and QueryData returns the matching rows. Both put
    // their answer into argument 4 and return whether any row was found.
    RegisterMethod("CheckValue", [this](std::vector<Variant>& args) { return Variant(Check(args, false)); });
    RegisterMethod("QueryData", [this](std::vector<Variant>& args) { return Variant(Check(args, true)); });
}

Variant THostValidator::Query(const std::string& table, const std::string& database, const Variant& params, bool keyed)
{
    const std::string name = UpperCase(Trim(table));
    const std::string key = ElementText(params, 0);
    // keyed forces a key condition even when the key is empty, so a check without a key looks for
    // an empty key instead of listing the table. A query filters by key only when a key is given.
    const bool byKey = keyed || !key.empty();
    // For GENES the user defaults to the session user, and both a user and a program are required.
    // The rows come from the provider packet after LoadTable, and each kept row is cut down to its
    // elements 0, 1, 2 and 5.
    if (name == "GENES") {
        const std::string user = ElementText(params, 1).empty() ? FContext->User : ElementText(params, 1);
        const std::string program = ElementText(params, 2);
        if (Trim(user).empty() || Trim(program).empty()) return Variant();
        const Variant app = FContext->Server.AppServer();
        OleInvoke(app, "LoadTable", {VarArrayOf({Variant(user), Variant(program)})});
        const Variant packet = OleInvoke(app, "GetProviderData", {Variant("pvdConSave")});
        const Variant rows = Element(packet, 1);
        std::vector<Variant> found;
        if (VarIsArray(rows))
            for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
                const Variant& row = rows[r];
                if (byKey && ElementText(row, 0) != key) continue;
                found.push_back(VarArrayOf({Element(row, 0), Element(row, 1), Element(row, 2), Element(row, 5)}));
            }
        if (found.empty()) return Variant();
        return VarArrayOf(found);
    }
    for (const TTableSql& t : TableSql) {
        if (name != t.Table) continue;
        std::string sql = std::string("SELECT ") + t.Select + " FROM $$" + t.Table;
        std::string where;
        if (byKey) where = Replace(t.Key, "%s", QuotedStr(key));
        // The filter applies only to queries and pick lists, so a keyed check also finds a row the
        // filter would hide, such as a disabled user.
        if (!keyed && *t.Filter) where += (where.empty() ? "" : " AND ") + std::string(t.Filter);
        if (!where.empty()) sql += " WHERE " + where;
        sql += " ORDER BY 1";
        // The output column names are sent with the SQL, taken from the select list by FieldList.
        Variant call = VarArrayOf({Variant(sql), Variant(FieldList(t.Select))});
        return FContext->Server.CallNamed(
            "SimpleSql", call, VarArrayOf({Variant(FContext->Company), Variant(FContext->DatabaseOr(database))}));
    }
    // A table name in neither GENES nor TableSql throws instead of returning nothing.
    throw EOleError("The validator knows no table '" + Trim(table) + "'");
}

bool THostValidator::Check(std::vector<Variant>& args, bool query)
{
    const std::string table = UpperCase(Trim(VarToStr(Arg(args, 0))));
    const std::string database = VarToStr(Arg(args, 2));
    Variant& result = Arg(args, 4);
    // The result is cleared first, so a failed check leaves argument 4 unassigned.
    result = Variant();
    const Variant rows = Query(table, database, Arg(args, 3), !query);
    // A non-array answer or an empty array means nothing was found.
    if (!VarIsArray(rows) || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1)) return false;
    if (query) {
        result = rows;
        return true;
    }
    Variant record = rows[VarArrayLowBound(rows, 1)];
    // For a program the key column is dropped: a row with columns 0 to 8 becomes a record with
    // columns 0 to 7.
    if (table == "ADMMB") {
        // The record of a program is the row after its key.
        const int high = VarArrayHighBound(record, 1);
        Variant rest = VarArrayCreate({0, high - 1});
        for (int k = 1; k <= high; ++k) rest[k - 1] = record[k];
        record = rest;
    }
    result = record;
    return true;
}

// Quick pick ----------------------------------------------------------------------

THostQuickPick::THostQuickPick(std::shared_ptr<THostContext> context) : FContext(std::move(context))
{
    RegisterMethod("F2GetData", [this](std::vector<Variant>& args) { return F2GetData(Arg(args, 0)); });
    RegisterMethod("GetPhrase", [](std::vector<Variant>&) { return Variant(std::string()); });
    RegisterMethod("ShowInputDay", [this](std::vector<Variant>& args) { return ShowInputDay(Arg(args, 0)); });
}

Variant THostQuickPick::F2GetData(const Variant& request)
{
    const std::string table = UpperCase(Trim(ElementText(request, 0)));
    const Variant params = Element(request, 2);
    // The request's elements are 0 the table, 2 the query parameters, 3 the several-rows flag, 4
    // the default key and 6 the database.
    const bool several = FlagOf(Element(request, 3));
    const std::string defaultKey = Trim(ElementText(request, 4));
    const std::string database = ElementText(request, 6);

    // A temporary validator shares the session context. Its unkeyed query applies the table's
    // filter.
    THostValidator validator(FContext);
    const Variant rows = validator.Query(table, database, params, false);
    if (!VarIsArray(rows)) return Variant();
    std::vector<std::string> columns;
    // A table without captions leaves the columns empty.
    for (const TValidatorTable& t : ValidatorTables())
        if (t.Name == table) columns = t.Columns;
    std::unique_ptr<TPickListForm> form(new TPickListForm(Application, table, columns, rows, several, defaultKey));
    form->SetTable(table);
    // A cancelled pick list gives an unassigned result.
    if (FContext->RunWindow(*form) != mrOk) return Variant();
    return form->PickedRows();
}

Variant THostQuickPick::ShowInputDay(const Variant& request)
{
    // The request is either a bare start date or [flag, start]; the flag reaches the date form
    // only in the array form. A cancelled form gives "".
    const bool roc = VarIsArray(request) && FlagOf(Element(request, 0));
    const std::string start = VarIsArray(request) ? ElementText(request, 1) : VarToStr(request);
    std::unique_ptr<TDatePickForm> form(new TDatePickForm(Application, start, roc, FContext->InterfaceLanguage()));
    if (FContext->RunWindow(*form) != mrOk) return Variant(std::string());
    return Variant(form->Date());
}
