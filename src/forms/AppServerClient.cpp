/*
 * Gives the server's calls typed signatures. Each method packs its arguments into a Variant vector
 * in the order the server expects and passes them to Invoke. Invoke first looks for a kept
 * start-up answer with the same name and arguments, and otherwise calls the server object by name.
 * The static *Args helpers are shared with TStartup, so a call queued at start-up and its later
 * live namesake build identical arguments, which is what lets a kept answer match. Answered uses
 * the same matching for a CallMethod the window makes elsewhere.
 */
#include "forms/AppServerClient.h"

#include "platform/core/Automation.h"
#include "platform/core/SysUtils.h"
#include "platform/data/RemoteProvider.h"
#include "platform/midas/SocketConnection.h"
#include "runtime/LibStrs.h"

Variant TAppServerClient::Invoke(const char* name, std::vector<Variant>& args)
{
    // Cleared on entry so LastCallLost describes only this call, including one answered from the
    // kept answers.
    FLost = false;
    Variant result;
    // A kept answer returns before the server object is even fetched.
    if (FAnswers.Answer(name, args, result)) return result;
    // With no server function the call goes to an empty Variant; the IsObject test below keeps
    // that failure from being reported as a lost connection.
    const Variant server = FServer ? FServer() : Variant();
    try {
        return OleInvoke(server, name, args);
    } catch (const EMidasRemoteError&) {
        throw; // the server answered: a refusal, not a lost connection
    } catch (const EOleError& e) {
        // The socket connection raises EOleError when the server cannot be
        // reached; an object in the process never does for its own errors.
        if (server.IsObject()) ConnectionLost(e.Message());
        throw;
    }
}

void TAppServerClient::ConnectionLost(const std::string& reason)
{
    FLost = true;
    if (OnConnectionError) OnConnectionError(reason);
}

std::string TAppServerClient::Request(const Variant& params)
{
    std::vector<Variant> args = {VarAnsiToWide(params, SystemCodePage)};
    return VarToStr(Invoke("Request", args));
}

std::string TAppServerClient::Request1(const Variant& params, const std::string& computer)
{
    // Only the job parameters are converted from the system code page to wide text; the computer
    // name is passed as it is.
    std::vector<Variant> args = {VarAnsiToWide(params, SystemCodePage), Variant(computer)};
    return VarToStr(Invoke("Request1", args));
}

std::string TAppServerClient::ErrorDescript()
{
    std::vector<Variant> args;
    return VarToStr(Invoke("ErrorDescript", args));
}

void TAppServerClient::ExecSvrDLL(const TServerRun& run)
{
    // The third argument is always an empty text and the tenth always 1, in the order TServerRun's
    // comment lists.
    std::vector<Variant> args = {run.Job,        run.ProgramID, "",         run.Company, run.User,
                                 run.ServerClass, run.Kind,     run.Database, run.Values, 1,
                                 run.SubJob,      run.ProductNumber};
    Invoke("ExecSvrDLL", args);
}

Variant TAppServerClient::JobStatus(const std::string& job)
{
    std::vector<Variant> args = {Variant(job)};
    return Invoke("JobStatus", args);
}

void TAppServerClient::UpdateStatus1(const std::string& job, const std::string& messages, TDateTime when,
                                     bool failed)
{
    std::vector<Variant> args = {Variant(job), Variant(messages), Variant::FromDateTime(when)};
    // The failure flag is appended only when true, so a successful run sends three arguments and a
    // failed one four.
    if (failed) args.push_back(Variant(true));
    Invoke("UpdateStatus1", args);
}

std::vector<Variant> TAppServerClient::GetPowerArgs(const std::string& database, const std::string& user,
                                                   const std::string& program)
{
    // One argument: an array of database, user, program and an empty text as its fourth element.
    return {VarArrayOf({Variant(database), Variant(user), Variant(program), Variant(std::string())})};
}

Variant TAppServerClient::GetPower(const std::string& database, const std::string& user, const std::string& program)
{
    std::vector<Variant> args = GetPowerArgs(database, user, program);
    return Invoke("GetPower", args);
}

Variant TAppServerClient::GetProviderData(const std::string& provider)
{
    std::vector<Variant> args = {Variant(provider)};
    return Invoke(AppServerProviderMethod, args);
}

int TAppServerClient::SQLType()
{
    std::vector<Variant> args;
    return static_cast<int>(Invoke("SQLType", args).AsInteger());
}

