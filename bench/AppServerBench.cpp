// Speed of a small named call of the application server in-process: the
// "ExchangeRate" lookup through the server's pool of read connections,
// against opening the company database for each call.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/data/DbEngine.h"
#include "suite/appserver/AppServer.h"

namespace {

// A throwaway installation in a temporary folder: a server settings file and a DEMO.db holding two
// USD rates, with the server started on it; the destructor stops the server and removes the
// folder.
class TBenchInstallation {
public:
    TBenchInstallation()
    {
        std::random_device rd;
        // Two random numbers in the folder name keep separate runs from sharing one installation.
        Folder = (std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(rd()) + std::to_string(rd())))
                     .string() +
                 "/";
        std::filesystem::create_directories(Folder);
        std::ofstream(Folder + "OrvaneS.ini") << "[DBE Setting]\nMainDBType=SQLITE\n";
        auto db = OpenSqliteEngine(Folder + "DEMO.db", "Create");
        db->Execute("CREATE TABLE CMSMG (MG001 TEXT NOT NULL, MG002 TEXT NOT NULL, MG003 REAL NOT NULL, "
                    "PRIMARY KEY (MG001, MG002));"
                    "INSERT INTO CMSMG VALUES ('USD', '20240101', 7.1), ('USD', '20240115', 7.25)",
                    {});
        // An empty handler drops the server's log lines while the benchmarks run.
        TAppServer::SetLogHandler([](const std::string&) {});
        Server = TAppServer::Start(Folder);
    }
    ~TBenchInstallation()
    {
        // The server is released before the global shutdown, and both come before its folder is
        // removed; a removal error is ignored.
        Server.reset();
        TAppServer::Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    std::string Folder;
    std::shared_ptr<TAppServer> Server;
};

// The currency and date match the rows the installation writes, so each lookup has a rate to find.
const Variant RateParams = VarArrayOf({Variant("USD"), Variant("T"), Variant("20240120")});
const Variant Context = VarArrayOf({Variant(""), Variant("DEMO")});

void BM_ExchangeRatePooled(benchmark::State& state)
{
    TBenchInstallation inst;
    TMidasSession local;
    // The session is marked local, so the call goes to the server in this process.
    local.Local = true;
    for (auto _ : state) benchmark::DoNotOptimize(inst.Server->CallNamed(local, "ExchangeRate", RateParams, Context));
}
BENCHMARK(BM_ExchangeRatePooled)->Unit(benchmark::kMicrosecond);

// The same query on a connection opened for the call.
void BM_ExchangeRateFreshConnection(benchmark::State& state)
{
    TBenchInstallation inst;
    const std::string connection = inst.Server->CompanyConnectionString("DEMO") + ";Mode=Read";
    for (auto _ : state) {
        // The engine is opened and freed inside each iteration, so opening the file is part of
        // every timed call.
        auto engine = OpenDbEngine(connection);
        // Latest rate on or before 20240120: of 20240101 (7.1) and 20240115 (7.25), the query
        // returns 7.25.
        benchmark::DoNotOptimize(engine->ExecuteSelect(
            "SELECT MG003 FROM CMSMG WHERE MG001 = :C AND MG002 <= :D ORDER BY MG002 DESC LIMIT 1",
            {{"C", Variant("USD")}, {"D", Variant("20240120")}}));
    }
}
BENCHMARK(BM_ExchangeRateFreshConnection)->Unit(benchmark::kMicrosecond);

} // namespace
