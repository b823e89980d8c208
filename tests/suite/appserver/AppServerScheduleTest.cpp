// The application server's scheduler with its clock in the test's hand: no
// runner thread, the test sets the time and calls RunDueJobs, so every run
// date is exact and nothing sleeps.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppServerFixture.h"

using namespace appservertest;

namespace {

// The option form's separator of a dynamic field definition's parts.
const std::string Sep(1, '\3');

TDateTime At(int y, int m, int d, int h = 0, int n = 0) { return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0); }

// Schedule element 3 of a periodic job: ["Y", "hh:mm", cycle, range].
Variant Schedule(const std::string& time, const Variant& cycle, const Variant& range)
{
    return VarArrayOf({Variant("Y"), Variant(time), cycle, range});
}

// A periodic job of the test library: its action "DATE" reports the second
// option value (edPrintDate, option index 2) of each run. rule: the dynamic
// definition of that field, or none.
Variant PeriodicParams(const Variant& schedule, const std::string& rule = "")
{
    Variant p = JobParams("TEST", "DATE", 2);
    p[0][9] = Variant(u"b");
    VarArrayRedim(p, 4);
    p[3] = schedule;
    p[4] = rule.empty() ? VarArrayOf({Variant(0)}) : VarArrayOf({Variant(1), Variant(rule)});
    return p;
}

// edPrintDate, changed with the run date: moved by offset months, then
// mode 0 (days added), 1 (first day) or 2 (last day); its option index 2.
std::string PrintDateRule(const std::string& offset, const std::string& mode, const std::string& days = "0")
{
    return "1" + Sep + "edPrintDate" + Sep + "Y" + Sep + offset + Sep + "1" + Sep + mode + Sep + days + Sep + "D" + Sep + "2";
}

class AppServerSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAppServer::SetLogHandler([](const std::string&) {});
        Restart();
    }
    void TearDown() override
    {
        Server.reset();
        TAppServer::SetLogHandler({});
    }

    // A server on the same installation, as after a stop and a start.
    void Restart()
    {
        Server.reset();
        Server = std::make_unique<TAppServer>(LoadAppServerConfig(Inst.Install()), [this] { return Clock; }, false);
    }

    std::string Submit(const Variant& params)
    {
        TMidasSession local;
        local.Local = true;
        return Server->SubmitJob(local, params, "", false);
    }

    TJobRecord Job(const std::string& jobNo) { return Server->SystemDb().FindJob(jobNo).value(); }

    // Moves the clock to the job's next run and runs what is due.
    void RunNext(const std::string& jobNo)
    {
        Clock = StoredDateTimeValue(Job(jobNo).NextRun);
        Server->RunDueJobs();
    }

    // "scheduled time, status, the library's message" of every run so far.
    // Each run was a job of its own to the library, under a number of its
    // own (the message ends " for " and that number).
    std::vector<std::string> Runs(const std::string& jobNo)
    {
        std::vector<std::string> list;
        std::set<std::string> numbers{jobNo};
        for (const TJobRun& run : Server->SystemDb().Runs(jobNo)) {
            const std::string suffix = " for " + run.RunJobNo;
            EXPECT_TRUE(numbers.insert(run.RunJobNo).second) << run.RunJobNo;
            EXPECT_TRUE(run.Messages.ends_with(suffix)) << run.Messages;
            list.push_back(run.Scheduled.substr(0, 16) + " " + run.Status + " " +
                           run.Messages.substr(0, run.Messages.size() - suffix.size()));
        }
        return list;
    }

    TInstallation Inst;
    TDateTime Clock = At(2027, 10, 20, 10, 0);
    std::unique_ptr<TAppServer> Server;
};

TEST_F(AppServerSchedule, AMonthlyJobRunsOnItsDayEachMonthWithItsDateFieldMovedToThePreviousMonthsEnd)
{
    // Every month on day 31 at 22:00 (the month's last day when shorter),
    // across February of the leap year 2028; the adjustment date is the last
    // day of the month before each run.
    const std::string job =
        Submit(PeriodicParams(Schedule("22:00", VarArrayOf({Variant(2), VarArrayOf({Variant(0), Variant("1"), Variant("31")})}),
                                       VarArrayOf({Variant("20271101"), Variant(0)})),
                              PrintDateRule("-1", "2")));
    EXPECT_EQ(Job(job).Status, "scheduled");
    EXPECT_EQ(Job(job).NextRun, "2027-11-30 22:00:00.000");
    // Nothing is due before the first run.
    EXPECT_EQ(Server->RunDueJobs(), At(2027, 11, 30, 22, 0));
    EXPECT_TRUE(Runs(job).empty());
    for (int i = 0; i < 10; ++i) RunNext(job);
    EXPECT_EQ(Runs(job), (std::vector<std::string>{
                             "2027-11-30 22:00 done date 20271031", "2027-12-31 22:00 done date 20271130",
                             "2028-01-31 22:00 done date 20271231", "2028-02-29 22:00 done date 20280131",
                             "2028-03-31 22:00 done date 20280229", "2028-04-30 22:00 done date 20280331",
                             "2028-05-31 22:00 done date 20280430", "2028-06-30 22:00 done date 20280531",
                             "2028-07-31 22:00 done date 20280630", "2028-08-31 22:00 done date 20280731"}));
    const TJobRecord stored = Job(job);
    EXPECT_EQ(stored.Status, "scheduled");
    EXPECT_EQ(stored.NextRun, "2028-09-30 22:00:00.000");
    EXPECT_EQ(stored.LastRun, "2028-08-31 22:00:00.000");
    EXPECT_EQ(stored.Messages.substr(0, 18), "date 20280731 for ");
}

