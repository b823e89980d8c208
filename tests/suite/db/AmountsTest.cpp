/*
 * Checks the fixed-point money helpers. Integer minor units are rendered as decimal text, and
 * floating rates become whole units of 10^-7 within bounds. Conversions between currencies round
 * the exact product once, half away from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "suite/db/Amounts.h"

using namespace suite::db;

TEST(Amounts, TextsOfMinorUnits)
{
    struct Case {
        std::int64_t Amount;
        int Decimals;
        const char* Text;
    } cases[] = {
        {123456, 2, "1234.56"}, {5, 2, "0.05"},   {-5, 2, "-0.05"},    {0, 2, "0.00"}, {150001, 0, "150001"},
        {-7, 0, "-7"},          {1, 6, "0.000001"}, {71000000, 7, "7.1000000"},
        {std::numeric_limits<std::int64_t>::min(), 2, "-92233720368547758.08"},
    };
    // The last case is the smallest 64-bit value, which has no positive counterpart, yet its text
    // must still carry every digit and the sign.
    for (const auto& c : cases) EXPECT_EQ(AmountText(c.Amount, c.Decimals), c.Text) << c.Amount;
}

TEST(Amounts, RatesAreRoundedToSevenDecimalsAndBounded)
{
    EXPECT_EQ(ScaledRate(7.1), 71000000);
    EXPECT_EQ(ScaledRate(0.0485), 485000);
    EXPECT_EQ(ScaledRate(7.12345675), 71234568); // half away from zero at the 8th decimal
    EXPECT_EQ(ScaledRate(100000.0), MaxScaledRate);
    // A rate must be positive and no larger than the maximum. 4e-8 scales to 0.4 units, rounds to
    // zero and is refused; NaN and infinity are refused outright.
    for (double bad : {0.0, -1.0, 4e-8, 100000.1, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(ScaledRate(bad).has_value()) << bad;
}

// Exact products rounded once, half away from zero, on both signs; a result
// beyond 64 bits is none.
TEST(Amounts, ConversionsRoundHalfAwayFromZero)
{
    struct Case {
        std::int64_t Amount;
        int From;
        std::int64_t Rate;
        int To;
        std::optional<std::int64_t> Result;
    } cases[] = {
        {2, 2, 72500000, 2, 15},     // 0.02 x 7.25 = 0.145
        {-2, 2, 72500000, 2, -15},
        {6, 2, 72500000, 2, 44},     // 0.435
        {10, 0, 485000, 2, 49},      // 10 JPY x 0.0485 = 0.485
        {999999, 0, 497000, 2, 4969995},
        {100, 2, 10000000, 0, 1},    // into a currency without decimals
        {std::numeric_limits<std::int64_t>::max(), 2, MaxScaledRate, 2, std::nullopt},
    };
    // For the 999999 case: 999999 x 0.0497 = 49699.9503, i.e. 4969995.03 minor units, rounded to
    // 4969995. The last case overflows 64 bits and yields none.
    for (const auto& c : cases) EXPECT_EQ(ConvertAmount(c.Amount, c.From, c.Rate, c.To), c.Result) << c.Amount;
}
