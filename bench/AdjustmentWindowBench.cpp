// The time from the host's CreateForm to the adjustment window shown with
// 50 currencies and their rates, with the application server in this
// process and behind the daemon on a loopback socket (target: the socket at
// most 1.5 times the in-process time), and behind the daemon over a link
// that adds 20 ms to every round trip (a delaying proxy on loopback), where
// the window's round trips are what the user waits for. The module is
// loaded as the host loads it; the host's own Manager serves the window.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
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

// A loopback proxy to a port that holds every chunk of bytes for oneWay in
// each direction, as a distant server's link would, and counts the chunks
// clients send (each a request, or a part of one).
class TDelayingProxy {
public:
    TDelayingProxy(int targetPort, std::chrono::milliseconds oneWay) : FTarget(targetPort), FDelay(oneWay)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(FListener, 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the proxy cannot listen");
        FPort = ntohs(address.sin_port);
        FAcceptor = std::thread([this] { Accept(); });
    }
    ~TDelayingProxy()
    {
        ::shutdown(FListener, SHUT_RDWR); // wakes the accepting thread
        FAcceptor.join();
        std::lock_guard guard(FLock);
        for (int s : FSockets) ::shutdown(s, SHUT_RDWR);
        for (auto& t : FForwarders) t.join();
        for (int s : FSockets) ::close(s);
        ::close(FListener);
    }
    int Port() const { return FPort; }
    long Requests() const { return FRequests; }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }
    void Accept()
    {
        for (;;) {
            const int client = ::accept(FListener, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = Loopback(FTarget);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard guard(FLock);
            FSockets.push_back(client);
            FSockets.push_back(server);
            FForwarders.emplace_back([this, client, server] { Forward(client, server, true); });
            FForwarders.emplace_back([this, client, server] { Forward(server, client, false); });
        }
    }
    // Each chunk goes on oneWay after it came; the end of one direction ends both.
    void Forward(int from, int to, bool requests)
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            if (requests) ++FRequests;
            std::this_thread::sleep_for(FDelay);
            if (::send(to, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }

    const int FTarget;
    const std::chrono::milliseconds FDelay;
    int FListener = -1;
    int FPort = 0;
    std::atomic<long> FRequests{0};
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<int> FSockets;
    std::vector<std::thread> FForwarders;
};

enum class TLink { InProcess, Socket, DelayedSocket };

void OpenWindow(benchmark::State& state, TLink link)
{
    Application->Initialize();
    const bool socket = link != TLink::InProcess;
    const std::string dir = MakeInstallation(socket ? "window-socket" : "window-local");
    std::unique_ptr<TDaemon> daemon;
    std::unique_ptr<TDelayingProxy> proxy;
    if (socket) daemon = std::make_unique<TDaemon>(dir);
    if (link == TLink::DelayedSocket) {
        // The window's connections go through the proxy: 10 ms each way.
        proxy = std::make_unique<TDelayingProxy>(daemon->Port(), std::chrono::milliseconds(10));
        Write(dir + "OrvaneC.ini",
              "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(proxy->Port()) + "\n");
    }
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
    const long requestsBefore = proxy ? proxy->Requests() : 0;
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
    // Requests sent while the window opened (its freeing is not timed, but
    // its few calls are counted here too).
    if (proxy && state.iterations() > 0)
        state.counters["requests"] =
            static_cast<double>(proxy->Requests() - requestsBefore) / static_cast<double>(state.iterations());
    TAppServer::Shutdown();
}

void BM_OpenWindowInProcess(benchmark::State& state) { OpenWindow(state, TLink::InProcess); }
void BM_OpenWindowOverSocket(benchmark::State& state) { OpenWindow(state, TLink::Socket); }
void BM_OpenWindowOver20msLink(benchmark::State& state) { OpenWindow(state, TLink::DelayedSocket); }

BENCHMARK(BM_OpenWindowInProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenWindowOverSocket)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenWindowOver20msLink)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
