/*
 * Implements the late-bound TdmReportCounter object. The constructor registers each method and
 * property by name as a lambda that checks its argument count and forwards to the shared
 * TAppServer with the object's session. Failures take three forms: methods registered through
 * Method raise, Request and Request1 return "ERROR", and the scheme methods return the reason as
 * text. All three store the failure text in FLastError for ErrorDescript. FHeldJobs gathers the
 * client-run jobs this object submitted or ran, and the destructor hands them to
 * ReleaseDirectJobs. GetProviderData reads the user and program stored by a prior LoadTable.
 */
#include "suite/appserver/ReportCounterS.h"

#include "platform/core/SysUtils.h"
#include "suite/appserver/AppServer.h"

namespace {

// Extra arguments are ignored; only too few raise, naming the method and the shape it expects.
void NeedArgs(const std::vector<Variant>& args, std::size_t n, const char* method, const char* shape)
{
    if (args.size() < n) throw EAppServerError(std::string(method) + " expects " + shape);
}

// An object made in the client's own process: no login, a Local session.
const TAutoClassRegistration Registration(AppServerClassName, [] {
    // Each creation makes a new object around the process's current TAppServer.
    TMidasSession local;
    local.Local = true;
    return std::make_shared<TdmReportCounter>(TAppServer::Current(), local);
});

} // namespace

// EPlatformError is rethrown with its own type. Any other std::exception is converted to
// EAppServerError with the same text. Both record the text first. An exception not derived from
// std::exception passes through without touching FLastError.
void TdmReportCounter::Method(std::string name, TAutoMethod method)
{
    RegisterMethod(std::move(name), [this, method = std::move(method)](std::vector<Variant>& args) -> Variant {
        try {
            return method(args);
        } catch (const EPlatformError& e) {
            FLastError = e.Message();
            throw;
        } catch (const std::exception& e) {
            FLastError = e.what();
            throw EAppServerError(e.what());
        }
    });
}

// Jobs whose final status arrived through UpdateStatus1 have already been erased, so only
// unfinished client-run jobs are handed over.
TdmReportCounter::~TdmReportCounter() { FServer->ReleaseDirectJobs(FHeldJobs); }

