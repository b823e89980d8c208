#pragma once
// The exchange-rate adjustment of open receivables (program QTVB58): for an
// adjustment date and new rates of chosen foreign currencies it writes one
// adjustment document (ACRLD with one ACRLD_LINE per revalued receivable)
// in one transaction, and a later confirmation books the new rates onto the
// receivables. Amounts are exact (Amounts.h); each currency is revalued by
// one INSERT ... SELECT inside the database engine.
//
// A receivable is revalued when it is in a chosen currency, dated on or
// before the adjustment date and still open (OPEN_AMOUNT > 0): its new home
// amount is OPEN_AMOUNT x the new rate, rounded half away from zero to the
// home currency's minor unit; the difference is taken against HOME_AMOUNT,
// its value at the rate it is carried at (BOOKED_RATE). Home-currency
// receivables are never revalued.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"
#include "platform/data/DbEngine.h"

namespace suite::serverlib {

// A run that cannot be done: bad parameters, a company not set up for it,
// a document that cannot be confirmed. Nothing was written.
ORVANE_EXCEPTION_CLASS(EAdjustmentError, EPlatformError);

struct TNewRate {
    std::string Currency;
    std::int64_t Rate = 0; // 10^-7 home units
};

struct TAdjustmentRequest {
    std::string JobNo, Company, User, Database;
    std::string Date; // YYYYMMDD
    std::vector<TNewRate> Rates;
    bool WriteLog = false;
};

// The run array of a batch job [JobNo, Company, User, Values, Database,
// SubJob, ProductNumber] with Values (counted from 1) [date YYYYMMDD,
// [[currency, rate], ...], log flag "Y"/"N", print date]. Everything is
// checked: raises EAdjustmentError naming what is wrong.
TAdjustmentRequest ParseRunArray(const Variant& run);

struct TCurrencyResult {
    std::string Currency;
    std::int64_t Rate = 0;
    long long Lines = 0;
    std::int64_t OldHome = 0, NewHome = 0; // home minor units
    std::int64_t Gain = 0, Loss = 0;       // sums of the positive and (as a positive number) negative differences
};

struct TAdjustmentResult {
    bool AlreadyBooked = false; // the job had written its document before; nothing was written now
    std::string DocType, DocNo, Date, JobNo;
    std::string HomeCurrency;
    int HomeDecimals = 2;
    long long Lines = 0;
    std::int64_t TotalDifference = 0;
    std::vector<TCurrencyResult> Currencies; // in the order asked
};

// Writes the adjustment document of the request, all in one transaction on
// the engine (which must not be inside one): the company's settings and the
// currencies are checked first, then each currency's lines are inserted and
// the header's totals set. A job whose document exists already is not run
// again (AlreadyBooked). Raises EAdjustmentError for a refused run and the
// engine's errors for a failed one; either way nothing is left behind.
TAdjustmentResult RunAdjustment(IDbEngine& db, const TAdjustmentRequest& request);

// The document the job wrote, when it wrote one (AlreadyBooked set).
std::optional<TAdjustmentResult> BookedAdjustment(IDbEngine& db, const std::string& jobNo);

// The readable report of a run (lines ended by CR LF).
std::string AdjustmentMessages(const TAdjustmentResult& result);

struct TConfirmResult {
    std::string DocType, DocNo, Date;
    long long Receivables = 0; // receivables given the new rates
};

// Confirms the adjustment document (LD012 = "Y") and books its new rates
// onto its receivables: BOOKED_RATE, HOME_AMOUNT (of the receivable's open
// amount now, at the new rate) and LAST_ADJUST_DATE, in one transaction. A
// missing or already confirmed document raises EAdjustmentError.
TConfirmResult ConfirmAdjustment(IDbEngine& db, const std::string& docType, const std::string& docNo,
                                 const std::string& user);

} // namespace suite::serverlib
