// The exchange-rate adjustment over the demonstration company with
// 1,000,000 open invoices (every foreign currency revalued, about 900,000
// lines), against one hand-written INSERT ... SELECT doing the same exact
// computation on a copy of the same database file. The company is made once
// by the demonstration generator and kept under the build folder; each run
// works on a fresh copy of it.
//
// BM_ServerLibraryAgainstStatement alternates, in one run, the adjustment as
// the application server runs it (QTVB58S.so loaded by the server-library
// runner with its run context; the library opens the company in WAL) and the
// hand-written statement, and checks after each pair that both wrote the same
// lines and totals. BM_Adjustment times the adjustment called in-process.
//
// bin/bench_adjust   (the interleaved benchmark's ratio counter is the
// figure: target at most 1.25)
#include <benchmark/benchmark.h>

#include "Median.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "platform/data/DbEngine.h"
#include "runtime/SvrController.h"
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

// A fresh copy of the company for one run; returns its file.
std::string FreshCopyFile()
{
    const std::string copy = std::string(ORVANE_BENCH_DATA) + "/adjust1m-run.db";
    std::error_code ec;
    for (const char* side : {"", "-journal", "-wal", "-shm"}) fs::remove(copy + side, ec);
    fs::copy_file(CachedCompany(), copy, fs::copy_options::overwrite_existing);
    // The copy's pages reach the disk before the clock runs, not during the run.
    ::sync();
    return copy;
}

std::unique_ptr<IDbEngine> FreshCopy() { return OpenDbEngine(suite::db::ConnectionStringFor(FreshCopyFile())); }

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
const char* const HandDocNo = "20261130001";

std::string HandWrittenSql()
{
    std::string values;
    for (const TRate& r : Rates)
        values += std::string(values.empty() ? "" : ", ") + "('" + r.Currency + "', " + std::to_string(r.Rate) + ", " +
                  std::to_string(r.P) + ")";
    return "INSERT INTO ACRLD_LINE (DOC_TYPE, DOC_NO, LINE_NO, INVOICE_NO, CUSTOMER_ID, CURRENCY, OPEN_AMOUNT, OLD_RATE, "
           "NEW_RATE, OLD_HOME_AMOUNT, NEW_HOME_AMOUNT, DIFFERENCE) "
           "SELECT 'ADJ', '" + std::string(HandDocNo) + "', ROW_NUMBER() OVER (ORDER BY V.K, I.INVOICE_DATE, I.INVOICE_NO), "
           "I.INVOICE_NO, I.CUSTOMER_ID, I.CURRENCY, I.OPEN_AMOUNT, I.BOOKED_RATE, V.R, I.HOME_AMOUNT, "
           "(I.OPEN_AMOUNT * V.R + V.P / 2) / V.P, (I.OPEN_AMOUNT * V.R + V.P / 2) / V.P - I.HOME_AMOUNT "
           "FROM (SELECT column1 AS C, column2 AS R, column3 AS P, rowid AS K FROM (VALUES " + values + ")) V "
           "JOIN AR_INVOICE I ON I.CURRENCY = V.C AND I.INVOICE_DATE <= '" + std::string(Date) + "' AND I.OPEN_AMOUNT > 0";
}

// What a document holds: its lines, their old and new home amounts and
// their difference.
using TDocTotals = std::tuple<long long, long long, long long, long long>;

TDocTotals LineTotals(IDbEngine& db, const std::string& docType, const std::string& docNo)
{
    const TDbResult r = db.Execute("SELECT COUNT(*), COALESCE(SUM(OLD_HOME_AMOUNT), 0), COALESCE(SUM(NEW_HOME_AMOUNT), 0), "
                                   "COALESCE(SUM(DIFFERENCE), 0) "
                                   "FROM ACRLD_LINE WHERE DOC_TYPE = :T AND DOC_NO = :N",
                                   {{"T", Variant(docType)}, {"N", Variant(docNo)}});
    const auto& row = r.Rows.at(0);
    return {row[0].AsInt64(), row[1].AsInt64(), row[2].AsInt64(), row[3].AsInt64()};
}

