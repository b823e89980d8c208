/*
 * Turns a run array into a checked adjustment request, revalues the open foreign-currency
 * receivables of a company database at new rates, and later confirms the result. RunAdjustment and
 * ConfirmAdjustment each run in one transaction through InTransaction. The run writes only an
 * unconfirmed document head (ACRLD, LD012 'N') and one ACRLD_LINE per open invoice; invoice home
 * amounts change only when ConfirmAdjustment applies the same integer conversion to them. An
 * unconfirmed document refuses every new job, so runs and confirmations alternate.
 * BookedAdjustment finds a job's document by job number, so a re-run of a booked job returns its
 * earlier result; AdjustmentMessages turns either result into report lines.
 */
#include "suite/serverlib/RateAdjustment.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "platform/core/DateRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "runtime/SvrMessages.h"
#include "suite/db/Amounts.h"
#include "suite/db/CompanyDatabase.h"

namespace suite::serverlib {

namespace {

using suite::db::AmountText;
using suite::db::RateText;

// ParseRunArray refuses a list with more entries than this before it reads any entry.
constexpr std::size_t MaxCurrencies = 1000; // entries of the rate list looked at
constexpr std::size_t MaxNameLength = 64;   // company and user

// A scalar value of the run array as text, bounded; arrays and overlong
// texts are refused.
std::string TextOf(const Variant& v, const std::string& what, std::size_t max)
{
    // An empty or null value reads as empty text, so an optional item such as the print date
    // passes, and the callers' own emptiness checks catch required ones.
    if (v.IsEmpty() || v.IsNull()) return {};
    if (v.IsArray()) throw EAdjustmentError(what + " must be a single value, not a list");
    std::string text;
    try {
        text = v.AsString();
    } catch (const EPlatformError&) {
        throw EAdjustmentError(what + " cannot be read as text");
    }
    // The byte limit applies before the callers trim, so surrounding blanks count toward it; only
    // bytes 0x00-0x1F and 0x7F are refused below, so bytes from 0x80 up pass.
    if (text.size() > max) throw EAdjustmentError(what + " is longer than " + IntToStr(static_cast<int>(max)) + " bytes");
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) throw EAdjustmentError(what + " holds a control character");
    return text;
}

// A refusal the user reads: the catalogue's error message with its
// arguments, and the English text beside it.
[[noreturn]] void Refuse(const char* number, std::vector<std::string> args, const std::string& text)
{
    throw EAdjustmentError(SvrMessageLine({"E", number, std::move(args), text}));
}

// One line of the run's report, coded the same way.
std::string ReportLine(const char* number, std::vector<std::string> args, const std::string& text)
{
    // Report lines carry kind "I" and end in CRLF, so AdjustmentMessages can concatenate them.
    return SvrMessageLine({"I", number, std::move(args), text}) + "\r\n";
}

[[noreturn]] void RefuseNoCurrency() { Refuse("200611", {}, "No currency was chosen: there is nothing to adjust"); }

// A stored time stamp "yyyymmddhhnnsszzz" as "yyyy-mm-dd hh:nn:ss"; any
// other text as it is.
std::string StampText(const std::string& stamp)
{
    // Only the first 14 characters are tested and used (year 4, then month, day, hour, minute and
    // second 2 each), so trailing milliseconds are dropped; a shorter text, or one with a
    // non-digit among them, comes back unchanged.
    if (stamp.size() < 14 || !std::all_of(stamp.begin(), stamp.begin() + 14, [](char c) { return c >= '0' && c <= '9'; }))
        return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(8, 2) + ":" +
           stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
}

bool IsJobNumber(const std::string& text)
{
    // Allows one to 40 characters: ASCII letters, digits, '_' and '-', tested by range so the
    // locale plays no part; QTVB58S.cpp builds the job log's file name from this number.
    if (text.empty() || text.size() > 40) return false;
    for (char c : text) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

TDbResult Exec(IDbEngine& db, const std::string& sql, const std::vector<TDbParam>& params = {})
{
    return db.Execute(sql, params);
}

// The company's home currency and the decimals of every currency.
struct TCurrencies {
    std::string Home;
    // This 2 is only a start value: ReadCurrencies overwrites it with the home currency's CMSMF
    // entry or refuses.
    int HomeDecimals = 2;
    // Maps each currency code to its AMOUNT_DECIMALS, one entry per CMSMF row.
    std::map<std::string, int> Decimals;
};

TCurrencies ReadCurrencies(IDbEngine& db, const std::string& company, const suite::db::TSystemParameters& parameters)
{
    TCurrencies c;
    c.Home = suite::db::SystemParameter(parameters, "Sys003");
    if (c.Home.empty()) Refuse("200612", {company}, "The home currency of company '" + company + "' is not set (Sys003)");
    // Codes are used untrimmed, as read; if CMSMF holds a code twice, the later row's decimals
    // win.
    for (const auto& row : Exec(db, "SELECT MF001, AMOUNT_DECIMALS FROM CMSMF").Rows)
        c.Decimals[VarToStr(row[0])] = static_cast<int>(row[1].AsInt64());
    const auto home = c.Decimals.find(c.Home);
    if (home == c.Decimals.end())
        Refuse("200613", {c.Home}, "The home currency '" + c.Home + "' is not among the currencies (CMSMF)");
    c.HomeDecimals = home->second;
    return c;
}

// The new home amount of an amount column at a rate, as whole numbers the
// engine computes exactly: amount x rate / P rounded half away from zero,
// where P = 10^(foreign decimals + 7 - home decimals), is
//   amount x RQ + (amount / P) x RR + ((amount % P) x RR + P / 2) / P
// with RQ = rate / P and RR = rate % P (integer division). Every product
// stays below P x min(P, rate) except those that make up the result itself;
// a result too large for 64 bits becomes a floating-point value, which the
// columns' type checks refuse.
struct TConversion {
    // H is P / 2, the half added before the last division so that it rounds.
    std::int64_t P = 1, H = 0, RQ = 0, RR = 0;

    static std::optional<TConversion> For(int foreignDecimals, int homeDecimals, std::int64_t rate)
    {
        // Example with 2 foreign and 2 home decimals: shift 7, P = 10^7, H = 5000000. Rate
        // 1.2345678 is stored as 12345678, so RQ = 1 and RR = 2345678. Amount 10000 (100.00) gives
        // 10000 x 1 + 0 + (10000 x 2345678 + 5000000) / 10^7 = 10000 + 2346 = 12346, that is
        // 123.46.
        const int shift = foreignDecimals + suite::db::RateDecimals - homeDecimals;
        // A shift above 18 would need 10^19, which is beyond the 64-bit range; shifts below 1 get
        // no conversion either.
        if (shift < 1 || shift > 18) return std::nullopt;
        TConversion c;
        c.P = suite::db::Pow10(shift);
        c.H = c.P / 2;
        c.RQ = rate / c.P;
        c.RR = rate % c.P;
        // Bounds the remainder term: (amount % P) x RR is below P x P, and because RR <= rate it
        // is also below P x rate, so with H added it fits whenever this worst case fits. The
        // product is taken in 128 bits so the test cannot overflow itself. In the example above,
        // 10^7 x 10^7 + H passes.
        const __int128 worst = static_cast<__int128>(c.P) * std::min(c.P, rate) + c.H;
        if (worst > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
        return c;
    }

    // The names match the placeholders that ConvertedSql writes, so each statement using it joins
    // these parameters.
    std::vector<TDbParam> Params() const
    {
        return {{"P", Variant(P)}, {"H", Variant(H)}, {"RQ", Variant(RQ)}, {"RR", Variant(RR)}};
    }
};

std::string ConvertedSql(const std::string& a)
{
    // Writes the TConversion formula as SQL with :RQ, :P, :RR and :H placeholders; the column text
    // a is pasted in several times, and the callers pass OPEN_AMOUNT.
    const std::string positive = "(" + a + " * :RQ + (" + a + " / :P) * :RR + ((" + a + " % :P) * :RR + :H) / :P)";
    const std::string n = "(-" + a + ")";
    const std::string negative = "(" + n + " * :RQ + (" + n + " / :P) * :RR + ((" + n + " % :P) * :RR + :H) / :P)";
    // A negative amount is converted as its negation and then negated back, so its result is the
    // negative of the positive amount's result, and halves round away from zero: -10000 at the
    // example rate gives -12346.
    return "CASE WHEN " + a + " >= 0 THEN " + positive + " ELSE -" + negative + " END";
}

TConversion ConversionOf(const TCurrencies& currencies, const std::string& currency, std::int64_t rate)
{
    const auto found = currencies.Decimals.find(currency);
    if (found == currencies.Decimals.end())
        Refuse("200608", {currency}, "Unknown currency '" + currency + "': it is not among the currencies (CMSMF)");
    const auto conversion = TConversion::For(found->second, currencies.HomeDecimals, rate);
    // Refuses with 200609 whenever For has no conversion, whether because the rate is too large or
    // because the decimals give a shift outside 1..18.
    if (!conversion)
        Refuse("200609", {RateText(rate), currency, IntToStr(found->second), IntToStr(currencies.HomeDecimals)},
               "The rate " + RateText(rate) + " of " + currency + " is too large for amounts with " +
                   IntToStr(found->second) + " decimals in a home currency with " + IntToStr(currencies.HomeDecimals));
    return *conversion;
}

template <typename F>
auto InTransaction(IDbEngine& db, F&& work)
{
    // A transaction the caller already opened is refused rather than joined, because the commit or
    // rollback below would end it.
    if (db.InTransaction()) throw EAdjustmentError("The adjustment must not run inside another transaction");
    db.BeginTransaction();
    try {
        auto result = work();
        // The work may already have ended the transaction itself, as RunAdjustment does with a
        // rollback when nothing changes; in that case there is nothing to commit.
        if (db.InTransaction()) db.Commit();
        return result;
    } catch (...) {
        // Any exception, a refusal included, undoes every write of the work before it propagates,
        // so a run or a confirmation writes all or nothing.
        if (db.InTransaction()) db.Rollback();
        throw;
    }
}

std::vector<TDbParam> Joined(std::vector<TDbParam> a, const std::vector<TDbParam>& b)
{
    // a is taken by value and extended, so the caller's list stays unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TAdjustmentRequest ParseRunArray(const Variant& run)
{
    // Items 0 to 4 must exist: job number, company, user, option values, database; later items are
    // ignored.
    if (VarArrayCount(run) < 5)
        throw EAdjustmentError("The run array must be [job number, company, user, option values, database, ...]");
    TAdjustmentRequest r;
    // TextOf allows 64 bytes before trimming; after the trim, IsJobNumber's 40-character rule
    // decides.
    r.JobNo = Trim(TextOf(VarArrayItem(run, 0), "The job number", 64));
    if (!IsJobNumber(r.JobNo))
        throw EAdjustmentError("'" + r.JobNo + "' is not a job number (letters, digits, _ and -, at most 40)");
    r.Company = Trim(TextOf(VarArrayItem(run, 1), "The company", MaxNameLength));
    if (r.Company.empty()) throw EAdjustmentError("No company was given");
    r.User = Trim(TextOf(VarArrayItem(run, 2), "The user", MaxNameLength));
    if (r.User.empty()) throw EAdjustmentError("No user was given");
    r.Database = Trim(TextOf(VarArrayItem(run, 4), "The database name", 64));
    if (!suite::db::IsValidDatabaseName(r.Database))
        throw EAdjustmentError("'" + r.Database + "' is not a database name");

    // The option values are [date, currency list, log flag], with an optional fourth item, the
    // print date.
    const Variant values = VarArrayItem(run, 3);
    if (VarArrayCount(values) < 3)
        throw EAdjustmentError("The option values must be [adjustment date, currencies and rates, log flag, print date]");
    r.Date = Trim(TextOf(VarArrayItem(values, 0), "The adjustment date", 32));
    if (!IsDate8(r.Date)) throw EAdjustmentError("The adjustment date '" + r.Date + "' is not a date YYYYMMDD");

    const Variant list = VarArrayItem(values, 1);
    // An empty or null list skips the shape test and is counted below; an array with more than one
    // dimension is refused here.
    if (!list.IsEmpty() && !list.IsNull() && VarArrayDimCount(list) != 1)
        throw EAdjustmentError("The currencies and rates must be a list of [currency, rate]");
    const int n = VarArrayCount(list);
    // An empty list means nothing to revalue and gets the same 200611 refusal that RunAdjustment
    // gives.
    if (n == 0) RefuseNoCurrency();
    if (static_cast<std::size_t>(n) > MaxCurrencies)
        throw EAdjustmentError("More than " + IntToStr(static_cast<int>(MaxCurrencies)) + " currencies were given");
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i) {
        const Variant entry = VarArrayItem(list, i);
        if (VarArrayCount(entry) < 2)
            throw EAdjustmentError("Entry " + IntToStr(i + 1) + " of the currencies is not [currency, rate]");
        TNewRate rate;
        rate.Currency = Trim(TextOf(VarArrayItem(entry, 0), "The currency of entry " + IntToStr(i + 1), 16));
        if (rate.Currency.empty()) throw EAdjustmentError("Entry " + IntToStr(i + 1) + " of the currencies has no currency");
        const Variant value = VarArrayItem(entry, 1);
        // Booleans are refused even where VarIsNumeric accepts them.
        if (!VarIsNumeric(value) || value.Type() == varBoolean)
            throw EAdjustmentError("The rate of " + rate.Currency + " is not a number");
        // ScaledRate makes the rate an integer with RateDecimals implied decimals, the form
        // TConversion expects; going by the message, a rate that is not finite or lies outside (0,
        // 100000] gives none.
        const auto scaled = suite::db::ScaledRate(value.AsDouble());
        if (!scaled)
            throw EAdjustmentError("The rate of " + rate.Currency +
                                   " must be a finite number above 0 and at most 100000 (7 decimals)");
        rate.Rate = *scaled;
        // Duplicates are found after trimming and compared case-sensitively, so ' USD' and 'USD'
        // clash but 'usd' and 'USD' do not.
        if (!seen.insert(rate.Currency).second)
            throw EAdjustmentError("The currency " + rate.Currency + " was given twice");
        r.Rates.push_back(rate);
    }

    // Blanks and case are ignored, so ' y ' counts as Y.
    const std::string log = UpperCase(Trim(TextOf(VarArrayItem(values, 2), "The log flag", 8)));
    if (log != "Y" && log != "N") throw EAdjustmentError("The log flag must be Y or N, not '" + log + "'");
    r.WriteLog = log == "Y";
    // The print date is only checked like any other text and then dropped; the request keeps
    // nothing of it.
    if (VarArrayCount(values) > 3) TextOf(VarArrayItem(values, 3), "The print date", 64);
    return r;
}

std::optional<TAdjustmentResult> BookedAdjustment(IDbEngine& db, const std::string& jobNo)
{
    // Finds the document by JOB_NO alone and reads only the first matching row; Currencies stays
    // empty, so a report built from this result has no per-currency lines.
    const TDbResult booked = Exec(db, "SELECT LD001, LD002, DOC_DATE, LINE_COUNT, TOTAL_DIFFERENCE FROM ACRLD "
                                      "WHERE JOB_NO = :JOB", {{"JOB", Variant(jobNo)}});
    if (booked.Rows.empty()) return std::nullopt;
    const auto& row = booked.Rows[0];
    TAdjustmentResult result;
    result.AlreadyBooked = true;
    result.JobNo = jobNo;
    result.DocType = VarToStr(row[0]);
    result.DocNo = VarToStr(row[1]);
    result.Date = VarToStr(row[2]);
    result.Lines = row[3].AsInt64();
    result.TotalDifference = row[4].AsInt64();
    return result;
}

TAdjustmentResult RunAdjustment(IDbEngine& db, const TAdjustmentRequest& request)
{
    // A request that did not come through ParseRunArray gets the same refusal before any
    // transaction starts.
    if (request.Rates.empty()) RefuseNoCurrency();
    return InTransaction(db, [&] {
        TAdjustmentResult result;
        result.JobNo = request.JobNo;
        result.Date = request.Date;

        // A job that has written its document is never booked again.
        if (std::optional<TAdjustmentResult> booked = BookedAdjustment(db, request.JobNo)) return *booked;

        // Takes the ACRMA row whose MA001 equals the company; when there is none, it uses the row
        // with the smallest MA001, and only an empty ACRMA is refused.
        const TDbResult settings = Exec(db,
                                        "SELECT MA018, IFNULL(MA033, '') FROM ACRMA ORDER BY CASE WHEN MA001 = "
                                        ":COMPANY THEN 0 ELSE 1 END, MA001 LIMIT 1",
                                        {{"COMPANY", Variant(request.Company)}});
        if (settings.Rows.empty())
            Refuse("200601", {request.Company},
                   "The receivables settings (ACRMA) of company '" + request.Company + "' are missing");
        // MA018 must be exactly 'Y', and MA033, trimmed, supplies the adjustment document type.
        if (VarToStr(settings.Rows[0][0]) != "Y")
            Refuse("200602", {request.Company},
                   "Company '" + request.Company + "' does not use foreign currencies (ACRMA.MA018)");
        result.DocType = Trim(VarToStr(settings.Rows[0][1]));
        if (result.DocType.empty())
            Refuse("200603", {}, "No adjustment document type is set (ACRMA.MA033)");

        // Any unconfirmed document, of any type and any job, blocks the run, and 200604 names the
        // lowest one by type and number; a re-run of the job that wrote it has already returned
        // above.
        const TDbResult open = Exec(db, "SELECT LD001, LD002 FROM ACRLD WHERE LD012 = 'N' ORDER BY LD001, LD002 LIMIT 1");
        if (!open.Rows.empty()) {
            const std::string type = VarToStr(open.Rows[0][0]), no = VarToStr(open.Rows[0][1]);
            Refuse("200604", {type, no},
                   "The adjustment document " + type + " " + no + " is not confirmed yet; confirm it before the next adjustment");
        }

        // The same period rule as the adjustment window's.
        const suite::db::TSystemParameters parameters = suite::db::ReadSystemParameters(db, request.Company);
        const std::string firstOpen = suite::db::SystemParameter(parameters, "Sys027");
        const std::string lastClosed = suite::db::SystemParameter(parameters, "Sys028");
        // The dates compare as 8-character texts; each parameter that is set is extended by '01'
        // before the comparison.
        if (!firstOpen.empty() && request.Date < firstOpen + "01")
            Refuse("200605", {request.Date, firstOpen},
                   "The adjustment date " + request.Date + " lies before the first open month " + firstOpen + " (Sys027)");
        if (!lastClosed.empty() && request.Date <= lastClosed + "01")
            Refuse("200606", {request.Date, lastClosed},
                   "The adjustment date " + request.Date + " lies in the closed month " + lastClosed + " (Sys028)");

        const TCurrencies currencies = ReadCurrencies(db, request.Company, parameters);
        result.HomeCurrency = currencies.Home;
        result.HomeDecimals = currencies.HomeDecimals;
        std::vector<TConversion> conversions;
        // Every conversion is worked out before the first insert, so a home currency among the
        // rates, an unknown currency or an overlarge rate refuses the run before anything is
        // written.
        for (const TNewRate& rate : request.Rates) {
            if (rate.Currency == currencies.Home)
                Refuse("200607", {rate.Currency}, rate.Currency + " is the home currency; its receivables are not revalued");
            conversions.push_back(ConversionOf(currencies, rate.Currency, rate.Rate));
        }

        // The document number: the date and a sequence of that date.
        const TDbResult last = Exec(db,
                                    "SELECT IFNULL(MAX(LD002), '') FROM ACRLD WHERE LD001 = :TYPE AND "
                                    "length(LD002) = 11 AND substr(LD002, 1, 8) = :DAY",
                                    {{"TYPE", Variant(result.DocType)}, {"DAY", Variant(request.Date)}});
        // MAX on text finds the last number because every number it counts is 11 characters: the
        // date followed by three zero-padded digits. If the highest number of that date ends in
        // 007, the next ends in 008; if there is none, the first ends in 001.
        const std::string lastNo = VarToStr(last.Rows.at(0).at(0));
        // A tail that is not a number reads as 999, so it refuses in the same way as a day whose
        // numbers are used up.
        const int sequence = lastNo.empty() ? 1 : StrToIntDef(lastNo.substr(8), 999) + 1;
        if (sequence > 999)
            Refuse("200610", {request.Date}, "Adjustment document numbers of " + request.Date + " are used up");
        char number[16];
        // An 8-character date plus 3 digits makes 11 characters, well inside the 16-byte buffer
        // with its terminator.
        std::snprintf(number, sizeof number, "%s%03d", request.Date.c_str(), sequence);
        result.DocNo = number;
        const std::vector<TDbParam> doc{{"TYPE", Variant(result.DocType)}, {"NO", Variant(result.DocNo)}};

        // The head is written unconfirmed (LD012 'N') with the job number that BookedAdjustment
        // looks up; its totals are added once the lines exist.
        Exec(db,
             "INSERT INTO ACRLD (LD001, LD002, LD012, DOC_DATE, JOB_NO, REMARK, COMPANY, CREATOR, CREATE_DATE) "
             "VALUES (:TYPE, :NO, 'N', :DAY, :JOB, :REMARK, :COMPANY, :USER, :STAMP)",
             Joined(doc, {{"DAY", Variant(request.Date)},
                          {"JOB", Variant(request.JobNo)},
                          {"REMARK", Variant("QTVB58 " + request.Date)},
                          {"COMPANY", Variant(request.Company)},
                          {"USER", Variant(request.User)},
                          {"STAMP", Variant(FormatDateTime("yyyymmddhhnnsszzz", Now()))}}));

        // For one currency, adds a line for each invoice of that currency dated on or before the
        // adjustment date with a positive open amount. Lines are numbered from BASE + 1 by invoice
        // date and then number, and each carries the old and new home amount and their difference.
        const std::string insertLines =
            "INSERT INTO ACRLD_LINE (DOC_TYPE, DOC_NO, LINE_NO, INVOICE_NO, CUSTOMER_ID, CURRENCY, OPEN_AMOUNT, "
            "OLD_RATE, NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE) "
            "SELECT :TYPE, :NO, :BASE + ROW_NUMBER() OVER (ORDER BY INVOICE_DATE, INVOICE_NO), INVOICE_NO, "
            "CUSTOMER_ID, CURRENCY, OPEN_AMOUNT, BOOKED_RATE, :RATE, HOME_AMOUNT, NEW_HOME, NEW_HOME - HOME_AMOUNT "
            "FROM (SELECT INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT, " +
            ConvertedSql("OPEN_AMOUNT") +
            " AS NEW_HOME FROM AR_INVOICE WHERE CURRENCY = :CURRENCY AND INVOICE_DATE <= :DAY AND OPEN_AMOUNT > 0)";
        // Sums only the lines of the current currency, picked by line number in (BASE, END]; gains
        // add the positive differences and losses the absolute values of the negative ones.
        const std::string totals =
            "SELECT COUNT(*), IFNULL(SUM(OLD_HOME_AMOUNT), 0), IFNULL(SUM(NEW_HOME_AMOUNT), 0), "
            "IFNULL(SUM(CASE WHEN DIFFERENCE > 0 THEN DIFFERENCE ELSE 0 END), 0), "
            "IFNULL(SUM(CASE WHEN DIFFERENCE < 0 THEN -DIFFERENCE ELSE 0 END), 0) "
            "FROM ACRLD_LINE WHERE DOC_TYPE = :TYPE AND DOC_NO = :NO AND LINE_NO > :BASE AND LINE_NO <= :END";
        // Example: if the first currency adds 3 lines (1 to 3) and the second adds 2, the second
        // currency's lines are numbered 4 and 5 and its totals use BASE 3 and END 5.
        long long base = 0;
        for (std::size_t i = 0; i < request.Rates.size(); ++i) {
            const TNewRate& rate = request.Rates[i];
            const long long added =
                Exec(db, insertLines,
                     Joined(Joined(doc, conversions[i].Params()), {{"BASE", Variant(base)},
                                                                   {"RATE", Variant(rate.Rate)},
                                                                   {"CURRENCY", Variant(rate.Currency)},
                                                                   {"DAY", Variant(request.Date)}}))
                    .RowsAffected;
            const auto row = Exec(db, totals, Joined(doc, {{"BASE", Variant(base)}, {"END", Variant(base + added)}}))
                                 .Rows.at(0);
            TCurrencyResult c;
            c.Currency = rate.Currency;
            c.Rate = rate.Rate;
            c.Lines = row[0].AsInt64();
            c.OldHome = row[1].AsInt64();
            c.NewHome = row[2].AsInt64();
            c.Gain = row[3].AsInt64();
            c.Loss = row[4].AsInt64();
            result.Currencies.push_back(c);
            result.Lines += added;
            // TotalDifference is the net over all currencies, gain minus loss.
            result.TotalDifference += c.Gain - c.Loss;
            base += added;
        }
        // Nothing to revalue, or every receivable keeps its home value at
        // these rates (a re-run once the last document was confirmed): no
        // document, which would only wait for a confirmation.
        const bool changes = std::any_of(result.Currencies.begin(), result.Currencies.end(),
                                         [](const TCurrencyResult& c) { return c.Gain != 0 || c.Loss != 0; });
        if (!changes) {
            // The rollback ends the transaction, so InTransaction commits nothing. The head and
            // lines vanish and no ACRLD row keeps the job number, so BookedAdjustment finds
            // nothing and a later run of the job starts afresh. Lines and Currencies stay in the
            // result for the report.
            db.Rollback();
            result.DocNo.clear();
            return result;
        }
        // The invoices are not touched here; their home amounts change only when ConfirmAdjustment
        // runs for this document.
        Exec(db, "UPDATE ACRLD SET LINE_COUNT = :LINES, TOTAL_DIFFERENCE = :TOTAL WHERE LD001 = :TYPE AND LD002 = :NO",
             Joined(doc, {{"LINES", Variant(result.Lines)}, {"TOTAL", Variant(result.TotalDifference)}}));
        return result;
    });
}

std::string AdjustmentMessages(const TAdjustmentResult& r)
{
    const std::string lines = IntToStr(r.Lines);
    // A booked job gets a single line and returns at once.
    if (r.AlreadyBooked) {
        return ReportLine("200622", {r.JobNo, r.DocType, r.DocNo, r.Date, lines},
                          "Job " + r.JobNo + " was already booked as adjustment document " + r.DocType + " " + r.DocNo +
                              " of " + r.Date + " (" + lines + " receivables); nothing was written again.");
    }
    std::string text;
    // When there is no document, Lines tells the two cases apart: 0 means no open receivable
    // matched, and more than 0 means receivables matched but none changed value.
    if (r.DocNo.empty() && r.Lines == 0) {
        text = ReportLine("200623", {r.Date},
                          "No open receivable of the chosen currencies is dated on or before " + r.Date +
                              "; no adjustment document was written.");
    } else if (r.DocNo.empty()) {
        text = ReportLine("200624", {lines, r.Date},
                          "At these rates none of the " + lines + " open receivables dated on or before " + r.Date +
                              " changes in value; no adjustment document was written.");
    } else {
        text = ReportLine("200621", {r.DocType, r.DocNo, r.Date, r.JobNo, lines},
                          "Adjustment document " + r.DocType + " " + r.DocNo + " of " + r.Date + " (job " + r.JobNo +
                              "): " + lines + " receivables revalued.");
    }
    // Amounts are integers in home minor units, and AmountText formats them with the home
    // decimals.
    const auto amount = [&r](std::int64_t a) { return AmountText(a, r.HomeDecimals); };
    for (const TCurrencyResult& c : r.Currencies) {
        const std::vector<std::string> args = {c.Currency,        RateText(c.Rate),   IntToStr(c.Lines),
                                               amount(c.OldHome), amount(c.NewHome),  r.HomeCurrency,
                                               amount(c.Gain),    amount(c.Loss),     amount(c.Gain - c.Loss),
                                               r.HomeCurrency};
        text += ReportLine("200625", args,
                           args[0] + " at " + args[1] + ": " + args[2] + " receivables, home value " + args[3] + " -> " +
                               args[4] + " " + args[5] + ", gain " + args[6] + ", loss " + args[7] + ", net " + args[8] +
                               " " + args[9]);
    }
    // The total appears only when a document was written; a zero total, where gains equal losses,
    // is reported as a gain.
    if (!r.DocNo.empty()) {
        const std::string total = amount(r.TotalDifference);
        text += r.TotalDifference >= 0
                    ? ReportLine("200626", {total, r.HomeCurrency}, "Total difference: " + total + " " + r.HomeCurrency + " (gain)")
                    : ReportLine("200627", {total, r.HomeCurrency}, "Total difference: " + total + " " + r.HomeCurrency + " (loss)");
    }
    return text;
}

TConfirmResult ConfirmAdjustment(IDbEngine& db, const std::string& docType, const std::string& docNo,
                                 const std::string& user)
{
    return InTransaction(db, [&] {
        const std::vector<TDbParam> doc{{"TYPE", Variant(docType)}, {"NO", Variant(docNo)}};
        const TDbResult head =
            Exec(db, "SELECT LD012, DOC_DATE, COMPANY, CONFIRMED_BY, CONFIRM_DATE FROM ACRLD WHERE LD001 = :TYPE AND "
                     "LD002 = :NO", doc);
        if (head.Rows.empty()) throw EAdjustmentError("There is no adjustment document " + docType + " " + docNo);
        const auto& h = head.Rows[0];
        // A second confirmation is refused; the message names who confirmed and when, if the head
        // records them, with StampText making the stored stamp readable.
        if (VarToStr(h[0]) == "Y")
            throw EAdjustmentError("The adjustment document " + docType + " " + docNo + " was already confirmed" +
                                   (VarToStr(h[3]).empty() ? std::string() : " by " + VarToStr(h[3])) +
                                   (VarToStr(h[4]).empty() ? std::string() : " at " + StampText(VarToStr(h[4]))));
        TConfirmResult result{docType, docNo, VarToStr(h[1]), 0};
        const std::string company = VarToStr(h[2]);
        // Currencies are read again here, so the conversion uses the CMSMF decimals current at
        // confirmation; if a currency is gone by then, the whole confirmation refuses and rolls
        // back.
        const TCurrencies currencies = ReadCurrencies(db, company, suite::db::ReadSystemParameters(db, company));
        // One update runs for each distinct pair of currency and new rate among the document's
        // lines.
        const TDbResult groups = Exec(db, "SELECT CURRENCY, NEW_RATE FROM ACRLD_LINE WHERE DOC_TYPE = :TYPE AND "
                                          "DOC_NO = :NO GROUP BY CURRENCY, NEW_RATE", doc);
        // The receivable's open amount now, at the new rate: a payment booked
        // after the document was made is valued at the new rate as well.
        const std::string update = "UPDATE AR_INVOICE SET BOOKED_RATE = :RATE, HOME_AMOUNT = " +
                                   ConvertedSql("OPEN_AMOUNT") +
                                   ", LAST_ADJUST_DATE = :DAY WHERE INVOICE_NO IN (SELECT INVOICE_NO FROM ACRLD_LINE "
                                   "WHERE DOC_TYPE = :TYPE AND DOC_NO = :NO AND CURRENCY = :CURRENCY AND NEW_RATE = :RATE)";
        for (const auto& g : groups.Rows) {
            const std::string currency = VarToStr(g[0]);
            const std::int64_t rate = g[1].AsInt64();
            // Receivables counts the invoice rows actually updated, which can differ from the
            // document's line count if invoices have changed since the document was written.
            // LAST_ADJUST_DATE is set to the document date, not to the time of confirmation.
            result.Receivables +=
                Exec(db, update,
                     Joined(Joined(doc, ConversionOf(currencies, currency, rate).Params()),
                            {{"RATE", Variant(rate)}, {"DAY", Variant(result.Date)}, {"CURRENCY", Variant(currency)}}))
                    .RowsAffected;
        }
        // Marking the head confirmed is what lets the next RunAdjustment pass its 200604 check.
        Exec(db,
             "UPDATE ACRLD SET LD012 = 'Y', CONFIRMED_BY = :USER, CONFIRM_DATE = :STAMP WHERE LD001 = :TYPE AND "
             "LD002 = :NO",
             Joined(doc, {{"USER", Variant(user)}, {"STAMP", Variant(FormatDateTime("yyyymmddhhnnsszzz", Now()))}}));
        return result;
    });
}

} // namespace suite::serverlib
