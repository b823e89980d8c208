// The time from the host's CreateForm to the adjustment window shown with
// 50 currencies and their rates, with the application server in this
// process and behind the daemon on a loopback socket (target: the socket at
// most 1.5 times the in-process time). The module is loaded as the host
// loads it; the host's own Manager serves the window.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/data/ADODB.h"
#include "platform/os/Library.h"
#include "platform/ui/Forms.h"
#include "runtime/DLLBaseCtrller.h"
#include "suite/appserver/AppServer.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/host/HostManager.h"
#include "suite/host/HostServices.h"

extern char** environ;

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

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

// The daemon on the installation, with user ADMIN logged in as the
// process's default session; stopped when freed.
class TDaemon {
public:
    explicit TDaemon(const std::string& dir)
    {
        Write(dir + "pw", "bench-password\n");
        const std::string add = std::string(ORVANE_APPSERVER_EXE) + " user add ADMIN --admin --install " + dir +
                                " --password-file " + dir + "pw >/dev/null 2>&1";
        if (std::system(add.c_str()) != 0) throw std::runtime_error("user add failed");
        const int port = FreePort();
        const std::string portText = std::to_string(port);
        std::vector<std::string> args = {ORVANE_APPSERVER_EXE, "--install", dir, "--port", portText};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn(&FPid, ORVANE_APPSERVER_EXE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Write(dir + "OrvaneC.ini", "[Server Information]\nComputerName=localhost\nServerPort=" + portText + "\n");
        for (int i = 0; i < 100; ++i) {
            try {
                LogInToAppServer({"ADMIN", "", "", "DEMO"}, [] { return std::string("bench-password"); });
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        throw std::runtime_error("the daemon did not answer");
    }
    ~TDaemon()
    {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }

private:
    pid_t FPid = -1;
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
