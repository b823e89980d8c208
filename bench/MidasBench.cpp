// Round trip of a small call over the socket connection (logged in, plain
// and inside TLS) against a raw TCP ping-pong of the same byte counts,
// measured in the same run; the ratios of the call to the ping-pong are the
// transport's overhead. BM_RoundTripRatio takes the round trips in turns of
// 50, so that a machine busy with other work slows all of them alike, and
// reports the ratios of their medians (and, over its repetitions, the
// median of each): call_ratio and tls_ratio against a ping-pong whose ends
// sleep on the socket until the other's bytes come, as the connection and
// the server do (what framing, encoding, dispatch and TLS add).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Automation.h"
#include "platform/midas/MidasServer.h"
#include "platform/midas/SocketConnection.h"
#include "platform/midas/TestCertificates.h"
#include "platform/midas/VariantCodec.h"

namespace {

using nlohmann::json;

class TEcho : public TAutoObject {
public:
    TEcho()
    {
        RegisterMethod("Echo", [](std::vector<Variant>& args) { return args.at(0); });
    }
};

const Variant Argument(std::string("20240131-USD"));

// The bytes of the call's request and reply frames, so that the ping-pong
// moves exactly as much.
std::pair<std::size_t, std::size_t> CallFrameSizes()
{
    const json arg = json::from_cbor(midas::EncodeVariant(Argument));
    const auto request = json::to_cbor(json{{"op", "invoke"}, {"name", "Echo"}, {"args", json::array({arg})}});
    const auto reply = json::to_cbor(json{{"ok", true}, {"result", arg}, {"args", json::array({arg})}});
    return {request.size() + 4, reply.size() + 4};
}

// A server in this process publishing TEcho to the user "bench".
class TBenchServer {
public:
    explicit TBenchServer(const midastest::TTestCertificates* tls)
    {
        Server.SetLogHandler([](const std::string&) {});
        Server.SetAuthenticator([](const TMidasLogin& login) {
            if (login.User != "bench" || (login.Password != "pw" && login.Token != "t")) throw EOleError("refused");
            return TMidasSession{"bench", login.Company, "t"};
        });
        Server.SetObjectFactory([](const std::string&, const TMidasSession&) {
            return Variant(IAutoObjectPtr(std::make_shared<TEcho>()));
        });
        if (tls) Server.SetTls({tls->CertificateFile(), tls->KeyFile()});
        Server.Start("127.0.0.1", 0);
        Connection.Address = "127.0.0.1";
        Connection.Port = Server.Port();
        Connection.ServerName = "Bench.Echo";
        Connection.SetLogin({"bench", "pw", "", "C01"});
        if (tls) Connection.TlsCaFile = tls->CaFile();
        Connection.Open();
    }
    TMidasServer Server;
    TSocketConnection Connection;
};

void RoundTrip(benchmark::State& state, const midastest::TTestCertificates* tls)
{
    TBenchServer server(tls);
    const Variant app = server.Connection.AppServer();
    for (auto _ : state) {
        std::vector<Variant> args{Argument};
        benchmark::DoNotOptimize(OleInvoke(app, "Echo", args));
    }
}

void BM_SocketCall(benchmark::State& state) { RoundTrip(state, nullptr); }
BENCHMARK(BM_SocketCall)->UseRealTime();

void BM_SocketCallTls(benchmark::State& state)
{
    static const midastest::TTestCertificates certificates;
    RoundTrip(state, &certificates);
}
BENCHMARK(BM_SocketCallTls)->UseRealTime();

// The same byte counts each way between two sockets with no encoding, no
// framing logic and no object behind them; both ends block on the socket.
class TRawPingPong {
public:
    TRawPingPong() : FAcceptor(FContext, {asio::ip::make_address("127.0.0.1"), 0}), FClient(FContext)
    {
        const auto [requestSize, replySize] = CallFrameSizes();
        FRequest.resize(requestSize);
        FReply.resize(replySize);
        FPeer = std::thread([this, requestSize = requestSize, replySize = replySize] {
            asio::ip::tcp::socket s(FContext);
            FAcceptor.accept(s);
            s.set_option(asio::ip::tcp::no_delay(true));
            std::vector<std::uint8_t> in(requestSize), out(replySize);
            std::error_code ec;
            while (!ec) {
                asio::read(s, asio::buffer(in), ec);
                if (!ec) asio::write(s, asio::buffer(out), ec);
            }
        });
        FClient.connect(FAcceptor.local_endpoint());
        FClient.set_option(asio::ip::tcp::no_delay(true));
    }
    ~TRawPingPong()
    {
        FClient.close();
        FPeer.join();
    }
    void Once()
    {
        asio::write(FClient, asio::buffer(FRequest));
        asio::read(FClient, asio::buffer(FReply));
    }

private:
    asio::io_context FContext;
    asio::ip::tcp::acceptor FAcceptor;
    asio::ip::tcp::socket FClient;
    std::thread FPeer;
    std::vector<std::uint8_t> FRequest, FReply;
};

void BM_RawTcpPingPong(benchmark::State& state)
{
    TRawPingPong raw;
    for (auto _ : state) raw.Once();
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

void BM_RoundTripRatio(benchmark::State& state)
{
    static const midastest::TTestCertificates certificates;
    TRawPingPong raw;
    TBenchServer plain(nullptr), tls(&certificates);
    const Variant plainApp = plain.Connection.AppServer(), tlsApp = tls.Connection.AppServer();
    const auto call = [](const Variant& app) {
        std::vector<Variant> args{Argument};
        benchmark::DoNotOptimize(OleInvoke(app, "Echo", args));
    };
    // The round trips in turns of Turn each, as a client's run of calls
    // comes: within a turn only its own peer is busy.
    constexpr std::size_t Turn = 50;
    using TClock = std::chrono::steady_clock;
    std::vector<double> times[3]; // raw, call, TLS call
    std::size_t n = 0;
    for (auto _ : state) {
        const std::size_t kind = n++ / Turn % 3;
        const auto start = TClock::now();
        switch (kind) {
        case 0: raw.Once(); break;
        case 1: call(plainApp); break;
        default: call(tlsApp); break;
        }
        times[kind].push_back(std::chrono::duration<double, std::micro>(TClock::now() - start).count());
    }
    const auto median = [](std::vector<double>& values) {
        if (values.empty()) return 0.0;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const double rawMedian = median(times[0]), callMedian = median(times[1]), tlsMedian = median(times[2]);
    const auto ratio = [](double time, double base) { return base > 0 ? time / base : 0; };
    state.counters["raw_us"] = rawMedian;
    state.counters["call_us"] = callMedian;
    state.counters["tls_us"] = tlsMedian;
    state.counters["call_ratio"] = ratio(callMedian, rawMedian);
    state.counters["tls_ratio"] = ratio(tlsMedian, rawMedian);
}
// Each repetition starts new servers and peers, whose threads the scheduler
// places anew; the median of the repetitions evens out a lucky or unlucky
// placement of one of them.
BENCHMARK(BM_RoundTripRatio)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace
