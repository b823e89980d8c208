#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <asio.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <nlohmann/json.hpp>

#include "platform/core/Automation.h"
#include "platform/midas/MidasServer.h"
#include "platform/midas/SocketConnection.h"
#include "platform/midas/RawClient.h"
#include "platform/midas/TestCertificates.h"
#include "platform/midas/VariantCases.h"
#include "platform/os/Library.h"

namespace {

constexpr const char* ServerClass = "MidasTest.Counter";

// The application server object used by every test.
class TCounter : public TAutoObject {
public:
    TCounter()
    {
        RegisterMethod("Echo", [](std::vector<Variant>& args) { return args.at(0); });
        // Writes back into its arguments: the first grows by one, the second
        // gains a suffix, the third becomes an array.
        RegisterMethod("Bump", [](std::vector<Variant>& args) {
            args.at(0) = args.at(0).AsInteger() + 1;
            args.at(1) = args.at(1).AsString() + "-已改";
            args.at(2) = VarArrayOf({Variant(1), Variant(u"二")});
            return Variant(static_cast<int>(args.size()));
        });
        RegisterMethod("Fail", [](std::vector<Variant>&) -> Variant { throw EPlatformError("资料不存在: 20240131"); });
        RegisterMethod("Self", [this](std::vector<Variant>&) { return Variant(IAutoObjectPtr(Self.lock())); });
        RegisterProperty("Value", [this] { return FValue; }, [this](const Variant& v) { FValue = v; });
        RegisterMethod("Who", [this](std::vector<Variant>&) { return Variant(User); });
        RegisterMethod("Wait", [](std::vector<Variant>& args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(args.at(0).AsInteger()));
            return Variant(true);
        });
    }
    std::weak_ptr<TCounter> Self;
    std::string User; // the session's user

private:
    Variant FValue = Variant::Null();
};

const TAutoClassRegistration CounterClass(ServerClass, [] {
    auto c = std::make_shared<TCounter>();
    c->Self = c;
    return c;
});

// The users of the test server: "ann" with password "pw" and "bob" with
// "pw2"; a session's token is "token-" and the user.
TMidasSession CheckTestLogin(const TMidasLogin& login)
{
    static const std::map<std::string, std::string> passwords = {{"ann", "pw"}, {"bob", "pw2"}};
    const auto it = passwords.find(login.User);
    const bool good = it != passwords.end() &&
                      (login.Token.empty() ? login.Password == it->second : login.Token == "token-" + login.User);
    if (!good) throw EOleError("unknown user or wrong password");
    if (login.Company != "C01") throw EOleError("unknown company");
    return TMidasSession{login.User, login.Company, "token-" + login.User};
}

// Publishes the counter only; its "Who" method answers the session's user.
Variant CreateTestObject(const std::string& className, const TMidasSession& session)
{
    if (className != ServerClass) throw EOleError("Class '" + className + "' is not published by this server");
    auto object = std::static_pointer_cast<TCounter>(FindAutoClass(ServerClass)());
    object->User = session.User;
    return Variant(IAutoObjectPtr(object));
}

const TMidasLogin Ann{"ann", "pw", "", "C01"};

class SocketConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.SetLogHandler([this](const std::string& text) {
            std::lock_guard guard(LogLock);
            Log.push_back(text);
        });
        Server.SetAuthenticator(CheckTestLogin);
        Server.SetObjectFactory(CreateTestObject);
        TMidasLimits limits;
        limits.LoginFailuresBeforeDelay = 1000; // the tests' refused logins all come from one address
        Server.SetLimits(limits);
        Server.Start("127.0.0.1", 0);
        ASSERT_NE(Server.Port(), 0);
    }

    // A connection to the test server, opened.
    std::unique_ptr<TSocketConnection> Connect()
    {
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = Server.Port();
        c->ServerName = ServerClass;
        c->CallTimeout = 10000;
        c->SetLogin(Ann);
        c->Open();
        return c;
    }

    std::vector<std::string> Logged()
    {
        std::lock_guard guard(LogLock);
        return Log;
    }

    // The log outlives the server, whose connection threads write to it
    // until it has stopped.
    std::mutex LogLock;
    std::vector<std::string> Log;
    TMidasServer Server;
};

