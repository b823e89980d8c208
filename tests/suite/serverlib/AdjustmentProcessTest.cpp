// The adjustment on the daemon orvane-appserver as a process: killed in the
// middle of a large run, restarted, run again; and the confirm command.
#include <gtest/gtest.h>

#include <filesystem>

#include "AdjustmentJobs.h"
#include "SmtpSink.h"
#include "suite/appserver/DaemonProcess.h"
#include "suite/serverlib/RateAdjustment.h"

using namespace adjusttest;
using appservertest::Call;
using appservertest::TDaemon;
using appservertest::WaitForJob;

namespace {

// Two hundred thousand extra USD receivables keep the run going long enough to be caught while it
// is still running. With the fixture's nine revalued receivables, a complete run writes
// ManyReceivables + 9 lines, as the end of the first test checks.
constexpr int ManyReceivables = 200'000;

// Returns the size in bytes, or 0 when the file cannot be read (for example before the write-ahead
// log exists), so the polling loop keeps waiting instead of throwing.
std::uintmax_t FileSize(const std::string& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// Element 2 of the JobStatus reply is the job's state, such as "running", "done" or "failed";
// element 3, read directly elsewhere, holds its messages.
std::string Status(const Variant& app, const std::string& job) { return Call(app, "JobStatus", {Variant(job)})[2].AsString(); }

} // namespace

TEST(AdjustmentProcess, KilledMidRunLeavesNothingAndTheJobFails)
{
    TAdjustInstall inst(ManyReceivablesSql(ManyReceivables));
    std::string job;
    {
        // The first daemon lives in its own block so it is gone before the company database is
        // inspected and before a second daemon starts on the same install directory.
        TDaemon daemon({"--install", inst.Install(), "--port", "0"});
        const int port = daemon.Port();
        ASSERT_GT(port, 0) << daemon.Output();
        auto connection = appservertest::Connect(port);
        const Variant app = connection->AppServer();
        job = Call(app, "Request", {JobParams(StandardValues())}).AsString();
        // In the middle: the job runs and its lines are spilling into the
        // company's write-ahead log.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 5 ms for at most 60 seconds until the job reports running and the company's
        // WAL has passed 2u << 20 = 2,097,152 bytes. The kill then lands while lines are being
        // written but are not yet committed, not before the job starts.
        while (std::chrono::steady_clock::now() < deadline &&
               !(Status(app, job) == "running" && FileSize(inst.Data() + "DEMO.db-wal") > (2u << 20)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(Status(app, job), "running") << "the run ended before it could be killed";
        // SIGKILL gives the daemon no chance to clean up; the test expects Wait to report 128 plus
        // the signal number.
        daemon.Signal(SIGKILL);
        EXPECT_EQ(daemon.Wait(), 128 + SIGKILL);
    }
    {
        const auto db = inst.Company();
        // The run's transaction was never committed, so neither the document table nor its line
        // table may hold a row, giving "0/0".
        EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACRLD") + "/" + Value(*db, "SELECT COUNT(*) FROM ACRLD_LINE"), "0/0");
    }

    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    // On start the daemon finds the job still recorded as running, marks it failed with the stop
    // message, and reports the count in its output.
    EXPECT_NE(daemon.Output().find("1 job(s) interrupted by the last stop marked failed"), std::string::npos)
        << daemon.Output();
    auto connection = appservertest::Connect(port);
    const Variant app = connection->AppServer();
    const Variant failed = Call(app, "JobStatus", {Variant(job)});
    EXPECT_EQ(failed[2].AsString(), "failed");
    EXPECT_NE(failed[3].AsString().find("The server stopped while the job was running."), std::string::npos);

    // A fresh request under a new job number is not blocked by the killed run, because that run
    // left no unconfirmed document; its single ACRLD row carries the new number and every line.
    const std::string again = Call(app, "Request", {JobParams(StandardValues())}).AsString();
    const Variant done = WaitForJob(app, again);
    ASSERT_EQ(done[2].AsString(), "done") << done[3].AsString();
    const auto db = inst.Company();
    EXPECT_EQ(Rows(*db, "SELECT JOB_NO, LINE_COUNT FROM ACRLD"),
              (std::vector<std::vector<std::string>>{{again, std::to_string(ManyReceivables + 9)}}));
    EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACRLD_LINE"), std::to_string(ManyReceivables + 9));
}

TEST(AdjustmentProcess, AJobThatCommittedItsDocumentBeforeAStopIsDoneOnRestart)
{
    TAdjustInstall inst;
    std::string job;
    {
        TDaemon daemon({"--install", inst.Install(), "--port", "0"});
        ASSERT_GT(daemon.Port(), 0) << daemon.Output();
        auto connection = appservertest::Connect(daemon.Port());
        const Variant app = connection->AppServer();
        job = Call(app, "Request", {JobParams(StandardValues())}).AsString();
        ASSERT_EQ(WaitForJob(app, job)[2].AsString(), "done");
    }
    // As a process that died between the document's commit and the job's
    // status leaves it.
    TSystemDb(inst.Data() + "system.db").SetJobStatus(job, "running", "", "");

    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    ASSERT_GT(daemon.Port(), 0) << daemon.Output();
    // The job's document already sits in the company under its job number, so the restart must not
    // count the job as interrupted; its status returns to done and names the document instead.
    EXPECT_EQ(daemon.Output().find("marked failed"), std::string::npos) << daemon.Output();
    auto connection = appservertest::Connect(daemon.Port());
    const Variant info = Call(connection->AppServer(), "JobStatus", {Variant(job)});
    EXPECT_EQ(info[2].AsString(), "done");
    EXPECT_NE(info[3].AsString().find("adjustment document ADJ"), std::string::npos) << info[3].AsString();
    const auto db = inst.Company();
    // Still exactly one document for the job: the restart records the outcome but books nothing
    // again.
    EXPECT_EQ(Value(*db, "SELECT COUNT(*) FROM ACRLD WHERE JOB_NO = '" + job + "'"), "1");
}

TEST(AdjustmentProcess, ConfirmCommand)
{
    TAdjustInstall inst;
    {
        const auto db = inst.Company();
        // Books the fixture's adjustment directly through the library, producing document ADJ
        // 20261130001 for the command to confirm.
        suite::serverlib::RunAdjustment(*db, suite::serverlib::ParseRunArray(RunArray("20261130000001", StandardValues())));
    }
    // Runs the daemon binary as a one-shot command and returns its exit code, a space and its
    // output. A prefix check on "0 " or "1 " then tests the code, and find tests the messages.
    auto confirm = [&](const std::string& number) {
        TDaemon command({"confirm-adjustment", "--install", inst.Install(), "--company", "DEMO", "--type", "ADJ",
                         "--number", number, "--user", "ADMIN"});
        const int code = command.Wait();
        return std::to_string(code) + " " + command.Output();
    };
    const std::string first = confirm("20261130001");
    EXPECT_EQ(first.rfind("0 ", 0), 0u) << first;
    EXPECT_NE(first.find("adjustment document ADJ 20261130001 of 20261130 confirmed; new rates booked onto 9 "
                         "receivables"),
              std::string::npos)
        << first;
    const auto db = inst.Company();
    // U2, with 2 cents open, is now carried at 7.2500000 with home amount 2 × 7.25 = 14.5, rounded
    // to 15.
    EXPECT_EQ(Value(*db, "SELECT BOOKED_RATE || ' ' || HOME_AMOUNT FROM AR_INVOICE WHERE INVOICE_NO = 'U2'"), "72500000 15");

    const std::string twice = confirm("20261130001");
    // A repeated confirmation and an unknown document number both exit with 1 and say why.
    EXPECT_EQ(twice.rfind("1 ", 0), 0u) << twice;
    EXPECT_NE(twice.find("was already confirmed by ADMIN"), std::string::npos) << twice;
    const std::string missing = confirm("20261130002");
    EXPECT_EQ(missing.rfind("1 ", 0), 0u) << missing;
    EXPECT_NE(missing.find("There is no adjustment document ADJ 20261130002"), std::string::npos) << missing;

    // A company name that is a path is refused with exit code 1; a command lacking --type and
    // --number is a usage error with exit code 2.
    TDaemon badName({"confirm-adjustment", "--install", inst.Install(), "--company", "../DEMO", "--type", "ADJ",
                     "--number", "1"});
    EXPECT_EQ(badName.Wait(), 1) << badName.Output();
    TDaemon usage({"confirm-adjustment", "--install", inst.Install(), "--company", "DEMO"});
    EXPECT_EQ(usage.Wait(), 2) << usage.Output();
}

// Delivery on the daemon: a background job with two receivers, each with
// "message" and "mail" ticked, leaves two message-centre records and one
// e-mail at the mail server; with the mail server gone the next job still
// succeeds and says what was not delivered.
TEST(AdjustmentProcess, AnEndedJobReachesItsReceiversByMessageAndMail)
{
    TAdjustInstall inst;
    smtptest::TSmtpSink sink;
    // Rewrites the ini file TAdjustInstall wrote, adding a [Mail] section that points at the local
    // sink with a 3-second timeout.
    testsupport::WriteFile(inst.Install() + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n"
                                                           "[Mail]\nServer=smtp://127.0.0.1:" +
                                                               std::to_string(sink.Port()) + "\nTimeoutMs=3000\n");
    TDaemon daemon({"--install", inst.Install(), "--port", "0"});
    const int port = daemon.Port();
    ASSERT_GT(port, 0) << daemon.Output();
    auto connection = appservertest::Connect(port);
    const Variant app = connection->AppServer();
    Variant params = JobParams(StandardValues());
    // Element 12 of the environment array carries the receivers as XML; each entry gives an id, a
    // name, a mail address and flags.
    params[0][12] = Variant(std::string("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                                        "<R1 ID=\"U07\" Name=\"会计\" Mail=\"u07@example.com\" Type=\"1\" Msg=\"YNY\"/>"
                                        "<R2 ID=\"U09\" Name=\"主管\" Mail=\"u09@example.com\" Type=\"1\" Msg=\"YNY\"/>"
                                        "</Root>"));
    const std::string job = Call(app, "Request", {params}).AsString();
    const Variant done = WaitForJob(app, job);
    ASSERT_EQ(done[2].AsString(), "done") << done[3].AsString();
    // Two message-centre rows titled with this job, one per receiver, shown by two distinct TC001
    // values.
    EXPECT_EQ(Value(*inst.Company(), "SELECT COUNT(*) || '/' || COUNT(DISTINCT TC001) FROM ADMTC WHERE TC006 = "
                                     "'QTVB58 job " + job + " done'"),
              "2/2");
    const std::vector<smtptest::TReceivedMail> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // A single mail goes to both addresses together.
    EXPECT_EQ(mails[0].To, (std::vector<std::string>{"<u07@example.com>", "<u09@example.com>"}));

    sink.Stop();
    // The first job's document must be confirmed first, otherwise the second job would be refused
    // while an unconfirmed document is pending.
    suite::serverlib::ConfirmAdjustment(*inst.Company(), "ADJ", "20261130001", "U01");
    const std::string second = Call(app, "Request", {params}).AsString();
    const Variant secondDone = WaitForJob(app, second);
    EXPECT_EQ(secondDone[2].AsString(), "done") << secondDone[3].AsString();
    // With the sink stopped, the delivery failure appears in the job's messages and in the
    // daemon's output, yet the job still ends done.
    EXPECT_NE(secondDone[3].AsString().find("was not sent through smtp://127.0.0.1:"), std::string::npos)
        << secondDone[3].AsString();
    EXPECT_NE(daemon.Output().find("job " + second + ": The mail to u07@example.com and others was not sent"),
              std::string::npos)
        << daemon.Output();
}
