// The server library as the application server runs it: a background job
// of QTVB58 submitted to the in-process server's queue.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "AdjustmentJobs.h"
#include "SmtpSink.h"
#include "platform/core/Automation.h"
#include "platform/os/Library.h"
#include "suite/serverlib/RateAdjustment.h"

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

// A job with receivers tells those with "message" ticked, in the message
// centre, and queues a short message for those with "SMS" ticked, whether
// it succeeded or failed; a message centre that cannot take the records
// neither fails the job nor runs it again, and says so on it.
TEST_F(AdjustmentJob, AnEndedJobLeavesOneMessagePerReceiverWhoWantsOne)
{
    const std::string receivers = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                                  "<R1 ID=\"U07\" Name=\"会计\" Type=\"1\" Msg=\"YNY\"/>"
                                  "<R2 ID=\"U08\" Name=\"\" Mob=\"+86 138-0013\" Type=\"1\" Msg=\"NYN\"/>"
                                  "<R4 ID=\"U09\" Name=\"Ctl\" Mail=\"c@x\" Type=\"1\" Msg=\"YYY\"/></Root>";
    auto submit = [&](const Variant& values) {
        Variant params = JobParams(values);
        params[0][12] = Variant(receivers);
        const std::string job = Call(App, "Request", {params}).AsString();
        return std::make_pair(job, WaitForJob(App, job));
    };
    const auto [done, doneInfo] = submit(StandardValues());
    EXPECT_EQ(doneInfo[2].AsString(), "done") << doneInfo[3].AsString();
    // The next run waits for the document's confirmation: refused.
    const auto [failed, failedInfo] = submit(StandardValues());
    EXPECT_EQ(failedInfo[2].AsString(), "failed");
    EXPECT_NE(failedInfo[3].AsString().find("No SMS to U09: '' is not a mobile number"), std::string::npos)
        << failedInfo[3].AsString();
    EXPECT_EQ(Rows(*Inst.Company(), "SELECT JOB_NO, RECEIVER, MOBILE, TEXT, STATUS FROM SMS_OUTBOX ORDER BY ID"),
              (std::vector<std::vector<std::string>>{
                  {done, "U08", "+86 138-0013", "QTVB58 job " + done + " done", "N"},
                  {failed, "U08", "+86 138-0013", "QTVB58 job " + failed + " failed", "N"}}));

    const auto records = Rows(*Inst.Company(), "SELECT TC001, TC002, TC003, TC005, TC006, TC008, COMPANY FROM ADMTC "
                                               "ORDER BY TC001");
    ASSERT_EQ(records.size(), 4u);
    const std::string day = records[0][0].substr(0, 8);
    const struct {
        std::string Receiver, Title, Text;
    } expected[] = {{"U07", "QTVB58 job " + done + " done", "9 receivables revalued"},
                    {"U09", "QTVB58 job " + done + " done", "9 receivables revalued"},
                    {"U07", "QTVB58 job " + failed + " failed", "ADJ 20261130001 is not confirmed yet"},
                    {"U09", "QTVB58 job " + failed + " failed", "ADJ 20261130001 is not confirmed yet"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& r = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r[0], day + "00000" + std::to_string(i + 1)) << "numbered like every message-centre record";
        EXPECT_EQ(r[1], "U01");
        EXPECT_EQ(r[2].rfind("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R", 0), 0u) << r[2];
        EXPECT_NE(r[2].find("ID=\"" + expected[i].Receiver + "\""), std::string::npos) << r[2];
        EXPECT_EQ(r[2].find("U08"), std::string::npos) << "no message ticked: " << r[2];
        EXPECT_EQ(r[3], "N");
        EXPECT_EQ(r[4], expected[i].Title);
        EXPECT_NE(r[5].find(expected[i].Text), std::string::npos) << r[5];
        EXPECT_EQ(r[5].find(" [E;"), std::string::npos) << "the readable texts: " << r[5];
        EXPECT_EQ(r[6], "DEMO");
    }

    // Confirmed, the document lets a run at the same rates through (it
    // changes nothing and is done).
    suite::serverlib::ConfirmAdjustment(*Inst.Company(), "ADJ", "20261130001", "U01");
    Inst.Company()->Execute("DROP TABLE ADMTC", {});
    const auto [lost, lostInfo] = submit(StandardValues());
    const std::string messages = lostInfo[3].AsString();
    EXPECT_EQ(lostInfo[2].AsString(), "done") << messages;
    for (const char* receiver : {"U07", "U09"})
        EXPECT_NE(messages.find(std::string("The message to ") + receiver + " was not recorded"), std::string::npos)
            << messages;
    EXPECT_EQ(Value(*Inst.Company(), "SELECT COUNT(*) FROM ACRLD"), "1") << "run once, not again";
    EXPECT_EQ(Value(*Inst.Company(), "SELECT COUNT(*) FROM SMS_OUTBOX WHERE JOB_NO = '" + lost + "'"), "1")
        << "the short message is queued all the same";
}

