// The daemon under hostile load, as a separate process on a loopback port:
// its peak resident set while eight logged-in connections send frames of
// 15 MiB over and over (the counter PeakMiB; it must stay under 256 MiB),
// and how long a legitimate login takes while another client of this
// machine keeps 300 connections trying wrong passwords.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Automation.h"
#include "platform/midas/RawClient.h"
#include "platform/midas/SocketConnection.h"
#include "platform/os/Secrets.h"
#include "suite/appserver/AppServer.h"
#include "suite/appserver/DaemonLauncher.h"
#include "suite/appserver/SystemDb.h"

namespace {

const char* const Password = "bench-password";

// An installation with the company DEMO and the admin "admin", and the
// daemon running on it.
class TBenchDaemon {
public:
    TBenchDaemon()
    {
        std::random_device rd;
        Folder = (std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(rd()) + std::to_string(rd())))
                     .string() +
                 "/";
        std::filesystem::create_directories(Folder + "data");
        std::ofstream(Folder + "OrvaneS.ini") << "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n";
        OpenSqliteEngine(Folder + "data/DEMO.db", "Create")->Execute("CREATE TABLE T (A)", {});
        TSystemDb(Folder + "data/system.db").SaveUser({"admin", "admin", os::HashPassword(Password), false, true});
        // Under AddressSanitizer freed memory stays resident in a quarantine
        // of 256 MB; a small one lets the resident set measure the daemon.
        const char* options = std::getenv("ASAN_OPTIONS");
        Daemon = std::make_unique<appservertest::TDaemon>(
            std::vector<std::string>{"--install", Folder, "--port", "0"}, false,
            std::vector<std::string>{"ASAN_OPTIONS=" + std::string(options ? options : "") +
                                     ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"});
        Port = Daemon->Port();
        if (Port <= 0) throw std::runtime_error("the daemon did not start: " + Daemon->Output());
    }
    ~TBenchDaemon()
    {
        Daemon.reset();
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::unique_ptr<TSocketConnection> Connect() const
    {
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = Port;
        c->ServerName = AppServerClassName;
        c->CallTimeout = 120000;
        c->SetLogin({"admin", Password, "", "DEMO"});
        c->Open();
        return c;
    }
    std::string Folder;
    std::unique_ptr<appservertest::TDaemon> Daemon;
    int Port = 0;
};

// Eight connections each make five calls whose argument is a text of 15 MiB
// (the reply carries it back), all at once.
void BM_DaemonPeakMemoryUnderLargeFrames(benchmark::State& state)
{
    TBenchDaemon daemon;
    std::vector<std::unique_ptr<TSocketConnection>> connections;
    for (int i = 0; i < 8; ++i) connections.push_back(daemon.Connect());
    const Variant big(std::string(15u << 20, 'x'));
    std::atomic<int> answered{0}, refused{0};
    for (auto _ : state) {
        std::vector<std::thread> senders;
        for (auto& c : connections)
            senders.emplace_back([&, app = c->AppServer()] {
                for (int round = 0; round < 5; ++round) {
                    try {
                        OleInvoke(app, "SQLType", {big});
                        ++answered;
                    } catch (const EOleError&) {
                        ++refused; // the server was busy with the others' data
                    }
                }
            });
        for (auto& t : senders) t.join();
    }
    state.counters["PeakMiB"] = static_cast<double>(daemon.Daemon->PeakResidentBytes()) / (1 << 20);
    state.counters["Answered"] = answered.load();
    state.counters["Busy"] = refused.load();
}
BENCHMARK(BM_DaemonPeakMemoryUnderLargeFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One login while 127.0.0.2 keeps 300 connections sending wrong passwords.
void BM_LoginWithHostileConnections(benchmark::State& state)
{
    TBenchDaemon daemon;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread attacker([&] {
        for (int round = 0; !stop; ++round) {
            std::vector<std::unique_ptr<midastest::TRawClient>> wave;
            for (int i = 0; i < 300 && !stop; ++i) {
                try {
                    wave.push_back(std::make_unique<midastest::TRawClient>(daemon.Port, "127.0.0.2"));
                    wave.back()->SendFrame(nlohmann::json{{"op", "login"},
                                                          {"user", "u" + std::to_string(i)},
                                                          {"password", "guess" + std::to_string(round)},
                                                          {"company", "DEMO"}});
                    ++sent;
                } catch (const std::exception&) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    while (sent < 300) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto _ : state) midas::Login("127.0.0.1", daemon.Port, {"admin", Password, "", "DEMO"}, 15000);
    stop = true;
    attacker.join();
}
BENCHMARK(BM_LoginWithHostileConnections)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fifty logins at the same moment (fifty people opening the window): the
// slowest and the 95th percentile of their times, in the counters P95Ms and
// MaxMs. The password hash's cost is chosen so that P95Ms stays within 3 s on
// two processors.
void BM_FiftySimultaneousLogins(benchmark::State& state)
{
    TBenchDaemon daemon;
    std::vector<double> times;
    for (auto _ : state) {
        std::vector<std::thread> clients;
        std::vector<double> took(50);
        for (int i = 0; i < 50; ++i)
            clients.emplace_back([&, i] {
                const auto started = std::chrono::steady_clock::now();
                for (;;) { // as the host does: a busy server is asked again
                    try {
                        midas::Login("127.0.0.1", daemon.Port, {"admin", Password, "", "DEMO"}, 15000);
                        break;
                    } catch (const EOleError&) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    }
                }
                took[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            });
        for (auto& t : clients) t.join();
        times.insert(times.end(), took.begin(), took.end());
    }
    std::sort(times.begin(), times.end());
    state.counters["P95Ms"] = times[times.size() * 95 / 100];
    state.counters["MaxMs"] = times.back();
}
BENCHMARK(BM_FiftySimultaneousLogins)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
