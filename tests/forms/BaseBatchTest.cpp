// The batch form's direct processing with a real in-process application
// server, the test program's real server library XYZR01S.so and the
// company database's message tables: enabling, the run in this process with
// its update from a master copy, failures, and the message-centre records.
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FormHostSupport.h"
#include "forms/BaseBatchCF.h"
#include "platform/core/DateTime.h"
#include "platform/os/Registry.h"
#include "platform/ui/Dialogs.h"
#include "suite/db/CompanyDatabase.h"
#include "../module/TestProgramForm.h"
#include "../platform/ui/WidgetAccess.h"
#include "../suite/db/DbTestSupport.h"

namespace fs = std::filesystem;
using formtest::HostParams;

namespace {

// Tests direct processing of the batch form against an in-process application server. SetUp
// creates the message tables and the library's run table in the installation's database and copies
// the working server library into the package folder. Each test then builds the form with
// NewProgramForm and clicks btnQuery through RunDirect. Results are read back in three ways: the
// XYZR01_RUN rows the library writes, the ADMTC notice rows, and the job status the application
// server reports. TearDown frees a Form the test still holds and clears the library's failure
// switch.
const std::string LibDir = ORVANE_LIB_DIR;
const std::string ServerLibrary = SERVER_LIBRARY_PATH;
// A message rule in the MD007 text: an XML part naming one receiver and a title, then the body and
// an extra text after "||". The run test expects the receiver wrapped in <Root> under a GB2312 XML
// header, the bracketed markers and the trailing space dropped from the body, and the extra text
// stored in a column of its own.
const std::string Rule1 = "<MD007><Receiver><R1 ID=\"ADMIN\" Name=\"系统管理员\" Type=\"1\" Msg=\"YNN\"/></Receiver>"
                          "<Title Value=\"调整完成\"/></MD007>||[**********]调整 [**********]已完成。 ||DEMO extra";

// Rows of a query on the company database, each row's fields joined by "|".
std::vector<std::string> Rows(const std::string& database, const std::string& sql)
{
    TKvADOConnection c;
    dbtest::Connect(c, database);
    std::vector<std::string> rows;
    for (const auto& fields : dbtest::Rows(c, sql)) {
        std::string row;
        // A field that is empty still gets its separator, so "a||c" keeps each field in its
        // position; a row with one field has no separator at all.
        for (std::size_t i = 0; i < fields.size(); ++i) row += (i ? "|" : "") + fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Runs statements (several, separated by ";") on the company database.
void Execute(const std::string& database, const std::string& sql)
{
    TKvADOConnection c;
    dbtest::Connect(c, database);
    // The parameter list is empty because the callers build their values into the SQL text.
    c.Engine().Execute(sql, {});
}

// Writes an archive holding a single entry, stored without compression. The buffer source is
// created without freeing, so content must stay alive until zip_close, which it does because both
// run within this call. A failing ASSERT here returns only from this helper, not from the calling
// test.
void MakeZip(const std::string& path, const std::string& name, const std::string& content)
{
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    zip_source_t* src = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(zip), 0);
}

// Each test gets a fresh client installation and a fresh fake manager. Form belongs to the fixture
// until a test frees it and sets it back to nullptr; otherwise TearDown frees it.
class BaseBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->Initialize();
        // The message tables of the company schema.
        for (const auto& m : suite::db::CompanyMigrations())
            if (m.Sql.find("CREATE TABLE ADMTC") != std::string::npos) Execute(Database(), m.Sql);
        // Three program records: R1 and R2 name the form's program in lower and upper case, and R3
        // names another program. In the run test, notices come from R1 and R2 but not from R3, so
        // the program match ignores case.
        Execute(Database(), "INSERT INTO TMCMC (MC001, MC002, MC005) VALUES ('R1', '1', 'xyzr01'), ('R2', '1', 'XYZR01'),"
                            " ('R3', '1', 'OTHER')");
        // The table the test program's library writes (it makes it too).
        Execute(Database(), "CREATE TABLE XYZR01_RUN (JOB_NO TEXT PRIMARY KEY, COMPANY TEXT, USER_ID TEXT, "
                            "LOG_FLAG TEXT, JOB_DATE TEXT)");
        // Every test starts with the working library in the package folder. The failure and update
        // tests replace it.
        InstallLibrary(ServerLibrary);
    }
    void TearDown() override
    {
        // Form is non-null only while the test still owns it. Loops that free the form themselves
        // reset it to nullptr so that it is not freed twice.
        if (Form) Form->Free();
        Application->ProcessMessages();
        // Cleared here as well, because a failing case can stop early through ASSERT before its
        // own unsetenv runs.
        unsetenv("XYZR01S_FAIL");
    }