// The same installation with a mail server: the SMTP sink on loopback.
class AdjustmentMail : public AdjustmentJob {
protected:
    void SetUp() override
    {
        testsupport::WriteFile(Inst.Install() + "OrvaneS.ini",
                               "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n[Mail]\nServer=smtp://127.0.0.1:" +
                                   std::to_string(Sink.Port()) + "\nFrom=orvane@example.com\nTimeoutMs=3000\n");
        AdjustmentJob::SetUp();
    }
    smtptest::TSmtpSink Sink;
};

std::string FromBase64(const std::string& text)
{
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t d = digits.find(c);
        if (d == std::string::npos) continue; // line ends and padding
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// The receivers with "mail" ticked get one message with the outcome while
// the mail server answers; an address that is none and a mail server that
// is gone are noted on the job, which keeps its outcome.
TEST_F(AdjustmentMail, AnEndedJobMailsTheReceiversWhoWantMail)
{
    Variant params = JobParams(StandardValues());
    params[0][12] = Variant(std::string("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                                        "<R1 ID=\"U07\" Name=\"会计\" Mail=\"u07@example.com\" Type=\"1\" Msg=\"NNY\"/>"
                                        "<R2 ID=\"U08\" Name=\"\" Mail=\"u08 example\" Type=\"1\" Msg=\"NNY\"/>"
                                        "<R3 ID=\"U09\" Name=\"\" Mail=\"u09@example.com\" Type=\"1\" Msg=\"YNN\"/></Root>"));
    const std::string job = Call(App, "Request", {params}).AsString();
    const Variant info = WaitForJob(App, job);
    EXPECT_EQ(info[2].AsString(), "done") << info[3].AsString();
    EXPECT_NE(info[3].AsString().find("No mail to U08: 'u08 example' is not a mail address"), std::string::npos)
        << info[3].AsString();

    const std::vector<smtptest::TReceivedMail> mails = Sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].From, "<orvane@example.com>");
    EXPECT_EQ(mails[0].To, std::vector<std::string>{"<u07@example.com>"});
    const std::string& data = mails[0].Data;
    const std::size_t subject = data.find("Subject: =?UTF-8?B?");
    ASSERT_NE(subject, std::string::npos) << data;
    EXPECT_EQ(FromBase64(data.substr(subject + 19, data.find("?=", subject) - subject - 19)), "QTVB58 job " + job + " done");
    EXPECT_NE(data.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos) << data;
    const std::string body = FromBase64(data.substr(data.find("\r\n\r\n") + 4));
    for (const std::string& part : {"Job " + job + " of QTVB58 ended done.", std::string("9 receivables revalued"),
                                    std::string("Finished: 20")})
        EXPECT_NE(body.find(part), std::string::npos) << part << "\n" << body;

    Sink.Stop();
    suite::serverlib::ConfirmAdjustment(*Inst.Company(), "ADJ", "20261130001", "U01");
    const std::string second = Call(App, "Request", {params}).AsString();
    const Variant secondInfo = WaitForJob(App, second);
    EXPECT_EQ(secondInfo[2].AsString(), "done") << secondInfo[3].AsString();
    EXPECT_NE(secondInfo[3].AsString().find("The mail to u07@example.com was not sent through smtp://127.0.0.1:"),
              std::string::npos)
        << secondInfo[3].AsString();
}

// A direct run whose client went away fails when its lease ends; its
// receivers hear of the failure as with any job that ended.
class AdjustmentLease : public AdjustmentJob {
protected:
    void SetUp() override
    {
        testsupport::WriteFile(Inst.Install() + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n"
                                                               "[Server Limits]\nClientLeaseSeconds=1\n");
        AdjustmentJob::SetUp();
    }
};

