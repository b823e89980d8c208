/*
 * Tests the rate adjustment library directly on a company database built fresh for each test from
 * the fixture's data. Each test builds a run array from a job number and option values, parses it
 * with ParseRunArray and passes it to RunAdjustment, then inspects the ACRLD document, its
 * ACRLD_LINE rows and the returned result. ConfirmAdjustment is called separately and is the only
 * step that writes new rates onto AR_INVOICE. The tests cover exact rounding, refusal of bad
 * parameters and settings with nothing written, rollback of a run that fails part-way, one booking
 * per job number, the block an unconfirmed document places on other jobs, and runs that find
 * nothing to change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>

#include "AdjustmentFixture.h"
#include "TestSupport.h"
#include "suite/db/Amounts.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/serverlib/RateAdjustment.h"

using namespace suite::serverlib;
using namespace adjusttest;
using TRows = std::vector<std::vector<std::string>>;

namespace {

// Each test gets its own temporary directory and company file, so a document left by one test
// never blocks another.
class RateAdjustment : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string file = suite::db::CreateCompanyDatabase(Dir.Path(), "DEMO");
        Db = OpenDbEngine(suite::db::ConnectionStringFor(file));
        Db->Execute(CompanyData, {});
    }

    // The job number is stored on the document. As the first test shows, the standard values
    // revalue USD at 7.25 and JPY at 0.0497 as of 20261130.
    TAdjustmentResult Run(const std::string& job, const Variant& values = StandardValues())
    {
        return RunAdjustment(*Db, ParseRunArray(RunArray(job, values)));
    }

    std::string Count(const std::string& table) { return Value(*Db, "SELECT COUNT(*) FROM " + table); }

    testsupport::TempDir Dir;
    std::unique_ptr<IDbEngine> Db;
};

// Returns the message of an EPlatformError thrown by f, or "<no error>" when nothing was thrown;
// that text contains none of the expected messages, so a missing refusal fails the find check.
// Other exception types are not caught here.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EPlatformError& e) {
        return e.Message();
    }
    return "<no error>";
}

} // namespace

// Every open receivable of the chosen currencies dated on or before the
// date, at the new rate, rounded half away from zero to the cent.
TEST_F(RateAdjustment, RevaluesOpenReceivablesExactly)
{
    const TAdjustmentResult r = Run("20261130000001");
    EXPECT_FALSE(r.AlreadyBooked);
    EXPECT_EQ(r.DocType, "ADJ");
    // The document number is the run date followed by a sequence, 001 here, as the December run's
    // 20261231001 also shows.
    EXPECT_EQ(r.DocNo, "20261130001");
    EXPECT_EQ(r.Lines, 9);

    // Line order: by currency as asked, then date and number. U4 (dated the
    // day after), U5 (paid), R1 (home currency) and E1 (not chosen) are not
    // revalued.
    EXPECT_EQ(Rows(*Db, "SELECT LINE_NO, INVOICE_NO, OPEN_AMOUNT, OLD_RATE, NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, "
                        "DIFFERENCE FROM ACRLD_LINE WHERE DOC_TYPE = 'ADJ' AND DOC_NO = '20261130001' ORDER BY LINE_NO"),
              (TRows{
                  {"1", "U3", "123456789012", "71234567", "72500000", "879447975043", "895061720337", "15613745294"},
                  {"2", "U2", "2", "71000000", "72500000", "14", "15", "1"},       // 0.145 -> 0.15
                  {"3", "U6", "33333", "71500000", "72500000", "238331", "241664", "3333"}, // 2416.6425
                  {"4", "U7", "6", "75000000", "72500000", "45", "44", "-1"},      // 0.435 -> 0.44
                  {"5", "U1", "100000", "71000000", "72500000", "710000", "725000", "15000"}, // on the date
                  {"6", "J1", "10", "485000", "497000", "49", "50", "1"},          // 0.497
                  {"7", "J2", "999999", "490000", "497000", "4899995", "4969995", "70000"}, // 49699.9503
                  {"8", "J3", "3", "485000", "497000", "15", "15", "0"},           // 0.1491
                  {"9", "J4", "50", "485000", "497000", "243", "249", "6"},        // 2.485 -> 2.49
              }));
    // The same against the independent computation, line by line.
    for (const auto& line : Rows(*Db, "SELECT L.OPEN_AMOUNT, F.AMOUNT_DECIMALS, L.NEW_RATE, L.NEW_HOME_AMOUNT, "
                                      "L.OLD_HOME_AMOUNT, L.DIFFERENCE, I.HOME_AMOUNT FROM ACRLD_LINE L JOIN CMSMF F "
                                      "ON F.MF001 = L.CURRENCY JOIN AR_INVOICE I ON I.INVOICE_NO = L.INVOICE_NO")) {
        // Worked examples of the rounding: U2 is 2 cents × 7.25 = 14.5, which rounds to 15; U7 is
        // 6 × 7.25 = 43.5, which rounds to 44; J1 is 10 units × 0.0497 = 0.497 CNY = 49.7 cents,
        // which rounds to 50.
        const long long expected = ExpectedHome(std::stoll(line[0]), std::stoi(line[1]), std::stoll(line[2]));
        EXPECT_EQ(std::stoll(line[3]), expected) << line[0];
        // The suite's own conversion (the demonstration data's) agrees.
        EXPECT_EQ(suite::db::ConvertAmount(std::stoll(line[0]), std::stoi(line[1]), std::stoll(line[2]), 2), expected);
        // The old home value is the invoice's HOME_AMOUNT as it still stands, since running only
        // writes the document.
        EXPECT_EQ(line[4], line[6]); // against the amount carried now
        // DIFFERENCE is new minus old, so U7's -1 counts as a loss.
        EXPECT_EQ(std::stoll(line[5]), expected - std::stoll(line[4]));
    }

    // TOTAL_DIFFERENCE is the net of both currencies, derived below; LD012 is N until the document
    // is confirmed.
    EXPECT_EQ(Rows(*Db, "SELECT LD012, DOC_DATE, JOB_NO, LINE_COUNT, TOTAL_DIFFERENCE, COMPANY, CREATOR FROM ACRLD"),
              (TRows{{"N", "20261130", "20261130000001", "9", "15613833634", "DEMO", "U01"}}));
    ASSERT_EQ(r.Currencies.size(), 2u);
    // USD gain is 15613745294 + 1 + 3333 + 15000 = 15613763628, and its loss is U7's 1; JPY gain
    // is 1 + 70000 + 0 + 6 = 70007. The total is 15613763628 − 1 + 70007 = 15613833634.
    EXPECT_EQ(r.Currencies[0].Gain, 15613763628);
    EXPECT_EQ(r.Currencies[0].Loss, 1);
    EXPECT_EQ(r.Currencies[1].Gain, 70007);
    EXPECT_EQ(r.TotalDifference, 15613833634);
    // The receivables themselves change only when the document is confirmed.
    EXPECT_EQ(Value(*Db, "SELECT COUNT(*) FROM AR_INVOICE WHERE LAST_ADJUST_DATE <> ''"), "0");

    // Messages show amounts as cents with two decimals and rates with seven; for example the USD
    // old home total 879448923433 appears as 8794489234.33.
    const std::string messages = AdjustmentMessages(r);
    for (const char* part : {"Adjustment document ADJ 20261130001 of 20261130", "9 receivables revalued",
                             "USD at 7.2500000: 5 receivables, home value 8794489234.33 -> 8950626870.60 CNY, gain "
                             "156137636.28, loss 0.01, net 156137636.27 CNY",
                             "JPY at 0.0497000: 4 receivables", "gain 700.07, loss 0.00",
                             "Total difference: 156138336.34 CNY (gain)"})
        EXPECT_NE(messages.find(part), std::string::npos) << part << "\n" << messages;
}

// Bad parameters and an unprepared company are refused with a clear
// message, and nothing is written.
TEST_F(RateAdjustment, BadRunsAreRefusedAndWriteNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case builds its bad run array lazily and names a substring of the expected refusal.
    // Rates are held to seven decimals, so 4e-8 lies below the smallest step of 0.0000001, and 1e6
    // exceeds the 100000 cap the message names.
    struct Case {
        const char* Name;
        std::function<Variant()> Run;
        const char* Message;
    } cases[] = {
        {"unknown currency", [] { return RunArray("J1", Values("20261130", {{"XXX", 7.0}})); }, "Unknown currency 'XXX'"},
        {"home currency", [] { return RunArray("J1", Values("20261130", {{"CNY", 1.0}})); }, "CNY is the home currency"},
        {"zero rate", [] { return RunArray("J1", Values("20261130", {{"USD", 0.0}})); }, "rate of USD must be a finite"},
        {"negative rate", [] { return RunArray("J1", Values("20261130", {{"USD", -7.0}})); }, "rate of USD must be"},
        {"rate below 7 decimals", [] { return RunArray("J1", Values("20261130", {{"USD", 4e-8}})); }, "rate of USD must"},
        {"NaN rate", [nan] { return RunArray("J1", Values("20261130", {{"USD", nan}})); }, "rate of USD must be"},
        {"infinite rate", [inf] { return RunArray("J1", Values("20261130", {{"USD", inf}})); }, "rate of USD must be"},
        {"huge rate", [] { return RunArray("J1", Values("20261130", {{"USD", 1e6}})); }, "at most 100000"},
        {"rate as text",
         [] {
             Variant v = StandardValues();
             // A rate given as the text "7.2" rather than a number is refused, not converted.
             v[2] = VarArrayOf({VarArrayOf({Variant("USD"), Variant("7.2")})});
             return RunArray("J1", v);
         },
         "rate of USD is not a number"},
        {"no currency", [] { return RunArray("J1", Values("20261130", {})); }, "No currency was chosen"},
        {"currency twice", [] { return RunArray("J1", Values("20261130", {{"USD", 7.2}, {"USD", 7.3}})); }, "USD was given twice"},
        {"no such day", [] { return RunArray("J1", Values("20261131", {{"USD", 7.2}})); }, "'20261131' is not a date"},
        {"short date", [] { return RunArray("J1", Values("2026113", {{"USD", 7.2}})); }, "is not a date YYYYMMDD"},
        {"closed month", [] { return RunArray("J1", Values("20261001", {{"USD", 7.2}})); }, "before the first open month"},
        {"log flag", [] { return RunArray("J1", Values("20261130", {{"USD", 7.2}}, "X")); }, "log flag must be Y or N"},
        {"job number as a path", [] { return RunArray("../x", StandardValues()); }, "is not a job number"},
        {"database as a path", [] { return RunArray("J1", StandardValues(), "../DEMO"); }, "is not a database name"},
        {"values not a list", [] { return RunArray("J1", Variant("20261130")); }, "option values must be"},
        {"entry not a pair",
         [] {
             Variant v = StandardValues();
             // A currency entry with one element instead of the pair [currency, rate].
             v[2] = VarArrayOf({Variant("USD")});
             return RunArray("J1", v);
         },
         "Entry 1 of the currencies is not [currency, rate]"},
        {"short run array", [] { return VarArrayOf({Variant("J1"), Variant("DEMO")}); }, "The run array must be"},
    };
    for (const auto& c : cases) {
        // Parsing and running sit in one call, so a refusal from either one is caught and matched.
        const std::string message = ErrorOf([&] { RunAdjustment(*Db, ParseRunArray(c.Run())); });
        EXPECT_NE(message.find(c.Message), std::string::npos) << c.Name << ": " << message;
    }

    // A rate whose exact product would not fit 64 bits for a currency with 6 decimals.
    Db->Execute("INSERT INTO CMSMF (MF001, AMOUNT_DECIMALS) VALUES ('XBT', 6)", {});
    // 99999 is below the 100000 cap yet is refused for XBT because that currency has 6 amount
    // decimals.
    EXPECT_NE(ErrorOf([&] { Run("J1", Values("20261130", {{"XBT", 99999.0}})); })
                  .find("The rate 99999.0000000 of XBT is too large for amounts with 6 decimals"),
              std::string::npos);

    // The company's settings.
    Db->Execute("UPDATE ACRMA SET MA033 = '  '", {});
    // A document type made only of spaces counts as unset.
    EXPECT_NE(ErrorOf([&] { Run("J1"); }).find("No adjustment document type is set"), std::string::npos);
    Db->Execute("UPDATE ACRMA SET MA033 = 'ADJ', MA018 = 'N'", {});
    EXPECT_NE(ErrorOf([&] { Run("J1"); }).find("does not use foreign currencies"), std::string::npos);
    // System parameters are the company's own: another company's home
    // currency and open months are not borrowed.
    Db->Execute("UPDATE ACRMA SET MA018 = 'Y'; UPDATE SYSTEM_PARAMETER SET COMPANY = 'OTHER'", {});
    // Parameters are looked up by COMPANY, so moving them to OTHER leaves DEMO without a home
    // currency.
    EXPECT_NE(ErrorOf([&] { Run("J1"); }).find("The home currency of company 'DEMO' is not set (Sys003)"),
              std::string::npos);
    // After every refusal there is no document, no line and no open transaction.
    EXPECT_EQ(Count("ACRLD") + "/" + Count("ACRLD_LINE"), "0/0");
    EXPECT_FALSE(Db->InTransaction());
}

// A run that fails part-way leaves neither the document nor any line: the
// first currency's lines go with the failing second one.
TEST_F(RateAdjustment, FailureMidRunLeavesNothing)
{
    // Both faults hit JPY, the second currency, so the USD lines are already inserted when the run
    // fails and must be rolled back with it.
    struct Case {
        const char* Name;
        const char* Setup;
        const char* Message;
    } cases[] = {
        // A home amount beyond 64 bits is refused by the column's type check.
        {"overflow", "INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, AMOUNT, OPEN_AMOUNT, "
                     "BOOKED_RATE, HOME_AMOUNT) VALUES ('J9', 'C2', 'JPY', '20261101', 9000000000000000000, "
                     "9000000000000000000, 485000, 0)",
         "CHECK constraint failed"},
        {"forced failure", "CREATE TRIGGER FAIL_JPY BEFORE INSERT ON ACRLD_LINE WHEN NEW.CURRENCY = 'JPY' "
                           "BEGIN SELECT RAISE(ABORT, 'forced failure'); END",
         "forced failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Db->Execute(c.Setup, {});
        // USD at 7.25 comes before JPY at 9.0; as the first test's comment says, lines follow the
        // order in which currencies are asked.
        const std::string message = ErrorOf([&] { Run("20261130000001", Values("20261130", {{"USD", 7.25}, {"JPY", 9.0}})); });
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        EXPECT_EQ(Count("ACRLD") + "/" + Count("ACRLD_LINE"), "0/0");
        EXPECT_FALSE(Db->InTransaction());
        // Removes each case's fault so the next case and the final run start from the fixture
        // alone.
        Db->Execute("DELETE FROM AR_INVOICE WHERE INVOICE_NO = 'J9'; DROP TRIGGER IF EXISTS FAIL_JPY", {});
    }
    // With the fault gone the same job runs.
    EXPECT_EQ(Run("20261130000001").Lines, 9);
}

// A job is booked once: run again (after a crash, a lease taken over) it
// reports its document and writes nothing; an unconfirmed document blocks
// other jobs until it is confirmed.
TEST_F(RateAdjustment, AJobBooksOnceAndWaitsForConfirmation)
{
    const TAdjustmentResult first = Run("20261130000001");
    // The same job number with a different rate reports the stored document unchanged; nothing is
    // recomputed at 8.0.
    const TAdjustmentResult again = Run("20261130000001", Values("20261130", {{"USD", 8.0}}));
    EXPECT_TRUE(again.AlreadyBooked);
    EXPECT_EQ(again.DocNo, first.DocNo);
    EXPECT_NE(AdjustmentMessages(again).find("was already booked as adjustment document ADJ 20261130001"),
              std::string::npos);
    // Still one document with its nine lines.
    EXPECT_EQ(Count("ACRLD") + "/" + Count("ACRLD_LINE"), "1/9");

    // A new job number is refused while ADJ 20261130001 is unconfirmed, and no document is added.
    EXPECT_NE(ErrorOf([&] { Run("20261130000002"); }).find("ADJ 20261130001 is not confirmed yet"), std::string::npos);
    EXPECT_EQ(Count("ACRLD"), "1");
}

// Confirming books the new rates onto the receivables, once; the next
// run starts from them.
TEST_F(RateAdjustment, ConfirmationBooksTheNewRates)
{
    Run("20261130000001");
    // A payment after the document: the rest is carried at the new rate.
    Db->Execute("UPDATE AR_INVOICE SET OPEN_AMOUNT = 40000 WHERE INVOICE_NO = 'U1'", {});
    const TConfirmResult c = ConfirmAdjustment(*Db, "ADJ", "20261130001", "ADMIN");
    EXPECT_EQ(c.Receivables, 9);
    // U4 (dated after) and E1 (currency not chosen) keep their rate and home amount and get no
    // LAST_ADJUST_DATE; the others take the new rate and the document date 20261130.
    EXPECT_EQ(Rows(*Db, "SELECT INVOICE_NO, BOOKED_RATE, HOME_AMOUNT, LAST_ADJUST_DATE FROM AR_INVOICE "
                        "WHERE INVOICE_NO IN ('U1', 'U2', 'U4', 'J4', 'E1') ORDER BY INVOICE_NO"),
              (TRows{{"E1", "77000000", "77000", ""},
                     {"J4", "497000", "249", "20261130"},
                     {"U1", "72500000", "290000", "20261130"},
                     {"U2", "72500000", "15", "20261130"},
                     {"U4", "72000000", "36000", ""}}));
    // LD012 turns from N to Y, and the confirmer and a 17-character confirm date are stored.
    EXPECT_EQ(Rows(*Db, "SELECT LD012, CONFIRMED_BY, length(CONFIRM_DATE) FROM ACRLD"), (TRows{{"Y", "ADMIN", "17"}}));

    const std::string again = ErrorOf([&] { ConfirmAdjustment(*Db, "ADJ", "20261130001", "ADMIN"); });
    EXPECT_NE(again.find("was already confirmed by ADMIN at 2"), std::string::npos) << again;
    // The refusal ends with the earlier confirmation time given as date and time to the second.
    EXPECT_TRUE(std::regex_search(again, std::regex(" at \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))) << again;
    EXPECT_NE(ErrorOf([&] { ConfirmAdjustment(*Db, "ADJ", "20261130009", "ADMIN"); })
                  .find("There is no adjustment document ADJ 20261130009"),
              std::string::npos);

    // The next month-end starts from the booked rates.
    Db->Execute("UPDATE SYSTEM_PARAMETER SET VALUE = '202612' WHERE NAME = 'Sys027'", {});
    const TAdjustmentResult next = Run("20261231000001", Values("20261231", {{"USD", 7.3}}));
    EXPECT_EQ(next.DocNo, "20261231001");
    // U1 starts from its booked 290000: 40000 × 7.3 = 292000, a difference of 2000. U4, never
    // confirmed, goes from 36000 (5000 open at 7.2) to 5000 × 7.3 = 36500.
    EXPECT_EQ(Rows(*Db, "SELECT INVOICE_NO, OLD_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE FROM ACRLD_LINE "
                        "WHERE DOC_NO = '20261231001' AND INVOICE_NO IN ('U1', 'U4') ORDER BY INVOICE_NO"),
              (TRows{{"U1", "72500000", "290000", "292000", "2000"}, {"U4", "72000000", "36000", "36500", "500"}}));
}

// Nothing to revalue: nothing dated early enough, or every receivable keeps
// its value (the same rates once the last document was confirmed). No
// document, which would only wait for a confirmation.
TEST_F(RateAdjustment, NothingToRevalueWritesNoDocument)
{
    // Parameters are set so that a run dated 20260201 is accepted; the run then finds no EUR
    // receivable to revalue.
    Db->Execute("UPDATE SYSTEM_PARAMETER SET VALUE = '202601' WHERE NAME = 'Sys027'; "
                "UPDATE SYSTEM_PARAMETER SET VALUE = '202512' WHERE NAME = 'Sys028'",
                {});
    const TAdjustmentResult early = Run("20260201000001", Values("20260201", {{"EUR", 7.8}}));
    EXPECT_EQ(early.Lines, 0);
    EXPECT_TRUE(early.DocNo.empty());
    EXPECT_NE(AdjustmentMessages(early).find("No open receivable"), std::string::npos);
    EXPECT_EQ(Count("ACRLD"), "0");

    Db->Execute("UPDATE SYSTEM_PARAMETER SET VALUE = '202610' WHERE NAME = 'Sys027'; "
                "UPDATE SYSTEM_PARAMETER SET VALUE = '202609' WHERE NAME = 'Sys028'",
                {});
    // Parameters are set so that a 20261130 run is accepted again.
    const TAdjustmentResult first = Run("20261130000001", Values("20261130", {{"USD", 7.25}}));
    ASSERT_FALSE(first.DocNo.empty());
    ConfirmAdjustment(*Db, first.DocType, first.DocNo, "ADMIN");
    // The same date and rate right after confirmation: every receivable already carries 7.25, so
    // lines are computed but each difference is zero.
    const TAdjustmentResult same = Run("20261130000002", Values("20261130", {{"USD", 7.25}}));
    EXPECT_GT(same.Lines, 0);
    EXPECT_TRUE(same.DocNo.empty());
    EXPECT_NE(AdjustmentMessages(same).find("changes in value; no adjustment document was written"), std::string::npos)
        << AdjustmentMessages(same);
    EXPECT_EQ(Count("ACRLD"), "1");
    // ACRLD_LINE still holds only the first document's lines, so the second run wrote none.
    EXPECT_EQ(Count("ACRLD_LINE"), IntToStr(static_cast<int>(first.Lines)));
}
