// orvane-appserver: the application server daemon. Serves the class
// "ReportCounterS.dmReportCounter" over socket connections until SIGTERM or
// SIGINT. Every connection logs in as a user of system.db.
//
//   orvane-appserver --install DIR [--port N] [--listen ADDR] [--insecure]
//   orvane-appserver user add USER [--name NAME] [--admin] --install DIR [--password-file F | --generate-password]
//   orvane-appserver user passwd USER --install DIR [--password-file F | --generate-password]
//   orvane-appserver user disable USER --install DIR
//   orvane-appserver user logout USER --install DIR
//   orvane-appserver company add|remove DB --install DIR
//   orvane-appserver confirm-adjustment --install DIR --company DB --type T --number N [--user NAME]
//   orvane-appserver jobs --install DIR [--json]
//   orvane-appserver cancel JOB --install DIR
//   orvane-appserver run-now JOB --install DIR
//
// The user command takes the password from --password-file (its first
// line), else from the environment variable ORVANE_PASSWORD (for scripts),
// else from the terminal without echo. --generate-password makes a random
// one and prints it once on standard output (demo installations). "passwd"
// also enables a disabled user. A password must have [Server Limits]
// PasswordMinLength characters (10) and must not be the user name. "passwd",
// "disable" and "logout" end the user's sessions: a running daemon refuses
// their tokens and closes their connections within a second.
//
// "company" enters or removes the company database DB in the list of
// companies a login may name (system.db); the company databases lying in the
// data folder when system.db is first made are entered by themselves.
//
// confirm-adjustment confirms the exchange-rate adjustment document T N of
// the company database DB (LD012 = "Y") and books its new rates onto its
// receivables, so the next adjustment starts from them; NAME (default: the
// system user running the command) is recorded as the one who confirmed.
//
// "jobs" lists the jobs with owner, status, last and next run (a table, or
// JSON for scripts); times are the server's local time. "cancel" stops a
// periodic job's future runs, "run-now" queues one run of it at once. These
// commands act as the server's operator (whoever may open its system.db) and
// may act on every user's job; over a connection only the job's owner or an
// admin may. A running daemon takes up a change within a second.
//
// DIR holds OrvaneS.ini; the port and address default to its
// [Server Information] ServerPort (211) and ListenAddress (127.0.0.1). Port 0
// picks a free port. Connections run inside TLS when OrvaneS.ini names a
// certificate and key (TlsCertificate, TlsKey). An address other than a
// loopback one is refused without TLS unless --insecure is given, which
// serves it in clear text with a warning. The daemon logs to stderr,
// starting with the line "listening on ADDR:PORT" once it accepts
// connections.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/core/SysUtils.h"
#include "platform/midas/MidasServer.h"
#include "platform/os/Paths.h"
#include "platform/os/Secrets.h"
#include "platform/os/System.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/ReportCounterS.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/serverlib/RateAdjustment.h"

