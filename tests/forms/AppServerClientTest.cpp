// The typed client over the application server's late-bound calls: what
// each call sends by name and gets back, and which failures count as a
// lost connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/AppServerClient.h"
#include "platform/core/Automation.h"
#include "platform/midas/SocketConnection.h"

namespace {

// Answers every call by name with what a test sets, and keeps the
// arguments it was given.
class TRecordingServer : public TAutoObject {
public:
    TRecordingServer()
    {
        for (const char* name : {"Request", "Request1", "CallMethod", "SQLType"})
            RegisterMethod(name, [this, name](std::vector<Variant>& args) {
                Calls.push_back(name);
                Args = args;
                if (Failure) Failure();
                if (std::string(name) == "CallMethod") args[1] = Variant("written back");
                return Reply;
            });
    }
    std::vector<std::string> Calls;
    std::vector<Variant> Args;
    Variant Reply;
    std::function<void()> Failure;
};

struct TClientFixture {
    std::shared_ptr<TRecordingServer> Server = std::make_shared<TRecordingServer>();
    TAppServerClient Client{[this] { return Variant(IAutoObjectPtr(Server)); }};
    std::vector<std::string> Lost;
    TClientFixture()
    {
        Client.OnConnectionError = [this](const std::string& reason) { Lost.push_back(reason); };
    }
};

TEST(AppServerClient, EachCallSendsItsArgumentsByNameAndTypesItsReply)
{
    TClientFixture f;
    f.Server->Reply = Variant("202401310001");
    const Variant params = VarArrayOf({Variant("QTVB58"), Variant("汇率"), VarArrayOf({Variant("20240131")})});
    EXPECT_EQ(f.Client.Request1(params, "PC-1"), "202401310001");
    ASSERT_EQ(f.Server->Args.size(), 2u);
    EXPECT_EQ(VarToStr(VarArrayItem(f.Server->Args[0], 1)), "汇率");
    EXPECT_EQ(VarToStr(VarArrayItem(VarArrayItem(f.Server->Args[0], 2), 0)), "20240131");
    EXPECT_EQ(f.Server->Args[1].AsString(), "PC-1");

    Variant sqlParams = VarArrayOf({Variant("SELECT 1")});
    f.Server->Reply = Variant(1);
    EXPECT_EQ(f.Client.CallMethod("SimpleSql", sqlParams, "C01", "DEMO").AsInteger(), 1);
    EXPECT_EQ(VarToStr(VarArrayItem(f.Server->Args[2], 1)), "DEMO");
    EXPECT_EQ(sqlParams.AsString(), "written back");

    // One call for every currency; null is a currency without a rate.
    f.Server->Reply = VarArrayOf({Variant(7.25), Null()});
    const auto rates = f.Client.ExchangeRates({"USD", "JPY"}, "20240131", "C01", "DEMO");
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_DOUBLE_EQ(*rates[0], 7.25);
    EXPECT_FALSE(rates[1]);
    EXPECT_EQ(VarToStr(f.Server->Args[0]), "ExchangeRate");
    f.Server->Reply = VarArrayOf({Variant(7.25)});
    EXPECT_THROW(f.Client.ExchangeRates({"USD", "JPY"}, "20240131", "C01", "DEMO"), EOleError) << "a short reply";
    EXPECT_TRUE(f.Lost.empty());
}

// A transport failure is a lost connection and is told before the call
// raises; the server's own refusal is not.
TEST(AppServerClient, OnlyAFailureToReachTheServerIsALostConnection)
{
    TClientFixture f;
    f.Server->Failure = [] { throw EMidasRemoteError("The session is logged in to another company", "EOleError"); };
    EXPECT_THROW(f.Client.SQLType(), EMidasRemoteError);
    EXPECT_FALSE(f.Client.LastCallLost());
    EXPECT_TRUE(f.Lost.empty());

    f.Server->Failure = [] { throw EOleError("Connection lost while receiving: Connection reset by peer"); };
    EXPECT_THROW(f.Client.SQLType(), EOleError);
    EXPECT_TRUE(f.Client.LastCallLost());
    EXPECT_EQ(f.Lost, std::vector<std::string>{"Connection lost while receiving: Connection reset by peer"});

    f.Server->Failure = nullptr;
    f.Server->Reply = Variant(1);
    EXPECT_EQ(f.Client.SQLType(), 1);
    EXPECT_FALSE(f.Client.LastCallLost());

    // Without a server object nothing was lost: there was no connection.
    TAppServerClient none([] { return Variant(); });
    none.OnConnectionError = [&](const std::string& reason) { f.Lost.push_back(reason); };
    EXPECT_THROW(none.SQLType(), EPlatformError);
    EXPECT_FALSE(none.LastCallLost());
    EXPECT_EQ(f.Lost.size(), 1u);
}

} // namespace
