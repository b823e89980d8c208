// Dates typed into forms or read from stored options: parsed in each of the
// notations with a separator from the input, as eight-digit dates, shifted
// by units and by date rules. None of these may fail on any text except
// with the errors they name. An eight-digit date reads back as the text it
// came from, and the storage-date and date-time readers agree with it.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/core/DateRules.h"
#include "platform/core/Exceptions.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodDates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const int type = input.Byte() % 7 - 1;
    const int count = static_cast<std::int8_t>(input.Byte());
    const std::string sep = input.Line();
    const std::string offset = input.Line();
    const std::string days = input.Line();
    const std::string mode = input.Line();
    const std::string text = input.Rest();
    ParseDateByType(text, type, sep);
    TDateTime day = -1;
    const bool date8 = TryDate8(text, day);
    if (date8 && (FormatDateTime("yyyymmdd", day) != text || Date8ToDate(text) != day)) std::abort();
    if (!date8 && (day != -1 || Date8ToDate(text) != 0)) std::abort();
    if (IsValidDate8(text) != (text.empty() || (date8 && text >= "17530101"))) std::abort();
    for (const char* unit : {"Y", "M", "D", "W"}) ShiftDate8(Variant(text), unit, count);
    for (const char* unit : {"0", "1"}) {
        try {
            ApplyDateRule(text, offset, unit, days, mode);
        } catch (const EConvertError&) {
        }
    }
    try {
        WeekBoundary(text, offset, mode);
    } catch (const EConvertError&) {
    }
    return 0;
}
