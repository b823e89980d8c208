#pragma once
// The interface of a server library ("<ProgramID>S.so"): the part of a
// program that does its work on the application server, or in the client's
// process when the server is local.
//
// The library exports
//     extern "C" TSvrController* GetSvrController();
// which returns a new controller; the caller owns it and frees it with
// delete. Per run the caller calls Execute once with the run array and then
// GetMessages, also when Execute raised.
//
// Before Execute the runner hands the controller its run context
// (SetRunContext): the library reaches the company database, the server's
// folders and its log through it alone, so it runs the same under the
// application server and in a client's process.
//
// Run array (indexed from 0), by the program's kind letter:
//   "B" (batch):  [JobNo, Company, User, Values, Database, SubJob, ProductNumber]
//   otherwise:    [JobNo, Extra, Company, User, Database, Values, One, Kind,
//                  SubJob, ProductNumber, 1, interface code page text]
// Values is element 2 of the job parameters (the option values, indexed from
// 1); SubJob is the first 8 characters of the job number + "0001".
#include <functional>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"

// What a server library runs with, given by whoever runs it: the
// application server, or a client whose server is in its own process.
struct TSvrRunContext {
    // The application server's installation folder, ending in "/".
    std::string InstallPath;
    // The connection string of a company database by name, its BusyTimeout
    // the server's wait for another connection's lock; raises for a database
    // the server does not have.
    std::function<std::string(const std::string& Database)> CompanyConnection;
    // Writes a line to the log of whoever runs the library.
    std::function<void(const std::string& Line)> Log;
};

class TSvrController {
public:
    virtual ~TSvrController() = default;
    // The messages of the last run (UTF-8 text, lines ended by CR LF).
    virtual std::string GetMessages() = 0;
    // Runs the job; an exception means the run failed.
    virtual void Execute(const Variant& RunArray) = 0;

    void SetRunContext(const TSvrRunContext& Context) { FRunContext = Context; }

protected:
    const TSvrRunContext& RunContext() const { return FRunContext; }

private:
    TSvrRunContext FRunContext;
};

// The name and signature of the export.
inline constexpr const char* SvrControllerExport = "GetSvrController";
using TGetSvrController = TSvrController*();

// A library may also export
//     extern "C" bool JobFinished(const TSvrRunContext& Context,
//                                 const Variant& RunArray, std::string& Report);
// true when the job of the run array had done its work before (its result is
// stored), with a report of that result. A server that stopped while the job
// ran asks it on its restart; a job without it counts as not finished.
inline constexpr const char* JobFinishedExport = "JobFinished";
using TJobFinished = bool(const TSvrRunContext& Context, const Variant& RunArray, std::string& Report);

// What running a server library gave.
struct TLibraryRun {
    bool Ok = false;
    std::string Messages; // the library's GetMessages, also of a failed run
    std::string Error;    // why the run failed

    // What a job keeps of the run: the messages, then, when it failed, the
    // reason on a line of its own.
    std::string Report() const;
};

// Runs a server library, the one way both the application server and a
// client with the server in its own process do: FileName is loaded from
// Folders only (never by the system's search), its controller is made and
// given Context, runs RunArray once, and its messages are read also when it
// raised; the controller is freed before the library is unloaded. A library
// that cannot be loaded, lacks the export or gives no controller fails the
// run with the reason in Error.
TLibraryRun RunSvrLibrary(const std::string& FileName, const std::vector<std::string>& Folders,
                          const Variant& RunArray, const TSvrRunContext& Context);

// The sub-job of a job: its number's first 8 characters + "0001".
inline std::string SubJobOf(const std::string& JobNo) { return JobNo.substr(0, 8) + "0001"; }

// Builds the run array for a program's kind letter, as described above.
inline Variant MakeSvrRunArray(const std::string& JobNo, const std::string& Kind, const std::string& Company,
                               const std::string& User, const std::string& Database, const Variant& Values,
                               int ProductNumber, const std::string& Extra = "", const std::string& CodePage = "936")
{
    const std::string subJob = SubJobOf(JobNo);
    const std::string kind = UpperCase(Kind);
    if (kind == "B")
        return VarArrayOf({Variant(JobNo), Variant(Company), Variant(User), Values, Variant(Database), Variant(subJob),
                           Variant(ProductNumber)});
    return VarArrayOf({Variant(JobNo), Variant(Extra), Variant(Company), Variant(User), Variant(Database), Values,
                       Variant(1), Variant(kind), Variant(subJob), Variant(ProductNumber), Variant(1),
                       Variant(CodePage)});
}