TEST_F(SocketConnection, EveryVariantKindTravelsBothWays)
{
    auto c = Connect();
    const Variant app = c->AppServer();
    for (const auto& k : VariantCases()) {
        SCOPED_TRACE(k.Name);
        std::vector<Variant> args{k.Value};
        EXPECT_TRUE(SameVariant(OleInvoke(app, "Echo", args), k.Value));
        EXPECT_TRUE(SameVariant(args.at(0), k.Value));
    }
}

TEST_F(SocketConnection, ArgumentsChangedByTheServerAreWrittenBack)
{
    auto c = Connect();
    std::vector<Variant> args{Variant(41), Variant("单号"), Variant()};
    EXPECT_EQ(OleInvoke(c->AppServer(), "bump", args).AsInteger(), 3);
    EXPECT_TRUE(SameVariant(args[0], Variant(42)));
    EXPECT_TRUE(SameVariant(args[1], Variant("单号-已改")));
    EXPECT_TRUE(SameVariant(args[2], VarArrayOf({Variant(1), Variant(u"二")})));
}

TEST_F(SocketConnection, ServerErrorsArriveAsEOleErrorAndTheConnectionStaysUsable)
{
    auto c = Connect();
    const Variant app = c->AppServer();
    try {
        OleInvoke(app, "Fail");
        ADD_FAILURE() << "no error";
    } catch (const EMidasRemoteError& e) {
        EXPECT_EQ(e.Message(), "资料不存在: 20240131");
        EXPECT_EQ(e.RemoteClassName, "Exception");
        EXPECT_STREQ(e.ClassName(), "EOleError");
    }
    try {
        OleInvoke(app, "NoSuchMethod");
        ADD_FAILURE() << "no error";
    } catch (const EOleError& e) {
        EXPECT_NE(e.Message().find("NoSuchMethod"), std::string::npos) << e.Message();
    }
    // An object can travel neither way; nothing is sent for the first.
    std::vector<Variant> withObject{app};
    EXPECT_THROW(OleInvoke(app, "Echo", withObject), EOleError);
    EXPECT_THROW(OleInvoke(app, "Self"), EOleError);

    EXPECT_TRUE(c->GetConnected());
    EXPECT_EQ(OleInvoke(app, "Echo", {Variant(5)}).AsInteger(), 5);
}

// Calls sent ahead with the login run in order as separate calls: each
// answer has its result and arguments, a refusal is that call's answer, and
// the connection goes on. A refused login runs none of them; too many calls
// are refused before anything is sent.
TEST_F(SocketConnection, CallsSentWithTheLoginAreAnsweredInOrder)
{
    const auto call = [](const char* name, std::vector<Variant> args) {
        TMidasCall c;
        c.Name = name;
        c.Args = std::move(args);
        return c;
    };
    std::vector<TMidasCall> calls = {call("Bump", {Variant(1), Variant("a"), Variant()}), call("Fail", {}),
                                     call("Who", {}), call("Echo", {Variant(u"汇率")})};
    TSocketConnection c;
    c.Address = "127.0.0.1";
    c.Port = Server.Port();
    c.ServerName = ServerClass;
    c.SetLogin(Ann);
    c.Open(calls);
    for (const TMidasCall& answered : calls) EXPECT_TRUE(answered.Answered) << answered.Name;
    EXPECT_TRUE(calls[0].Ok);
    EXPECT_EQ(3, calls[0].Result.AsInteger());
    EXPECT_EQ(2, calls[0].ArgsBack.at(0).AsInteger());
    EXPECT_EQ(1, calls[0].Args.at(0).AsInteger()) << "the arguments as sent stay";
    EXPECT_FALSE(calls[1].Ok);
    EXPECT_EQ("资料不存在: 20240131", calls[1].ErrorMessage);
    EXPECT_EQ("ann", calls[2].Result.AsString());
    EXPECT_TRUE(SameVariant(Variant(u"汇率"), calls[3].Result));
    EXPECT_EQ("ann", OleInvoke(c.AppServer(), "Who").AsString()) << "the connection goes on";

    // Kept answers stand for the same call only.
    TMidasAnswers answers;
    answers.Keep(calls);
    std::vector<Variant> args = {Variant(1), Variant("a"), Variant()};
    Variant result;
    EXPECT_TRUE(answers.Answer("Bump", args, result));
    EXPECT_EQ(2, args.at(0).AsInteger());
    args = {Variant(2), Variant("a"), Variant()};
    EXPECT_FALSE(answers.Answer("Bump", args, result));
    std::vector<Variant> none;
    EXPECT_THROW(answers.Answer("Fail", none, result), EMidasRemoteError);

    TSocketConnection refused;
    refused.Address = "127.0.0.1";
    refused.Port = Server.Port();
    refused.ServerName = ServerClass;
    refused.SetLogin({"ann", "wrong", "", "C01"});
    std::vector<TMidasCall> notRun = {call("Wait", {Variant(1)})};
    EXPECT_THROW(refused.Open(notRun), EOleError);
    EXPECT_FALSE(notRun[0].Answered);

    std::vector<TMidasCall> tooMany(MaxCallsAhead + 1, call("Who", {}));
    TSocketConnection crowded;
    crowded.Address = "127.0.0.1";
    crowded.Port = Server.Port();
    crowded.ServerName = ServerClass;
    crowded.SetLogin(Ann);
    EXPECT_THROW(crowded.Open(tooMany), EOleError);
    EXPECT_FALSE(tooMany[0].Answered);
}

