#pragma once
// A small company for the exchange-rate adjustment: home currency CNY (2
// decimals), USD and EUR (2), JPY (0); open receivables with known amounts
// and rates, and a run array as the adjustment window sends it.
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/data/DbEngine.h"
#include "runtime/SvrController.h"

namespace adjusttest {

// The company "DEMO": settings, currencies, customers, receivables. The
// first open month is November 2026, so 20261130 is a valid adjustment date.
inline const char* const CompanyData = R"SQL(
INSERT INTO SYSTEM_PARAMETER (COMPANY, NAME, VALUE) VALUES ('DEMO', 'Sys003', 'CNY'), ('DEMO', 'Sys027', '202611'),
    ('DEMO', 'Sys028', '202610');
INSERT INTO ACRMA (MA001, MA018, MA033) VALUES ('DEMO', 'Y', 'ADJ');
INSERT INTO CMSMF (MF001, MF002, AMOUNT_DECIMALS) VALUES ('CNY', '人民币', 2), ('USD', '美元', 2), ('EUR', '欧元', 2),
    ('JPY', '日元', 0);
INSERT INTO CUSTOMER (CUSTOMER_ID, CURRENCY) VALUES ('C1', 'USD'), ('C2', 'JPY'), ('C3', 'CNY'), ('C4', 'EUR');
INSERT INTO AR_INVOICE (INVOICE_NO, CUSTOMER_ID, CURRENCY, INVOICE_DATE, AMOUNT, OPEN_AMOUNT, BOOKED_RATE, HOME_AMOUNT)
VALUES
    ('U1', 'C1', 'USD', '20261130', 100000, 100000, 71000000, 710000),
    ('U2', 'C1', 'USD', '20261015', 500, 2, 71000000, 14),
    ('U3', 'C1', 'USD', '20260601', 123456789012, 123456789012, 71234567, 879447975043),
    ('U4', 'C1', 'USD', '20261201', 5000, 5000, 72000000, 36000),
    ('U5', 'C1', 'USD', '20261101', 7000, 0, 71000000, 0),
    ('U6', 'C1', 'USD', '20261102', 99999, 33333, 71500000, 238331),
    ('U7', 'C1', 'USD', '20261103', 6, 6, 75000000, 45),
    ('J1', 'C2', 'JPY', '20261120', 10, 10, 485000, 49),
    ('J2', 'C2', 'JPY', '20261121', 1000000, 999999, 490000, 4899995),
    ('J3', 'C2', 'JPY', '20261122', 3, 3, 485000, 15),
    ('J4', 'C2', 'JPY', '20261123', 50, 50, 485000, 243),
    ('R1', 'C3', 'CNY', '20261101', 10000, 10000, 10000000, 10000),
    ('E1', 'C4', 'EUR', '20261101', 10000, 10000, 77000000, 77000);
)SQL";

// Option values [date, [[currency, rate] ...], log flag, print date]
// counted from 1, as the window's parameters carry them: texts as wide
// strings, the way they cross to the server.
inline Variant Wide(const std::string& ascii) { return Variant(std::u16string(ascii.begin(), ascii.end())); }

inline Variant Values(const std::string& date, const std::vector<std::pair<std::string, double>>& rates,
                      const std::string& log = "N")
{
    Variant list = VarArrayCreate({0, static_cast<int>(rates.size()) - 1});
    for (std::size_t i = 0; i < rates.size(); ++i)
        list[static_cast<int>(i)] = VarArrayOf({Wide(rates[i].first), Variant(rates[i].second)});
    Variant values = VarArrayCreate({1, 4});
    values[1] = Wide(date);
    values[2] = list;
    values[3] = Wide(log);
    values[4] = Wide("2026/11/30");
    return values;
}

inline Variant RunArray(const std::string& job, const Variant& values, const std::string& database = "DEMO")
{
    return MakeSvrRunArray(job, "B", "DEMO", "U01", database, values, 3);
}

// The rates of the fixture's run: USD 7.25 (U2: 0.02 x 7.25 = 0.145, a
// half-way case), JPY 0.0497 (J1: 10 x 0.0497 = 0.497; J3: 3 x 0.0485 was
// 0.1455 booked as 0.15).
inline Variant StandardValues(const std::string& log = "N")
{
    return Values("20261130", {{"USD", 7.25}, {"JPY", 0.0497}}, log);
}

// The new home amount in cents, computed independently of the library:
// open x rate exactly as a fraction, rounded half away from zero.
inline long long ExpectedHome(long long open, int decimals, long long rateE7)
{
    __int128 numerator = static_cast<__int128>(open) * rateE7 * 100; // home cents x 10^(decimals + 7)
    __int128 denominator = 10'000'000;
    for (int i = 0; i < decimals; ++i) denominator *= 10;
    const __int128 twice = 2 * numerator + denominator; // round half up of a positive fraction
    return static_cast<long long>(twice / (2 * denominator));
}

inline std::string Text(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string("<null>") : v.AsString(); }

inline std::string Value(IDbEngine& db, const std::string& sql)
{
    const TDbResult r = db.Execute(sql, {});
    return r.Rows.empty() ? std::string("<no row>") : Text(r.Rows[0][0]);
}

inline std::vector<std::vector<std::string>> Rows(IDbEngine& db, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : db.Execute(sql, {}).Rows) {
        std::vector<std::string> texts;
        for (const auto& v : row) texts.push_back(Text(v));
        rows.push_back(texts);
    }
    return rows;
}

} // namespace adjusttest