std::vector<Variant> TAppServerClient::LoadTableArgs(const std::string& user, const std::string& program)
{
    return {VarArrayOf({Variant(user), Variant(program)})};
}

void TAppServerClient::LoadTable(const std::string& user, const std::string& program)
{
    std::vector<Variant> args = LoadTableArgs(user, program);
    Invoke("LoadTable", args);
}

std::string TAppServerClient::InsertConTable(const Variant& scheme)
{
    std::vector<Variant> args = {scheme};
    return VarToStr(Invoke("InsertConTable", args));
}

std::string TAppServerClient::DeleteConTable(const Variant& scheme)
{
    std::vector<Variant> args = {scheme};
    return VarToStr(Invoke("DeleteConTable", args));
}

std::string TAppServerClient::ChangeConName(const Variant& scheme, const Variant& newName)
{
    std::vector<Variant> args = {scheme, newName};
    return VarToStr(Invoke("ChangeConName", args));
}

std::vector<Variant> TAppServerClient::CallMethodArgs(const std::string& name, const Variant& params,
                                                     const std::string& company, const std::string& database)
{
    return {Variant(name), params, VarArrayOf({Variant(company), Variant(database)})};
}

Variant TAppServerClient::CallMethod(const std::string& name, Variant& params, const std::string& company,
                                     const std::string& database)
{
    std::vector<Variant> args = CallMethodArgs(name, params, company, database);
    Variant result = Invoke("CallMethod", args);
    // Invoke takes the vector by reference and may change it in place, so the parameters as the
    // server left them are read back from args[1].
    params = args[1];
    return result;
}

std::vector<std::optional<double>> TAppServerClient::ExchangeRates(const std::vector<std::string>& currencies,
                                                                   const std::string& date, const std::string& company,
                                                                   const std::string& database)
{
    std::vector<std::optional<double>> rates(currencies.size());
    // An empty currency list returns an empty vector without any server call.
    if (currencies.empty()) return rates;
    std::vector<Variant> codes;
    for (const std::string& c : currencies) codes.emplace_back(c);
    // The parameters are [array of currency codes, "T", date], sent through CallMethod under the
    // name "ExchangeRate".
    Variant params = VarArrayOf({VarArrayOf(codes), Variant("T"), Variant(date)});
    const Variant reply = CallMethod("ExchangeRate", params, company, database);
    // A reply with a different count raises before any rate is stored. For example, two currencies
    // asked for and three rates back.
    if (!VarIsArray(reply) || VarArrayCount(reply) != static_cast<int>(currencies.size()))
        throw EOleError("The server's exchange rates do not match the currencies asked for");
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const Variant rate = VarArrayItem(reply, static_cast<int>(i));
        // An empty or null entry stays as no value, meaning that currency has no rate.
        if (!rate.IsEmpty() && !rate.IsNull()) rates[i] = rate.AsDouble();
    }
    return rates;
}

// Start-up ------------------------------------------------------------------

void TAppServerClient::TStartup::Add(std::string name, std::vector<Variant> args)
{
    // Calls are appended in the order they are added, with the name and arguments moved in.
    TMidasCall call;
    call.Name = std::move(name);
    call.Args = std::move(args);
    Calls.push_back(std::move(call));
}

void TAppServerClient::TStartup::SQLType() { Add("SQLType", {}); }

void TAppServerClient::TStartup::GetPower(const std::string& database, const std::string& user,
                                          const std::string& program)
{
    Add("GetPower", GetPowerArgs(database, user, program));
}

void TAppServerClient::TStartup::LoadTable(const std::string& user, const std::string& program)
{
    Add("LoadTable", LoadTableArgs(user, program));
}

void TAppServerClient::TStartup::GetProviderData(const std::string& provider)
{
    Add(AppServerProviderMethod, {Variant(provider)});
}

void TAppServerClient::TStartup::CallMethod(const std::string& name, const Variant& params, const std::string& company,
                                            const std::string& database)
{
    Add("CallMethod", CallMethodArgs(name, params, company, database));
}

bool TAppServerClient::Answered(const std::string& name, const Variant& params, const std::string& company,
                                const std::string& database, Variant& result) const
{
    std::vector<Variant> args = CallMethodArgs(name, params, company, database);
    // Matched under "CallMethod" with arguments built by CallMethodArgs, the same shape
    // TStartup::CallMethod queues. It neither contacts the server nor changes the lost flag.
    return FAnswers.Answer("CallMethod", args, result);
}