TEST_F(AppServerSchedule, EveryTwoWeeksOnMondayStartsOnTheSecondMondayAfterAWednesday)
{
    // Start Wednesday 2027-10-20: the first Monday after it plus a week.
    const std::string job = Submit(PeriodicParams(Schedule(
        "07:30", VarArrayOf({Variant(1), VarArrayOf({Variant("2"), Variant(1)})}), VarArrayOf({Variant("20271020"), Variant(0)}))));
    for (int i = 0; i < 3; ++i) RunNext(job);
    std::vector<std::string> runs;
    for (const TJobRun& run : Server->SystemDb().Runs(job)) runs.push_back(run.Scheduled.substr(0, 16));
    EXPECT_EQ(runs, (std::vector<std::string>{"2027-11-01 07:30", "2027-11-15 07:30", "2027-11-29 07:30"}));
}

TEST_F(AppServerSchedule, AnHourlyJobStartsAtItsSubmissionAndSetsItsDateFieldForEachRunsOwnDate)
{
    // Every six hours, three runs; the date field is the run's own date.
    Clock = At(2027, 10, 31, 20, 0);
    const std::string job = Submit(PeriodicParams(
        Schedule("00:00", VarArrayOf({Variant(3), Variant(6.0)}), VarArrayOf({Variant("20271001"), Variant(1), Variant("3")})),
        PrintDateRule("0", "0", "0")));
    for (int i = 0; i < 3; ++i) RunNext(job);
    EXPECT_EQ(Runs(job), (std::vector<std::string>{"2027-10-31 20:00 done date 20271031",
                                                   "2027-11-01 02:00 done date 20271101",
                                                   "2027-11-01 08:00 done date 20271101"}));
    EXPECT_EQ(Job(job).Status, "done");
    EXPECT_EQ(Job(job).NextRun, "");
}

TEST_F(AppServerSchedule, ARangeOfThreeRunsEndsAfterTheThirdAndNothingRunsLater)
{
    const std::string job = Submit(PeriodicParams(Schedule(
        "08:00", VarArrayOf({Variant(0), Variant("1")}), VarArrayOf({Variant("20271021"), Variant(1), Variant("3")}))));
    for (int i = 0; i < 3; ++i) RunNext(job);
    EXPECT_EQ(Job(job).Status, "done");
    // Nothing waits; a year later still nothing runs.
    EXPECT_EQ(Server->RunDueJobs(), 0);
    Clock = At(2028, 10, 21, 9, 0);
    Server->RunDueJobs();
    EXPECT_EQ(Runs(job), (std::vector<std::string>{"2027-10-21 08:00 done date 20240131",
                                                   "2027-10-22 08:00 done date 20240131",
                                                   "2027-10-23 08:00 done date 20240131"}));
}

TEST_F(AppServerSchedule, AServerStoppedAcrossThreeDueTimesRunsTheJobOnceOnRestartThenResumes)
{
    const std::string job = Submit(PeriodicParams(Schedule("08:00", VarArrayOf({Variant(0), Variant("1")}),
                                                           VarArrayOf({Variant("20271021"), Variant(0)})),
                                                  PrintDateRule("0", "0", "0")));
    RunNext(job); // 21 October
    Server.reset();
    // Down over the runs of the 22nd, 23rd and 24th; back on the 24th at noon.
    Clock = At(2027, 10, 24, 12, 0);
    Restart();
    EXPECT_EQ(Server->RunDueJobs(), At(2027, 10, 25, 8, 0));
    Server->RunDueJobs();
    RunNext(job);
    EXPECT_EQ(Runs(job), (std::vector<std::string>{"2027-10-21 08:00 done date 20271021",
                                                   "2027-10-24 08:00 done date 20271024",
                                                   "2027-10-25 08:00 done date 20271025"}));
    EXPECT_EQ(Job(job).NextRun, "2027-10-26 08:00:00.000");
}