    std::string Database() const { return Install->Install() + "data/DEMO.db"; }
    // Both paths are rebuilt from the installation root on each call. Package ends in a slash, so
    // file names are appended directly.
    std::string Package() const { return Install->Install() + "S_PKG/"; }
    void InstallLibrary(const std::string& from)
    {
        fs::create_directories(Package());
        // Overwrites any copy already there, so cases can swap libraries again and again.
        fs::copy_file(from, Package() + "XYZR01S.so", fs::copy_options::overwrite_existing);
    }
    void AddRule(const std::string& id, const std::string& line, const std::string& event, const char* text)
    {
        TKvADOConnection c;
        dbtest::Connect(c, Database());
        // Adds one rule to program record id, at rule line "line", for the given event. A null
        // text stores SQL NULL, which the run test expects to be skipped just like an empty text.
        dbtest::Exec(c, "INSERT INTO TMCMD (MD001, MD002, MD003, MD004, MD007) VALUES (:A, '1', :L, :E, :T)",
                     {{"A", Variant(id)},
                      {"L", Variant(line)},
                      {"E", Variant(event)},
                      {"T", text ? Variant(std::string(text)) : Variant::Null()}});
    }
    // The update client's switch in the registry.
    void AllowUpdates(bool allow)
    {
        const std::string file = os::RegistryFileName();
        std::string text = testsupport::ReadFile(file);
        // Cuts the file at the section header, dropping that section and everything after it, then
        // appends a fresh section holding only GoAhead. When the header is absent, find returns
        // npos and substr keeps the whole text.
        text = text.substr(0, text.find("[HKEY_LOCAL_MACHINE\\Software\\RULO\\Halvern]"));
        testsupport::WriteFile(file, text + "[HKEY_LOCAL_MACHINE\\Software\\RULO\\Halvern]\nGoAhead=" +
                                         (allow ? "1" : "0") + "\n");
    }

    TfrmXYZR01* NewProgramForm()
    {
        // Overwrites Form without freeing the previous one, so callers free it first. The module
        // file name and the Manager are set before Initialize, which must succeed with the default
        // host parameters.
        Form = NewForm<TfrmXYZR01>(nullptr);
        Form->SetModuleFileName("/opt/orvane/lib/XYZR01C.so");
        Form->Manager = Variant(IAutoObjectPtr(Manager));
        EXPECT_TRUE(Form->Initialize(HostParams()));
        return Form;
    }
    // Runs direct processing; returns the job number the form registered.
    std::string RunDirect()
    {
        // The click runs the whole direct processing before it returns. The job number comes back
        // through ResultValue.
        Form->btnQuery->Click();
        EXPECT_TRUE(Form->btnQuery->Enabled()) << "enabled again after the run";
        return VarToStr(Form->ResultValue);
    }
    std::string JobStatus(const std::string& job)
    {
        // Element 2 of the server's JobStatus reply is the state ("done" or "failed"). The failure
        // test reads element 3, which holds the job's messages.
        return VarToStr(OleInvoke(Form->AppServer, "JobStatus", {Variant(job)})[2]);
    }
    // Each row has the form "JOB_NO|USER_ID|LOG_FLAG".
    std::vector<std::string> Written() { return Rows(Database(), "SELECT JOB_NO, USER_ID, LOG_FLAG FROM XYZR01_RUN"); }
    std::vector<std::string> Notices()
    {
        // Ordered by TC001, so the tests can check the numbering order.
        return Rows(Database(), "SELECT TC001, TC002, TC003, TC005, TC006, TC007, TC008, TC009, COMPANY, CREATOR, "
                                "FLAG FROM ADMTC ORDER BY TC001");
    }

