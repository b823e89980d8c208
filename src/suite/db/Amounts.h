#pragma once
// Exact amounts and rates of the company database. An amount is a whole
// number of its currency's minor unit (AMOUNT_DECIMALS of CMSMF: cents, or
// yen for JPY); a rate is a whole number of 10^-7 home units for one unit of
// the foreign currency (USD 7.1 is 71000000). A conversion multiplies
// exactly and rounds once, half away from zero, to the minor unit of the
// target currency.
#include <cstdint>
#include <optional>
#include <string>

namespace suite::db {

inline constexpr int RateDecimals = 7;
inline constexpr std::int64_t RateScale = 10'000'000;
// The largest rate accepted: 10^5 home units for one foreign unit.
inline constexpr std::int64_t MaxScaledRate = 100'000 * RateScale;

// 10^n for n from 0 to 18.
std::int64_t Pow10(int n);

// A rate given as a floating-point number (as the window sends it), rounded
// to 7 decimals; none when it is not finite, not above 0 after rounding, or
// above MaxScaledRate.
std::optional<std::int64_t> ScaledRate(double rate);

// amount (minor units of a currency with fromDecimals) times rate (10^-7),
// rounded half away from zero to minor units of a currency with
// toDecimals; none when the result does not fit 64 bits.
std::optional<std::int64_t> ConvertAmount(std::int64_t amount, int fromDecimals, std::int64_t scaledRate,
                                          int toDecimals);

// Minor units as a decimal text with that many decimals: "-1234.50", "15".
std::string AmountText(std::int64_t amount, int decimals);
// A scaled rate as a text with 7 decimals: "7.1000000".
std::string RateText(std::int64_t scaledRate);

} // namespace suite::db
