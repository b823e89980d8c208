/*
 * Tests the demo company generator. Each test builds options with SmallDemo and calls
 * CreateDemoCompany, or DemoDataMain for the command line. It then reads the resulting database
 * back through a connection and compares it with the returned summary. The checks cover the
 * consistency of rates, customers, invoices and the settings the system reads, determinism per
 * seed, keeping or replacing an existing company, and validation of options and arguments before
 * any file is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "DbTestSupport.h"
#include "TestSupport.h"
#include "platform/core/DateTime.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/db/DemoData.h"

using namespace suite::db;
using dbtest::Rows;
using dbtest::Value;
using testsupport::TempDir;
using TRows = std::vector<std::vector<std::string>>;

namespace {

TDemoOptions SmallDemo(const TempDir& dir)
{
    // Fixed small options: 80 invoices over 10 customers with seed 7 and a fixed today, so runs
    // are repeatable. Company is left at its default, which produces DEMO.db.
    TDemoOptions o;
    o.Folder = dir.Path();
    o.Invoices = 80;
    o.Customers = 10;
    o.Seed = 7;
    o.Today = "20261130";
    return o;
}

// The whole content of the tables the generator fills, for comparing runs.
std::string Content(TKvADOConnection& conn)
{
    std::string text;
    // Appends every value of rates, customers and invoices in a fixed order, each followed by '|'.
    // Two databases compare equal only when these three tables hold the same rows.
    for (const char* sql : {"SELECT * FROM CMSMG ORDER BY MG001, MG002", "SELECT * FROM CUSTOMER ORDER BY CUSTOMER_ID",
                            "SELECT * FROM AR_INVOICE ORDER BY INVOICE_NO"})
        for (const auto& row : Rows(conn, sql))
            for (const auto& v : row) text += v + "|";
    return text;
}

} // namespace

TEST(DemoData, SmallCompanyIsCompleteAndConsistent)
{
    TempDir dir;
    const TDemoSummary s = CreateDemoCompany(SmallDemo(dir));
    EXPECT_EQ(s.File, dir.Path() + "DEMO.db");
    // No .tmp file may remain beside the result after a successful run.
    EXPECT_FALSE(std::filesystem::exists(s.File + ".tmp"));
    TKvADOConnection conn;
    dbtest::Connect(conn, s.File);
    EXPECT_EQ(SchemaVersion(conn), LatestCompanySchemaVersion());

    // Two years of rates, every calendar day, for every currency but the home currency.
    const int days = static_cast<int>(EncodeDate(2026, 11, 30) - EncodeDate(2024, 11, 30)) + 1;
    // days counts both ends: the span from two years before today up to today, plus one. So a rate
    // must exist for every calendar day, including the first and the last.
    EXPECT_EQ(s.RateDays, days);
    EXPECT_EQ(s.FirstRateDate, "20241130");
    EXPECT_EQ(s.LastRateDate, "20261130");
    EXPECT_EQ(Rows(conn, "SELECT MF001 FROM CMSMF ORDER BY MF001"),
              (TRows{{"AUD"}, {"CNY"}, {"EUR"}, {"GBP"}, {"HKD"}, {"JPY"}, {"USD"}}));
    // Six currencies carry rates, one fewer than the seven in CMSMF, and each has a row for every
    // day of the span.
    EXPECT_EQ(Rows(conn, "SELECT MG001, COUNT(*), MIN(MG002), MAX(MG002) FROM CMSMG GROUP BY MG001 ORDER BY MG001"),
              (TRows{{"AUD", std::to_string(days), "20241130", "20261130"},
                     {"EUR", std::to_string(days), "20241130", "20261130"},
                     {"GBP", std::to_string(days), "20241130", "20261130"},
                     {"HKD", std::to_string(days), "20241130", "20261130"},
                     {"JPY", std::to_string(days), "20241130", "20261130"},
                     {"USD", std::to_string(days), "20241130", "20261130"}}));
    // Rates stay in a realistic band around where they started.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM CMSMG WHERE (MG001 = 'USD' AND MG003 NOT BETWEEN 5 AND 10) "
                          "OR (MG001 = 'JPY' AND MG003 NOT BETWEEN 0.03 AND 0.07)"),
              "0");

    // Customers cover every currency; invoices are open, in their customer's
    // currency, booked at the rate of their date.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM CUSTOMER"), "10");
    // With 10 customers and 7 currencies, each currency has at least one customer.
    EXPECT_EQ(Value(conn, "SELECT COUNT(DISTINCT CURRENCY) FROM CUSTOMER"), "7");
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE"), "80");
    EXPECT_EQ(s.Invoices, 80);
    // Open amounts are positive and never exceed the invoice amount.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE WHERE OPEN_AMOUNT <= 0 OR OPEN_AMOUNT > AMOUNT"), "0");
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE I JOIN CUSTOMER C ON C.CUSTOMER_ID = I.CUSTOMER_ID "
                          "WHERE C.CURRENCY <> I.CURRENCY"),
              "0");
    // Amounts are whole minor units, rates whole 10^-7 units of the quoted daily rate.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE I LEFT JOIN CMSMG G ON G.MG001 = I.CURRENCY AND "
                          "G.MG002 = I.INVOICE_DATE WHERE I.CURRENCY <> 'CNY' AND (G.MG003 IS NULL OR "
                          "CAST(ROUND(G.MG003 * 10000000) AS INTEGER) <> I.BOOKED_RATE)"),
              "0");
    // In the foreign check above, an invoice whose date has no rate row fails through the NULL
    // that the LEFT JOIN yields. Here the home currency must be booked at exactly 10000000 units,
    // a rate of 1, so its home amount equals its open amount.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE WHERE CURRENCY = 'CNY' AND (BOOKED_RATE <> 10000000 OR "
                          "HOME_AMOUNT <> OPEN_AMOUNT)"),
              "0");
    // typeof confirms that all four money columns are stored as SQLite integers, not reals.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE WHERE typeof(AMOUNT) || typeof(OPEN_AMOUNT) || "
                          "typeof(BOOKED_RATE) || typeof(HOME_AMOUNT) <> 'integerintegerintegerinteger'"),
              "0");
    // Home amounts: the open amount at the booked rate, to the cent (JPY has no decimals).
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE I JOIN CMSMF F ON F.MF001 = I.CURRENCY "
                          "WHERE abs(HOME_AMOUNT - OPEN_AMOUNT * BOOKED_RATE / 100000.0 / "
                          "CASE F.AMOUNT_DECIMALS WHEN 0 THEN 1 ELSE 100 END) > 0.5000001 "
                          "OR INVOICE_DATE NOT BETWEEN '20241130' AND '20261130' OR DUE_DATE <= INVOICE_DATE"),
              "0");
    // More than half of the 80 invoices are in foreign currencies.
    EXPECT_GT(std::stoi(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE WHERE CURRENCY <> 'CNY'")), 40);
    int summed = 0;
    // The summary's per-currency totals must match the sums read back from the table, and their
    // invoice counts must add up to all 80.
    for (const auto& t : s.Totals) {
        summed += t.Invoices;
        EXPECT_EQ(Value(conn, "SELECT SUM(OPEN_AMOUNT) || ' ' || SUM(HOME_AMOUNT) FROM AR_INVOICE WHERE CURRENCY = :C",
                        {{"C", Variant(t.Currency)}}),
                  std::to_string(t.OpenAmount) + " " + std::to_string(t.HomeAmount));
    }
    EXPECT_EQ(summed, 80);

    // What the adjustment form and the servers read.
    EXPECT_EQ(ReadSystemParameters(conn.Engine(), "DEMO"),
              (std::vector<std::pair<std::string, std::string>>{{"KVT002", "DEMO 演示公司"},
                                                                {"Sys001", "1"},
                                                                {"Sys002", "/"},
                                                                {"Sys003", "CNY"},
                                                                {"Sys027", "202610"},
                                                                {"Sys028", "202609"}}));
    // The DEMO.. prefix names the company database on the same connection, the form in which the
    // system's SQL texts reach it.
    EXPECT_EQ(Rows(conn, "SELECT MA018, MA033 FROM DEMO..ACRMA"), (TRows{{"Y", "ADJ"}}));
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM DEMO..ACRLD WHERE LD012='N' "), "0");
    EXPECT_EQ(Rows(conn, "SELECT PROGRAM_NAME, PROGRAM_KIND, NO_DIRECT_RUN, WANT_LOG FROM ADMMB WHERE PROGRAM_ID = 'QTVB58'"),
              (TRows{{"应收账款汇率调整", "B", "N", "N"}}));
    // Six users holding rights to QTVB58 have both an email and a mobile number filled in.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM KVTMA K JOIN USER_RIGHT R ON R.USER_ID = K.USER_ID AND "
                          "R.PROGRAM_ID = 'QTVB58' WHERE K.EMAIL <> '' AND K.MOBILE <> ''"),
              "6");
    EXPECT_EQ(Value(conn, "SELECT MA003 FROM KVTINTMA WHERE MA001='StartupPortal' "), "N");
    // Exactly one message rule line exists for QTVB58 on event 6, and its MD007 text starts with a
    // Receiver element holding at least two '||' separators.
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM DEMO..TMCMD LEFT JOIN DEMO..TMCMC ON MC001 = MD001 AND MC002 = MD002 "
                          "WHERE UPPER(MC005) = 'QTVB58' AND MD004 = '6' AND MD007 LIKE '<MD007><Receiver>%||%||%'"),
              "1");
    // Every foreign currency has a rate on the last day and none on the day before the span
    // starts.
    for (const auto& currency : s.ForeignCurrencies) {
        EXPECT_TRUE(ExchangeRateOn(conn.Engine(), currency, "20261130").has_value()) << currency;
        EXPECT_FALSE(ExchangeRateOn(conn.Engine(), currency, "20241129").has_value()) << currency;
    }
}

TEST(DemoData, SameSeedSameData)
{
    TempDir dir;
    TDemoOptions a = SmallDemo(dir);
    // b differs from a only in its company name, while c also differs in seed. The tables Content
    // reads must not depend on the company name, so a and b match and c differs.
    TDemoOptions b = a;
    b.Company = "DEMO2";
    TDemoOptions c = a;
    c.Company = "DEMO3";
    c.Seed = 8;
    TKvADOConnection ca, cb, cc;
    dbtest::Connect(ca, CreateDemoCompany(a).File);
    dbtest::Connect(cb, CreateDemoCompany(b).File);
    dbtest::Connect(cc, CreateDemoCompany(c).File);
    EXPECT_EQ(Content(ca), Content(cb));
    EXPECT_NE(Content(ca), Content(cc));
}

TEST(DemoData, ExistingCompanyIsKeptUnlessForced)
{
    TempDir dir;
    TDemoOptions o = SmallDemo(dir);
    const std::string file = CreateDemoCompany(o).File;
    o.Invoices = 5;
    // Without Force an existing company is refused, and its 80 invoices stay untouched.
    EXPECT_THROW(CreateDemoCompany(o), ECompanyDatabaseError);
    {
        TKvADOConnection conn;
        dbtest::Connect(conn, file);
        EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE"), "80");
    }
    o.Force = true;
    // With Force the file is replaced at the same path, which now holds 5 invoices. The folder
    // still has a single entry, so no extra file such as a temporary copy remains.
    CreateDemoCompany(o);
    TKvADOConnection conn;
    dbtest::Connect(conn, file);
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE"), "5");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);

    // Options that cannot make a company are refused before any file is touched.
    TDemoOptions bad = SmallDemo(dir);
    bad.Force = true;
    // Each lambda breaks one option: a path in the name, a day that does not exist, a negative
    // count, or a blank folder. Force is set so that only validation can stop them. The unchanged
    // 5 invoices afterwards show the existing file was not touched.
    for (auto change : std::initializer_list<void (*)(TDemoOptions&)>{
             [](TDemoOptions& x) { x.Company = "../DEMO"; }, [](TDemoOptions& x) { x.Today = "20261131"; },
             [](TDemoOptions& x) { x.Invoices = -1; }, [](TDemoOptions& x) { x.Folder = " "; }}) {
        TDemoOptions opt = bad;
        change(opt);
        EXPECT_THROW(CreateDemoCompany(opt), ECompanyDatabaseError);
    }
    EXPECT_EQ(Value(conn, "SELECT COUNT(*) FROM AR_INVOICE"), "5");
}

TEST(DemoData, CommandLine)
{
    TempDir dir;
    // Out-of-range counts such as 99999999999 and hexadecimal seeds count as not whole numbers.
    // The cases run in order: the third-last creates CLI, the next is refused because CLI exists,
    // and the last replaces it with --force.
    struct Case {
        std::vector<std::string> Args;
        int Code;
        const char* Says; // in the output (code 0) or the error text
    } cases[] = {
        {{}, 2, "--folder is required"},
        {{"--folder"}, 2, "--folder needs a value"},
        {{"--folder", dir.Path(), "--invoices", "ten"}, 2, "--invoices needs a whole number"},
        {{"--folder", dir.Path(), "--invoices", "-5"}, 2, "--invoices needs a whole number"},
        {{"--folder", dir.Path(), "--invoices", "99999999999"}, 2, "--invoices needs a whole number"},
        {{"--folder", dir.Path(), "--seed", "0x10"}, 2, "--seed needs a whole number"},
        {{"--folder", dir.Path(), "--verbose"}, 2, "unknown argument '--verbose'"},
        {{"--folder", dir.Path(), "--company", "A B"}, 2, "not a usable company name"},
        {{"--folder", dir.Path(), "--today", "20261345"}, 2, "is not a date YYYYMMDD"},
        {{"--help"}, 0, "usage: orvane-demodata"},
        {{"--folder", dir.Path(), "--company", "CLI", "--invoices", "12", "--customers", "7", "--today", "20260315"},
         0,
         "open invoices:   12"},
        {{"--folder", dir.Path(), "--company", "CLI"}, 1, "already exists; use --force"},
        {{"--folder", dir.Path(), "--company", "CLI", "--invoices", "3", "--force", "--seed", "42", "--today", "20260101"},
         0,
         "open invoices:   3"},
    };
    // Exit code 2 marks bad arguments, 1 a failure while running such as an existing company, and
    // 0 success. The expected text is searched for in out on success and in err otherwise.
    for (const auto& c : cases) {
        std::ostringstream out, err;
        const int code = DemoDataMain(c.Args, out, err);
        std::string args;
        for (const auto& a : c.Args) args += a + " ";
        EXPECT_EQ(code, c.Code) << args << "\n" << err.str();
        const std::string text = c.Code == 0 ? out.str() : err.str();
        EXPECT_NE(text.find(c.Says), std::string::npos) << args << "\n" << text;
    }
    TKvADOConnection conn;
    dbtest::Connect(conn, dir.Path() + "CLI.db");
    // The forced run set its own today and 3 invoices, so the newest rate date equals that today
    // and 3 invoices remain.
    EXPECT_EQ(Value(conn, "SELECT MAX(MG002) || ' ' || (SELECT COUNT(*) FROM AR_INVOICE) FROM CMSMG"), "20260101 3");
}
