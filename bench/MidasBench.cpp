// Round trip of a small call over the socket connection (logged in, plain
// and inside TLS) against a raw TCP ping-pong of the same byte counts,
// measured in the same run; the ratios of the call to the ping-pong are the
// transport's overhead.
#include <benchmark/benchmark.h>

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
void BM_RawTcpPingPong(benchmark::State& state)
{
    const auto [requestSize, replySize] = CallFrameSizes();
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    std::thread peer([&, replySize = replySize, requestSize = requestSize] {
        asio::ip::tcp::socket s(io);
        acceptor.accept(s);
        s.set_option(asio::ip::tcp::no_delay(true));
        std::vector<std::uint8_t> in(requestSize), out(replySize);
        std::error_code ec;
        while (!ec) {
            asio::read(s, asio::buffer(in), ec);
            if (!ec) asio::write(s, asio::buffer(out), ec);
        }
    });
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    client.set_option(asio::ip::tcp::no_delay(true));
    std::vector<std::uint8_t> request(requestSize), reply(replySize);
    for (auto _ : state) {
        asio::write(client, asio::buffer(request));
        asio::read(client, asio::buffer(reply));
    }
    client.close();
    peer.join();
}
BENCHMARK(BM_RawTcpPingPong)->UseRealTime();

} // namespace
