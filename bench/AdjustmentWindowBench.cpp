// The time from the host's CreateForm to the adjustment window shown with
// 50 currencies and their rates, with the application server in this
// process and behind the daemon on a loopback socket (target: the socket at
// most 1.5 times the in-process time). The module is loaded as the host
// loads it; the host's own Manager serves the window.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <stdexcept>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/data/ADODB.h"
#include "platform/os/Library.h"
#include "platform/ui/Forms.h"
#include "runtime/DLLBaseCtrller.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/DaemonLauncher.h"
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
        const int port = FProcess->Port();
        if (port == 0) throw std::runtime_error("the daemon did not start: " + FProcess->Output());
        Write(dir + "OrvaneC.ini", "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(port) + "\n");
        LogInToAppServer({"ADMIN", "", "", "DEMO"}, [] { return std::string("bench-password"); });
    }

private:
    std::unique_ptr<appservertest::TDaemon> FProcess;
};

void OpenWindow(benchmark::State& state, bool socket)
{
    Application->Initialize();
    const std::string dir = MakeInstallation(socket ? "window-socket" : "window-local");
    std::unique_ptr<TDaemon> daemon;
    if (socket) daemon = std::make_unique<TDaemon>(dir);
    os::AddLibrarySearchPath(ORVANE_LIB_DIR);
    const std::unique_ptr<os::TLibrary> module = os::TLibrary::LoadFile(QTVB58C_PATH);
    auto* get = module ? module->GetProc<TDLLBaseController*()>("GetController") : nullptr;
    if (!get) {
        state.SkipWithError("QTVB58C.so cannot be loaded");
        return;
    }
    auto manager = std::make_shared<THostManager>();
    manager->SetSession("ADMIN", "DEMO", "DEMO");
    const Variant params = VarArrayOf({"ADMIN", "DEMO", "DEMO", 0, "bench"});
    for (auto _ : state) {
        std::unique_ptr<TDLLBaseController> controller(get());
        controller->Manager = Variant(IAutoObjectPtr(manager));
        if (controller->CreateForm(params) != 0) {
            state.SkipWithError("CreateForm failed");
            break;
        }
        controller->SetVisible(1);
        Application->ProcessMessages();
        state.PauseTiming();
        controller->FreeForm();
        Application->ProcessMessages();
        controller.reset();
        state.ResumeTiming();
    }
    TAppServer::Shutdown();
}

void BM_OpenWindowInProcess(benchmark::State& state) { OpenWindow(state, false); }
void BM_OpenWindowOverSocket(benchmark::State& state) { OpenWindow(state, true); }

BENCHMARK(BM_OpenWindowInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenWindowOverSocket)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
