// The exchange-rate adjustment over the demonstration company with
// 1,000,000 open invoices (every foreign currency revalued, about 900,000
// lines), against one hand-written INSERT ... SELECT doing the same exact
// computation on a copy of the same database file. The company is made once
// by the demonstration generator and kept under the build folder; each run
// works on a fresh copy of it.
//
// bin/bench_adjust --benchmark_min_time=1x   (the ratio of the two times is
// the figure: target at most 1.25)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>

#include <unistd.h>

#include "platform/data/DbEngine.h"
#include "suite/db/CompanyDatabase.h"
#include "suite/db/DemoData.h"
#include "suite/serverlib/RateAdjustment.h"

namespace {

namespace fs = std::filesystem;
using namespace suite::serverlib;

constexpr int Invoices = 1'000'000;
const char* const Date = "20261130";

// The new rates of the run: (currency, rate in 10^-7, 10^(decimals + 7 - 2)).
struct TRate {
    const char* Currency;
    std::int64_t Rate;
    std::int64_t P;
};
const TRate Rates[] = {{"USD", 72500000, 10'000'000}, {"EUR", 78000000, 10'000'000}, {"JPY", 497000, 100'000},
                       {"HKD", 9200000, 10'000'000},  {"GBP", 91000000, 10'000'000}, {"AUD", 47500000, 10'000'000}};

// The cached company, made on first use.
const std::string& CachedCompany()
{
    static const std::string file = [] {
        const std::string folder = std::string(ORVANE_BENCH_DATA) + "/adjust1m";
        const std::string f = suite::db::CompanyDatabaseFile(folder, "DEMO");
        if (!fs::exists(f)) {
            std::cerr << "making the company with " << Invoices << " invoices in " << folder << " (once)" << std::endl;
            suite::db::TDemoOptions options;
            options.Folder = folder;
            options.Invoices = Invoices;
            options.Today = Date;
            options.Progress = [](const std::string& text) { std::cerr << "  " << text << std::endl; };
            suite::db::CreateDemoCompany(options);
        }
        return f;
    }();
    return file;
}

// A fresh copy of the company for one run.
std::unique_ptr<IDbEngine> FreshCopy()
{
    const std::string copy = std::string(ORVANE_BENCH_DATA) + "/adjust1m-run.db";
    std::error_code ec;
    for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(copy + side, ec);
    fs::copy_file(CachedCompany(), copy, fs::copy_options::overwrite_existing);
    // The copy's pages reach the disk before the clock runs, not during the run.
    ::sync();
    return OpenDbEngine(suite::db::ConnectionStringFor(copy));
}

void BM_Adjustment(benchmark::State& state)
{
    TAdjustmentRequest request;
    request.JobNo = "20261130000001";
    request.Company = "DEMO";
    request.User = "U01";
    request.Database = "DEMO";
    request.Date = Date;
    for (const TRate& r : Rates) request.Rates.push_back({r.Currency, r.Rate});
    long long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = FreshCopy();
        state.ResumeTiming();
        lines = RunAdjustment(*db, request).Lines;
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Adjustment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same lines by hand: one statement over all currencies, amount x rate
// rounded half up to the cent in whole numbers.
void BM_HandWrittenSql(benchmark::State& state)
{
    std::string values;
    for (const TRate& r : Rates)
        values += std::string(values.empty() ? "" : ", ") + "('" + r.Currency + "', " + std::to_string(r.Rate) + ", " +
                  std::to_string(r.P) + ")";
    const std::string sql =
        "INSERT INTO ACRLD_LINE (DOC_TYPE, DOC_NO, LINE_NO, INVOICE_NO, CUSTOMER_ID, CURRENCY, OPEN_AMOUNT, OLD_RATE, "
        "NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE) "
        "SELECT 'ADJ', '20261130001', ROW_NUMBER() OVER (ORDER BY V.K, I.INVOICE_DATE, I.INVOICE_NO), I.INVOICE_NO, "
        "I.CUSTOMER_ID, I.CURRENCY, I.OPEN_AMOUNT, I.BOOKED_RATE, V.R, I.HOME_AMOUNT, "
        "(I.OPEN_AMOUNT * V.R + V.P / 2) / V.P, (I.OPEN_AMOUNT * V.R + V.P / 2) / V.P - I.HOME_AMOUNT "
        "FROM (SELECT column1 AS C, column2 AS R, column3 AS P, rowid AS K FROM (VALUES " + values + ")) V "
        "JOIN AR_INVOICE I ON I.CURRENCY = V.C AND I.INVOICE_DATE <= '" + std::string(Date) + "' AND I.OPEN_AMOUNT > 0";
    long long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = FreshCopy();
        state.ResumeTiming();
        lines = db->Execute(sql, {}).RowsAffected;
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_HandWrittenSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