    std::unique_ptr<formtest::TClientInstallation> Install = std::make_unique<formtest::TClientInstallation>();
    std::shared_ptr<formtest::TFakeManager> Manager = std::make_shared<formtest::TFakeManager>();
    // Records each dialog shown while the fixture lives. Answers queued with Answer are handed out
    // in order.
    TDialogRecorder Dialogs;
    TfrmXYZR01* Form = nullptr;
};

TEST_F(BaseBatchTest, TheDirectRunButtonFollowsTheServerThePeriodicButtonAndTheProgramRecord)
{
    NewProgramForm();
    EXPECT_TRUE(Form->btnQuery->Enabled()) << "a local server";
    EXPECT_EQ("直接处理", Form->btnQuery->Caption());
    // The log check box sits on the second option page.
    EXPECT_EQ(Form->tsOption2, Form->chkLog->Parent());
    Form->Free();

    // Field 3 of the program record set to Y forbids direct runs. It is put back to N afterwards
    // because the same Manager serves the later forms of this test.
    Manager->Validator->Programs["XYZR01"][3] = Variant("Y");
    NewProgramForm();
    EXPECT_FALSE(Form->btnQuery->Enabled()) << "the program record says: not to be run directly";
    Form->Free();
    Manager->Validator->Programs["XYZR01"][3] = Variant("N");

    // Periodic mode disables direct processing until it is switched off.
    NewProgramForm();
    Form->btnPeriod->Click();
    EXPECT_TRUE(Form->btnPeriod->Down());
    EXPECT_FALSE(Form->btnQuery->Enabled());
    Form->btnPeriod->Click();
    EXPECT_FALSE(Form->btnPeriod->Down());
    EXPECT_TRUE(Form->btnQuery->Enabled());

    // Once the server is no longer local, UpdateQueryButton turns the button off.
    Form->LocalServer = false;
    Form->UpdateQueryButton(false);
    EXPECT_FALSE(Form->btnQuery->Enabled()) << "a server elsewhere";
}