// The adjustment document the job wrote: its lines' totals, once its
// header's line count and total difference were found to agree with them.
TDocTotals AdjustmentTotals(const std::string& file, const std::string& jobNo, std::string& error)
{
    const auto db = OpenDbEngine(suite::db::ConnectionStringFor(file));
    const TDbResult header = db->Execute("SELECT LD001, LD002, LINE_COUNT, TOTAL_DIFFERENCE FROM ACRLD WHERE JOB_NO = :J",
                                         {{"J", Variant(jobNo)}});
    if (header.Rows.size() != 1) {
        error = "the adjustment wrote " + std::to_string(header.Rows.size()) + " documents";
        return {};
    }
    const auto& h = header.Rows[0];
    const TDocTotals lines = LineTotals(*db, h[0].AsString(), h[1].AsString());
    if (h[2].AsInt64() != std::get<0>(lines) || h[3].AsInt64() != std::get<3>(lines))
        error = "the adjustment document's header disagrees with its lines";
    return lines;
}

// One iteration is a pair: the adjustment through the server library, then
// the hand-written statement, each on its own fresh copy.
void BM_ServerLibraryAgainstStatement(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string jobNo = "20261130000001";
    Variant rateList = VarArrayCreate({0, static_cast<int>(std::size(Rates)) - 1});
    for (std::size_t i = 0; i < std::size(Rates); ++i)
        rateList[static_cast<int>(i)] = VarArrayOf({Variant(std::string(Rates[i].Currency)),
                                                    Variant(static_cast<double>(Rates[i].Rate) / 1e7)});
    // The job's option values, counted from 1: date, rates, log flag, print date.
    Variant values = VarArrayCreate({1, 4});
    values[1] = Variant(std::string(Date));
    values[2] = rateList;
    values[3] = Variant(std::string("N"));
    values[4] = Variant(std::string("2026/11/30"));
    const Variant runArray = MakeSvrRunArray(jobNo, "B", "DEMO", "U01", "DEMO", values, 1);

    std::string copy;
    TSvrRunContext context;
    context.InstallPath = std::string(ORVANE_BENCH_DATA) + "/adjust1m-install/";
    // The connection the application server gives: the company file with its
    // wait for another connection's lock.
    context.CompanyConnection = [&copy](const std::string& database) {
        if (database != "DEMO") throw std::runtime_error("no company database " + database);
        return suite::db::ConnectionStringFor(copy) + ";BusyTimeout=2000";
    };
    context.Log = [](const std::string& line) { std::cerr << line << std::endl; };
    const std::string sql = HandWrittenSql();

    std::vector<double> libraryMs, statementMs;
    for (auto _ : state) {
        state.PauseTiming();
        copy = FreshCopyFile();
        state.ResumeTiming();
        Clock::time_point start = Clock::now();
        const TLibraryRun run = RunSvrLibrary("QTVB58S.so", {QTVB58S_DIR}, runArray, context);
        libraryMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        if (!run.Ok) {
            state.SkipWithError(("the server library failed: " + run.Error + "\n" + run.Messages).c_str());
            break;
        }
        std::string error;
        const TDocTotals library = AdjustmentTotals(copy, jobNo, error);
        auto db = FreshCopy();
        state.ResumeTiming();
        start = Clock::now();
        db->Execute(sql, {});
        statementMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        const TDocTotals statement = LineTotals(*db, "ADJ", HandDocNo);
        db.reset();
        if (error.empty() && library != statement) error = "the adjustment's totals differ from the statement's";
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.counters["lines"] = static_cast<double>(std::get<0>(statement));
        state.ResumeTiming();
    }
    if (libraryMs.empty() || statementMs.empty()) return;
    state.counters["library_ms"] = Median(libraryMs);
    state.counters["statement_ms"] = Median(statementMs);
    state.counters["ratio"] = Median(libraryMs) / Median(statementMs);
}
BENCHMARK(BM_ServerLibraryAgainstStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