TEST_F(SocketConnection, PropertiesAndSeparateObjectsPerClient)
{
    auto a = Connect();
    auto b = Connect();
    OleSetProperty(a->AppServer(), "Value", Variant(u"甲"));
    OleSetProperty(b->AppServer(), "Value", Variant(std::int64_t{2}));
    EXPECT_TRUE(SameVariant(OleGetProperty(a->AppServer(), "Value"), Variant(u"甲")));
    EXPECT_TRUE(SameVariant(OleGetProperty(b->AppServer(), "value"), Variant(std::int64_t{2})));
    EXPECT_THROW(OleGetProperty(a->AppServer(), "Missing"), EOleError);
}

TEST_F(SocketConnection, ClientsCallingAtTheSameTime)
{
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            auto c = Connect();
            const Variant app = c->AppServer();
            for (int i = 0; i < 50; ++i)
                if (OleInvoke(app, "Echo", {Variant(t * 1000 + i)}).AsInteger() == t * 1000 + i) ++good;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 200);
}

// Both ends sleep on the socket until the other's frame comes: quick runs
// of calls, replies that take a while, pauses between calls and a client
// that leaves straight after a call all end cleanly.
TEST_F(SocketConnection, QuickRunsSlowRepliesAndPausesAlike)
{
    {
        auto c = Connect();
        const Variant app = c->AppServer();
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(OleInvoke(app, "Echo", {Variant(i)}).AsInteger(), i);
            if (i % 10 == 9) {
                EXPECT_TRUE(OleInvoke(app, "Wait", {Variant(5)}).AsBoolean()); // slower than a poll
                std::this_thread::sleep_for(std::chrono::milliseconds(5));   // a pause longer than one
            }
        }
    } // closed straight after a quick call, while the server polls for the next
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto another = Connect();
    EXPECT_EQ(OleInvoke(another->AppServer(), "Echo", {Variant(7)}).AsInteger(), 7);
    EXPECT_TRUE(Logged().empty()) << Logged().front(); // a clean close is no failure
}