namespace {

const char* const Synopsis =
    "usage: orvane-appserver --install DIR [--port N] [--listen ADDR] [--insecure]\n"
    "       orvane-appserver user add USER [--name NAME] [--admin] --install DIR\n"
    "                        [--password-file F | --generate-password]\n"
    "       orvane-appserver user passwd USER --install DIR [--password-file F | --generate-password]\n"
    "       orvane-appserver user disable|logout USER --install DIR\n"
    "       orvane-appserver company add|remove DB --install DIR\n"
    "       orvane-appserver confirm-adjustment --install DIR --company DB --type T --number N [--user NAME]\n"
    "       orvane-appserver jobs --install DIR [--json]\n"
    "       orvane-appserver cancel|run-now JOB --install DIR\n";

const char* const Help =
    "\n"
    "The application server of the installation DIR (the folder of OrvaneS.ini).\n"
    "\n"
    "Serving (no command word):\n"
    "  --install DIR    the installation; required by every command\n"
    "  --port N         the port, default [Server Information] ServerPort (211); 0 picks a\n"
    "                   free one. The daemon logs to standard error and says\n"
    "                   \"listening on ADDR:PORT\" once it accepts connections\n"
    "  --listen ADDR    the address, default [Server Information] ListenAddress (127.0.0.1)\n"
    "  --insecure       serve an address other than a loopback one without TLS (warned);\n"
    "                   without it such an address needs TlsCertificate and TlsKey\n"
    "  The daemon runs until SIGTERM or SIGINT.\n"
    "\n"
    "Commands:\n"
    "  user add USER    a new user of system.db; --name NAME its full name, --admin every\n"
    "                   job, scheme and program\n"
    "  user passwd USER sets the password (and enables a disabled user)\n"
    "  user disable USER, user logout USER\n"
    "                   disable the user, or only end its sessions\n"
    "                   passwd, disable and logout end the user's sessions: a running\n"
    "                   daemon refuses their tokens and closes their connections\n"
    "                   The password comes from --password-file F (its first line), else\n"
    "                   ORVANE_PASSWORD, else the terminal without echo; --generate-password\n"
    "                   makes one and prints it once. It needs [Server Limits]\n"
    "                   PasswordMinLength characters (10) and must not be the user name\n"
    "  company add DB, company remove DB\n"
    "                   enters or removes the company database DB in the list of\n"
    "                   companies a login may name\n"
    "  confirm-adjustment --company DB --type T --number N [--user NAME]\n"
    "                   confirms the exchange-rate adjustment document T N of DB and books\n"
    "                   its new rates onto its receivables, so the next adjustment starts\n"
    "                   from them; NAME (default: the system user) is recorded\n"
    "  jobs [--json]    lists the jobs: program, owner, status, last and next run (as JSON\n"
    "                   with --json). Periodic jobs run on the server's local time\n"
    "  cancel JOB       stops a periodic job's future runs\n"
    "  run-now JOB      queues one run of a periodic job at once\n"
    "                   jobs, cancel and run-now act as the server's operator, on any\n"
    "                   user's job; over the socket only the owner or an admin may\n"
    "\n"
    "Exit codes: 0 done (the daemon: stopped by a signal), 1 the command or the server\n"
    "failed (the reason on standard error), 2 bad arguments.\n";

int Usage(const std::string& problem)
{
    std::cerr << "orvane-appserver: " << problem << "\n" << Synopsis << std::flush;
    return 2;
}

// orvane-appserver confirm-adjustment ...
int ConfirmCommand(int argc, char** argv)
{
    std::string install, company, type, number;
    std::string user = os::GetUserName();
    if (user.empty()) user = "orvane-appserver";
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--install" || arg == "--company" || arg == "--type" || arg == "--number" || arg == "--user") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            (arg == "--install" ? install : arg == "--company" ? company : arg == "--type" ? type
                                                                  : arg == "--number" ? number : user) = value;
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (install.empty() || company.empty() || type.empty() || number.empty())
        return Usage("confirm-adjustment needs --install, --company, --type and --number");
    try {
        CheckDatabaseName(company);
        const TAppServerConfig config = LoadAppServerConfig(install);
        const std::string file = suite::db::CompanyDatabaseFile(config.DataPath, company);
        if (!os::FileExists(file)) throw EAppServerError("The company database '" + company + "' does not exist");
        const auto db = OpenDbEngine(suite::db::ConnectionStringFor(file) + ";Journal=WAL;BusyTimeout=30000");
        const auto r = suite::serverlib::ConfirmAdjustment(*db, type, number, user);
        std::cerr << "orvane-appserver: adjustment document " << r.DocType << " " << r.DocNo << " of " << r.Date
                  << " confirmed; new rates booked onto " << r.Receivables << " receivables" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
}

// orvane-appserver company add|remove DB --install DIR
int CompanyCommand(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[4]) != "--install") return Usage("company needs add or remove, a name and --install DIR");
    const std::string action = argv[2], company = argv[3];
    if (action != "add" && action != "remove") return Usage("unknown company action '" + action + "'");
    try {
        TSystemDb db(LoadAppServerConfig(argv[5]).DataPath + "system.db");
        if (action == "add") db.AddCompany(company);
        else db.RemoveCompany(company);
        std::cerr << "orvane-appserver: company " << company << (action == "add" ? " added" : " removed") << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
}