TEST_F(BaseBatchTest, ADirectRunInThisProcessRunsTheLibraryWritesTheNoticesAndEndsTheJob)
{
    AddRule("R1", "1", "6", Rule1.c_str());
    AddRule("R1", "2", "6", "");      // an empty rule: skipped
    AddRule("R2", "1", "6", nullptr); // no rule text: skipped
    AddRule("R2", "2", "5", Rule1.c_str()); // another event
    AddRule("R3", "1", "6", Rule1.c_str()); // another program
    // An empty Receiver element becomes <Root/>. This rule and R1's first rule are the only two
    // expected to produce notices; the other rules are empty, have no text, belong to another
    // event, or belong to another program.
    AddRule("R2", "3", "6", "<MD007><Receiver/><Title Value=\"第二\"/></MD007>||二||");
    NewProgramForm();
    // With the log checked, the library writes Y into LOG_FLAG. The update test runs without it
    // and expects N.
    Form->chkLog->SetChecked(true);
    const std::string job = RunDirect();

    const std::string day = FormatDateTime("yyyymmdd", Now());
    // Job numbers begin with today's date in yyyymmdd form.
    ASSERT_EQ(day, job.substr(0, 8)) << job;
    EXPECT_EQ(1, Form->ResultCode);
    EXPECT_EQ(std::vector<std::string>{job + "|U01|Y"}, Written()) << "the server library ran in this process";
    ASSERT_EQ(1u, Dialogs.Records().size());
    EXPECT_EQ(mtInformation, Dialogs.Records()[0].Type);
    EXPECT_EQ("处理完毕! XYZR01 wrote run " + job + "; ", Dialogs.Records()[0].Text);
    EXPECT_EQ("done", JobStatus(job));

    const std::string header = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    // Notice numbers are the day followed by a six-digit counter, starting at 000001. Both notices
    // have TC009 4, company DEMO, creator U01 and FLAG 1.
    EXPECT_EQ((std::vector<std::string>{
                  day + "000001|U01|" + header +
                      "<Root><R1 ID=\"ADMIN\" Name=\"系统管理员\" Type=\"1\" Msg=\"YNN\"/></Root>|N|调整完成|DEMO extra|"
                      "调整 已完成。|4|DEMO|U01|1",
                  day + "000002|U01|" + header + "<Root/>|N|第二||二|4|DEMO|U01|1"}),
              Notices());
    // TC004 and CREATE_DATE joined by "|" give 35 characters: two 17-character stamps that begin
    // with the day and are equal to each other (17 + 1 + 17).
    const std::vector<std::string> stamps = Rows(Database(), "SELECT TC004, CREATE_DATE FROM ADMTC");
    for (const std::string& s : stamps) {
        EXPECT_EQ(35u, s.size()) << s;
        EXPECT_EQ(s.substr(0, 17), s.substr(18)) << "the same stamp twice";
        EXPECT_EQ(day, s.substr(0, 8));
    }

    // The next run's records continue from the highest number of the day,
    // also when it lies in the history table.
    Execute(Database(), "INSERT INTO ADMTD (TD001, TD004) VALUES ('" + day + "000040', '" + day + "120000000')");
    // ADMTD now holds a record numbered 000040 for today, higher than the two in ADMTC. So the
    // second run's two notices get 000041 and 000042, not 000003 and 000004.
    RunDirect();
    const std::vector<std::string> all = Notices();
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(day + "000041", all[2].substr(0, 14));
    EXPECT_EQ(day + "000042", all[3].substr(0, 14));
}

TEST_F(BaseBatchTest, AFailedRunReportsTheReasonAndLeavesNothingWritten)
{
    AddRule("R1", "1", "6", Rule1.c_str());
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* reason;
    };
    // Each case breaks the run in its own way: no library file, a library lacking the
    // GetSvrController export, or the library's failure switch set in the environment.
    const Case cases[] = {
        {"missing library", [this] { fs::remove(Package() + "XYZR01S.so"); },
         "XYZR01S.so was not found"},
        {"library without the export", [this] { InstallLibrary(LibDir + "NOEXPS.so"); },
         "has no export GetSvrController"},
        {"library raising mid-run", [] { setenv("XYZR01S_FAIL", "1", 1); },
         "XYZR01 failed mid-run on purpose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the working library, so only its own arrange step breaks the
        // run.
        InstallLibrary(ServerLibrary);
        c.arrange();
        TDialogRecorder dialogs;
        NewProgramForm();
        const std::string job = RunDirect();
        ASSERT_EQ(1u, dialogs.Records().size());
        const TDialogRecord& shown = dialogs.Records()[0];
        EXPECT_EQ(mtError, shown.Type);
        // The error text begins with the failure heading and a carriage return; the reason appears
        // somewhere after it.
        EXPECT_EQ(0u, shown.Text.find("有问题! 原因: \r")) << shown.Text;
        EXPECT_NE(std::string::npos, shown.Text.find(c.reason)) << shown.Text;
        EXPECT_TRUE(Written().empty());
        EXPECT_TRUE(Notices().empty()) << "the receivers are not told of a run that failed";
        // Even though the library never ran, the server still records the job and marks it failed,
        // with the reason in its messages.
        EXPECT_EQ("failed", JobStatus(job)) << "the job ends failed, not running on";
        const std::string messages = VarToStr(OleInvoke(Form->AppServer, "JobStatus", {Variant(job)})[3]);
        EXPECT_NE(std::string::npos, messages.find(c.reason)) << messages;
        // The form is freed and cleared here so that TearDown does not free it again.
        Form->Free();
        Form = nullptr;
        unsetenv("XYZR01S_FAIL");
    }
}

