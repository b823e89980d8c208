#pragma once
// TAppServerClient: the application server's calls as typed functions. The
// server object stays late-bound underneath (each call is OleInvoke by its
// name on the object the window holds, in the process or over the socket);
// this header is where the shape of each call's arguments is written down,
// and this unit is the one place where the window's texts change between
// the system code page and the wide texts the server's job calls take.
//
// A call that fails because the server cannot be reached (a transport error,
// not a refusal by the server) is told to the connection-error handler
// before it raises, so that a lost server is never silent. The transport
// underneath reconnects on its own when it can (see SocketConnection.h).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/midas/SocketConnection.h"

// The code page of the job parameters as the server stores them.
inline constexpr int SystemCodePage = 936;

class TAppServerClient {
public:
    // server returns the application server object (empty when there is none).
    explicit TAppServerClient(std::function<Variant()> server) : FServer(std::move(server)) {}

    // Called with the reason when a call fails to reach the server.
    std::function<void(const std::string&)> OnConnectionError;
    // Whether the last call failed to reach the server (and so was told to
    // OnConnectionError), for a caller that would otherwise tell it again.
    bool LastCallLost() const { return FLost; }
    // Tells a lost connection found by a call that reached the server
    // another way (through the host's services) as this client's own.
    void ConnectionLost(const std::string& reason);

    // Jobs ------------------------------------------------------------------
    // Queues the job parameter array (texts in the system code page; sent
    // wide). Returns the job number, or "ERROR" when the server refused it
    // (ErrorDescript tells why).
    std::string Request(const Variant& params);
    // Registers a job the client runs itself on the computer named; as Request.
    std::string Request1(const Variant& params, const std::string& computer);
    // Why the last call of this connection was refused.
    std::string ErrorDescript();
    // Runs the job's server library on the server:
    // (job, program ID, "", company, user, server class, program kind,
    //  database, option values, 1, sub job, product number).
    struct TServerRun {
        std::string Job, ProgramID, Company, User, ServerClass, Kind, Database;
        Variant Values;
        std::string SubJob;
        int ProductNumber = 0;
    };
    void ExecSvrDLL(const TServerRun& run);
    // [job number, status, program ID, messages, ...] of a job.
    Variant JobStatus(const std::string& job);
    // Ends a client-run job with its messages at the time given; failed says
    // that the run failed (a run that says nothing more ends done).
    void UpdateStatus1(const std::string& job, const std::string& messages, TDateTime when, bool failed);

    // Rights and schemes ----------------------------------------------------
    // The user's rights on the program in the database.
    Variant GetPower(const std::string& database, const std::string& user, const std::string& program);
    // The data packet of a provider of the server (see RemoteProvider.h).
    Variant GetProviderData(const std::string& provider);
    // The kind of database behind the server (1: SQLite).
    int SQLType();
    // Makes the user's schemes of the program the ones the provider
    // "pvdConSave" serves.
    void LoadTable(const std::string& user, const std::string& program);
    // Scheme changes: "" on success, else the reason.
    std::string InsertConTable(const Variant& scheme);
    std::string DeleteConTable(const Variant& scheme);
    std::string ChangeConName(const Variant& scheme, const Variant& newName);

    // Named calls in the company database -----------------------------------
    // (name, parameters, [company, database]); the parameters come back as
    // the server left them.
    Variant CallMethod(const std::string& name, Variant& params, const std::string& company,
                       const std::string& database);
    // The rate of each currency on the date (yyyymmdd): the latest on or
    // before it, or nothing for a currency that has none; all in one call.
    std::vector<std::optional<double>> ExchangeRates(const std::vector<std::string>& currencies,
                                                     const std::string& date, const std::string& company,
                                                     const std::string& database);

    // Start-up -------------------------------------------------------------
    // The calls a window will make while it opens, known before its
    // connection opens, so that they travel with its login in one round trip
    // (TSocketConnection::Open with calls). Each adds the call its namesake
    // above makes, with the same arguments.
    class TStartup {
    public:
        void SQLType();
        void GetPower(const std::string& database, const std::string& user, const std::string& program);
        void LoadTable(const std::string& user, const std::string& program);
        void GetProviderData(const std::string& provider);
        void CallMethod(const std::string& name, const Variant& params, const std::string& company,
                        const std::string& database);
        std::vector<TMidasCall> Calls;

    private:
        void Add(std::string name, std::vector<Variant> args);
    };
    // Keeps the answers of the start-up calls: until ForgetAnswers, a call
    // with the same name and arguments as an answered one is answered from
    // it (a refusal raised as the server raises it) instead of going to the
    // server again.
    void KeepAnswers(std::vector<TMidasCall> calls) { FAnswers.Keep(std::move(calls)); }
    void ForgetAnswers() { FAnswers.Clear(); }
    // The kept answer of CallMethod(name, params, company, database), for a
    // named call the window would otherwise make another way; false when
    // there is none.
    bool Answered(const std::string& name, const Variant& params, const std::string& company,
                  const std::string& database, Variant& result) const;

private:
    // The call by name, answered from the kept answers when one fits; a
    // transport failure goes to OnConnectionError.
    Variant Invoke(const char* name, std::vector<Variant>& args);

    // The arguments of the calls that TStartup adds too.
    static std::vector<Variant> GetPowerArgs(const std::string& database, const std::string& user,
                                             const std::string& program);
    static std::vector<Variant> LoadTableArgs(const std::string& user, const std::string& program);
    static std::vector<Variant> CallMethodArgs(const std::string& name, const Variant& params,
                                               const std::string& company, const std::string& database);

    std::function<Variant()> FServer;
    bool FLost = false;
    TMidasAnswers FAnswers;
};