// orvane-appserver user add|passwd|disable USER ...
int UserCommand(int argc, char** argv)
{
    if (argc < 4) return Usage("user needs add, passwd, disable or logout and a user name");
    const std::string action = argv[2];
    const std::string user = argv[3];
    std::string install, name, passwordFile;
    bool admin = false, generate = false;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--install" || arg == "--name" || arg == "--password-file") && i + 1 < argc) {
            (arg == "--install" ? install : arg == "--name" ? name : passwordFile) = argv[++i];
        } else if (arg == "--admin" && action == "add") {
            admin = true;
        } else if (arg == "--generate-password" && (action == "add" || action == "passwd")) {
            generate = true;
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (install.empty()) return Usage("--install DIR is required");
    if (action != "add" && action != "passwd" && action != "disable" && action != "logout")
        return Usage("unknown user action '" + action + "'");
    try {
        // Only the database is opened: the job runner of a server must not
        // start here, a daemon may be running on the same installation.
        const TAppServerConfig config = LoadAppServerConfig(install);
        TSystemDb db(config.DataPath + "system.db");
        if (action == "disable" || action == "logout") {
            if (action == "disable") db.DisableUser(user);
            else db.EndSessions(user);
            std::cerr << "orvane-appserver: user " << user << (action == "disable" ? " disabled" : " logged out")
                      << std::endl;
            return 0;
        }
        if (generate && !passwordFile.empty()) return Usage("--generate-password and --password-file exclude each other");
        const std::string password =
            generate ? os::RandomToken().substr(0, 20)
                     : os::ReadPassword({passwordFile, "ORVANE_PASSWORD", "Password for " + user + ": ", true});
        CheckPasswordPolicy(user, password, config.PasswordMinLength);
        if (action == "add") db.AddUser(user, name, password, admin);
        else db.SetPassword(user, password);
        std::cerr << "orvane-appserver: user " << user << (action == "add" ? " added" : ": password set") << std::endl;
        if (generate) std::cout << "password for " << user << ": " << password << " (shown only now)" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
}

// A stored time as shown: "yyyy-mm-dd hh:nn:ss" (the server's local time).
std::string ShownTime(const std::string& stored) { return stored.substr(0, 19); }

std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// orvane-appserver jobs --install DIR [--json]
int JobsCommand(int argc, char** argv)
{
    std::string install;
    bool json = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--install" && i + 1 < argc) install = argv[++i];
        else if (arg == "--json") json = true;
        else return Usage("unknown argument '" + arg + "'");
    }
    if (install.empty()) return Usage("--install DIR is required");
    try {
        TSystemDb db(LoadAppServerConfig(install).DataPath + "system.db");
        struct TRow {
            std::string Job, Program, Owner, Database, Status, Last, Next;
            bool Periodic;
        };
        std::vector<TRow> rows;
        for (const TJobRecord& job : db.Jobs()) {
            const bool periodic = !job.Period.empty();
            // A one-off job's last run is its start; its next run the time it
            // waits for.
            rows.push_back({job.JobNo, job.ProgramID, job.User, job.Database, job.Status,
                            ShownTime(periodic ? job.LastRun : job.Started),
                            ShownTime(periodic ? job.NextRun : job.Status == JobQueued ? job.RunTime : ""), periodic});
        }
        if (json) {
            std::cout << "[";
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const TRow& r = rows[i];
                std::cout << (i ? ",\n " : "\n ") << "{\"job\": " << JsonText(r.Job) << ", \"program\": " << JsonText(r.Program)
                          << ", \"owner\": " << JsonText(r.Owner) << ", \"database\": " << JsonText(r.Database)
                          << ", \"status\": " << JsonText(r.Status) << ", \"periodic\": " << (r.Periodic ? "true" : "false")
                          << ", \"last_run\": " << JsonText(r.Last) << ", \"next_run\": " << JsonText(r.Next) << "}";
            }
            std::cout << (rows.empty() ? "]" : "\n]") << std::endl;
            return 0;
        }
        const std::vector<std::string> head = {"JOB", "PROGRAM", "OWNER", "STATUS", "LAST RUN", "NEXT RUN"};
        std::vector<std::vector<std::string>> table = {head};
        for (const TRow& r : rows)
            table.push_back({r.Job, r.Program, r.Owner, r.Status + (r.Periodic ? " (periodic)" : ""), r.Last, r.Next});
        std::vector<std::size_t> width(head.size(), 0);
        for (const auto& line : table)
            for (std::size_t c = 0; c < line.size(); ++c) width[c] = std::max(width[c], line[c].size());
        for (const auto& line : table) {
            std::string text;
            for (std::size_t c = 0; c < line.size(); ++c)
                text += c + 1 < line.size() ? line[c] + std::string(width[c] - line[c].size() + 2, ' ') : line[c];
            std::cout << TrimRight(text) << "\n";
        }
        std::cout << std::flush;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
}

