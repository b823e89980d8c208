// The time from the host's open request to the adjustment window shown with
// 50 currencies and their rates: with the application server in this
// process and behind the daemon on a loopback socket, alternating in one run
// (target: the socket at most 1.5 times the in-process time), and behind the
// daemon over a link that adds 20 ms to every round trip, where the
// window's round trips are what the user waits for (target: at most 5 round
// trips and 150 ms). The module is loaded as the host loads it; the host's
// own Manager serves the window. Each open is checked: every currency with
// the rate the database holds.
#include <benchmark/benchmark.h>

#include "Median.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/data/ADODB.h"
#include "platform/data/DataSet.h"
#include "platform/os/Library.h"
#include "platform/ui/Forms.h"
#include "runtime/DLLBaseCtrller.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/DaemonLauncher.h"
#include "suite/appserver/LinkProxy.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/host/HostManager.h"
#include "suite/host/HostServices.h"

namespace {

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An installation with 50 foreign currencies, each with a rate.
std::string MakeInstallation(const std::string& name)
{
    const std::string dir = std::string(ORVANE_BENCH_DATA) + "/" + name + "/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Write(dir + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" + dir + "\nServerPath=" + dir +
                                    "\n");
    Write(dir + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n");
    Write(dir + "OrvaneC.ini", "[Server Information]\nComputerName=127.0.0.1\n");
    std::string sql = "INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'Sys001', '1'),"
                      " ('DEMO', 'Sys002', '/'), ('DEMO', 'Sys003', 'CNY'), ('DEMO', 'Sys027', '200001'),"
                      " ('DEMO', 'Sys028', '199912'), ('DEMO', 'KVT002', 'DEMO');"
                      "INSERT INTO ACRMA (MA001, MA018, MA033) VALUES ('DEMO', 'Y', 'ADJ');"
                      "INSERT INTO CMSMF (MF001, MF002, AMOUNT_DECIMALS, ENGLISH_NAME) VALUES ('CNY', '人民币', 2, 'CNY')";
    for (int i = 0; i < 50; ++i) sql += ", ('X" + std::to_string(100 + i) + "', '外币" + std::to_string(i) + "', 2, '')";
    sql += "; INSERT INTO CMSMG (MG001, MG002, MG003) VALUES ('X100', '20000101', 1.5)";
    for (int i = 1; i < 50; ++i) sql += ", ('X" + std::to_string(100 + i) + "', '20000101', " + std::to_string(i) + ".25)";
    TKvADOConnection c;
    c.SetConnectionString(suite::db::ConnectionStringFor(suite::db::CreateCompanyDatabase(dir + "data", "DEMO")));
    c.Open();
    c.Engine().Execute(sql + ";", {});
    c.Close();
    setenv("ORVANE_REGISTRY", (dir + "registry.ini").c_str(), 1);
    return dir;
}

// The daemon on the installation, on a port it picks, with user ADMIN
// logged in as the process's default session; stopped when freed.
class TDaemon {
public:
    explicit TDaemon(const std::string& dir)
    {
        Write(dir + "pw", "bench-password\n");
        appservertest::TDaemon add({"user", "add", "ADMIN", "--admin", "--install", dir, "--password-file", dir + "pw"});
        if (add.Wait() != 0) throw std::runtime_error("user add failed: " + add.Output());
        FProcess = std::make_unique<appservertest::TDaemon>(
            std::vector<std::string>{"--install", dir, "--port", "0"});
        FPort = FProcess->Port();
        if (FPort == 0) throw std::runtime_error("the daemon did not start: " + FProcess->Output());
        Write(dir + "OrvaneC.ini", "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(FPort) + "\n");
        LogInToAppServer({"ADMIN", "", "", "DEMO"}, [] { return std::string("bench-password"); });
    }
    int Port() const { return FPort; }

private:
    std::unique_ptr<appservertest::TDaemon> FProcess;
    int FPort = 0;
};

struct TWindowTimes {
    std::vector<double> InProcess, Socket; // milliseconds
};

// The client configuration: the server in this process, or at the port.
void UseServer(const std::string& dir, int port)
{
    Write(dir + "OrvaneC.ini", port == 0 ? std::string("[Server Information]\nComputerName=127.0.0.1\n")
                                         : "[Server Information]\nComputerName=localhost\nServerPort=" +
                                               std::to_string(port) + "\n");
}

// The module as the host loads it, and the host's service object.
class TModule {
public:
    TModule()
    {
        os::AddLibrarySearchPath(ORVANE_LIB_DIR);
        FLibrary = os::TLibrary::LoadFile(QTVB58C_PATH);
        FGet = FLibrary ? FLibrary->GetProc<TDLLBaseController*()>("GetController") : nullptr;
        Manager->SetSession("ADMIN", "DEMO", "DEMO");
    }
    bool Loaded() const { return FGet != nullptr; }

