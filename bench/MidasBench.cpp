// Round trip of a small call over the socket connection (logged in, plain
// and inside TLS) against a raw TCP ping-pong of the same byte counts,
// measured in the same run; the ratios of the call to the ping-pong are the
// transport's overhead. BM_RoundTripRatio interleaves the three round trips
// call by call, so that a machine busy with other work slows all of them
// alike, and reports the ratios of their medians.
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

// The same byte counts each way between two blocking sockets with no
// encoding, no framing logic and no object behind them.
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
    using TClock = std::chrono::steady_clock;
    std::vector<double> rawTimes, callTimes, tlsTimes;
    const auto timed = [](std::vector<double>& times, const auto& roundTrip) {
        const auto start = TClock::now();
        roundTrip();
        times.push_back(std::chrono::duration<double, std::micro>(TClock::now() - start).count());
    };
    for (auto _ : state) {
        timed(rawTimes, [&] { raw.Once(); });
        timed(callTimes, [&] {
            std::vector<Variant> args{Argument};
            benchmark::DoNotOptimize(OleInvoke(plainApp, "Echo", args));
        });
        timed(tlsTimes, [&] {
            std::vector<Variant> args{Argument};
            benchmark::DoNotOptimize(OleInvoke(tlsApp, "Echo", args));
        });
    }
    const auto median = [](std::vector<double>& times) {
        if (times.empty()) return 0.0;
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    };
    const double rawMedian = median(rawTimes), callMedian = median(callTimes), tlsMedian = median(tlsTimes);
    state.counters["raw_us"] = rawMedian;
    state.counters["call_us"] = callMedian;
    state.counters["tls_us"] = tlsMedian;
    state.counters["call_ratio"] = rawMedian > 0 ? callMedian / rawMedian : 0;
    state.counters["tls_ratio"] = rawMedian > 0 ? tlsMedian / rawMedian : 0;
}
BENCHMARK(BM_RoundTripRatio)->UseRealTime();

} // namespace