TEST_F(AppServerSchedule, AJobThatCanNeverRunIsRefusedWithItsReasonAndNotStored)
{
    const Variant daily = VarArrayOf({Variant(0), Variant("1")});
    const Variant noEnd = VarArrayOf({Variant("20271021"), Variant(0)});
    struct TCase {
        const char* Name;
        Variant Params;
        std::string Error;
    } cases[] = {
        {"no schedule", [] {
             Variant p = JobParams("TEST", "DATE", 2);
             p[0][9] = Variant(u"b");
             return p;
         }(), "The periodic job's schedule cannot be used"},
        {"unreadable cycle", PeriodicParams(Schedule("08:00", Variant("every day"), noEnd)), "schedule cannot be used"},
        {"unreadable run time", PeriodicParams(Schedule("8 o'clock", daily, noEnd)), "schedule cannot be used"},
        {"zero interval", PeriodicParams(Schedule("08:00", VarArrayOf({Variant(0), Variant("0")}), noEnd)), "schedule cannot be used"},
        {"negative hours", PeriodicParams(Schedule("08:00", VarArrayOf({Variant(3), Variant(-2.0)}), noEnd)), "schedule cannot be used"},
        {"day 32", PeriodicParams(Schedule("08:00", VarArrayOf({Variant(2), VarArrayOf({Variant(0), Variant("1"), Variant("32")})}), noEnd)),
         "schedule cannot be used"},
        {"end before start", PeriodicParams(Schedule("08:00", daily, VarArrayOf({Variant("20271021"), Variant(2), Variant("20271020")}))),
         "schedule cannot be used"},
        {"range without a run", PeriodicParams(Schedule("08:00", VarArrayOf({Variant(1), VarArrayOf({Variant("1"), Variant(1)})}),
                                                        VarArrayOf({Variant("20271021"), Variant(2), Variant("20271024")}))),
         "The periodic job can never run"},
        {"definition without an option index",
         PeriodicParams(Schedule("08:00", daily, noEnd), "1" + Sep + "edPrintDate" + Sep + "Y" + Sep + "-1" + Sep + "1" + Sep + "2" + Sep + "0" + Sep + "D"),
         "dynamic date fields cannot be set"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Submit(c.Params);
            ADD_FAILURE() << "accepted";
        } catch (const EAppServerError& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
    }
    EXPECT_TRUE(Server->SystemDb().Jobs().empty());
}

TEST_F(AppServerSchedule, OnlyTheOwnerOrAnAdminCancelsOrRunsAJobNow)
{
    const std::string job = Submit(PeriodicParams(Schedule("08:00", VarArrayOf({Variant(0), Variant("1")}),
                                                           VarArrayOf({Variant("20271021"), Variant(0)}))));
    TMidasSession other, owner, admin;
    other.User = "bob";
    owner.User = "U01";
    admin.User = "root";
    admin.Admin = true;
    EXPECT_THROW(Server->RunJobNow(other, job), EAppServerError);
    EXPECT_THROW(Server->CancelJob(other, job), EAppServerError);
    // A run now runs for now and leaves the series.
    Server->RunJobNow(owner, job);
    Server->RunDueJobs();
    EXPECT_EQ(Runs(job), std::vector<std::string>{"2027-10-20 10:00 done date 20240131"});
    EXPECT_EQ(Job(job).NextRun, "2027-10-21 08:00:00.000");
    Server->CancelJob(admin, job);
    EXPECT_EQ(Job(job).Status, "cancelled");
    EXPECT_THROW(Server->CancelJob(owner, job), EAppServerError); // no runs to come
    Clock = At(2027, 10, 22, 9, 0);
    EXPECT_EQ(Server->RunDueJobs(), 0);
    EXPECT_EQ(Runs(job).size(), 1u);
}

TEST_F(AppServerSchedule, APeriodicJobStoredBeforeTheSchedulerIsPlannedWhenSystemDbIsMigrated)
{
    const std::string job = Submit(PeriodicParams(Schedule("08:00", VarArrayOf({Variant(0), Variant("1")}),
                                                           VarArrayOf({Variant("20271021"), Variant(0)}))));
    Server.reset();
    {
        // system.db as the server before the scheduler left it: version 3,
        // the job stored without a series.
        TSystemDb db(Inst.Data() + "system.db");
        for (const char* sql : {"DROP TABLE SESSIONS", "DROP INDEX JOBS_NEXT_RUN", "DROP TABLE JOB_RUNS",
                                "ALTER TABLE JOBS DROP COLUMN FIRST_RUN",
                                "ALTER TABLE JOBS DROP COLUMN NEXT_RUN", "ALTER TABLE JOBS DROP COLUMN RUN_NOW",
                                "UPDATE SCHEMA_VERSION SET VERSION = 3"})
            db.Execute(sql);
    }
    Restart();
    EXPECT_EQ(Server->SystemDb().Version(), TSystemDb::SchemaVersion);
    EXPECT_EQ(Job(job).NextRun, "2027-10-21 08:00:00.000");
    RunNext(job);
    EXPECT_EQ(Runs(job), std::vector<std::string>{"2027-10-21 08:00 done date 20240131"});
}

} // namespace
