/*
 * Tests the company database lifecycle end to end, on SQLite files. The fixture creates DEMO.db in
 * a fresh temporary folder through CreateCompanyDatabase and connects to it, so each fixture test
 * starts from a fully migrated, empty schema. Migrations are checked both through the real list
 * and through small hand-made lists passed to Migrate, which show that each step commits together
 * with its version record or not at all. The other tests pin the name rules and the table
 * constraints that the rate reads and the exact-amount arithmetic depend on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "suite/db/CompanyDatabase.h"

using namespace suite::db;
using dbtest::Exec;
using dbtest::Rows;
using dbtest::Value;
using testsupport::TempDir;

namespace {

class CompanyDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name "DEMO" yields DEMO.db directly under Dir.Path(), as the first test asserts; the
        // returned path is kept so that tests can compare against it.
        File = CreateCompanyDatabase(Dir.Path(), "DEMO");
        dbtest::Connect(Conn, File);
    }

    TempDir Dir;
    std::string File;
    TKvADOConnection Conn;
};

// Runs f and returns the message of the ECompanyDatabaseError it throws. If f returns normally,
// the sentinel text is returned, so a search for the expected message fails. Other exception types
// propagate to gtest and fail the test as well.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECompanyDatabaseError& e) {
        return e.Message();
    }
    return "<no ECompanyDatabaseError>";
}

} // namespace

TEST_F(CompanyDatabase, FreshDatabaseHasEveryMigration)
{
    EXPECT_EQ(File, Dir.Path() + "DEMO.db");
    EXPECT_TRUE(std::filesystem::exists(File));
    // A fresh file has every migration applied: one SCHEMA_VERSION row per entry of
    // CompanyMigrations, numbered from 1 without gaps and carrying the same descriptions in order.
    EXPECT_EQ(SchemaVersion(Conn), LatestCompanySchemaVersion());
    const auto versions = Rows(Conn, "SELECT VERSION, DESCRIPTION FROM SCHEMA_VERSION ORDER BY VERSION");
    ASSERT_EQ(versions.size(), CompanyMigrations().size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
        EXPECT_EQ(versions[i][0], std::to_string(i + 1));
        EXPECT_EQ(versions[i][1], CompanyMigrations()[i].Description);
    }
    // APPLIED_AT is a fixed-width text stamp of 17 characters.
    EXPECT_EQ(Value(Conn, "SELECT length(APPLIED_AT) FROM SCHEMA_VERSION WHERE VERSION = 1"), "17");
}

// Every column that the system's own SQL texts, server calls and the
// adjustment job name exists in its table.
TEST_F(CompanyDatabase, TablesHoldTheColumnsTheSystemNames)
{
    const char* tables[][2] = {
        {"ACRMA", "MA001, MA018, MA033"},
        {"CMSMF", "MF001, MF002, AMOUNT_DECIMALS, ENGLISH_NAME"},
        {"CMSMG", "MG001, MG002, MG003"},
        {"ACRLD", "LD001, LD002, LD012, DOC_DATE, JOB_NO, LINE_COUNT, TOTAL_DIFFERENCE, REMARK, COMPANY, CREATOR, "
                  "CREATE_DATE, CONFIRMED_BY, CONFIRM_DATE"},
        {"ACRLD_LINE", "DOC_TYPE, DOC_NO, LINE_NO, INVOICE_NO, CUSTOMER_ID, CURRENCY, OPEN_AMOUNT, OLD_RATE, "
                       "NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE"},
        {"TMCMC", "MC001, MC002, RULE_NAME, MC005"},
        {"TMCMD", "MD001, MD002, MD003, MD004, MD006, MD007"},
        {"ADMTC", "TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC008, TC009, COMPANY, CREATOR, CREATE_DATE, FLAG"},
        {"ADMTD", "TD001, TD002, TD003, TD004, TD005, TD006, TD007, TD008, TD009, COMPANY, CREATOR, CREATE_DATE, FLAG"},
        {"KVTINTMA", "MA001, MA003, DESCRIPTION"},
        {"KVTMA", "USER_ID, USER_NAME, MOBILE, EMAIL, DISABLED"},
        {"USER_RIGHT", "USER_ID, PROGRAM_ID, RIGHTS, DATA_LIMIT"},
        {"ADMMB", "PROGRAM_ID, PROGRAM_NAME, SYSTEM_CODE, PROGRAM_KIND, NO_DIRECT_RUN, WANT_LOG, LIBRARY, VERSION, "
                  "ENGLISH_NAME"},
        {"SYSTEM_PARAMETER", "COMPANY, NAME, VALUE, DESCRIPTION"},
        {"CUSTOMER", "CUSTOMER_ID, CUSTOMER_NAME, CURRENCY, COUNTRY"},
        {"AR_INVOICE", "INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, DUE_DATE, AMOUNT, OPEN_AMOUNT, BOOKED_RATE, "
                       "HOME_AMOUNT, LAST_ADJUST_DATE"},
    };
    for (const auto& t : tables) {
        // WHERE 1 = 0 returns no rows, but the statement is still prepared, so a misspelled or
        // absent column makes Rows throw and fails the expectation for that table.
        const std::string sql = std::string("SELECT ") + t[1] + " FROM " + t[0] + " WHERE 1 = 0";
        EXPECT_NO_THROW(Rows(Conn, sql)) << sql;
    }
}

TEST_F(CompanyDatabase, RerunningChangesNothing)
{
    // A row goes in first so that the rerun can be shown to keep existing data rather than
    // recreate the file.
    Exec(Conn, "INSERT INTO CMSMF (MF001, MF002) VALUES ('USD', '美元')");
    // The return value is the number of steps applied, so 0 means nothing is left to do. Creating
    // again with the same name returns the existing path instead of failing.
    EXPECT_EQ(MigrateCompanyDatabase(Conn), 0);
    EXPECT_EQ(CreateCompanyDatabase(Dir.Path(), "DEMO"), File);
    EXPECT_EQ(Value(Conn, "SELECT COUNT(*) FROM SCHEMA_VERSION"), std::to_string(CompanyMigrations().size()));
    EXPECT_EQ(Value(Conn, "SELECT MF002 FROM CMSMF"), "美元");
}

TEST_F(CompanyDatabase, NewerSchemaIsRefusedAndLeftAlone)
{
    const int newer = LatestCompanySchemaVersion() + 3;
    // Simulates a file already migrated by a later program by recording a version three above the
    // latest this code knows.
    Exec(Conn, "INSERT INTO SCHEMA_VERSION (VERSION, DESCRIPTION) VALUES (:V, 'from a newer program')", {{"V", newer}});
    // The error must name the found version and, in parentheses, the latest supported one.
    // Afterwards no transaction may be left open and the recorded version must be unchanged.
    const std::string message = ErrorOf([&] { MigrateCompanyDatabase(Conn); });
    EXPECT_NE(message.find("schema version " + std::to_string(newer)), std::string::npos) << message;
    EXPECT_NE(message.find("(" + std::to_string(LatestCompanySchemaVersion()) + ")"), std::string::npos) << message;
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(SchemaVersion(Conn), newer);
    // Create on an existing file goes through the same version check and refuses as well.
    EXPECT_THROW(CreateCompanyDatabase(Dir.Path(), "DEMO"), ECompanyDatabaseError);
}

// The migration rule on a list of our own: steps in order, each in one
// transaction with its version record.
TEST(CompanyMigration, FailingStepLeavesThePreviousVersion)
{
    TempDir dir;
    TKvADOConnection conn;
    conn.SetConnectionString(ConnectionStringFor(dir.File("T.db"), true));
    conn.Open();
    // A new, empty file reports schema version 0 before any step has run.
    EXPECT_EQ(SchemaVersion(conn), 0);

    // Step 2 creates a table and then fails on its second statement. This shows that a whole step
    // rolls back together with its version record.
    std::vector<TMigration> steps = {
        {1, "first", "CREATE TABLE A (X TEXT); INSERT INTO A VALUES ('a')"},
        {2, "broken", "CREATE TABLE B (X TEXT); INSERT INTO NO_SUCH_TABLE VALUES (1)"},
    };
    const std::string message = ErrorOf([&] { Migrate(conn, steps); });
    EXPECT_NE(message.find("Migration 2 (broken) failed"), std::string::npos) << message;
    // The version stays at 1 and table B is absent: the CREATE of the failed step was undone too,
    // while step 1 stays committed.
    EXPECT_EQ(SchemaVersion(conn), 1);
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'B'"), "0");
    EXPECT_FALSE(conn.InTransaction());

    steps[1].Sql = "CREATE TABLE B (X TEXT)";
    steps.push_back({3, "third", "INSERT INTO B VALUES ('b')"});
    // With step 2 repaired and step 3 added, the rerun applies only the two missing steps, hence
    // 2. A still holds one row because step 1 is skipped by its version.
    EXPECT_EQ(Migrate(conn, steps), 2);
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM A"), "1"); // step 1 ran once
    EXPECT_EQ(SchemaVersion(conn), 3);

    // A list with a gap or out of order is a programming error caught before anything runs.
    const std::vector<TMigration> gap = {{1, "one", "SELECT 1"}, {3, "three", "SELECT 1"}};
    // Versions must run 1, 2, 3 without gaps, and the list is checked before any SQL executes.
    EXPECT_NE(ErrorOf([&] { Migrate(conn, gap); }).find("out of order"), std::string::npos);
    // A migration never runs inside the caller's transaction.
    conn.BeginTrans();
    // Migrate throws when the connection already has a transaction open. The test then rolls that
    // transaction back itself, so the connection ends clean.
    EXPECT_THROW(Migrate(conn, steps), ECompanyDatabaseError);
    conn.RollbackTrans();
}

TEST(CompanyDatabaseNames, OnlySafeNamesMakeFiles)
{
    struct Case {
        const char* Name;
        bool Valid;
    } cases[] = {
        {"DEMO", true},  {"Demo_2024", true}, {"_X", true},      {"", false},         {"2DEMO", false},
        {"DE MO", false}, {"../DEMO", false}, {"DEMO.db", false}, {"A;B", false},      {"公司", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", true}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Accepted names start with a letter or an underscore, contain only ASCII letters, digits
        // and underscores, and are at most 30 characters long. The 30-character name passes and
        // the 31-character one fails. Empty names, a leading digit, blanks, path parts, dots,
        // semicolons and non-ASCII letters are refused.
        EXPECT_EQ(IsValidDatabaseName(c.Name), c.Valid) << c.Name;
        if (!c.Valid) {
            // Every refused name must throw before anything is written, which the emptiness check
            // after the loop confirms.
            EXPECT_THROW(CreateCompanyDatabase(dir.Path(), c.Name), ECompanyDatabaseError) << c.Name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A folder whose name would end a connection string is quoted.
    const std::string odd = dir.Path() + "a;Mode=Read \"x\"/";
    // The folder name holds a semicolon, an equals sign, a blank and double quotes. The returned
    // file must still open through ConnectionStringFor and accept a write, so the path has to
    // survive inside the connection string.
    const std::string file = CreateCompanyDatabase(odd, "ODD");
    EXPECT_TRUE(std::filesystem::exists(file));
    TKvADOConnection conn;
    conn.SetConnectionString(ConnectionStringFor(file));
    conn.Open();
    EXPECT_EQ(Exec(conn, "INSERT INTO CMSMF (MF001) VALUES ('USD')"), 1);
}

TEST_F(CompanyDatabase, ParametersAndRatesOnADate)
{
    Exec(Conn, "INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'Sys003', 'CNY'), "
               "('DEMO', 'Sys001', '1'), ('OTHER', 'Sys003', 'USD')");
    // Only the rows of the requested company come back, sorted by name rather than by insertion
    // order; an unknown company gives an empty list.
    EXPECT_EQ(ReadSystemParameters(Conn.Engine(), "DEMO"),
              (std::vector<std::pair<std::string, std::string>>{{"Sys001", "1"}, {"Sys003", "CNY"}}));
    EXPECT_TRUE(ReadSystemParameters(Conn.Engine(), "NONE").empty());

    Exec(Conn, "INSERT INTO CMSMG (MG001, MG002, MG003) VALUES ('USD', '20261127', 7.1), ('USD', '20261130', 7.2), "
               "('EUR', '20261201', 7.7)");
    struct Case {
        const char* Currency;
        const char* Date;
        std::optional<double> Rate;
    } cases[] = {
        {"USD", "20261127", 7.1},  {"USD", "20261129", 7.1}, // a day without a rate takes the last one before it
        {"USD", "20261130", 7.2},  {"USD", "20270101", 7.2}, {"USD", "20261126", std::nullopt},
        {"EUR", "20261130", std::nullopt}, {"JPY", "20261130", std::nullopt},
    };
    // ExchangeRateOn returns the latest rate dated on or before the requested day. A day between
    // two quotes takes the earlier one, and a day after the last keeps the last. A day before the
    // currency's first quote, or a currency with no rows, gives none.
    for (const auto& c : cases) EXPECT_EQ(ExchangeRateOn(Conn.Engine(), c.Currency, c.Date), c.Rate) << c.Currency << " " << c.Date;

    // The table refuses what would break those reads.
    EXPECT_THROW(Exec(Conn, "INSERT INTO CMSMG VALUES ('USD', '20261127', 7.3)"), EDBEngineError); // same day twice
    EXPECT_THROW(Exec(Conn, "INSERT INTO CMSMG VALUES ('USD', '20261128', 0)"), EDBEngineError);
    EXPECT_THROW(Exec(Conn, "INSERT INTO CMSMG VALUES ('USD', '2026-11-28', 7)"), EDBEngineError);
}

// A database of the floating-point schema keeps its receivables and
// documents, now in minor units and 10^-7 rates, rounded half away from zero.
TEST(CompanyMigration, FloatingPointAmountsBecomeExact)
{
    TempDir dir;
    TKvADOConnection conn;
    conn.SetConnectionString(ConnectionStringFor(dir.File("OLD.db"), true));
    conn.Open();
    // Applying only the first four migrations reproduces the old floating-point schema, so
    // old-style rows can be inserted before the rest runs.
    const std::vector<TMigration> before(CompanyMigrations().begin(), CompanyMigrations().begin() + 4);
    Migrate(conn, before);
    Exec(conn, "INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('OLD', 'Sys003', 'CNY')");
    Exec(conn, "INSERT INTO CMSMF (MF001, AMOUNT_DECIMALS) VALUES ('CNY', 2), ('USD', 2), ('JPY', 0)");
    Exec(conn, "INSERT INTO CUSTOMER (CUSTOMER_ID, CURRENCY) VALUES ('C1', 'USD'), ('C2', 'JPY')");
    Exec(conn, "INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, AMOUNT, OPEN_AMOUNT, "
               "BOOKED_RATE, HOME_AMOUNT) VALUES ('A1', 'C1', 'USD', '20261101', 1000.1, 0.29, 7.1234567, 2.07), "
               "('A2', 'C2', 'JPY', '20261102', 150001, 150001, 0.0485, 7275.05)");
    Exec(conn, "INSERT INTO ACRLD (LD001, LD002, LD012, DOC_DATE, JOB_NO, TOTAL_DIFFERENCE) VALUES "
               "('ADJ', '20261130001', 'Y', '20261130', 'J1', -0.07), ('ADJ', '20261130002', 'Y', '20261130', '', 0), "
               "('ADJ', '20261130003', 'Y', '20261130', '', 0)");
    Exec(conn, "INSERT INTO ACRLD_LINE VALUES ('ADJ', '20261130001', 1, 'A1', 'C1', 'USD', 0.29, 7.1234567, 7.0, "
               "2.07, 2.03, -0.04)");

    // Only the steps after version 4 run. USD with 2 decimals turns 1000.1 into 100010 and 0.29
    // into 29, and the rate 7.1234567 becomes 71234567. The JPY invoice with 0 decimals keeps
    // 150001, its rate 0.0485 becomes 485000, and its home amount 7275.05 becomes 727505.
    EXPECT_EQ(MigrateCompanyDatabase(conn), LatestCompanySchemaVersion() - 4);
    EXPECT_EQ(Rows(conn, "SELECT INVOICE_NO, AMOUNT, OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT, typeof(HOME_AMOUNT) "
                         "FROM AR_INVOICE ORDER BY INVOICE_NO"),
              (std::vector<std::vector<std::string>>{{"A1", "100010", "29", "71234567", "207", "integer"},
                                                     {"A2", "150001", "150001", "485000", "727505", "integer"}}));
    // LINE_COUNT is filled from the lines each document has, so the document with one ACRLD_LINE
    // row gets 1 and the others 0. -0.07 becomes -7, and the two empty job numbers survive side by
    // side.
    EXPECT_EQ(Rows(conn, "SELECT LD002, JOB_NO, LINE_COUNT, TOTAL_DIFFERENCE FROM ACRLD ORDER BY LD002"),
              (std::vector<std::vector<std::string>>{
                  {"20261130001", "J1", "1", "-7"}, {"20261130002", "", "0", "0"}, {"20261130003", "", "0", "0"}}));
    EXPECT_EQ(Rows(conn, "SELECT OPEN_AMOUNT, OLD_RATE, NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE "
                         "FROM ACRLD_LINE"),
              (std::vector<std::vector<std::string>>{{"29", "71234567", "70000000", "207", "203", "-4"}}));
    // The conversion must leave no temporary tables behind.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM sqlite_temp_master"), "0");
}

// Amounts are whole numbers: a fraction slipping in is refused, and a job
// number can carry one adjustment document only.
TEST_F(CompanyDatabase, AmountsAreWholeNumbersAndJobsBookOnce)
{
    Exec(Conn, "INSERT INTO CUSTOMER (CUSTOMER_ID, CURRENCY) VALUES ('C1', 'USD')");
    const std::string invoice = "INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, AMOUNT, "
                                "OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT) VALUES ";
    // Integer columns accept 100.0 because it is whole, but refuse 100.5. BOOKED_RATE is a whole
    // count of 10^-7 units, so 7.1 is refused, and 0 is refused as well.
    EXPECT_EQ(Exec(Conn, invoice + "('A1', 'C1', 'USD', '20261101', 100, 100, 71000000, 710)"), 1);
    EXPECT_EQ(Exec(Conn, invoice + "('A2', 'C1', 'USD', '20261101', 100.0, 100, 71000000, 710)"), 1); // whole, stored as such
    EXPECT_THROW(Exec(Conn, invoice + "('A3', 'C1', 'USD', '20261101', 100.5, 100, 71000000, 710)"), EDBEngineError);
    EXPECT_THROW(Exec(Conn, invoice + "('A4', 'C1', 'USD', '20261101', 100, 100, 7.1, 710)"), EDBEngineError);
    EXPECT_THROW(Exec(Conn, invoice + "('A5', 'C1', 'USD', '20261101', 100, 100, 0, 710)"), EDBEngineError);

    const std::string doc = "INSERT INTO ACRLD (LD001, LD002, DOC_DATE, JOB_NO) VALUES ";
    EXPECT_EQ(Exec(Conn, doc + "('ADJ', '20261130001', '20261130', 'J1')"), 1);
    // A second document with job J1 is refused, while several documents with an empty job number
    // are allowed.
    EXPECT_THROW(Exec(Conn, doc + "('ADJ', '20261130002', '20261130', 'J1')"), EDBEngineError);
    EXPECT_EQ(Exec(Conn, doc + "('ADJ', '20261130003', '20261130', ''), ('ADJ', '20261130004', '20261130', '')"), 2);
}