    // The host's open request: the window made and shown. Empty when it
    // opened with every currency and the rate the database holds for it,
    // else what was wrong.
    std::string Open()
    {
        Controller.reset(FGet());
        Controller->Manager = Variant(IAutoObjectPtr(Manager));
        if (Manager->OpenWindow(*Controller, VarArrayOf({"ADMIN", "DEMO", "DEMO", 0, "bench"})) != 0)
            return "CreateForm failed";
        Controller->SetVisible(1);
        Application->ProcessMessages();
        return std::string();
    }
    // What the window shows against the database's 50 currencies and rates.
    std::string CheckShown()
    {
        auto* form = dynamic_cast<TForm*>(Application->FindControl(Controller->GetHandle()));
        auto* grid = form ? dynamic_cast<TClientDataSet*>(form->FindComponent("cds01")) : nullptr;
        if (!grid) return "the window has no currency grid";
        int rows = 0;
        for (grid->First(); !grid->Eof(); grid->Next(), ++rows) {
            const std::string code = grid->FieldByName("MF001")->AsString();
            const int i = code.size() == 4 && code[0] == 'X' ? std::atoi(code.c_str() + 1) - 100 : -1;
            const double expected = i == 0 ? 1.5 : i + 0.25;
            if (i < 0 || i >= 50 || grid->FieldByName("MG007")->AsFloat() != expected)
                return "the window shows " + code + " at " + grid->FieldByName("MG007")->AsString();
        }
        return rows == 50 ? std::string() : "the window shows " + std::to_string(rows) + " currencies, not 50";
    }
    void Close()
    {
        Controller->FreeForm();
        Application->ProcessMessages();
        Controller.reset();
    }

    std::shared_ptr<THostManager> Manager = std::make_shared<THostManager>();
    std::unique_ptr<TDLLBaseController> Controller;

private:
    std::unique_ptr<os::TLibrary> FLibrary;
    TDLLBaseController* (*FGet)() = nullptr;
};

// The time from the host's open request to the window shown with its
// rates, the application server in this process and behind the daemon on a
// loopback socket in turn, one open each per iteration, the window's
// contents checked every time. Counters: the median of each and their ratio.
void BM_OpenWindowInProcessVsSocket(benchmark::State& state)
{
    Application->Initialize();
    const std::string dir = MakeInstallation("window");
    TDaemon daemon(dir);
    // One host each: a host's link stays with the server it first reached.
    TModule inProcess, socket;
    if (!inProcess.Loaded()) {
        state.SkipWithError("QTVB58C.so cannot be loaded");
        return;
    }
    TWindowTimes times;
    for (auto _ : state) {
        for (TModule* module : {&inProcess, &socket}) {
            const bool local = module == &inProcess;
            UseServer(dir, local ? 0 : daemon.Port());
            const auto started = std::chrono::steady_clock::now();
            std::string failure = module->Open();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
            if (failure.empty()) failure = module->CheckShown();
            module->Close();
            if (!failure.empty()) {
                state.SkipWithError((std::string(local ? "in-process: " : "socket: ") + failure).c_str());
                break;
            }
            (local ? times.InProcess : times.Socket).push_back(took.count());
        }
    }
    state.counters["in_process_ms"] = Median(times.InProcess);
    state.counters["socket_ms"] = Median(times.Socket);
    if (Median(times.InProcess) > 0) state.counters["ratio"] = Median(times.Socket) / Median(times.InProcess);
    TAppServer::Shutdown();
}

// The same open over a link that adds 20 ms to every round trip (a
// delaying proxy on loopback, which also makes each new connection wait
// the round trip of its handshake). The host connects its own link to the
// server with its login, as orvane-host does; the host's first open comes
// before the timed ones, with its time and round trips as counters, and the
// iterations time the opens after it.
void BM_OpenWindowOver20msLink(benchmark::State& state)
{
    Application->Initialize();
    const std::string dir = MakeInstallation("window-link");
    TDaemon daemon(dir);
    appservertest::TLinkProxy link(daemon.Port(), std::chrono::milliseconds(10));
    UseServer(dir, link.Port());
    TModule module;
    if (!module.Loaded()) {
        state.SkipWithError("QTVB58C.so cannot be loaded");
        return;
    }
    module.Manager->ConnectServer(); // the host's login
    // Opens and checks the window; its round trips, or -1 when it failed.
    const auto open = [&](benchmark::State* timed) -> long {
        const long before = link.RoundTrips();
        std::string failure = module.Open();
        const long made = link.RoundTrips() - before;
        if (timed) timed->PauseTiming();
        if (failure.empty()) failure = module.CheckShown();
        module.Close();
        if (timed) timed->ResumeTiming();
        if (failure.empty()) return made;
        state.SkipWithError(failure.c_str());
        return -1;
    };
    const auto started = std::chrono::steady_clock::now();
    const long first = open(nullptr);
    const std::chrono::duration<double, std::milli> firstTook = std::chrono::steady_clock::now() - started;
    if (first < 0) return;
    long made = 0;
    for (auto _ : state) {
        const long n = open(&state);
        if (n < 0) break;
        made += n;
    }
    state.counters["first_ms"] = firstTook.count();
    state.counters["round_trips_first"] = static_cast<double>(first);
    if (state.iterations() > 0)
        state.counters["round_trips"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    TAppServer::Shutdown();
}

BENCHMARK(BM_OpenWindowInProcessVsSocket)->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_OpenWindowOver20msLink)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
