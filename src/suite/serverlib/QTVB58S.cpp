// QTVB58S.so: the server library of the receivables exchange-rate
// adjustment (program QTVB58). Its controller revalues the open
// receivables of the run's company database (RateAdjustment.h); the
// application server runs it for background jobs and direct runs on the
// server, a client with the server in its own process runs it there. The
// company database, the installation folder and the log are those of the run
// context whoever runs it gives.
//
// With the log flag "Y" a job log is written to the server's Log folder:
// <installation>/Log/QTVB58_<job number>.log.
#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Paths.h"
#include "runtime/SvrController.h"
#include "runtime/SvrMessages.h"
#include "suite/db/Amounts.h"
#include "suite/serverlib/RateAdjustment.h"

namespace {

using namespace suite::serverlib;

// A writer waits this long at least for another writer of the company
// database (a message-centre insert, a confirmation).
constexpr int WriterBusyTimeoutMs = 30000;

std::string Stamp() { return FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", Now()); }

// The job log: the run's parameters, then its report or its failure, in
// the messages' readable English texts.
void WriteJobLog(const TSvrRunContext& context, const TAdjustmentRequest& request, const std::string& started,
                 const std::string& outcome)
{
    const std::string folder = context.InstallPath + "Log";
    if (!os::ForceDirectories(folder)) {
        context.Log("job " + request.JobNo + ": the log folder " + folder + " cannot be made");
        return;
    }
    // The job number was checked to be letters, digits, "_" and "-".
    const std::string file = folder + "/QTVB58_" + request.JobNo + ".log";
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << "[" << started << "] job " << request.JobNo << " started: company " << request.Company << ", user "
        << request.User << ", database " << request.Database << ", adjustment date " << request.Date << "\r\n";
    for (const TNewRate& rate : request.Rates)
        out << "  " << rate.Currency << " new rate " << suite::db::RateText(rate.Rate) << "\r\n";
    const std::string plain = PlainSvrMessages(outcome);
    out << plain;
    if (!plain.empty() && plain.back() != '\n') out << "\r\n";
    out << "[" << Stamp() << "] job " << request.JobNo << " ended\r\n";
    if (!out) context.Log("job " + request.JobNo + ": the job log " + file + " cannot be written");
}

class TQTVB58Controller : public TSvrController {
public:
    std::string GetMessages() override { return FMessages; }

    void Execute(const Variant& run) override
    {
        FMessages.clear();
        const std::string started = Stamp();
        const TAdjustmentRequest request = ParseRunArray(run);
        const TSvrRunContext& context = RunContext();
        try {
            const std::string connection = context.CompanyConnection(request.Database);
            const std::unique_ptr<IDbEngine> db =
                OpenDbEngine(connection + ";Journal=WAL;BusyTimeout=" +
                             IntToStr(std::max(WriterBusyTimeoutMs, ParseConnectionString(connection).BusyTimeout)));
            FMessages = AdjustmentMessages(RunAdjustment(*db, request));
        } catch (const std::exception& e) {
            FMessages = SvrMessageLine({"E", "200615", {request.JobNo}, "Job " + request.JobNo + ": the adjustment wrote nothing."}) +
                        "\r\n";
            if (request.WriteLog) WriteJobLog(context, request, started, FMessages + e.what());
            throw;
        }
        if (request.WriteLog) WriteJobLog(context, request, started, FMessages);
    }

private:
    std::string FMessages;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TSvrController* GetSvrController() { return new TQTVB58Controller; }

// A job is finished when its adjustment document exists.
extern "C" __attribute__((visibility("default"))) bool JobFinished(const TSvrRunContext& context, const Variant& run,
                                                                   std::string& report)
{
    const TAdjustmentRequest request = ParseRunArray(run);
    const std::unique_ptr<IDbEngine> db = OpenDbEngine(context.CompanyConnection(request.Database));
    const std::optional<TAdjustmentResult> booked = BookedAdjustment(*db, request.JobNo);
    if (booked) report = AdjustmentMessages(*booked);
    return booked.has_value();
}