// orvane-appserver cancel|run-now JOB --install DIR
int JobCommand(int argc, char** argv)
{
    const std::string action = argv[1];
    if (argc != 5 || std::string(argv[3]) != "--install") return Usage(action + " needs a job number and --install DIR");
    const std::string job = argv[2];
    try {
        TSystemDb db(LoadAppServerConfig(argv[4]).DataPath + "system.db");
        if (action == "cancel") db.CancelPeriodicJob(job);
        else db.RequestRun(job);
        std::cerr << "orvane-appserver: job " << job << (action == "cancel" ? " cancelled" : ": one run queued")
                  << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
}

// The one class the daemon publishes; any other name a client sends is
// refused. No library is loaded for a name that came over the network. The
// object runs as the connection's session.
Variant PublishedObject(const std::shared_ptr<TAppServer>& server, const std::string& className,
                        const TMidasSession& session)
{
    if (!SameText(className, AppServerClassName))
        throw EOleError("Class '" + className + "' is not published by this server");
    return Variant(IAutoObjectPtr(std::make_shared<TdmReportCounter>(server, session)));
}

} // namespace

int main(int argc, char** argv)
{
    // system.db (password hashes), the company databases and the logs are
    // the server user's alone.
    os::UsePrivateFileModes();
    if (argc > 1 && std::string(argv[1]) == "user") return UserCommand(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "company") return CompanyCommand(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "confirm-adjustment") return ConfirmCommand(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "jobs") return JobsCommand(argc, argv);
    if (argc > 1 && (std::string(argv[1]) == "cancel" || std::string(argv[1]) == "run-now")) return JobCommand(argc, argv);

    std::string install;
    std::optional<int> port;
    std::string listen;
    bool insecure = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--install") {
            auto v = value();
            if (!v) return Usage("--install needs a folder");
            install = *v;
        } else if (arg == "--port") {
            auto v = value();
            const auto n = v ? TryStrToInt(*v) : std::nullopt;
            if (!n || *n < 0 || *n > 65535) return Usage("--port needs a number from 0 to 65535");
            port = *n;
        } else if (arg == "--listen") {
            auto v = value();
            if (!v || v->empty()) return Usage("--listen needs an address");
            listen = *v;
        } else if (arg == "--insecure") {
            insecure = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << Synopsis << Help;
            return 0;
        } else {
            return Usage("unknown argument '" + arg + "'");
        }
    }
    if (install.empty()) return Usage("--install DIR is required");

    // Each connection holds four descriptors (its socket and its event
    // loop's): the soft limit is raised to the hard one so that the
    // connection limit fits within it.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // The signals are taken by sigwait below; blocked before any thread
    // starts, so every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<TAppServer> server;
    try {
        server = TAppServer::Start(install);
        server->LeaseRunningClientJobs();
    } catch (const std::exception& e) {
        std::cerr << "orvane-appserver: " << e.what() << std::endl;
        return 1;
    }
    const TAppServerConfig& config = server->Config();
    const std::string address = listen.empty() ? config.ListenAddress : listen;
    const int portNumber = port ? *port : config.Port;
    const bool tls = !config.Tls.CertificateFile.empty();
    if (!tls && !TMidasServer::IsLoopbackAddress(address)) {
        if (!insecure) {
            std::cerr << "orvane-appserver: listening on " << address
                      << " needs TLS: set TlsCertificate and TlsKey in [Server Information] of " << config.IniFileName
                      << ", or give --insecure to serve logins and data in clear text" << std::endl;
            server.reset();
            TAppServer::Shutdown();
            return 2;
        }
        std::cerr << "orvane-appserver: WARNING: --insecure: serving " << address
                  << " without TLS; logins and data cross the network in clear text" << std::endl;
    }

    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        files.rlim_cur < static_cast<rlim_t>(config.Limits.MaxConnections) * 4 + 64)
        std::cerr << "orvane-appserver: WARNING: " << files.rlim_cur << " open files allowed; "
                  << config.Limits.MaxConnections << " connections need about "
                  << config.Limits.MaxConnections * 4 + 64 << " (lower MaxConnections or raise the limit)" << std::endl;

    TMidasServer midas;
    midas.SetLogHandler([](const std::string& text) { TAppServer::Log(text); });
    midas.SetAuthenticator([server](const TMidasLogin& login) { return server->Authenticate(login); });
    midas.SetObjectFactory([server](const std::string& className, const TMidasSession& session) {
        return PublishedObject(server, className, session);
    });
    midas.SetLimits(config.Limits);
    try {
        if (tls) midas.SetTls(config.Tls);
        midas.Start(address, static_cast<std::uint16_t>(portNumber));
    } catch (const std::exception& e) {
        // The listener's own message names the address and port already.
        const std::string reason = e.what();
        std::cerr << "orvane-appserver: "
                  << (StartsText("Cannot listen on", reason)
                          ? reason
                          : "cannot listen on " + address + ":" + std::to_string(portNumber) + ": " + reason)
                  << std::endl;
        server.reset();
        TAppServer::Shutdown();
        return 1;
    }
    std::cerr << "orvane-appserver: listening on " << address << ":" << midas.Port() << (tls ? " with TLS" : "")
              << " (installation " << config.InstallPath << ", databases " << config.DataPath << ")" << std::endl;

    // Sessions ended by the user commands (a new password, disabling,
    // logging out) lose their connections within a moment.
    int signal = 0;
    const timespec moment{0, 500 * 1000 * 1000};
    while ((signal = sigtimedwait(&stopSignals, nullptr, &moment)) < 0) {
        try {
            server->WakeOnScheduleChange(); // an operator's cancel or run-now

            if (server->EndRevokedSessions() > 0) {
                const std::size_t closed = midas.CloseConnections(
                    [&](const TMidasSession& session) { return !server->IsSessionLive(session.Token); });
                if (closed) TAppServer::Log(std::to_string(closed) + " connection(s) of ended sessions closed");
            }
        } catch (const std::exception& e) {
            TAppServer::Log(std::string("checking the sessions failed: ") + e.what());
        }
    }
    std::cerr << "orvane-appserver: " << (signal == SIGINT ? "SIGINT" : "SIGTERM") << " received, stopping"
              << std::endl;
    midas.Stop();
    server.reset();
    TAppServer::Shutdown();
    std::cerr << "orvane-appserver: stopped" << std::endl;
    return 0;
}