TEST_F(AdjustmentLease, ADirectRunWhoseClientIsGoneTellsItsReceiversOfTheFailure)
{
    Variant params = JobParams(StandardValues(), 0);
    params[0][12] = Variant(std::string("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                                        "<R1 ID=\"U07\" Name=\"\" Type=\"1\" Msg=\"YYN\"/></Root>"));
    const std::string job = Call(App, "Request1", {params, Variant("PC-01")}).AsString();
    Server->ReleaseDirectJobs({job}); // its client's connection ended without a final status
    EXPECT_EQ(WaitForJob(App, job)[2].AsString(), "failed");
    // What could not be delivered is noted on the job just after it failed.
    std::string messages;
    for (int i = 0; i < 500 && messages.find("No SMS to U07") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        messages = Call(App, "JobStatus", {Variant(job)})[3].AsString();
    }
    EXPECT_NE(messages.find("client lost"), std::string::npos) << messages;
    EXPECT_NE(messages.find("No SMS to U07: '' is not a mobile number"), std::string::npos) << messages;
    EXPECT_EQ(Rows(*Inst.Company(), "SELECT TC002, TC006 FROM ADMTC"),
              (std::vector<std::vector<std::string>>{{"U01", "QTVB58 job " + job + " failed"}}));
}

// A monthly adjustment set up once: on the 5th of each month at 06:00 the
// server runs it with the adjustment date moved to the last day of the
// month before, each run under a job number of its own, so the second
// month's run books its own document once the first is confirmed. The
// server's clock is the test's; nothing waits.
TEST(AdjustmentPeriodic, EachMonthsRunBooksTheDocumentOfThePreviousMonthsEnd)
{
    TAppServer::SetLogHandler([](const std::string&) {});
    TAdjustInstall inst;
    TDateTime clock = EncodeDate(2026, 11, 20);
    TAppServer server(LoadAppServerConfig(inst.Install()), [&clock] { return clock; }, false);
    Variant params = JobParams(Values("20260101", {{"USD", 7.25}, {"JPY", 0.0497}}), 2);
    params[0][9] = Variant(u"b");
    VarArrayRedim(params, 4);
    params[3] = VarArrayOf({Variant("Y"), Variant("06:00"),
                            VarArrayOf({Variant(2), VarArrayOf({Variant(0), Variant("1"), Variant("5")})}),
                            VarArrayOf({Variant("20261201"), Variant(1), Variant("2")})});
    const std::string sep(1, '\3');
    params[4] = VarArrayOf({Variant(1), Variant("1" + sep + "me01" + sep + "Y" + sep + "-1" + sep + "1" + sep + "2" + sep +
                                                "0" + sep + "D" + sep + "1")});
    TMidasSession local;
    local.Local = true;
    const std::string job = server.SubmitJob(local, params, "", false);

    clock = EncodeDate(2026, 12, 5) + EncodeTime(6, 0, 0, 0);
    EXPECT_EQ(server.RunDueJobs(), EncodeDate(2027, 1, 5) + EncodeTime(6, 0, 0, 0));
    suite::serverlib::ConfirmAdjustment(*inst.Company(), "ADJ", "20261130001", "U01");
    clock = EncodeDate(2027, 1, 5) + EncodeTime(6, 0, 0, 0);
    EXPECT_EQ(server.RunDueJobs(), 0); // the range's two runs are over: nothing waits
    const std::vector<TJobRun> runs = server.SystemDb().Runs(job);
    ASSERT_EQ(runs.size(), 2u);
    for (const TJobRun& run : runs) EXPECT_EQ(run.Status, "done") << run.Messages;
    EXPECT_EQ(runs[1].Scheduled, "2027-01-05 06:00:00.000");
    EXPECT_EQ(Rows(*inst.Company(), "SELECT LD002, DOC_DATE, JOB_NO FROM ACRLD ORDER BY LD002"),
              (std::vector<std::vector<std::string>>{{"20261130001", "20261130", runs[0].RunJobNo},
                                                     {"20261231001", "20261231", runs[1].RunJobNo}}));
    EXPECT_EQ(server.SystemDb().FindJob(job)->Status, "done");
    TAppServer::SetLogHandler(nullptr);
}
