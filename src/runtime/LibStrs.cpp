/*
 * Helpers for a module's runtime: splitting and replacing text by separator, formatting, parsing
 * and shifting dates in numbered layouts, comparing floats, converting strings held in variants,
 * reaching published properties by name and writing text into dataset fields. The date functions
 * share DecodeValidDate, so any date outside years 1 to 9999 yields the empty text or 0 rather
 * than an exception. The variant converters share ConvertStrings and log failures instead of
 * raising them. The field setters restore the field's state they change, even when the write
 * throws.
 */
#include "runtime/LibStrs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/core/Properties.h"
#include "platform/core/SysUtils.h"
#include "platform/data/DataSet.h"
#include "platform/os/CodePage.h"
#include "platform/os/Registry.h"
#include "platform/os/System.h"
#include "runtime/MoxenGeneratorU.h"

// Text fields ---------------------------------------------------------------

std::string GetField(const std::string& Text, const std::string& Sep, int N)
{
    // Fields count from 1: GetField("a,b,c", ",", 2) gives "b", and asking for field 4 or field 0
    // gives "".
    if (N < 1) return std::string();
    if (Sep.empty()) return N == 1 ? Text : std::string();
    std::size_t start = 0;
    for (int field = 1; field < N; ++field) {
        const std::size_t pos = Text.find(Sep, start);
        if (pos == std::string::npos) return std::string();
        start = pos + Sep.size();
    }
    const std::size_t end = Text.find(Sep, start);
    return Text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CutField(std::string& Text, const std::string& Sep)
{
    // Without a separator, or when it is absent, the whole text is returned and Text is left
    // empty; otherwise "a,b" returns "a" and leaves "b".
    const std::size_t pos = Sep.empty() ? std::string::npos : Text.find(Sep);
    std::string head;
    if (pos == std::string::npos) {
        head.swap(Text);
        return head;
    }
    head = Text.substr(0, pos);
    Text.erase(0, pos + Sep.size());
    return head;
}

int CountFields(const std::string& Text, const std::string& Sep)
{
    // Empty fields count: "a,,b" has 3 fields and "a," has 2, but "" has none.
    if (Text.empty()) return 0;
    if (Sep.empty()) return 1;
    int count = 1;
    for (std::size_t pos = Text.find(Sep); pos != std::string::npos; pos = Text.find(Sep, pos + Sep.size())) ++count;
    return count;
}

std::string ReplaceText(const std::string& Text, const std::string& Old, const std::string& New, bool Trim)
{
    // Nothing is replaced when Old and New are equal as SameText compares them.
    if (SameText(Old, New) || Old.empty()) return Text;
    std::string result = Text;
    // Example: replacing "a" by "aa" in "aXa" gives "aaXaa"; the next search starts after the
    // inserted text, so the inserted "a"s are never matched again.
    if (New.find(Old) != std::string::npos) {
        // Searching again from the start would never end when the new text
        // holds the old one; replace each occurrence once, left to right.
        for (std::size_t pos = result.find(Old); pos != std::string::npos; pos = result.find(Old, pos + New.size()))
            result.replace(pos, Old.size(), New);
    } else {
        // Each search conceptually starts again at the beginning. Nothing
        // before the last replacement changed and it held no occurrence, so
        // the next one cannot start earlier than Old.size() - 1 characters
        // before that place; starting there finds the same occurrence.
        for (std::size_t pos = result.find(Old); pos != std::string::npos;) {
            result.replace(pos, Old.size(), New);
            // Occurrences formed across a join are caught: "aabb" with "ab" replaced by "a"
            // becomes "aab", then "aa".
            pos = result.find(Old, pos >= Old.size() - 1 ? pos - (Old.size() - 1) : 0);
        }
    }
    // Trimming, when asked, happens after all replacements.
    return Trim ? ::Trim(result) : result;
}

std::u16string JoinCounted(const std::string& Prefix, const Variant& Items)
{
    const std::string sep(1, '\x03');
    // Items[0] is both emitted as text and read as the count: Prefix "P" with items [2, "x", "y"]
    // gives "P", "2", "x", "y", each followed by the \x03 separator.
    std::string text = Prefix + sep + Items[0].AsString() + sep;
    const int count = Items[0].AsInteger();
    for (int i = 1; i <= count; ++i) text += Items[i].AsString() + sep;
    return Utf8ToUtf16(text);
}

std::string DialogButtonCaption(const std::string& Name)
{
    static const struct {
        const char* Name;
        const char* Caption;
    } captions[] = {
        {"Yes", "是(&Y)"},       {"No", "否(&N)"},       {"OK", "确定"},           {"Cancel", "取消"},
        {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},  {"Ignore", "忽略(&I)"},   {"All", "全部(&A)"},
        {"NoToAll", "全否(&o)"}, {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    // Matching is case-sensitive; a name not in the table is returned as its own caption.
    for (const auto& c : captions)
        if (Name == c.Name) return c.Caption;
    return Name;
}

// Dates ---------------------------------------------------------------------

namespace {

// Decodes a date of the years 1 to 9999; anything else (including NaN and
// infinities) is no date, so the callers give the empty text instead of
// printing a year 0 or a five-digit year.
bool DecodeValidDate(TDateTime Date, int& Year, int& Month, int& Day)
{
    constexpr double MinDate = -693593.0; // 0001-01-01
    constexpr double MaxDate = 2958466.0; // 10000-01-01, excluded
    if (!std::isfinite(Date) || Date <= MinDate - 1 || Date >= MaxDate) return false;
    DecodeDate(Date, Year, Month, Day);
    // The range test above still lets a part-day before year 1 through, so the decoded year is
    // checked as well.
    return Year >= 1 && Year <= 9999;
}

} // namespace

std::string FormatDateByType(int Type, const std::string& Sep, TDateTime Date)
{
    int y, m, d;
    // A zero date counts as no date. Types 4 and 5 count years from 1911: year 1950 gives "39"
    // under type 4 and "039" under type 5.
    if (Date == 0 || Type < 1 || Type > 5 || !DecodeValidDate(Date, y, m, d)) return std::string();
    const Variant sep(FirstChar(Sep));
    switch (Type) {
    case 1: return Format("%.4d%s%.2d%s%.2d", {y, sep, m, sep, d});
    case 2: return Format("%.2d%s%.2d%s%.4d", {m, sep, d, sep, y});
    case 3: return Format("%.2d%s%.2d%s%.4d", {d, sep, m, sep, y});
    case 4: return Format("%.2d%s%.2d%s%.2d", {y - 1911, sep, m, sep, d});
    default: return Format("%.3d%s%.2d%s%.2d", {y - 1911, sep, m, sep, d});
    }
}

std::string FormatYearMonthByType(int Type, const std::string& Sep, TDateTime Date)
{
    int y, m, d;
    if (Date == 0 || Type < 1 || Type > 5 || !DecodeValidDate(Date, y, m, d)) return std::string();
    const Variant sep(FirstChar(Sep));
    switch (Type) {
    case 1: return Format("%.4d%s%.2d", {y, sep, m});
    case 2:
    // Types 2 and 3 differ only in the day's place, so without a day they print alike.
    case 3: return Format("%.2d%s%.4d", {m, sep, y});
    case 4: return Format("%.2d%s%.2d", {y - 1911, sep, m});
    default: return Format("%.3d%s%.2d", {y - 1911, sep, m});
    }
}

TDateTime ParseDateByType(const std::string& Text, int Type, const std::string& Sep)
{
    if (Trim(Text).empty()) return 0;
    std::string rest = Text;
    const std::string sep = FirstChar(Sep);
    int f[3];
    // Each of the first three fields becomes -1 when it is missing or not a number, so too few
    // fields fail the test below; anything after the third field is ignored.
    for (int& field : f) field = TryStrToInt(Trim(CutField(rest, sep))).value_or(-1);
    if (f[0] <= 0 || f[1] <= 0 || f[2] <= 0 || Type < 1 || Type > 5) return 0;
    // The year in 64 bits: a huge Republic-of-China year plus 1911 must
    // fail the date check, not overflow.
    std::int64_t year;
    int month, day;
    switch (Type) {
    case 1: year = f[0]; month = f[1]; day = f[2]; break;
    case 2: year = f[2]; month = f[0]; day = f[1]; break;
    case 3: year = f[2]; month = f[1]; day = f[0]; break;
    // Types 4 and 5 parse alike: a first field of 89 becomes year 2000.
    default: year = std::int64_t{f[0]} + 1911; month = f[1]; day = f[2]; break;
    }
    TDateTime first;
    // Encoding day 1 checks only year and month; the day is added afterwards.
    if (year > 9999 || !TryEncodeDate(static_cast<int>(year), month, 1, first)) return 0;
    // The day is not checked against the month: day 31 of a 30-day month
    // runs into the next month.
    return first + (day - 1);
}

TDateTime Date8ToDate(const std::string& Text)
{
    TDateTime result;
    // Unparsable text gives 0, the same value the date formatters treat as no date.
    return TryDate8(Text, result) ? result : 0;
}

// Empty text counts as valid; for the eight-character texts IsDate8 accepts, string order matches
// number order, so the comparison is a lower bound on the date.
bool IsValidDate8(const std::string& Text) { return Text.empty() || (IsDate8(Text) && Text >= "17530101"); }

std::string ShiftDate8(const Variant& Value, const std::string& Unit, int N)
{
    TDateTime date = 0;
    if (VarIsStr(Value)) {
        try {
            date = Date8ToDate(Value.AsString());
        } catch (const EPlatformError&) {
            return std::string();
        }
    } else if (Value.Type() == varDate) date = Value.AsDateTime();
    else return std::string();
    int y, m, d;
    if (date == 0 || !DecodeValidDate(date, y, m, d)) return std::string();

    TDateTime result;
    const std::string unit = UpperCase(Unit);
    if (unit == "Y") {
        const std::int64_t year = std::int64_t{y} + N;
        if (year < 1 || year > 9999) return std::string();
        // The day is clamped to the new month's length, so day 29 of February in a leap year
        // becomes day 28 a year later.
        d = std::min(d, DaysInMonth(static_cast<int>(year), m));
        if (!TryEncodeDate(static_cast<int>(year), m, d, result)) return std::string();
    } else if (unit == "M") {
        const long total = static_cast<long>(y) * 12 + m + N;
        long month = total % 12, year = total / 12;
        // Months are counted from a total: year 10, month 1 and N = -1 give total 120, month 0 and
        // year 10, which becomes month 12 of year 9.
        if (month == 0) {
            month = 12;
            year -= 1;
        }
        if (year < 1 || year > 9999) return std::string();
        d = std::min(d, DaysInMonth(static_cast<int>(year), static_cast<int>(month)));
        if (!TryEncodeDate(static_cast<int>(year), static_cast<int>(month), d, result)) return std::string();
    } else if (unit == "D") {
        // Any time of day is dropped before the days are added.
        result = std::trunc(date) + N;
        int ry, rm, rd;
        if (!DecodeValidDate(result, ry, rm, rd)) return std::string();
    } else {
        return std::string();
    }
    return FormatDateTime("yyyymmdd", result);
}

int DaysInMonth(int Year, int Month) { return DaysInAMonth(Year, Month); }

// Numbers and variants ------------------------------------------------------

int CompareFloat(double A, double B)
{
    // Both sides go through their shortest decimal text first, so values that
    // print alike compare alike whatever binary noise they carry.
    const double a = TryStrToFloat(FloatToStr(A)).value_or(A);
    const double b = TryStrToFloat(FloatToStr(B)).value_or(B);
    // The tolerance is absolute: after the round trip 1.00000000001 and 1 differ by 1e-11 and
    // compare equal.
    if (std::fabs(a - b) < 1e-10) return 0;
    return a < b ? -1 : 1;
}

double StrToFloatDefault(const std::string& Text, double Default) { return TryStrToFloat(Text).value_or(Default); }

Variant IfThenVar(bool Flag, const Variant& A, const Variant& B) { return Flag ? A : B; }

bool VarIsEmptyOrNull(const Variant& V) { return V.IsEmpty() || V.IsNull(); }

// Only this exact text counts; "localhost" is not recognised.
bool IsLocalHost(const std::string& Address) { return Address == "127.0.0.1"; }

std::string GetTempDir() { return os::GetTempPath(); }

// String kinds --------------------------------------------------------------

std::string WideToAnsiCP(const std::u16string& Text, int CodePage) { return Utf16ToUtf8(Text); }

// Both directions convert between UTF-8 and UTF-16.
std::u16string AnsiToWideCP(const std::string& Text, int CodePage) { return Utf8ToUtf16(Text); }

namespace {

// Converts the strings of V in place, element by element, so that after a
// failure everything before the failing element is already converted.
// toWide: wide strings (and a single 8-bit string) become wide strings
// checked through the 8-bit form; otherwise they become 8-bit strings.
void ConvertStrings(Variant& V, int CodePage, bool toWide, bool topLevel)
{
    if (V.IsArray()) {
        TVarArray& array = V.AsArray();
        // Inside arrays only wide strings are converted; 8-bit strings in an array are left as
        // they are.
        for (Variant& item : array.Items()) {
            if (item.IsWideString())
                item = toWide ? Variant(AnsiToWideCP(WideToAnsiCP(item.AsWideString(), CodePage), CodePage))
                              : Variant(WideToAnsiCP(item.AsWideString(), CodePage));
            else if (item.IsArray() && array.DimCount() == 1)
                ConvertStrings(item, CodePage, toWide, false);
        }
        return;
    }
    // A lone value that is neither an array nor a string is returned unchanged.
    if (!topLevel || !VarIsStr(V)) return;
    // An 8-bit string is first widened, then brought to the wanted kind.
    const std::u16string wide = V.IsWideString() ? V.AsWideString() : AnsiToWideCP(V.AsString(), CodePage);
    V = toWide ? Variant(AnsiToWideCP(WideToAnsiCP(wide, CodePage), CodePage)) : Variant(WideToAnsiCP(wide, CodePage));
}

Variant ConvertVariant(const Variant& V, int CodePage, bool toWide, const char* alertPrefix)
{
    Variant result = V;
    // Empty and null variants are returned unchanged, without conversion.
    if (VarIsEmptyOrNull(V)) return result;
    try {
        ConvertStrings(result, CodePage, toWide, true);
    } catch (const std::exception& e) {
        // The error is logged and the partly converted copy is still returned, so callers never
        // see the exception.
        WriteAlertLog("libstrs", alertPrefix + std::string(e.what()), "D");
    } catch (...) {
        WriteAlertLog("libstrs", alertPrefix + std::string("unknown error"), "D");
    }
    return result;
}

} // namespace

Variant VarWideToAnsi(const Variant& V, int CodePage) { return ConvertVariant(V, CodePage, false, "LINE[2735] "); }

Variant VarAnsiToWide(const Variant& V, int CodePage) { return ConvertVariant(V, CodePage, true, "LINE[115] "); }

// Published properties by name ----------------------------------------------

namespace {

const TPropInfo* FindProp(const TObject* Component, const std::string& Name, bool (*kindOk)(const TPropInfo&))
{
    // A property of the wrong kind is treated like a missing one.
    const TPropInfo* p = GetPropInfo(Component, Name);
    return p && kindOk(*p) ? p : nullptr;
}

bool IsStr(const TPropInfo& p) { return p.Kind == TTypeKind::tkString; }
bool IsOrd(const TPropInfo& p) { return p.IsOrdinal(); }
bool IsMethod(const TPropInfo& p) { return p.Kind == TTypeKind::tkMethod; }

} // namespace

// True for a property of any kind, unlike the typed getters and setters below.
bool HasProperty(const TObject* Component, const std::string& Name) { return GetPropInfo(Component, Name) != nullptr; }

std::string GetStrPropByName(const TObject* Component, const std::string& Name)
{
    const TPropInfo* p = FindProp(Component, Name, IsStr);
    // A missing property, one of another kind or one without a getter all give "", the same as an
    // empty value.
    return p && p->GetStr ? p->GetStr(*Component) : std::string();
}

void SetStrPropByName(TObject* Component, const std::string& Name, const std::string& Value)
{
    // The setters do nothing, and report nothing, when the property is missing, of another kind or
    // has no setter.
    if (const TPropInfo* p = FindProp(Component, Name, IsStr); p && p->SetStr) p->SetStr(*Component, Value);
}

std::int64_t GetOrdPropByName(const TObject* Component, const std::string& Name)
{
    const TPropInfo* p = FindProp(Component, Name, IsOrd);
    return p && p->GetOrd ? p->GetOrd(*Component) : 0;
}

void SetOrdPropByName(TObject* Component, const std::string& Name, std::int64_t Value)
{
    if (const TPropInfo* p = FindProp(Component, Name, IsOrd); p && p->SetOrd) p->SetOrd(*Component, Value);
}

TMethod GetMethodPropByName(const TObject* Component, const std::string& Name)
{
    const TPropInfo* p = FindProp(Component, Name, IsMethod);
    return p && p->GetMethod ? p->GetMethod(*Component) : TMethod{};
}

void SetMethodPropByName(TObject* Component, const std::string& Name, const TMethod& Value)
{
    if (const TPropInfo* p = FindProp(Component, Name, IsMethod); p && p->SetMethod) p->SetMethod(*Component, Value);
}

// Dataset fields ------------------------------------------------------------

bool SetFieldText(TField* Field, const std::string& Text, bool UseEditText)
{
    if (!Field) return false;
    struct TRestoreReadOnly {
        TField* F;
        bool Saved;
        // Restoring in a destructor puts back the saved ReadOnly flag even when SetEditText or
        // SetAsString throws.
        ~TRestoreReadOnly() { F->ReadOnly = Saved; }
    } restore{Field, Field->ReadOnly};
    // Cleared so that the write below can reach a field marked read-only.
    Field->ReadOnly = false;
    const TFieldType type = Field->DataType();
    if (UseEditText && (type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftFloat)) {
        Field->SetEditText(Text);
        // For these number types the text goes through the field's edit-text conversion instead of
        // SetAsString.
        return true;
    }
    std::string value = Text;
    // Only string fields have a size in bytes; number fields report 0 and
    // must not lose their text.
    if (type == TFieldType::ftString && Field->Size() > 0) {
        const int cp = os::GetACP();
        // The length is measured in bytes of the system code page, so a field of size 10 receives
        // at most 10 of those bytes.
        if (Field->Size() < os::CodePageByteLength(value, cp))
            value = os::TruncateToCodePageBytes(value, Field->Size(), cp);
    }
    Field->SetAsString(value);
    return true;
}

void SetFieldTextQuiet(TField* Field, const std::string& Text, bool UseEditText)
{
    if (!Field) return;
    struct TRestoreValidate {
        TField* F;
        TFieldNotifyEvent Saved;
        ~TRestoreValidate() { F->OnValidate = Saved; }
    } restore{Field, Field->OnValidate};
    // Cleared so that no validation handler runs for this write; the destructor above restores it
    // even when the write throws.
    Field->OnValidate = nullptr;
    // SetFieldText's result is dropped; a null field has already returned above.
    SetFieldText(Field, Text, UseEditText);
}
