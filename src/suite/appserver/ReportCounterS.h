#pragma once
// The application server object "ReportCounterS.dmReportCounter", exported
// by the library ReportCounterS.so. Clients reach it late-bound, over a
// socket connection or created in their own process. Each object keeps the
// text of its last failure (ErrorDescript) and the user and program chosen by
// LoadTable; everything else lives in the process's TAppServer.
//
// Every call runs as the object's session (MidasSession.h): the session of
// the socket connection that created it, or a Local one for an object made
// in the client's own process. The object holds the client-run jobs it
// registered or ran; when it goes (its connection closed) their lease runs.
//
// Methods (arguments in order; all by reference):
//   Request(params)                   job number, or "ERROR" (see ErrorDescript)
//   Request1(params, computer)        as Request, for a direct run by the client
//   ErrorDescript()                   the text of the last failure (also a property)
//   ExecSvrDLL(job, program, "", company, user, server class, kind, database,
//              values, 1, sub job, product number)
//                                     runs the server library now; raises on failure
//   UpdateStatus1(job, messages, date-time)
//                                     final status of a direct run
//   GetPower([database, user, program, ""])
//                                     [user, "database,user,program,rights",
//                                      user name, program name, data-limit text,
//                                      [n, item 1 .. item n]]
//   SQLType()                         1: SQLite
//   LoadTable([user, program])        chooses the schemes the provider delivers
//   GetProviderData(provider)         the packet of "pvdConSave" (RemoteProvider.h)
//   InsertConTable([name, user, yyyymmdd, program, fields, values, replace])
//   DeleteConTable([name, user, program])
//   ChangeConName([old, user, program], [new, user, program])
//                                     "" on success, else the reason
//   CallMethod(name, params, [company, database])
//                                     the named calls of the host's counter
//                                     service: "SimpleSql", "ResultConnectString",
//                                     "ExchangeRate"
//   JobStatus(job)                    [job, program, status, messages, run mode,
//                                      created, started, finished]
//   CancelJob(job)                    stops a periodic job's future runs
//   RunJobNow(job)                    queues one run of a periodic job now
//                                     (both: the job's owner or an admin)
#include <memory>
#include <set>
#include <string>

#include "platform/core/Automation.h"
#include "platform/midas/MidasSession.h"

class TAppServer;

class TdmReportCounter : public TAutoObject {
public:
    TdmReportCounter(std::shared_ptr<TAppServer> server, TMidasSession session);
    ~TdmReportCounter() override;
    const std::string& LastError() const { return FLastError; }

private:
    // Registers a method whose failures become the object's last error.
    void Method(std::string name, TAutoMethod method);

    std::shared_ptr<TAppServer> FServer;
    TMidasSession FSession;
    std::set<std::string> FHeldJobs; // client-run jobs this object registered or ran
    std::string FLastError;
    bool FTableLoaded = false;
    std::string FTableUser;
    std::string FTableProgram;
};