TdmReportCounter::TdmReportCounter(std::shared_ptr<TAppServer> server, TMidasSession session)
    : FServer(std::move(server)), FSession(std::move(session))
{
    // Shared by Request and Request1. The direct form needs a second argument, the computer name,
    // and holds the returned job. No failure escapes: it is logged and recorded, and the client
    // gets "ERROR".
    auto request = [this](std::vector<Variant>& args, bool direct) -> Variant {
        try {
            NeedArgs(args, direct ? 2 : 1, direct ? "Request1" : "Request",
                     direct ? "(job parameters, computer name)" : "(job parameters)");
            const std::string job =
                FServer->SubmitJob(FSession, args[0], direct ? VarToStr(args[1]) : std::string(), direct);
            // Only direct jobs are held, because only those are run by the client.
            if (direct) FHeldJobs.insert(job);
            return Variant(job);
        } catch (const std::exception& e) {
            FLastError = e.what();
            TAppServer::Log(std::string(direct ? "Request1" : "Request") + " refused: " + FLastError);
            return Variant("ERROR");
        }
    };
    // Both registrations hold copies of the lambda, which all point at this object's state.
    RegisterMethod("Request", [request](std::vector<Variant>& args) { return request(args, false); });
    RegisterMethod("Request1", [request](std::vector<Variant>& args) { return request(args, true); });
    RegisterMethod("ErrorDescript", [this](std::vector<Variant>&) { return Variant(FLastError); });
    // Nothing here clears FLastError, so after a later success ErrorDescript still shows the last
    // failure.
    RegisterProperty("ErrorDescript", [this] { return Variant(FLastError); });

    Method("ExecSvrDLL", [this](std::vector<Variant>& args) {
        // Twelve arguments are required, but positions 2, 5, 9 and 10 are not read. An empty
        // product number (index 11) falls back to DefaultProductNumber.
        NeedArgs(args, 12, "ExecSvrDLL",
                 "(job, program ID, \"\", company, user, server class, kind, database, values, 1, sub job, "
                 "product number)");
        FServer->ExecServerLibrary(FSession, VarToStr(args[0]), VarToStr(args[1]), VarToStr(args[3]),
                                   VarToStr(args[4]), VarToStr(args[6]), Trim(VarToStr(args[7])), args[8],
                                   args[11].IsEmpty() ? DefaultProductNumber : args[11].AsInteger());
        // The job is held only when ExecServerLibrary returned; if it raised, this line is
        // skipped.
        FHeldJobs.insert(VarToStr(args[0]));
        return Variant();
    });
    Method("UpdateStatus1", [this](std::vector<Variant>& args) {
        NeedArgs(args, 2, "UpdateStatus1", "(job, messages, date and time[, failed])");
        // A client whose run failed says so in a fourth argument.
        const bool failed = args.size() > 3 && !args[3].IsEmpty() && !args[3].IsNull() && args[3].AsBoolean();
        // A call with only two arguments passes an empty Variant as the date and time.
        FServer->UpdateStatus(FSession, VarToStr(args[0]), VarToStr(args[1]), args.size() > 2 ? args[2] : Variant(),
                              failed);
        // The job is released from the hold only after UpdateStatus succeeds; if that raises, the
        // destructor still hands the job over.
        FHeldJobs.erase(VarToStr(args[0]));
        return Variant();
    });
    Method("GetPower", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "GetPower", "([database, user, program ID, \"\"])");
        return FServer->GetPower(FSession, args[0]);
    });
    // A constant; the method and the property below answer the same SqlTypeSqlite value.
    Method("SQLType", [](std::vector<Variant>&) { return Variant(SqlTypeSqlite); });
    RegisterProperty("SQLType", [] { return Variant(SqlTypeSqlite); });

    Method("LoadTable", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "LoadTable", "([user, program ID])");
        // args[0] must be an array of [user, program]; if either item is blank, the call raises.
        const Variant user = VarArrayItem(args[0], 0);
        const Variant program = VarArrayItem(args[0], 1);
        if (Trim(VarToStr(user)).empty() || Trim(VarToStr(program)).empty())
            throw EAppServerError("LoadTable expects [user, program ID]");
        // The owner check comes first, so a refused call leaves the previous selection unchanged.
        FServer->CheckOwner(FSession, VarToStr(user), "The schemes of '" + VarToStr(user) + "'");
        FTableUser = VarToStr(user);
        FTableProgram = VarToStr(program);
        // Stays true for the life of the object; a later LoadTable only replaces the user and
        // program.
        FTableLoaded = true;
        return Variant();
    });
    Method("GetProviderData", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "GetProviderData", "(provider name)");
        const std::string provider = Trim(VarToStr(args[0]));
        // pvdConSave is the only provider, and its name is matched case-insensitively.
        if (!SameText(provider, "pvdConSave")) throw EAppServerError("Unknown provider '" + provider + "'");
        if (!FTableLoaded) throw EAppServerError("The provider pvdConSave needs LoadTable first");
        return FServer->SchemePacket(FSession, FTableUser, FTableProgram);
    });

    // Never raises for the client. Too few arguments yield "<name>: missing arguments" and an
    // exception yields its text. "" means success, and only a non-empty reply is recorded as the
    // last error.
    auto textResult = [this](std::vector<Variant>& args, std::size_t n, const char* name,
                             const std::function<std::string()>& body) -> Variant {
        std::string reply;
        try {
            if (args.size() < n) reply = std::string(name) + ": missing arguments";
            else reply = body();
        } catch (const std::exception& e) {
            reply = e.what();
        }
        if (!reply.empty()) FLastError = reply;
        return Variant(reply);
    };
    RegisterMethod("InsertConTable", [this, textResult](std::vector<Variant>& args) {
        // The body captures args by reference; that is sound because it runs inside this same
        // textResult call.
        return textResult(args, 1, "InsertConTable", [&] { return FServer->InsertScheme(FSession, args[0]); });
    });
    RegisterMethod("DeleteConTable", [this, textResult](std::vector<Variant>& args) {
        return textResult(args, 1, "DeleteConTable", [&] { return FServer->DeleteScheme(FSession, args[0]); });
    });
    RegisterMethod("ChangeConName", [this, textResult](std::vector<Variant>& args) {
        return textResult(args, 2, "ChangeConName", [&] { return FServer->RenameScheme(FSession, args[0], args[1]); });
    });

    Method("CallMethod", [this](std::vector<Variant>& args) {
        NeedArgs(args, 3, "CallMethod", "(name, parameters, [company, database])");
        // The parameters and the [company, database] array are passed through unconverted.
        return FServer->CallNamed(FSession, VarToStr(args[0]), args[1], args[2]);
    });
    Method("JobStatus", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "JobStatus", "(job number)");
        return FServer->JobInfo(FSession, VarToStr(args[0]));
    });
    Method("CancelJob", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "CancelJob", "(job number)");
        FServer->CancelJob(FSession, VarToStr(args[0]));
        return Variant();
    });
    Method("RunJobNow", [this](std::vector<Variant>& args) {
        NeedArgs(args, 1, "RunJobNow", "(job number)");
        FServer->RunJobNow(FSession, VarToStr(args[0]));
        return Variant();
    });
}
