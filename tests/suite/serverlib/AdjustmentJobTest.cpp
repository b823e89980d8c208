// The server library as the application server runs it: a background job
// of QTVB58 submitted to the in-process server's queue.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AdjustmentJobs.h"
#include "platform/core/Automation.h"
#include "platform/os/Library.h"

using namespace adjusttest;
using appservertest::Call;
using appservertest::WaitForJob;

namespace {

class AdjustmentJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAppServer::SetLogHandler([](const std::string&) {});
        Server = TAppServer::Start(Inst.Install());
        App = Variant(os::CreateOleObject(AppServerClassName));
    }
    void TearDown() override
    {
        App = Variant();
        Server.reset();
        TAppServer::Shutdown();
        TAppServer::SetLogHandler(nullptr);
    }

    TAdjustInstall Inst;
    std::shared_ptr<TAppServer> Server;
    Variant App;
};

std::string FileText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST_F(AdjustmentJob, BackgroundJobWritesTheDocumentAndItsLog)
{
    const std::string job = Call(App, "Request", {JobParams(StandardValues("Y"))}).AsString();
    const Variant info = WaitForJob(App, job);
    ASSERT_EQ(info[2].AsString(), "done") << info[3].AsString();
    EXPECT_NE(info[3].AsString().find("Adjustment document ADJ 20261130001 of 20261130 (job " + job + "): 9 receivables"),
              std::string::npos)
        << info[3].AsString();

    const auto db = Inst.Company();
    EXPECT_EQ(Rows(*db, "SELECT LD002, LD012, JOB_NO, LINE_COUNT, TOTAL_DIFFERENCE FROM ACRLD"),
              (std::vector<std::vector<std::string>>{{"20261130001", "N", job, "9", "15613833634"}}));

    const std::string log = FileText(Inst.Install() + "Log/QTVB58_" + job + ".log");
    for (const char* part : {"started: company DEMO, user U01, database DEMO, adjustment date 20261130",
                             "USD new rate 7.2500000", "JPY new rate 0.0497000", "Total difference: 156138336.34 CNY",
                             "ended"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}

// A refused run fails the job with the reason and writes nothing; without
// the log flag no log is written.
TEST_F(AdjustmentJob, RefusedJobFailsWithItsReason)
{
    const std::string job = Call(App, "Request", {JobParams(Values("20261130", {{"XXX", 7.0}}))}).AsString();
    const Variant info = WaitForJob(App, job);
    EXPECT_EQ(info[2].AsString(), "failed");
    EXPECT_NE(info[3].AsString().find("Unknown currency 'XXX'"), std::string::npos) << info[3].AsString();
    EXPECT_EQ(Value(*Inst.Company(), "SELECT COUNT(*) FROM ACRLD"), "0");
    EXPECT_FALSE(std::filesystem::exists(Inst.Install() + "Log/QTVB58_" + job + ".log"));
}

// A direct run on the server (Request1, ExecSvrDLL) runs the same library;
// the same job run a second time, as a client that lost its answer would,
// books nothing twice.
TEST_F(AdjustmentJob, DirectRunOnTheServerBooksOnce)
{
    const std::string job = Call(App, "Request1", {JobParams(StandardValues(), 0), Variant("PC-01")}).AsString();
    ASSERT_NE(job, "ERROR");
    auto run = [&] {
        Call(App, "ExecSvrDLL",
             {Variant(job), Variant("QTVB58"), Variant(""), Variant("DEMO"), Variant("U01"), Variant("QTVB58S.Class1"),
              Variant("B"), Variant("DEMO"), StandardValues(), Variant(1), Variant(job.substr(0, 8) + "0001"),
              Variant(3)});
    };
    run();
    run();
    const std::string messages = Call(App, "JobStatus", {Variant(job)})[3].AsString();
    EXPECT_NE(messages.find("9 receivables revalued"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Job " + job + " was already booked as adjustment document ADJ 20261130001"),
              std::string::npos)
        << messages;
    const auto db = Inst.Company();
    EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACRLD") + "/" + Value(*db, "SELECT COUNT(*) FROM ACRLD_LINE"), "1/9");
}