// Every refusal arrives as the server's message, and the server closes the
// connection after it.
TEST_F(SocketConnection, LoginsAndClassNamesTheServerRefuses)
{
    const struct {
        const char* Name;
        TMidasLogin Login;
        std::string ClassName;
        const char* Message;
    } cases[] = {
        {"wrong password", {"ann", "nope", "", "C01"}, ServerClass, "unknown user or wrong password"},
        {"unknown user", {"eve", "pw", "", "C01"}, ServerClass, "unknown user or wrong password"},
        {"forged token", {"ann", "", "token-bob", "C01"}, ServerClass, "unknown user or wrong password"},
        {"unknown company", {"ann", "pw", "", "C99"}, ServerClass, "unknown company"},
        {"no login", {}, ServerClass, "unknown user or wrong password"},
        {"unpublished class", Ann, "MidasTest.NoSuchClass", "is not published"},
        {"library path", Ann, "/tmp/x/evil.X", "is not published"},
        {"NUL byte", Ann, std::string("MidasTest\0.Counter", 18), "is not published"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TSocketConnection c;
        c.Address = "127.0.0.1";
        c.Port = Server.Port();
        c.ServerName = k.ClassName;
        c.SetLogin(k.Login);
        try {
            c.Open();
            ADD_FAILURE() << "no error";
        } catch (const EMidasRemoteError& e) {
            EXPECT_NE(e.Message().find(k.Message), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(c.GetConnected());
    }
}

// Without a CA file a login goes only to this machine; the decision is made
// from the address as written, before anything is resolved or sent.
TEST_F(SocketConnection, WithoutTlsLoginsGoOnlyToThisMachine)
{
    const struct {
        const char* Host;
        bool ThisMachine;
    } hosts[] = {
        {"127.0.0.1", true},        {"127.0.0.2", true},          {"127.255.255.254", true},
        {"::1", true},              {"localhost", true},          {"LocalHost", true},
        {"10.0.0.1", false},        {"192.0.2.10", false},        {"128.0.0.1", false},
        {"0.0.0.0", false},         {"::", false},                {"::ffff:127.0.0.1", false},
        {"2001:db8::1", false},     {"app1", false},              {"localhost.example.com", false},
        {"127.0.0.1.nip.io", false}, {"127.1", false},            {"", false},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.Host);
        EXPECT_EQ(midas::IsLoopbackHost(h.Host), h.ThisMachine);
        bool refused = false;
        try {
            midas::CheckLoginTransport(h.Host, "");
        } catch (const EOleError& e) {
            refused = true;
            EXPECT_NE(e.Message().find("Set TlsCaFile"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("AllowClearTextLogin=1"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(refused, !h.ThisMachine);
        EXPECT_NO_THROW(midas::CheckLoginTransport(h.Host, "ca.pem")) << "inside TLS any address will do";
        midas::SetAllowClearTextLogin(true);
        EXPECT_NO_THROW(midas::CheckLoginTransport(h.Host, ""));
        midas::SetAllowClearTextLogin(false);
    }

    // The IPv4-mapped form reaches the server on 127.0.0.1, but as written
    // it is no loopback address: the connection is refused before it is made.
    int logins = 0;
    Server.Stop();
    Server.SetAuthenticator([&](const TMidasLogin& login) {
        ++logins;
        return CheckTestLogin(login);
    });
    Server.Start("127.0.0.1", 0);
    TSocketConnection c;
    c.Address = "::ffff:127.0.0.1";
    c.Port = Server.Port();
    c.ServerName = ServerClass;
    c.SetLogin(Ann);
    EXPECT_THROW(c.Open(), EOleError);
    EXPECT_THROW(midas::Login(c.Address, c.Port, Ann), EOleError);
    EXPECT_EQ(logins, 0);
    midas::SetAllowClearTextLogin(true);
    EXPECT_NO_THROW(c.Open()) << "allowed: the same address is served";
    midas::SetAllowClearTextLogin(false);
    EXPECT_EQ(logins, 1);
}

TEST_F(SocketConnection, ServerWithoutAuthenticatorOrFactoryAcceptsNothing)
{
    TMidasServer bare;
    bare.SetLogHandler([](const std::string&) {});
    bare.Start("127.0.0.1", 0);
    TSocketConnection c;
    c.Address = "127.0.0.1";
    c.Port = bare.Port();
    c.ServerName = ServerClass;
    c.SetLogin(Ann);
    EXPECT_THROW(c.Open(), EMidasRemoteError);

    TMidasServer unpublished;
    unpublished.SetLogHandler([](const std::string&) {});
    unpublished.SetAuthenticator(CheckTestLogin);
    unpublished.Start("127.0.0.1", 0);
    c.Port = unpublished.Port();
    try {
        c.Open();
        ADD_FAILURE() << "no error";
    } catch (const EMidasRemoteError& e) {
        EXPECT_NE(e.Message().find("not published"), std::string::npos) << e.Message();
    }
}

TEST_F(SocketConnection, ObjectsRunAsTheSessionAndTheTokenStandsForThePassword)
{
    auto bob = Connect();
    bob->Close();
    bob->SetLogin({"bob", "pw2", "", "C01"});
    bob->Open();
    EXPECT_EQ(bob->Session().User, "bob");
    EXPECT_EQ(bob->Session().Token, "token-bob");
    EXPECT_EQ(OleInvoke(bob->AppServer(), "Who").AsString(), "bob");

    // The host logs in once; connections opened later without a login of
    // their own present its token.
    const TMidasSession session = midas::LoginAsDefault("127.0.0.1", Server.Port(), Ann);
    EXPECT_EQ(session.Token, "token-ann");
    EXPECT_EQ(midas::DefaultLogin().Password, "");
    EXPECT_EQ(midas::DefaultLogin().Token, "token-ann");
    TSocketConnection module;
    module.Address = "127.0.0.1";
    module.Port = Server.Port();
    module.ServerName = ServerClass;
    module.Open();
    EXPECT_EQ(OleInvoke(module.AppServer(), "Who").AsString(), "ann");
    midas::SetDefaultLogin({});

    EXPECT_THROW(midas::Login("127.0.0.1", Server.Port(), {"ann", "bad", "", "C01"}), EMidasRemoteError);
}

TEST_F(SocketConnection, PublishedPropertiesAndBroker)
{
    TSocketConnection c;
    TSimpleObjectBroker broker;
    c.SetLogin(Ann);
    broker.Servers().Add("127.0.0.1:" + std::to_string(Server.Port()));
    SetStrProp(&c, "ServerName", ServerClass);
    SetObjectProp(&c, "ObjectBroker", &broker);
    EXPECT_EQ(GetEnumProp(&c, "Connected"), "False");
    EXPECT_EQ(GetEnumProp(&c, "SupportCallbacks"), "False");

    SetEnumProp(&c, "Connected", "True"); // no address: the broker's first server
    EXPECT_EQ(GetOrdProp(&c, "Connected"), 1);
    EXPECT_EQ(OleInvoke(c.AppServer(), "Echo", {Variant(8)}).AsInteger(), 8);

    SetOrdProp(&c, "Connected", 0);
    EXPECT_FALSE(c.GetConnected());
    SetObjectProp(&c, "ObjectBroker", nullptr);
    EXPECT_EQ(c.ObjectBroker, nullptr);
    EXPECT_THROW(c.Open(), EOleError); // neither address nor broker
}

TEST_F(SocketConnection, ProxyOutlivingCloseRaises)
{
    auto c = Connect();
    const Variant app = c->AppServer();
    c->Close();
    EXPECT_FALSE(c->GetConnected());
    EXPECT_THROW(OleInvoke(app, "Echo", {Variant(1)}), EOleError);
    c.reset();
    EXPECT_THROW(OleGetProperty(app, "Value"), EOleError);
}

TEST(SocketConnectionLocal, SetAppServerUsesTheObjectInProcess)
{
    TSocketConnection c; // no address, no port: no socket may be involved
    const Variant local(os::CreateOleObject(ServerClass));
    c.SetAppServer(local);
    EXPECT_TRUE(c.GetConnected());
    c.Open(); // nothing to do
    EXPECT_TRUE(c.AppServer() == local);
    std::vector<Variant> args{Variant(1), Variant("x"), Variant()};
    OleInvoke(c.AppServer(), "Bump", args);
    EXPECT_EQ(args[0].AsInteger(), 2);
    EXPECT_THROW(c.SetAppServer(Variant(3)), EOleError);
    c.Close();
    EXPECT_FALSE(c.GetConnected());
}

using midastest::TRawClient;

TEST_F(SocketConnection, BadFramesCloseOnlyTheirConnection)
{
    auto good = Connect();
    std::mt19937 random(1234);
    std::vector<std::uint8_t> noise(300);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    noise[0] = 0x00; // a length the server will wait for: only the later close ends it

    const auto framed = [](const std::vector<std::uint8_t>& payload) { return TRawClient::Frame(payload); };
    const auto callBeforeConnect =
        nlohmann::json::to_cbor({{"op", "invoke"}, {"name", "Echo"}, {"args", nlohmann::json::array()}});
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Reason;
        bool ClientCloses; // otherwise the server must close
    } cases[] = {
        {"huge length prefix", TRawClient::Frame({}, 0xFFFFFFF0u), "exceeds the limit", false},
        {"not CBOR", framed({0xff, 0xff, 0xff}), "Malformed", false},
        {"deeply nested", framed(std::vector<std::uint8_t>(100000, 0x81)), "nested too deeply", false},
        {"call before connect", framed(callBeforeConnect), "before", false},
        {"truncated frame", TRawClient::Frame({0x01, 0x02}, 100), "inside a frame", true},
        {"random bytes", noise, "", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const std::size_t before = Logged().size();
        {
            TRawClient raw(Server.Port());
            raw.Send(k.Bytes);
            if (k.ClientCloses)
                raw.Close();
            else
                EXPECT_TRUE(raw.ClosedByServer());
        }
        // The good client is served after every bad one.
        EXPECT_EQ(OleInvoke(good->AppServer(), "Echo", {Variant(k.Name)}).AsString(), k.Name);
        // Wait (bounded) for the server's log line about the bad connection.
        for (int i = 0; i < 500 && Logged().size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto log = Logged();
        ASSERT_GT(log.size(), before);
        EXPECT_NE(log.back().find(k.Reason), std::string::npos) << log.back();
    }
    auto another = Connect();
    EXPECT_EQ(OleInvoke(another->AppServer(), "Echo", {Variant(9)}).AsInteger(), 9);
}

// A server that went away and came back on its port: the next call connects
// again as the same session (its token) and goes through; a server that no
// longer knows the session, or none at all, makes the call raise saying the
// connection was lost, and a later call tries again.
TEST_F(SocketConnection, ACallAfterTheServerRestartedReconnectsAsTheSession)
{
    auto c = Connect();
    const Variant app = c->AppServer();
    EXPECT_EQ(OleInvoke(app, "Who").AsString(), "ann");
    const int port = Server.Port();
    Server.Stop();
    const auto expectLost = [&] {
        try {
            OleInvoke(app, "Echo", {Variant(1)});
            ADD_FAILURE() << "the call went through";
        } catch (const EMidasRemoteError& e) {
            ADD_FAILURE() << "not a lost connection: " << e.Message();
        } catch (const EOleError& e) {
            EXPECT_NE(e.Message().find("connection to the application server was lost"), std::string::npos)
                << e.Message();
        }
    };
    expectLost(); // nobody listens

    std::vector<TMidasLogin> logins;
    const auto restart = [&](bool knowsTheSession) {
        auto server = std::make_unique<TMidasServer>();
        server->SetLogHandler([](const std::string&) {});
        server->SetAuthenticator([&, knowsTheSession](const TMidasLogin& login) {
            logins.push_back(login);
            if (!knowsTheSession) throw EOleError("Unknown or ended session; log in again");
            return CheckTestLogin(login);
        });
        server->SetObjectFactory(CreateTestObject);
        server->Start("127.0.0.1", port);
        return server;
    };
    {
        auto forgetful = restart(false);
        expectLost();
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_EQ(logins[0].Token, "token-ann");
        EXPECT_EQ(logins[0].Password, "") << "the token stands for the password";
    }
    auto restarted = restart(true);
    EXPECT_EQ(OleInvoke(app, "Who").AsString(), "ann");
    EXPECT_EQ(OleInvoke(app, "Echo", {Variant(5)}).AsInteger(), 5);
    EXPECT_TRUE(c->GetConnected());
    EXPECT_EQ(logins.size(), 2u) << "one login, then the connection stays";
    restarted->Stop();
}

TEST_F(SocketConnection, StoppedServerGivesEOleErrorNotAHang)
{
    auto c = Connect();
    c->CallTimeout = 2000;
    const Variant app = c->AppServer();
    Server.Stop();
    EXPECT_FALSE(Server.Active());
    EXPECT_THROW(OleInvoke(app, "Echo", {Variant(1)}), EOleError);
    EXPECT_FALSE(c->GetConnected());
    EXPECT_THROW(c->Open(), EOleError); // nobody listens any more
}

TEST(SocketConnectionTls, ClientsCheckTheServerCertificate)
{
    const midastest::TTestCertificates certificates;
    std::vector<std::string> log;
    std::mutex logLock;
    TMidasServer server; // stops before the log it writes to goes
    server.SetLogHandler([&](const std::string& text) {
        std::lock_guard guard(logLock);
        log.push_back(text);
    });
    server.SetAuthenticator(CheckTestLogin);
    server.SetObjectFactory(CreateTestObject);
    EXPECT_THROW(server.SetTls({certificates.CertificateFile(), certificates.CaFile()}), EOleError) << "key of another";
    server.SetTls({certificates.CertificateFile(), certificates.KeyFile()});
    server.Start("127.0.0.1", 0);

    const auto open = [&](const std::string& caFile) {
        auto c = std::make_unique<TSocketConnection>();
        c->Address = "127.0.0.1";
        c->Port = server.Port();
        c->ServerName = ServerClass;
        c->CallTimeout = 5000;
        c->TlsCaFile = caFile;
        c->SetLogin(Ann);
        c->Open();
        return c;
    };
    auto good = open(certificates.CaFile());
    EXPECT_EQ(OleInvoke(good->AppServer(), "Who").AsString(), "ann");
    for (const auto& k : VariantCases()) {
        SCOPED_TRACE(k.Name);
        EXPECT_TRUE(SameVariant(OleInvoke(good->AppServer(), "Echo", {k.Value}), k.Value));
    }
    try {
        open(certificates.OtherCaFile());
        ADD_FAILURE() << "a certificate from another authority was accepted";
    } catch (const EOleError& e) {
        EXPECT_NE(e.Message().find("TLS handshake failed"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(open(""), EOleError) << "a client without TLS is not served";
    EXPECT_THROW(open(certificates.Dir() + "missing.pem"), EOleError);

    // The process's default authority serves connections without their own.
    midas::SetDefaultTlsCaFile(certificates.CaFile());
    EXPECT_EQ(midas::Login("127.0.0.1", server.Port(), Ann).Token, "token-ann");
    midas::SetDefaultTlsCaFile("");
    EXPECT_EQ(OleInvoke(good->AppServer(), "Echo", {Variant(3)}).AsInteger(), 3);
}

// A TLS server publishing the test object, logging into log.
class TTlsServer {
public:
    TTlsServer(const midastest::TTestCertificates& certificates, const std::string& address, TMidasLimits limits = {})
    {
        Server.SetLogHandler([this](const std::string& text) {
            std::lock_guard guard(LogLock);
            Log.push_back(text);
        });
        Server.SetAuthenticator(CheckTestLogin);
        Server.SetObjectFactory(CreateTestObject);
        Server.SetLimits(limits);
        Server.SetTls({certificates.CertificateFile(), certificates.KeyFile()});
        Server.Start(address, 0);
    }
    std::vector<std::string> Logged()
    {
        std::lock_guard guard(LogLock);
        return Log;
    }

private:
    // Declared before the server so that they outlive its threads.
    std::mutex LogLock;
    std::vector<std::string> Log;

public:
    TMidasServer Server;
};

// The certificate names 127.0.0.1 and localhost: a client checks the name
// it connected to, as an IP address or as a host name.
TEST(SocketConnectionTls, TheCertificateMustNameTheAddressConnectedTo)
{
    const midastest::TTestCertificates certificates;
    TTlsServer named(certificates, "127.0.0.1"), unnamed(certificates, "127.0.0.2");
    const struct {
        const char* Address;
        int Port;
        const char* Refusal; // "" served
    } cases[] = {
        {"127.0.0.1", named.Server.Port(), ""},
        {"localhost", named.Server.Port(), ""},
        {"127.0.0.2", unnamed.Server.Port(), "IP address mismatch"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Address);
        TSocketConnection c;
        c.Address = k.Address;
        c.Port = k.Port;
        c.ServerName = ServerClass;
        c.TlsCaFile = certificates.CaFile();
        c.SetLogin(Ann);
        try {
            c.Open();
            EXPECT_EQ(*k.Refusal, '\0') << "served";
            EXPECT_EQ(OleInvoke(c.AppServer(), "Who").AsString(), "ann");
        } catch (const EOleError& e) {
            EXPECT_NE(*k.Refusal, '\0') << e.Message();
            EXPECT_NE(e.Message().find("TLS handshake failed"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(k.Refusal), std::string::npos) << e.Message();
        }
    }
}

// A TLS client that completes its handshake and then sends a record a byte
// at a time: every byte arrives well within the time a single read may wait,
// but the record as a whole may not take longer than the login's deadline.
TEST(SocketConnectionTls, ARecordTrickledByteByByteIsBoundByTheDeadline)
{
    const midastest::TTestCertificates certificates;
    TMidasLimits limits;
    limits.LoginTimeout = std::chrono::milliseconds(1000);
    TTlsServer server(certificates, "127.0.0.1", limits);

    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), server.Server.Port()});
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* tls = SSL_new(context);
    SSL_set_fd(tls, socket.native_handle());
    ASSERT_EQ(SSL_connect(tls), 1);

    const auto started = std::chrono::steady_clock::now();
    const std::uint8_t recordHeader[] = {0x17, 0x03, 0x03, 0x40, 0x00}; // application data, 16 KiB
    ::send(socket.native_handle(), recordHeader, sizeof recordHeader, MSG_NOSIGNAL);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) { // 10 s of trickling at most
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint8_t byte = 0x42;
        std::uint8_t in[256];
        closed = ::send(socket.native_handle(), &byte, 1, MSG_NOSIGNAL) < 0 ||
                 ::recv(socket.native_handle(), in, sizeof in, MSG_DONTWAIT) == 0;
    }
    const auto took = std::chrono::steady_clock::now() - started;
    SSL_free(tls);
    SSL_CTX_free(context);
    EXPECT_TRUE(closed);
    EXPECT_LT(took, std::chrono::seconds(4));
    for (int i = 0; i < 200 && server.Logged().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(server.Logged().empty());
    EXPECT_NE(server.Logged().back().find("timed out"), std::string::npos) << server.Logged().back();
}

// A reply of 8 million empty values: 16 MB on the wire, gigabytes decoded.
std::vector<std::uint8_t> HugeReply()
{
    std::vector<std::uint8_t> reply = nlohmann::json::to_cbor({{"ok", true}});
    reply[0] = 0xa2; // a second entry follows: "result", an array of 8 million [0]
    const auto key = nlohmann::json::to_cbor("result");
    reply.insert(reply.end(), key.begin(), key.end());
    reply.insert(reply.end(), {0x9a, 0x00, 0x7a, 0x12, 0x00}); // 8,000,000 items
    for (int i = 0; i < 8000000; ++i) reply.insert(reply.end(), {0x81, 0x00});
    return TRawClient::Frame(reply);
}

// Servers (or whoever answers in their place) that misbehave: the client
// gives up in time, or stops decoding at its limit instead of spending
// gigabytes, and drops the connection.
TEST(SocketConnectionBadServer, SilentOrHugeRepliesFailTheOpen)
{
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Reply; // sent at once; none: the server stays silent
        int CallTimeout;
        const char* Message;
    } cases[] = {
        {"silent", {}, 200, "timed out"},
        {"8 million empty values", HugeReply(), 30000, "refused"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
        std::thread server([&] {
            asio::ip::tcp::socket s(context);
            acceptor.accept(s);
            std::error_code ec;
            if (!k.Reply.empty()) asio::write(s, asio::buffer(k.Reply), ec);
            std::uint8_t b[256];
            while (!ec) s.read_some(asio::buffer(b), ec); // until the client gives up
        });
        TSocketConnection c;
        c.Address = "127.0.0.1";
        c.Port = acceptor.local_endpoint().port();
        c.ServerName = ServerClass;
        c.SetLogin(Ann);
        c.CallTimeout = k.CallTimeout;
        try {
            c.Open();
            ADD_FAILURE() << "no error";
        } catch (const EOleError& e) {
            EXPECT_NE(e.Message().find(k.Message), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(c.GetConnected());
        c.Close(); // ends the server's wait whatever happened
        server.join();
    }
}

} // namespace
