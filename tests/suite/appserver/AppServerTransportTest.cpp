// The daemon against clients that write framed CBOR of their own: names that
// point at libraries, frames beyond the limits, clients that stall, floods of
// connections; and the daemon over TLS.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "AppServerFixture.h"
#include "DaemonProcess.h"
#include "HostileClients.h"
#include "platform/midas/RawClient.h"
#include "platform/midas/TestCertificates.h"

using namespace appservertest;
using midastest::TRawClient;
using nlohmann::json;

namespace {

// Deadlines shortened so that the stalling clients are dropped within the
// test; every size limit stays at its default.
const char* const QuickDeadlines = "[Server Limits]\nLoginTimeout=2\nFrameTimeout=2\n";

// True when a well-behaved client logs in and is answered a call.
bool Served(int port)
{
    try {
        return Call(Connect(port)->AppServer(), "SQLType").AsInteger() == 1;
    } catch (const EOleError&) {
        return false;
    }
}

json ConnectRequest(const std::string& className)
{
    return json{{"op", "connect"}, {"name", className}, {"user", TestLogin.User}, {"password", TestLogin.Password},
                {"company", TestLogin.Company}};
}

class AppServerTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection flood needs more descriptors than the usual soft limit.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
};

// Each hole a client could use fails safely: the client gets an error
// naming the reason (or, when it stalls, loses its connection), nothing is
// loaded, and a well-behaved client is served after every case.
TEST_F(AppServerTransport, HostileClientsFailSafely)
{
    TInstallation inst(QuickDeadlines);
    // The marker library where names could point: a folder of its own, and
    // the daemon's own library folder under a plain name.
    const std::string evilDir = inst.Dir.Path() + "x/";
    std::filesystem::create_directories(evilDir);
    std::filesystem::create_directories(inst.Install() + "S_PKG");
    std::filesystem::copy_file(ORVANE_MARKER_LIB, evilDir + "marker.so");
    std::filesystem::copy_file(ORVANE_MARKER_LIB, inst.Install() + "S_PKG/marker.so");
    const std::string markerFile = inst.Dir.Path() + "loaded";
    auto environment = SmallQuarantine();
    environment.push_back("ORVANE_TEST_LOADED_MARKER=" + markerFile);
    TDaemon daemon({"--install", inst.Install(), "--port", "0"}, false, environment);
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();

    const auto frame = [](json message) {
        return [message](TRawClient& raw) { raw.SendFrame(message); };
    };
    const auto bytes = [](std::vector<std::uint8_t> b) {
        return [b](TRawClient& raw) { raw.Send(b); };
    };
    const struct {
        const char* Name;
        std::function<void(TRawClient&)> Send;
        const char* Reply;  // part of the error reply; "": none, the connection is dropped
        const char* Logged; // part of the daemon's log line about the connection
    } cases[] = {
        {"class naming a library by absolute path", frame(ConnectRequest(evilDir + "marker.X")), "is not published", ""},
        {"class naming a library in the library folder", frame(ConnectRequest("marker.X")), "is not published", ""},
        {"class with a NUL byte", frame(ConnectRequest(evilDir + "marker" + std::string(1, '\0') + ".X")), "is not published", ""},
        {"class naming a library by relative path", frame(ConnectRequest("../../x/marker.X")), "is not published", ""},
        {"frame beyond the limit", bytes(TRawClient::Frame({}, 0x7ffffff0u)), "exceeds the limit of 16777216 bytes",
         "exceeds the limit"},
        {"header announcing 64 MiB", bytes(TRawClient::Frame({}, 64u << 20)), "exceeds the limit", "exceeds the limit"},
        {"15 MB of 7.5 million empty values", bytes(ElementBomb(7500000)), "refused", "refused"},
        {"frame begun, then silence", bytes(TRawClient::Frame({0xa1, 0x62}, 1u << 20)), "", "timed out"},
        {"connected, then silence", bytes({}), "", "timed out"},
        {"no message", bytes(TRawClient::Frame({0xff, 0xfe})), "Malformed", "Malformed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const auto started = std::chrono::steady_clock::now();
        TRawClient raw(port);
        k.Send(raw);
        const std::optional<json> reply = raw.ReadReply();
        if (*k.Reply) {
            EXPECT_NE(ErrorMessage(reply).find(k.Reply), std::string::npos) << ErrorMessage(reply);
        } else {
            EXPECT_FALSE(reply) << reply->dump();
        }
        EXPECT_TRUE(raw.ClosedByServer());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_TRUE(Served(port));
        EXPECT_TRUE(daemon.WaitForOutput(k.Logged)) << daemon.Output();
    }
    EXPECT_FALSE(std::filesystem::exists(markerFile)) << "a library named by a client was loaded";
    EXPECT_LT(daemon.PeakResidentBytes(), 256u << 20);
}

// Clients that make the daemon hold memory or connections at the same time
// as a well-behaved client works: it is served throughout, and the daemon's
// resident set stays small.
TEST_F(AppServerTransport, DaemonKeepsServingUnderMemoryAndConnectionFloods)
{
    TInstallation inst(QuickDeadlines);
    TDaemon daemon({"--install", inst.Install(), "--port", "0"}, false, SmallQuarantine());
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();

    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, refused{0};
    std::thread wellBehaved([&] {
        while (!stop) {
            (Served(port) ? served : refused)++;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    // Eight headers of the largest frame that are never followed by data,
    // and four element bombs of 15 MB at once.
    std::vector<std::unique_ptr<TRawClient>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<TRawClient>(port));
        stalled.back()->Send(TRawClient::Frame({}, 16u << 20));
    }
    const std::vector<std::uint8_t> bomb = ElementBomb(7500000);
    std::vector<std::thread> bombers;
    std::atomic<int> bombsRefused{0};
    for (int i = 0; i < 4; ++i)
        bombers.emplace_back([&] {
            TRawClient raw(port);
            // The daemon refuses the bomb with a reply, or drops the
            // connection without taking it in: when it closes before the
            // frame is all sent (the send fails) or when the frame takes
            // longer to arrive than a frame may on a loaded machine.
            std::error_code sent;
            asio::write(raw.Socket(), asio::buffer(bomb), sent);
            const std::optional<json> reply = raw.ReadReply();
            const std::string message = ErrorMessage(reply);
            if (reply ? message.find("refused") != std::string::npos || message.find("busy") != std::string::npos
                      : raw.ClosedByServer())
                ++bombsRefused;
        });
    for (auto& t : bombers) t.join();
    EXPECT_EQ(bombsRefused, 4);

    // 5,200 connections that never say anything.
    asio::io_context io;
    std::vector<asio::ip::tcp::socket> idle;
    idle.reserve(5200);
    int opened = 0;
    for (int i = 0; i < 5200; ++i) {
        idle.emplace_back(io);
        std::error_code ec;
        idle.back().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
        if (!ec) ++opened;
    }
    EXPECT_EQ(opened, 5200);
    // Bounded by the connection limit: four descriptors a connection (its
    // socket and its event loop's), twice the limit at most while replaced
    // connections close; not one per flooding connection.
    EXPECT_LT(daemon.OpenDescriptors(), 2u * 256 * 4 + 64);
    // The daemon still works through the connections queued before it; a
    // new client waits its turn but is served.
    const auto flooded = std::chrono::steady_clock::now();
    const int servedBefore = served;
    while (served == servedBefore && std::chrono::steady_clock::now() - flooded < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(served, servedBefore) << "served while the idle connections are open";
    std::cerr << "first call after the flood served in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flooded).count()
              << " ms" << std::endl;
    EXPECT_TRUE(Served(port));

    stop = true;
    wellBehaved.join();
    EXPECT_EQ(refused, 0) << served << " calls served";
    const std::size_t peak = daemon.PeakResidentBytes();
    EXPECT_LT(peak, 256u << 20);
    std::cerr << "daemon peak resident set: " << peak / (1 << 20) << " MiB" << std::endl;
    idle.clear();
    stalled.clear();
    EXPECT_TRUE(Served(port));
}

// Another client of this machine (127.0.0.2) keeps 300 connections trying
// wrong passwords; a user holds as many connections as allowed. A
// legitimate client (127.0.0.1) still logs in at once, and an administrator
// still gets in.
TEST_F(AppServerTransport, WrongPasswordFloodsAndOneUsersConnectionsLeaveRoomForOthers)
{
    TInstallation inst;
    inst.AddUser("alice");
    TDaemon daemon({"--install", inst.Install(), "--port", "0"}, false, SmallQuarantine());
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();

    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::thread attacker([&] {
        for (int round = 0; !stop; ++round) {
            std::vector<std::unique_ptr<TRawClient>> wave;
            for (int i = 0; i < 300 && !stop; ++i) {
                try {
                    wave.push_back(std::make_unique<TRawClient>(port, "127.0.0.2"));
                    wave.back()->SendFrame(json{{"op", "login"}, {"user", "u" + std::to_string(i)},
                                                {"password", "guess" + std::to_string(round)}, {"company", "DEMO"}});
                    ++attempts;
                } catch (const std::exception&) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    while (attempts < 300) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Each login waits for its answer as long as the host does; how long it
    // takes is reported here and measured by bench_appserver_daemon.
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(midas::Login("127.0.0.1", port, TestLogin, 15000));
        const auto took = std::chrono::steady_clock::now() - started;
        std::cerr << "login during the flood took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;
    }
    stop = true;
    attacker.join();
    EXPECT_TRUE(daemon.WaitForOutput("client 127.0.0.2: ")) << daemon.Output();

    // Sixteen connections of one user; the seventeenth is refused, an
    // administrator still gets in.
    std::vector<std::unique_ptr<TSocketConnection>> held;
    auto connectAlice = [&] {
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = port;
        c->ServerName = AppServerClassName;
        c->SetLogin({"alice", TestPassword, "", "DEMO"});
        c->Open();
        return c;
    };
    for (int i = 0; i < 16; ++i) ASSERT_NO_THROW(held.push_back(connectAlice())) << i;
    try {
        connectAlice();
        ADD_FAILURE() << "a 17th connection of one user was let in";
    } catch (const EOleError& e) {
        EXPECT_NE(e.Message().find("The user 'alice' has 16 connections open"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(Served(port));
    held.pop_back();
    EXPECT_NO_THROW(held.push_back(connectAlice())) << "a place given back is free again";
}

// Without a CA file the client sends a login only to this machine, decided
// from the address as written before connecting: the IPv4-mapped form of
// 127.0.0.1 reaches the daemon, but is no loopback address as written.
TEST_F(AppServerTransport, LoginsGoInClearTextOnlyToThisMachine)
{
    TInstallation inst;
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    try {
        midas::Login("::ffff:127.0.0.1", port, TestLogin);
        ADD_FAILURE() << "the password was sent in clear text";
    } catch (const EOleError& e) {
        EXPECT_NE(e.Message().find("Refusing to log in to '::ffff:127.0.0.1' without TLS"), std::string::npos)
            << e.Message();
    }
    EXPECT_NO_THROW(midas::Login("localhost", port, TestLogin));
    midas::SetAllowClearTextLogin(true);
    EXPECT_NO_THROW(midas::Login("::ffff:127.0.0.1", port, TestLogin)) << "allowed by the operator";
    midas::SetAllowClearTextLogin(false);
    daemon.Signal(SIGTERM);
    daemon.Wait();
    const std::string out = daemon.Output();
    std::size_t logins = 0;
    for (std::size_t at = out.find("logged in to DEMO"); at != std::string::npos; at = out.find("logged in to DEMO", at + 1))
        ++logins;
    EXPECT_EQ(logins, 2u) << out;
}

TEST_F(AppServerTransport, NonLoopbackAddressesNeedTlsOrInsecure)
{
    TInstallation inst;
    {
        TDaemon daemon({"--install", inst.Install(), "--port", "0", "--listen", "0.0.0.0"});
        EXPECT_EQ(daemon.Wait(), 2);
        EXPECT_NE(daemon.Output().find("listening on 0.0.0.0 needs TLS"), std::string::npos) << daemon.Output();
    }
    TDaemon insecure({"--install", inst.Install(), "--port", "0", "--listen", "0.0.0.0", "--insecure"});
    EXPECT_GT(insecure.Port(), 0) << insecure.Output();
    EXPECT_NE(insecure.Output().find("WARNING: --insecure"), std::string::npos) << insecure.Output();
}

TEST_F(AppServerTransport, TlsClientsAcceptTheServerCertificateAndRefuseAnother)
{
    const midastest::TTestCertificates certificates;
    TInstallation inst("[Server Information]\nTlsCertificate=" + certificates.CertificateFile() +
                       "\nTlsKey=" + certificates.KeyFile() + "\n");
    TDaemon daemon({"--install", inst.Install(), "--port", "0", "--listen", "0.0.0.0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    EXPECT_NE(daemon.Output().find("with TLS"), std::string::npos);

    midas::SetDefaultTlsCaFile(certificates.CaFile());
    EXPECT_TRUE(Served(port));
    midas::SetDefaultTlsCaFile(certificates.OtherCaFile());
    try {
        Connect(port);
        ADD_FAILURE() << "the server's certificate was accepted with another authority";
    } catch (const EOleError& e) {
        EXPECT_NE(e.Message().find("certificate verify failed"), std::string::npos) << e.Message();
    }
    midas::SetDefaultTlsCaFile("");
    EXPECT_FALSE(Served(port)) << "a client without TLS is not served";

    TInstallation halfConfigured("[Server Information]\nTlsCertificate=" + certificates.CertificateFile() + "\n");
    TDaemon refused({"--install", halfConfigured.Install(), "--port", "0"});
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Output().find("TLS needs both TlsCertificate and TlsKey"), std::string::npos) << refused.Output();
}

} // namespace