TEST_F(BaseBatchTest, AWindowClosedDuringADirectRunClosesOnceTheRunIsDone)
{
    AddRule("R1", "1", "6", Rule1.c_str());
    struct Case {
        const char* name;
        // Each close request is queued before the run starts. The expectation is that the form
        // closes only after the run has finished.
        std::function<void(TfrmXYZR01*)> close; // asks for the close before the run
    };
    const Case cases[] = {
        {"the close message pending", [](TfrmXYZR01* f) { Application->PostMessage(f, WM_CLOSE); }},
        {"Esc pending", [](TfrmXYZR01* f) {
             // Posted rather than sent, so the key press waits in the queue until the run
             // processes messages. The event queue takes ownership of the heap-allocated event.
             auto* esc = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::postEvent(WidgetOf(f->btnQuery), esc);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogRecorder dialogs;
        NewProgramForm();
        Form->Show();
        // The handle is kept because the form's own close frees it. The test checks for the form
        // through FindControl instead of through the pointer.
        const HWND handle = Form->Handle();
        // Notices from earlier cases stay in ADMTC. Counting them first lets each case expect
        // exactly one more, from the single Rule1 rule.
        const std::size_t noticesBefore = Notices().size();
        // The local run processes pending messages at its start and its end:
        // the form must outlive the handler.
        c.close(Form);
        const std::string job = RunDirect();
        ASSERT_NE(nullptr, Application->FindControl(handle)) << "the form is still there after its run";
        EXPECT_EQ("done", JobStatus(job));
        EXPECT_EQ(noticesBefore + 1, Notices().size()) << "the notices of the run";
        ASSERT_EQ(1u, dialogs.Records().size());
        EXPECT_EQ(0u, dialogs.Records()[0].Text.find("处理完毕! ")) << dialogs.Records()[0].Text;
        // A few message rounds let the deferred close run and free the form.
        for (int i = 0; i < 3; ++i) Application->ProcessMessages();
        EXPECT_EQ(nullptr, Application->FindControl(handle)) << "then it closed";
        // The form was already freed by its own close, so TearDown must not free it.
        Form = nullptr;
    }
}

TEST_F(BaseBatchTest, ARefusedRegistrationShowsTheServersReason)
{
    NewProgramForm();
    // A database name the server does not know, so the server refuses the registration.
    Form->DatabaseName = "NOSUCH";
    Form->ResultValue = Variant();
    Form->btnQuery->Click();
    ASSERT_EQ(1u, Dialogs.Records().size());
    // The dialog shows the server's reply text unchanged. ResultValue stays empty because no job
    // number came back.
    EXPECT_EQ("E;000013:The company database 'NOSUCH' does not exist||", Dialogs.Records()[0].Text);
    EXPECT_TRUE(VarIsEmpty(Form->ResultValue));
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(Form->btnQuery->Enabled());
}

TEST_F(BaseBatchTest, TheLocalLibraryIsBroughtUpToDateFromTheMasterCopyFirst)
{
    const std::string master = Install->Install() + "master/";
    fs::create_directories(master);
    // With updates allowed, the run first checks the installed library against the manager's file
    // list.
    AllowUpdates(true);
    // The installed copy is old and useless (no export); the master's archive
    // holds the working library.
    InstallLibrary(LibDir + "NOEXPS.so");
    // Set an hour earlier than the Modify time that listFor writes, so the installed copy counts
    // as out of date.
    fs::last_write_time(Package() + "XYZR01S.so", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::copy_file(ServerLibrary, master + "XYZR01S.so");
    // The archive is named after the library in lower case plus ".zip". The manager is asked for
    // the list of the lower-case library name.
    MakeZip(master + "xyzr01s.so.zip", "XYZR01S.so", testsupport::ReadFile(ServerLibrary));
    // Builds one file-list entry with a Modify time of now and the library's path inside the given
    // folder.
    const auto listFor = [&](const std::string& folder) {
        return "<Modify>" + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + "</Modify><Path>" + folder +
               "XYZR01S.so</Path>";
    };
    Manager->FileList = listFor(master);
    NewProgramForm();
    const std::string job = RunDirect();
    EXPECT_EQ(std::vector<std::string>{"xyzr01s.so"}, Manager->FileListAsked);
    // N because the log box was not checked. The bytes of the installed copy now match the working
    // library.
    EXPECT_EQ(std::vector<std::string>{job + "|U01|N"}, Written()) << "the updated library ran";
    EXPECT_EQ(testsupport::ReadFile(ServerLibrary), testsupport::ReadFile(Package() + "XYZR01S.so"));

    // A damaged archive: the update fails, the run with it; the installed
    // library stays as it was and works once no update is due.
    const std::string installed = testsupport::ReadFile(Package() + "XYZR01S.so");
    fs::last_write_time(Package() + "XYZR01S.so", fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::string bytes = testsupport::ReadFile(master + "xyzr01s.so.zip");
    // One byte in the middle of the archive is changed, damaging its stored data. An XOR with a
    // nonzero value always changes the byte.
    bytes[bytes.size() / 2] ^= 0x55;
    testsupport::WriteFile(master + "xyzr01s.so.zip", bytes);
    // The queued Abort answers the unzip question. Record 0 is the first run's success, record 1
    // the question, record 2 the error.
    Dialogs.Answer("Abort");
    const std::string failed = RunDirect();
    const TDialogRecord& question = Dialogs.Records().at(1);
    EXPECT_EQ(0u, question.Text.find("Unzip new file[" + Package() + "XYZR01S.so] failed. ")) << question.Text;
    EXPECT_EQ((std::vector<std::string>{"Abort", "Retry"}), question.Buttons);
    EXPECT_EQ(0u, Dialogs.Records().at(2).Text.find("有问题! 原因: ")) << Dialogs.Records().at(2).Text;
    // Still only the first run's row; the failed update left the installed library as it was.
    EXPECT_EQ(1u, Written().size());
    EXPECT_EQ(installed, testsupport::ReadFile(Package() + "XYZR01S.so"));
    AllowUpdates(false);
    // With updates switched off, the damaged archive is not used and the installed library runs.
    // The failed run still took a job number of its own, different from this one.
    const std::string again = RunDirect();
    EXPECT_EQ(2u, Written().size()) << "the old library still works";
    EXPECT_NE(failed, again);

    // An unreachable master copy: retried while the user asks, then the run fails.
    AllowUpdates(true);
    // A folder that does not exist, so the download fails.
    Manager->FileList = listFor(Install->Install() + "gone/");
    // Retry once, then Abort: the download question appears twice with the same text, then the
    // error follows, three dialogs in all.
    Dialogs.Answer("Retry");
    Dialogs.Answer("Abort");
    const std::size_t before = Dialogs.Records().size();
    RunDirect();
    ASSERT_EQ(before + 3, Dialogs.Records().size());
    EXPECT_EQ(0u, Dialogs.Records()[before].Text.find("DownLoad new file[")) << Dialogs.Records()[before].Text;
    EXPECT_EQ(Dialogs.Records()[before].Text, Dialogs.Records()[before + 1].Text);
    EXPECT_EQ(mtError, Dialogs.Records()[before + 2].Type);
    EXPECT_EQ(2u, Written().size());
}

TEST_F(BaseBatchTest, TheServerLibraryIsLookedForInEveryFolderBeforeTheLibraryPackage)
{
    NewProgramForm();
    const std::string root = Install->Install();
    // b_s_pkg/ is the folder the form treats as the package folder, as the expectations below
    // show.
    for (const char* folder : {"a/", "b_s_pkg/", "c/"}) fs::create_directories(root + folder);
    TStringList folders;
    for (const char* folder : {"a/", "b_s_pkg/", "c/"}) folders.Add(root + folder);
    // No folder holds the file, so the result is the package folder's path, even though the file
    // is not there.
    EXPECT_EQ(root + "b_s_pkg/XYZR01S.so", Form->FindServerLibrary("XYZR01", folders))
        << "none holds it: the package folder, with nothing to update";
    testsupport::WriteFile(root + "c/XYZR01S.so", "c");
    // The first folder in list order that holds the file wins: c/ while it is the only one, then
    // a/ once it has the file too.
    EXPECT_EQ(root + "c/XYZR01S.so", Form->FindServerLibrary("XYZR01", folders));
    testsupport::WriteFile(root + "a/XYZR01S.so", "a");
    EXPECT_EQ(root + "a/XYZR01S.so", Form->FindServerLibrary("XYZR01", folders));
    // Removes index 1, the b_s_pkg/ entry.
    folders.Delete(1);
    fs::remove(root + "a/XYZR01S.so");
    fs::remove(root + "c/XYZR01S.so");
    EXPECT_EQ(root + "a/XYZR01S.so", Form->FindServerLibrary("XYZR01", folders)) << "no package folder: the first";
    // An empty folder list gives an empty path.
    EXPECT_EQ("", Form->FindServerLibrary("XYZR01", TStringList()));
}

TEST_F(BaseBatchTest, TwoConnectionsNumberingRecordsAtOnceNeverShareANumber)
{
    const std::string day = FormatDateTime("yyyymmdd", Now());
    // A number of today taken by a record stamped on another day: the
    // day's query cannot see it, the key refuses it, the next one is used.
    Execute(Database(), "INSERT INTO ADMTC (TC001, TC004) VALUES ('" + day + "000001', '19991231000000000')");
    TKvADOConnection c;
    // The busy timeout lets a connection wait for another connection's lock instead of failing at
    // once. The two writers below rely on it.
    c.SetConnectionString("Provider=SQLITE;Data Source=" + Database() + ";BusyTimeout=5000");
    TKvADOQuery q;
    q.SetConnection(&c);
    const std::string stamp = day + "080000000";
    // No number of today is visible to the day's query, so 000001 is tried first, the key refuses
    // it, and 000002 is returned.
    EXPECT_EQ(day + "000002", InsertNoticeRecord(q, {stamp, "U01", "DEMO", "<Root/>", "t", "", "x"}));

    constexpr int perWriter = 40;
    // Sized before the threads start, so each thread pushes only into its own vector and no
    // reallocation is shared between them.
    std::vector<std::vector<std::string>> numbers(2);
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            TKvADOConnection own;
            own.SetConnectionString("Provider=SQLITE;Data Source=" + Database() + ";BusyTimeout=5000");
            TKvADOQuery query;
            query.SetConnection(&own);
            for (int i = 0; i < perWriter; ++i)
                numbers[w].push_back(InsertNoticeRecord(query, {stamp, "W" + std::to_string(w), "DEMO", "<Root/>",
                                                                "t", "", std::to_string(i)}));
        });
    for (auto& t : writers) t.join();
    std::set<std::string> distinct;
    for (const auto& list : numbers)
        for (const std::string& n : list) {
            // Fourteen characters: the day's 8 digits and a 6-digit counter.
            EXPECT_EQ(14u, n.size()) << "every record was written";
            distinct.insert(n);
        }
    // 80 numbers, with none shared between the two writers.
    EXPECT_EQ(2u * perWriter, distinct.size());
    // 82 distinct TC001 values in all: the 1999 record, the 000002 record, and the 80 from the
    // threads.
    EXPECT_EQ(std::to_string(2 * perWriter + 2),
              Rows(Database(), "SELECT COUNT(DISTINCT TC001) FROM ADMTC").at(0));
}

} // namespace
