/*
 * Fixed-point money arithmetic: rates become whole numbers of 10^-7, amounts are converted between
 * minor units through a 128-bit product that is rounded once, and integers are printed as decimal
 * text. ScaledRate produces the rate that ConvertAmount expects, and AmountText prints either
 * result.
 */
#include "suite/db/Amounts.h"

#include <cmath>
#include <limits>

namespace suite::db {

std::int64_t Pow10(int n)
{
    std::int64_t p = 1;
    // The i < 18 bound keeps the product inside 64 bits, so an n above 18 gives 10^18 and an n of
    // 0 or below gives 1.
    for (int i = 0; i < n && i < 18; ++i) p *= 10;
    return p;
}

std::optional<std::int64_t> ScaledRate(double rate)
{
    // Comparing against 100000 before multiplying keeps the product within llround's range; 7.1
    // becomes 71000000.
    if (!std::isfinite(rate) || rate <= 0 || rate > static_cast<double>(MaxScaledRate / RateScale)) return std::nullopt;
    const std::int64_t scaled = std::llround(rate * static_cast<double>(RateScale));
    // Rounding can still give 0 for a tiny positive rate, so the scaled value is checked again.
    if (scaled <= 0 || scaled > MaxScaledRate) return std::nullopt;
    return scaled;
}

std::optional<std::int64_t> ConvertAmount(std::int64_t amount, int fromDecimals, std::int64_t scaledRate,
                                          int toDecimals)
{
    // amount * rate * 10^to / 10^(from + 7): with from, to <= 6 the product
    // and the divisor fit 128 bits.
    __int128 numerator = static_cast<__int128>(amount) * scaledRate;
    int shift = fromDecimals + RateDecimals - toDecimals; // at least 1
    while (shift < 0) {
        numerator *= 10;
        ++shift;
    }
    __int128 divisor = 1;
    for (int i = 0; i < shift; ++i) divisor *= 10;
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    // Adding half the divisor to the magnitude rounds half away from zero for both signs: 100000
    // US cents at 71000000 gives (7.1e12 + 5e6) / 10^7 = 710000, that is 7100.00.
    __int128 result = (magnitude + divisor / 2) / divisor;
    if (negative) result = -result;
    if (result > std::numeric_limits<std::int64_t>::max() || result < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return static_cast<std::int64_t>(result);
}

std::string AmountText(std::int64_t amount, int decimals)
{
    const bool negative = amount < 0;
    // Digits of the magnitude without overflow for the smallest value.
    std::string digits;
    unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(amount) : static_cast<unsigned long long>(amount);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + m % 10));
        m /= 10;
    } while (m);
    if (decimals > 0) {
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

std::string RateText(std::int64_t scaledRate) { return AmountText(scaledRate, RateDecimals); }

} // namespace suite::db
