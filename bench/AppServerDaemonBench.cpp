// The daemon as a separate process on a loopback port. Its transport: a
// small call against a raw ping-pong of the same byte counts with a process
// that echoes on a blocking socket, round trip and processor time per call.
// Under hostile load: its peak resident set while eight logged-in
// connections send frames of 15 MiB over and over (the counter PeakMiB; it
// must stay under 256 MiB), and how long a legitimate login takes while
// another client of this machine keeps 300 connections trying wrong
// passwords.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
#include "platform/midas/VariantCodec.h"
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

// The bench's small call: no arguments, a whole number back.
Variant SmallCall(const Variant& app) { return OleInvoke(app, "SQLType", {}); }

// The bytes of that call's request and reply frames.
std::pair<std::size_t, std::size_t> SmallCallFrameSizes()
{
    const nlohmann::json result = nlohmann::json::from_cbor(midas::EncodeVariant(Variant(SqlTypeSqlite)));
    const auto request =
        nlohmann::json::to_cbor(nlohmann::json{{"op", "invoke"}, {"name", "SQLType"}, {"args", nlohmann::json::array()}});
    const auto reply =
        nlohmann::json::to_cbor(nlohmann::json{{"ok", true}, {"result", result}, {"args", nlohmann::json::array()}});
    return {request.size() + 4, reply.size() + 4};
}

// A child process that answers each request of the small call's size with a
// reply of its size on one blocking TCP connection: no framing, encoding or
// object, only the two processes and the socket between them.
class TRawEchoProcess {
public:
    TRawEchoProcess()
    {
        const auto [requestSize, replySize] = SmallCallFrameSizes();
        FRequest.resize(requestSize);
        FReply.resize(replySize);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen for the raw echo");
        FPid = ::fork();
        if (FPid == 0) {
            // Only system calls from here on: the parent may have threads.
            const int s = ::accept(listener, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char in[256], out[256] = {};
            for (;;) {
                if (!Exactly(s, in, requestSize, false) || !Exactly(s, out, replySize, true)) ::_exit(0);
            }
        }
        ::close(listener);
        if (FPid < 0) throw std::runtime_error("cannot start the raw echo");
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(FSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the raw echo");
    }
    ~TRawEchoProcess()
    {
        ::close(FSocket); // the child ends at the end of its stream
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
    void Once()
    {
        if (!Exactly(FSocket, reinterpret_cast<char*>(FRequest.data()), FRequest.size(), true) ||
            !Exactly(FSocket, reinterpret_cast<char*>(FReply.data()), FReply.size(), false))
            throw std::runtime_error("the raw echo failed");
    }
    pid_t Pid() const { return FPid; }

private:
    // Sends or receives all size bytes with blocking calls.
    static bool Exactly(int s, char* data, std::size_t size, bool send)
    {
        while (size > 0) {
            const ssize_t n = send ? ::send(s, data, size, MSG_NOSIGNAL) : ::recv(s, data, size, 0);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    pid_t FPid = -1;
    int FSocket = -1;
    std::vector<std::uint8_t> FRequest, FReply;
};

// The processor time a process has used so far, all its threads, in
// microseconds (from the scheduler's own accounting, in nanoseconds).
double ProcessCpuMicroseconds(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::ifstream schedstat(it->path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) total += nanoseconds / 1000;
    }
    return total;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// A small call to the daemon against the raw echo's round trip, in turns of
// 50 so that other work on the machine slows both alike: their medians
// (call_us, raw_us) and call_ratio, the call's over the raw one's.
void BM_DaemonCallRatio(benchmark::State& state)
{
    TBenchDaemon daemon;
    const auto connection = daemon.Connect();
    const Variant app = connection->AppServer();
    TRawEchoProcess raw;
    constexpr std::size_t Turn = 50;
    std::vector<double> times[2]; // raw, call
    std::size_t n = 0;
    for (auto _ : state) {
        const std::size_t kind = n++ / Turn % 2;
        const auto start = std::chrono::steady_clock::now();
        if (kind == 0)
            raw.Once();
        else
            benchmark::DoNotOptimize(SmallCall(app));
        times[kind].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double rawMedian = Median(times[0]), callMedian = Median(times[1]);
    state.counters["raw_us"] = rawMedian;
    state.counters["call_us"] = callMedian;
    state.counters["call_ratio"] = rawMedian > 0 ? callMedian / rawMedian : 0;
}
BENCHMARK(BM_DaemonCallRatio)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// One small call every 300 µs, to the daemon and to the raw echo in turns
// of half a second: the processor time each server process spends per call
// (daemon_cpu_us, raw_cpu_us) and cpu_ratio, the daemon's over the echo's.
// A server that waits for requests without sleeping shows here.
void BM_DaemonCpuPerCall(benchmark::State& state)
{
    TBenchDaemon daemon;
    const auto connection = daemon.Connect();
    const Variant app = connection->AppServer();
    TRawEchoProcess raw;
    constexpr auto Interval = std::chrono::microseconds(300);
    constexpr auto TurnLength = std::chrono::milliseconds(500);
    double cpu[2] = {0, 0}, calls[2] = {0, 0}; // raw, daemon
    for (auto _ : state) {
        for (int kind = 0; kind < 2; ++kind) {
            const pid_t pid = kind == 0 ? raw.Pid() : daemon.Daemon->Pid();
            const double before = ProcessCpuMicroseconds(pid);
            const auto start = std::chrono::steady_clock::now();
            auto next = start;
            while (next - start < TurnLength) {
                if (kind == 0)
                    raw.Once();
                else
                    benchmark::DoNotOptimize(SmallCall(app));
                ++calls[kind];
                // The next call at its time; a late one does not make up for it.
                next = std::max(next + Interval, std::chrono::steady_clock::now());
                std::this_thread::sleep_until(next);
            }
            cpu[kind] += ProcessCpuMicroseconds(pid) - before;
        }
    }
    const double rawPerCall = calls[0] > 0 ? cpu[0] / calls[0] : 0, daemonPerCall = calls[1] > 0 ? cpu[1] / calls[1] : 0;
    state.counters["raw_cpu_us"] = rawPerCall;
    state.counters["daemon_cpu_us"] = daemonPerCall;
    state.counters["cpu_ratio"] = rawPerCall > 0 ? daemonPerCall / rawPerCall : 0;
}
BENCHMARK(BM_DaemonCpuPerCall)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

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
