/*
 * Generates a complete demonstration company database from a seed: daily exchange rates for the
 * foreign currencies, customers, open receivables invoices, users, rights, system parameters and a
 * few settings. Every value is drawn from TRandom, so the same options give the same rows.
 * CreateDemoCompany first computes rates, customers and invoices in memory, then builds a migrated
 * database in a temporary file inside one transaction, inserting through prepared statements, and
 * finally replaces the target file with it. DemoDataMain parses the command line into
 * TDemoOptions, validates it with CheckDemoOptions, runs the generation and prints the returned
 * summary. The order of TRandom calls fixes the data, so inserting, removing or moving one call
 * changes every later value for a given seed.
 */
#include "suite/db/DemoData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <numbers>
#include <ostream>
#include <random>

#include "platform/core/DateRules.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/data/ADODB.h"
#include "platform/os/Paths.h"
#include "suite/db/Amounts.h"
#include "suite/db/CompanyDatabase.h"

namespace suite::db {

namespace {

// The program that receives the user rights, the program record and the notification rule;
// DemoDataMain prints it as well.
constexpr const char* ProgramId = "QTVB58";
// Written into ACRMA.MA033 and printed in the summary.
constexpr const char* AdjustmentDocType = "ADJ";
// Rates reach back this many years from the chosen day, and invoices are dated only within those
// days.
constexpr int RateYears = 2;
// DemoDataMain also uses this as the upper bound for --invoices and --customers, before
// CheckDemoOptions applies the narrower customer limit.
constexpr int MaxInvoices = 10'000'000;
constexpr int MaxCustomers = 1'000'000;

// One currency of the demo data. Countries and Suffixes are comma lists paired by position, so
// they need the same number of entries.
struct TCurrencyDef {
    const char* Code;
    const char* Name;
    const char* EnglishName;
    int Decimals;
    double StartRate;  // home-currency units for one unit, on the first day
    double Volatility; // daily standard deviation of the rate's logarithm
    int Weight;        // share of the customers trading in it
    const char* Countries; // of its customers
    const char* Suffixes;  // of the customers' company names, one per country
};

// The home currency comes first.
const TCurrencyDef Currencies[] = {
    {"CNY", "人民币", "Chinese Yuan", 2, 1.0, 0.0, 10, "CN", "有限公司"},
    {"USD", "美元", "US Dollar", 2, 7.10, 0.0030, 35, "US", "Inc."},
    {"EUR", "欧元", "Euro", 2, 7.75, 0.0040, 18, "DE,FR,IT,NL,ES", "GmbH,S.A.S.,S.p.A.,B.V.,S.L."},
    {"JPY", "日元", "Japanese Yen", 0, 0.0485, 0.0050, 10, "JP", "K.K."},
    {"HKD", "港币", "Hong Kong Dollar", 2, 0.912, 0.0030, 12, "HK", "有限公司"},
    {"GBP", "英镑", "Pound Sterling", 2, 9.05, 0.0045, 9, "GB", "Ltd."},
    {"AUD", "澳元", "Australian Dollar", 2, 4.70, 0.0055, 6, "AU", "Pty Ltd"},
};
// Index 0 is the home currency: the rate walk skips it, so its rates stay at 1.0. The weights sum
// to 100, the range of the weighted pick.
constexpr int CurrencyCount = static_cast<int>(std::size(Currencies));

// Parts of the names built by CustomerOf: Cities, Brands and Trades are used for names with the
// suffix 有限公司, and Words and Lines for all others.
const char* const Cities[] = {"上海", "北京", "深圳", "广州", "杭州", "苏州", "宁波", "厦门", "天津", "青岛", "无锡", "东莞"};
const char* const Brands[] = {"恒达", "华信", "永盛", "金源", "宏远", "鼎新", "瑞丰", "联创", "嘉禾", "盛世", "兴业", "天成"};
const char* const Trades[] = {"贸易", "电子", "机械", "纺织", "化工", "物流", "科技", "食品"};
const char* const Words[] = {"Pacific", "Atlantic", "Northern", "Summit", "Harbor", "Crown",
                             "Golden", "Evergreen", "Pioneer", "Meridian", "Silverline", "Keystone"};
const char* const Lines[] = {"Trading", "Electronics", "Machinery", "Textiles", "Chemicals", "Logistics", "Foods", "Components"};

// A user written to KVTMA; its eight-letter Y/N Rights string is stored unchanged in USER_RIGHT
// for ProgramId.
struct TUserDef {
    const char* Id;
    const char* Name;
    const char* Mobile;
    const char* Email;
    const char* Rights;
};
// Each of these users gets a KVTMA row and one USER_RIGHT row for ProgramId, and is listed in the
// summary.
const TUserDef Users[] = {
    {"ADMIN", "系统管理员", "13800000000", "admin@example.com", "YYYYYYYY"},
    {"U01", "张伟", "13800138001", "zhang.wei@example.com", "YYYYYYYY"},
    {"U02", "李娜", "13800138002", "li.na@example.com", "YYYYYYYY"},
    {"U03", "王芳", "13800138003", "wang.fang@example.com", "YYYYYYNN"},
    {"U04", "刘洋", "13900139004", "liu.yang@example.com", "YYYYYYYN"},
    {"U05", "陈静", "13900139005", "chen.jing@example.com", "YYYYNNNN"},
};

// Deterministic numbers from the seed: the engine's sequence is fixed by the
// language standard; the distributions are our own so that every library
// gives the same data.
class TRandom {
public:
    // The seed alone fixes the sequence, because the standard specifies the output of mt19937_64.
    explicit TRandom(std::uint64_t seed) : FEngine(seed) {}
    // The top 53 bits scaled by 2^-53 give a double in [0, 1) in which every step is equally
    // likely.
    double Uniform() { return static_cast<double>(FEngine() >> 11) * 0x1.0p-53; } // [0, 1)
    // Truncation gives a value in 0..n-1 for positive n.
    int Below(int n) { return static_cast<int>(Uniform() * n); }
    double Normal()
    {
        // Box-Muller transform: u1 is kept above 0 so the logarithm stays finite, and the result
        // has mean 0 and standard deviation 1.
        const double u1 = 1.0 - Uniform(); // (0, 1]
        const double u2 = Uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937_64 FEngine;
};

double RoundTo(double value, int decimals)
{
    // Rounds half away from zero in decimal steps, to double precision: 7.123456789 with 7
    // decimals gives 7.1234568.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string Date8(TDateTime day) { return FormatDateTime("yyyymmdd", day); }

// YYYYMM of the month `back` months before the month of day.
std::string MonthBefore(TDateTime day, int back)
{
    int y, m, d;
    DecodeDate(day, y, m, d);
    // Counting months from year 0 lets division handle the change of year: January of year Y is
    // index 12Y, and going back 1 gives 12Y-1, which prints as year Y-1, month 12.
    int index = y * 12 + (m - 1) - back;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", index / 12, index % 12 + 1);
    return buf;
}

// A customer's country, then a company name in the style of that country.
std::pair<std::string, std::string> CustomerOf(TRandom& rnd, const TCurrencyDef& currency)
{
    const std::vector<std::string> countries = SplitTrimmed(currency.Countries);
    const std::vector<std::string> suffixes = SplitTrimmed(currency.Suffixes);
    // k chooses the country and, through the same index, its suffix.
    const int k = rnd.Below(static_cast<int>(countries.size()));
    const std::string& suffix = suffixes[k];
    if (suffix == "有限公司") {
        // Customers in HK get a fixed city name; other 有限公司 customers draw a city from Cities.
        const std::string city = countries[k] == "HK" ? "香港" : Cities[rnd.Below(std::size(Cities))];
        return {countries[k], city + Brands[rnd.Below(std::size(Brands))] + Trades[rnd.Below(std::size(Trades))] + suffix};
    }
    // All other names are a word, a line of business and the suffix, for example "Summit Foods
    // Inc.".
    return {countries[k],
            std::string(Words[rnd.Below(std::size(Words))]) + " " + Lines[rnd.Below(std::size(Lines))] + " " + suffix};
}

struct TCustomer {
    std::string Id;
    int Currency; // index into Currencies
};

struct TInvoice {
    int Day; // index of the invoice date among the rate days
    // Index into the customers vector.
    int Customer;
    // Payment terms in days: 30, 45, 60 or 90.
    int Terms;
    std::int64_t Amount, Open; // minor units of the invoice currency
};

// One prepared insert: the statement is compiled once for all its rows.
class TInserter {
public:
    TInserter(TKvADOConnection& connection, const std::string& sql)
    {
        FQuery.SetConnection(&connection);
        FQuery.SetPrepared(true);
        FQuery.SQL.SetText(sql);
    }
    // Set returns the inserter, so the parameters of one row chain into a single expression that
    // ends in Run.
    TInserter& Set(const char* name, const Variant& value)
    {
        FQuery.ParamByName(name) = value;
        return *this;
    }
    void Run() { FQuery.ExecSQL(); }

private:
    TKvADOQuery FQuery;
};

// A database file and the engine's side files (rollback journal, write-ahead log).
void RemoveFile(const std::string& file)
{
    std::error_code ec;
    // The error_code overload reports a missing file through ec instead of throwing, so side files
    // that do not exist are skipped.
    for (const char* side : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(file + side, ec);
}

} // namespace

void CheckDemoOptions(const TDemoOptions& options)
{
    // Every check runs before any folder or file is touched, and each failure raises
    // ECompanyDatabaseError.
    if (!IsValidDatabaseName(options.Company))
        throw ECompanyDatabaseError("'" + options.Company +
                                    "' is not a usable company name (letters, digits and _, at most 30)");
    if (Trim(options.Folder).empty()) throw ECompanyDatabaseError("No folder given for the company database");
    if (options.Invoices < 0 || options.Invoices > MaxInvoices)
        throw ECompanyDatabaseError("The number of invoices must lie between 0 and " + IntToStr(MaxInvoices));
    if (options.Customers < 0 || options.Customers > MaxCustomers)
        throw ECompanyDatabaseError("The number of customers must lie between 1 and " + IntToStr(MaxCustomers) +
                                    " (0 chooses it from the number of invoices)");
    TDateTime today;
    // Today is parsed here only to reject a bad date; CreateDemoCompany parses it again.
    if (!options.Today.empty() && !TryDate8(options.Today, today))
        throw ECompanyDatabaseError("'" + options.Today + "' is not a date YYYYMMDD");
}

TDemoSummary CreateDemoCompany(const TDemoOptions& options)
{
    CheckDemoOptions(options);
    // Without --today the current date is used, so the rate days and invoice dates move from one
    // day to the next even with the same seed.
    TDateTime today = Date();
    if (!options.Today.empty()) TryDate8(options.Today, today);

    const std::string file = CompanyDatabaseFile(options.Folder, options.Company);
    if (os::FileExists(file) && !options.Force)
        throw ECompanyDatabaseError("The company database '" + file + "' already exists; use --force to recreate it");
    // The folder and any missing parents are created before the work starts.
    if (!os::ForceDirectories(options.Folder))
        throw ECompanyDatabaseError("Cannot create the folder '" + options.Folder + "'");

    TRandom rnd(options.Seed);
    TDemoSummary summary;
    summary.File = file;
    summary.Company = options.Company;
    summary.HomeCurrency = Currencies[0].Code;
    summary.HomeDecimals = Currencies[0].Decimals;
    // Currencies after index 0 are listed in table order, the same order the rate and customer
    // indices use.
    for (int c = 1; c < CurrencyCount; ++c) summary.ForeignCurrencies.push_back(Currencies[c].Code);

    // Daily rates: a random walk of each rate's logarithm, pulled gently back
    // towards its starting level so two years stay within realistic bounds.
    int y, m, d;
    DecodeDate(today, y, m, d);
    TDateTime first;
    // The day of the month is clamped to the earlier year's month, so day 29 of February becomes
    // day 28 when that year has no such day; a date that cannot be encoded raises
    // ECompanyDatabaseError.
    if (!TryEncodeDate(y - RateYears, m, std::min(d, DaysInAMonth(y - RateYears, m)), first))
        throw ECompanyDatabaseError("The date is too early for two years of rates");
    // Days are counted inclusively: two years that contain one leap day are 731 days apart, which
    // gives 732 rate days.
    const int days = static_cast<int>(std::lround(today - first)) + 1;
    std::vector<std::string> dayText(days);
    for (int i = 0; i < days; ++i) dayText[i] = Date8(first + i);
    // Each currency gets one rate per day; row 0, the home currency, stays at 1.0 throughout.
    std::vector<std::vector<double>> rates(CurrencyCount, std::vector<double>(days, 1.0));
    for (int c = 1; c < CurrencyCount; ++c) {
        const double level = std::log(Currencies[c].StartRate);
        double x = level;
        for (int i = 0; i < days; ++i) {
            // The rate is stored before the step, so day 0 holds StartRate rounded to 7 decimals.
            rates[c][i] = RoundTo(std::exp(x), 7);
            // Each day moves x 1% of the way back towards the starting logarithm, then adds
            // Volatility times a standard normal draw; USD's 0.0030 is about 0.3% per day.
            x += 0.01 * (level - x) + Currencies[c].Volatility * rnd.Normal();
        }
    }
    summary.FirstRateDate = dayText.front();
    summary.LastRateDate = dayText.back();
    summary.RateDays = days;
    // One rate per foreign currency and day: 6 currencies over 731 days give 4386 rates.
    summary.Rates = static_cast<long long>(days) * (CurrencyCount - 1);

    // Customers: each trades in one currency; the first ones cover every
    // currency, the rest follow the currencies' weights.
    const int customerCount =
        options.Customers > 0 ? options.Customers : std::clamp(options.Invoices / 20, 12, 5000);
    int totalWeight = 0;
    for (const auto& c : Currencies) totalWeight += c.Weight;
    std::vector<TCustomer> customers;
    customers.reserve(customerCount);
    for (int i = 0; i < customerCount; ++i) {
        // Customers i = 0..5 take USD through AUD and i = 6 takes CNY, so the first seven
        // customers cover every currency.
        int currency = (i + 1) % CurrencyCount; // foreign currencies first
        if (i >= CurrencyCount) {
            // A draw in 0..99 walks the weights: 50 minus CNY's 10 leaves 40, minus USD's 35
            // leaves 5, which is below EUR's 18, so that customer trades in EUR.
            int pick = rnd.Below(totalWeight);
            currency = 0;
            while (pick >= Currencies[currency].Weight) pick -= Currencies[currency++].Weight;
        }
        char id[16];
        // Ids run C00001, C00002 and on; the field grows wider past 99999 customers.
        std::snprintf(id, sizeof id, "C%05d", i + 1);
        customers.push_back({id, currency});
    }
    summary.Customers = customerCount;

    // Open invoices, mostly recent: their age follows an exponential
    // distribution (mean 75 days) within the days that have rates.
    std::vector<TInvoice> invoices(options.Invoices);
    for (auto& inv : invoices) {
        // -ln(1-U)*75 is exponential with a mean of 75 days; a draw beyond the rate window is
        // capped at the first rate day.
        const int age = std::min(static_cast<int>(-std::log(1.0 - rnd.Uniform()) * 75.0), days - 1);
        inv.Day = days - 1 - age;
        inv.Customer = rnd.Below(customerCount);
        static const int terms[] = {30, 45, 60, 90};
        inv.Terms = terms[rnd.Below(4)];
        const TCurrencyDef& cur = Currencies[customers[inv.Customer].Currency];
        // The rate of the invoice's own day, so the booked rate matches the invoice date.
        const double rate = rates[customers[inv.Customer].Currency][inv.Day];
        // Worth between 2 000 and 2 000 000 in the home currency, spread evenly on a log scale.
        const double homeValue = 2000.0 * std::pow(1000.0, rnd.Uniform());
        const double minorPerUnit = std::pow(10.0, cur.Decimals);
        // The home value divided by the rate, in minor units: 7100 CNY at 7.1 is 1000 USD, or
        // 100000 cents, and 2000 CNY at JPY's 0.0485 is 41237 yen. The result is at least one
        // minor unit.
        inv.Amount = std::max<std::int64_t>(std::llround(homeValue / rate * minorPerUnit), 1);
        inv.Open = inv.Amount;
        // About 30% of invoices are partly paid, which leaves 10% to 90% of the amount open and
        // never less than one minor unit.
        if (rnd.Uniform() < 0.3) // partly paid
            inv.Open = std::max<std::int64_t>(std::llround(static_cast<double>(inv.Amount) * (0.1 + 0.8 * rnd.Uniform())), 1);
    }
    // A stable sort by day keeps invoices of the same day in draw order, and the numbers assigned
    // in this order rise with the invoice date.
    std::stable_sort(invoices.begin(), invoices.end(), [](const TInvoice& a, const TInvoice& b) { return a.Day < b.Day; });
    summary.Invoices = options.Invoices;

    // The database is built beside the target and moved into place at the end.
    const std::string temp = file + ".tmp";
    // A temporary file left by an earlier run is removed first, so building starts from a fresh
    // file.
    RemoveFile(temp);
    try {
        TKvADOConnection connection;
        connection.LoginPrompt = false;
        connection.SetConnectionString(ConnectionStringFor(temp, true));
        connection.Open();
        // Migration runs its own transactions, so it must finish before the single transaction
        // that holds all the demo rows begins.
        MigrateCompanyDatabase(connection);
        connection.BeginTrans();

        const std::string company = options.Company;
        summary.Parameters = {
            {"KVT002", company + " 演示公司"},
            {"Sys001", "1"},
            {"Sys002", "/"},
            {"Sys003", Currencies[0].Code},
            {"Sys027", MonthBefore(today, 1)},
            {"Sys028", MonthBefore(today, 2)},
        };
        // descriptions.at throws for a name it lacks, so every parameter added above needs an
        // entry here.
        const std::map<std::string, std::string> descriptions = {
            {"KVT002", "标题"},        {"Sys001", "日期格式"}, {"Sys002", "日期分隔符"},
            {"Sys003", "本位币"},      {"Sys027", "开放起始年月"}, {"Sys028", "已关账年月"},
        };
        {
            TInserter ins(connection, "INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE, DESCRIPTION) "
                                      "VALUES (:COMPANY, :NAME, :VALUE, :DESCRIPTION)");
            for (const auto& [name, value] : summary.Parameters)
                ins.Set("COMPANY", company).Set("NAME", name).Set("VALUE", value).Set("DESCRIPTION", descriptions.at(name)).Run();
        }
        {
            TInserter user(connection, "INSERT INTO KVTMA (USER_ID, USER_NAME, MOBILE, EMAIL) "
                                       "VALUES (:USER_ID, :USER_NAME, :MOBILE, :EMAIL)");
            TInserter right(connection, "INSERT INTO USER_RIGHT (USER_ID, PROGRAM_ID, RIGHTS) "
                                        "VALUES (:USER_ID, :PROGRAM_ID, :RIGHTS)");
            for (const auto& u : Users) {
                user.Set("USER_ID", u.Id).Set("USER_NAME", u.Name).Set("MOBILE", u.Mobile).Set("EMAIL", u.Email).Run();
                right.Set("USER_ID", u.Id).Set("PROGRAM_ID", ProgramId).Set("RIGHTS", u.Rights).Run();
                summary.Users.push_back(u.Id);
            }
        }
        {
            // The program record for ProgramId; its library name is ProgramId with C appended.
            TInserter program(connection,
                              "INSERT INTO ADMMB (PROGRAM_ID, PROGRAM_NAME, SYSTEM_CODE, PROGRAM_KIND, NO_DIRECT_RUN, "
                              "WANT_LOG, LIBRARY, VERSION, ENGLISH_NAME) VALUES (:PROGRAM_ID, :PROGRAM_NAME, "
                              ":SYSTEM_CODE, 'B', 'N', 'N', :LIBRARY, :VERSION, :ENGLISH_NAME)");
            program.Set("PROGRAM_ID", ProgramId)
                .Set("PROGRAM_NAME", "应收账款汇率调整")
                .Set("SYSTEM_CODE", "ACR")
                .Set("LIBRARY", std::string(ProgramId) + "C")
                .Set("VERSION", "1.0")
                .Set("ENGLISH_NAME", "Receivables exchange-rate adjustment")
                .Run();
            TInserter setting(connection, "INSERT INTO KVTINTMA (MA001, MA003, DESCRIPTION) "
                                          "VALUES (:MA001, :MA003, :DESCRIPTION)");
            setting.Set("MA001", "StartupPortal").Set("MA003", "N").Set("DESCRIPTION", "启用门户 (Y/N)").Run();
            setting.Set("MA001", "Portal WS").Set("MA003", "").Set("DESCRIPTION", "门户服务地址").Run();
            TInserter portal(connection, "INSERT INTO PORTAL_USER (USER_ID, USER_NAME) VALUES (:ID, :NAME)");
            portal.Set("ID", "P001").Set("NAME", "门户用户一").Run();
            portal.Set("ID", "P002").Set("NAME", "门户用户二").Run();
            portal.Set("ID", "P003").Set("NAME", "门户用户三").Run();
        }
        {
            // The company's receivables settings row, keyed by the company name, with the
            // adjustment document type in MA033.
            TInserter ar(connection, "INSERT INTO ACRMA (MA001, MA018, MA033) VALUES (:MA001, 'Y', :MA033)");
            ar.Set("MA001", company).Set("MA033", AdjustmentDocType).Run();
            TInserter currency(connection, "INSERT INTO CMSMF (MF001, MF002, AMOUNT_DECIMALS, ENGLISH_NAME) "
                                           "VALUES (:MF001, :MF002, :DECIMALS, :ENGLISH_NAME)");
            // Every currency goes into CMSMF, the home currency included; CMSMG below receives
            // rates only for the foreign ones.
            for (const auto& c : Currencies)
                currency.Set("MF001", c.Code).Set("MF002", c.Name).Set("DECIMALS", c.Decimals).Set("ENGLISH_NAME", c.EnglishName).Run();
            TInserter rate(connection, "INSERT INTO CMSMG (MG001, MG002, MG003) VALUES (:MG001, :MG002, :MG003)");
            // These are days times 6 rows, the count already placed in the summary.
            for (int c = 1; c < CurrencyCount; ++c)
                for (int i = 0; i < days; ++i)
                    rate.Set("MG001", Currencies[c].Code).Set("MG002", dayText[i]).Set("MG003", rates[c][i]).Run();
        }
        {
            // One notification rule: the administrator hears when a direct run of the adjustment has finished.
            TInserter rule(connection, "INSERT INTO TMCMC (MC001, MC002, RULE_NAME, MC005) "
                                       "VALUES ('R001', '1', :RULE_NAME, :MC005)");
            rule.Set("RULE_NAME", "汇率调整完成通知").Set("MC005", ProgramId).Run();
            // The rule and its line share the key R001, which is written as a literal in both
            // statements.
            TInserter line(connection, "INSERT INTO TMCMD (MD001, MD002, MD003, MD004, MD006, MD007) "
                                       "VALUES ('R001', '1', '1', '6', '', :MD007)");
            line.Set("MD007", "<MD007><Receiver><R1 ID=\"ADMIN\" Name=\"系统管理员\" Type=\"1\" Msg=\"YNN\"/></Receiver>"
                              "<Title Value=\"应收账款汇率调整完成\"/></MD007>||应收账款汇率调整已完成。[**********]||" +
                                  company)
                .Run();
        }
        {
            TInserter customer(connection, "INSERT INTO CUSTOMER (CUSTOMER_ID, CUSTOMER_NAME, CURRENCY, COUNTRY) "
                                           "VALUES (:CUSTOMER_ID, :CUSTOMER_NAME, :CURRENCY, :COUNTRY)");
            // Names are drawn here, after all invoices, so they take later numbers from the same
            // sequence as everything else.
            for (const auto& c : customers) {
                const TCurrencyDef& cur = Currencies[c.Currency];
                const auto [country, name] = CustomerOf(rnd, cur);
                customer.Set("CUSTOMER_ID", c.Id)
                    .Set("CUSTOMER_NAME", name)
                    .Set("CURRENCY", cur.Code)
                    .Set("COUNTRY", country)
                    .Run();
            }
        }
        {
            // Rows go in through one prepared statement, their values bound
            // straight to the engine: a million invoices take seconds.
            const std::unique_ptr<IDbStatement> invoice = connection.Engine().Prepare(
                "INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, DUE_DATE, AMOUNT, "
                "OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT) VALUES (:INVOICE_NO, :CUSTOMER_ID, :CURRENCY, :INVOICE_DATE, "
                ":DUE_DATE, :AMOUNT, :OPEN_AMOUNT, :BOOKED_RATE, :HOME_AMOUNT)");
            // Per-currency sums in minor units, indexed like Currencies.
            std::vector<TDemoCurrencyTotal> totals(CurrencyCount);
            for (int c = 0; c < CurrencyCount; ++c) {
                totals[c].Currency = Currencies[c].Code;
                totals[c].Decimals = Currencies[c].Decimals;
            }
            const int homeDecimals = Currencies[0].Decimals;
            // Due dates reach up to 89 days past the last rate day (Day is at most days-1 and
            // Terms at most 90), so 100 extra days cover them all.
            std::vector<std::string> dueText(days + 100);
            for (int i = 0; i < days + 100; ++i) dueText[i] = Date8(first + i);
            // Parameters are assigned by position below, so this order must stay in step with
            // params[0] through params[8].
            std::vector<TDbParam> params{{"INVOICE_NO", {}}, {"CUSTOMER_ID", {}}, {"CURRENCY", {}},
                                         {"INVOICE_DATE", {}}, {"DUE_DATE", {}},    {"AMOUNT", {}},
                                         {"OPEN_AMOUNT", {}},  {"BOOKED_RATE", {}}, {"HOME_AMOUNT", {}}};
            for (std::size_t i = 0; i < invoices.size(); ++i) {
                const TInvoice& inv = invoices[i];
                const TCustomer& cust = customers[inv.Customer];
                const TCurrencyDef& cur = Currencies[cust.Currency];
                // The dereference relies on ScaledRate accepting the walk's rate, a positive value
                // of at most 100000; the scaled integer is what BOOKED_RATE stores.
                const std::int64_t rate = *ScaledRate(rates[cust.Currency][inv.Day]);
                // The home amount is computed from the open amount, not the full amount: 100000 US
                // cents at 71000000 gives 710000 minor units of CNY.
                const std::optional<std::int64_t> home = ConvertAmount(inv.Open, cur.Decimals, rate, homeDecimals);
                if (!home) throw ECompanyDatabaseError("An invoice's home amount does not fit 64 bits");
                char number[32];
                // Numbers follow the sorted order, so AR00000001 is the earliest invoice.
                std::snprintf(number, sizeof number, "AR%08zu", i + 1);
                params[0].Value = Variant(std::string(number));
                params[1].Value = Variant(cust.Id);
                params[2].Value = Variant(cur.Code);
                params[3].Value = Variant(dayText[inv.Day]);
                params[4].Value = Variant(dueText[inv.Day + inv.Terms]);
                params[5].Value = Variant(inv.Amount);
                params[6].Value = Variant(inv.Open);
                params[7].Value = Variant(rate);
                params[8].Value = Variant(*home);
                invoice->Execute(params);
                TDemoCurrencyTotal& t = totals[cust.Currency];
                ++t.Invoices;
                t.OpenAmount += inv.Open;
                t.HomeAmount += *home;
                // Progress is reported every 100000 rows, and only when a callback was given.
                if (options.Progress && (i + 1) % 100'000 == 0)
                    options.Progress(IntToStr(static_cast<std::int64_t>(i + 1)) + " of " + IntToStr(options.Invoices) +
                                     " invoices written");
            }
            // Currencies with no invoices are left out of the summary totals.
            for (auto& t : totals)
                if (t.Invoices > 0) summary.Totals.push_back(t);
        }
        if (options.Progress && options.Invoices >= 100'000) options.Progress("committing");
        connection.CommitTrans();
        // The connection is closed before any file is removed or renamed.
        connection.Close();
        // A journal left by the database being replaced would be played back
        // into the new file.
        RemoveFile(file);
        std::error_code ec;
        // The error_code form reports a failed rename through ec, and the catch below then deletes
        // the temporary file.
        std::filesystem::rename(temp, file, ec);
        if (ec) throw ECompanyDatabaseError("Cannot move the new database to '" + file + "': " + ec.message());
    } catch (...) {
        // On any failure the temporary file and its side files are deleted, and the exception
        // passes on to the caller.
        RemoveFile(temp);
        throw;
    }
    return summary;
}

namespace {

const char* const Usage =
    "usage: orvane-demodata --folder DIR [--company DEMO] [--invoices N] [--customers N] [--seed S]\n"
    "                       [--today YYYYMMDD] [--force]\n"
    "Creates the company database DIR/<company>.db with currencies, two years of daily exchange\n"
    "rates up to today, customers, N open invoices (default 1000), users and system parameters.\n"
    "An existing database is left alone unless --force is given.\n"
    "Exit codes: 0 created; 1 not created (the database exists, the folder cannot be written);\n"
    "2 bad arguments.\n";

} // namespace

// Arguments are read left to right: a repeated option keeps its last value, and --help answers at
// once whatever came before it.
int DemoDataMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TDemoOptions options;
    bool haveFolder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << Usage;
            return 0;
        }
        if (a == "--force") {
            options.Force = true;
            continue;
        }
        const bool takesValue = a == "--folder" || a == "--company" || a == "--invoices" || a == "--customers" ||
                                a == "--seed" || a == "--today";
        if (!takesValue) {
            err << "orvane-demodata: unknown argument '" << a << "'\n" << Usage;
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "orvane-demodata: " << a << " needs a value\n" << Usage;
            return 2;
        }
        // The next argument is always taken as the value, so --folder --force sets the folder to
        // "--force".
        const std::string& v = args[++i];
        if (a == "--folder") {
            options.Folder = v;
            haveFolder = true;
        } else if (a == "--company") {
            options.Company = v;
        } else if (a == "--today") {
            options.Today = v;
        } else {
            // Plain decimal digits only (no sign, no hexadecimal forms).
            const bool digits = !v.empty() && v.size() <= 19 &&
                                std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
            // A number of at most 19 digits stays below 2^64, so stoull cannot overflow.
            const std::uint64_t n = digits ? std::stoull(v) : 0;
            // --invoices and --customers are capped at MaxInvoices, so the cast to int below
            // holds; CheckDemoOptions then applies the narrower customer limit.
            if (!digits || (a != "--seed" && n > static_cast<std::uint64_t>(MaxInvoices))) {
                err << "orvane-demodata: " << a << " needs a whole number"
                    << (a == "--seed" ? "" : " up to " + IntToStr(MaxInvoices)) << ", not '" << v << "'\n";
                return 2;
            }
            if (a == "--seed") options.Seed = n;
            else (a == "--invoices" ? options.Invoices : options.Customers) = static_cast<int>(n);
        }
    }
    if (!haveFolder) {
        err << "orvane-demodata: --folder is required\n" << Usage;
        return 2;
    }
    try {
        // Rejected options exit with 2, the code for bad arguments, before anything is created.
        CheckDemoOptions(options);
    } catch (const EPlatformError& e) {
        err << "orvane-demodata: " << e.Message() << "\n";
        return 2;
    }
    // A long run reports how far it got.
    if (options.Invoices >= 100'000)
        options.Progress = [&err](const std::string& text) { err << "orvane-demodata: " << text << std::endl; };
    try {
        const TDemoSummary s = CreateDemoCompany(options);
        out << "Created company database " << s.Company << ": " << s.File << "\n";
        out << "  currencies:      " << s.HomeCurrency << " (home)";
        for (const auto& c : s.ForeignCurrencies) out << ", " << c;
        out << "\n  exchange rates:  " << s.ForeignCurrencies.size() << " currencies x " << s.RateDays << " days ("
            << s.FirstRateDate << ".." << s.LastRateDate << ") = " << s.Rates << " rates\n";
        out << "  customers:       " << s.Customers << "\n";
        out << "  open invoices:   " << s.Invoices << "\n";
        for (const auto& t : s.Totals)
            out << "    " << t.Currency << ": " << t.Invoices << " invoices, open " << AmountText(t.OpenAmount, t.Decimals)
                << " " << t.Currency << " = " << AmountText(t.HomeAmount, s.HomeDecimals) << " " << s.HomeCurrency
                << " at booked rates\n";
        out << "  users:           ";
        for (std::size_t i = 0; i < s.Users.size(); ++i) out << (i ? ", " : "") << s.Users[i];
        out << " (rights on " << ProgramId << ")\n";
        out << "  program record:  " << ProgramId << "; adjustment document type " << AdjustmentDocType << "\n";
        out << "  parameters:     ";
        for (const auto& [name, value] : s.Parameters) out << " " << name << "=" << value;
        out << "\n";
        return 0;
    } catch (const EPlatformError& e) {
        err << "orvane-demodata: " << e.Message() << "\n";
        // Failures after validation, such as an existing file without --force or a folder that
        // cannot be written, exit with 1.
        return 1;
    }
}

} // namespace suite::db
