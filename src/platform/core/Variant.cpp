/*
 * Implements the variant value: a TVarArray payload with bounds-checked indexing and resizing,
 * plus the Variant conversions, equality and free helpers built on them. Each AsXxx conversion
 * visits the stored alternative and either returns a value or raises EVariantError through
 * CastError, which names the current type and the target. AsInteger, AsBoolean, AsDateTime and
 * equality reuse AsInt64, AsDouble and AsWideString rather than parsing on their own, and text
 * kinds are always turned into AsString first. The free VarArray functions that take a variant
 * reach the array through AsArray, so they raise on a non-array, except VarArrayDimCount,
 * VarArrayCount and VarArrayItem, which check first.
 */
#include "platform/core/Variant.h"

#include <cmath>

#include "platform/core/Automation.h"
#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"

// ---------------------------------------------------------------------------
// TVarArray

TVarArray::TVarArray(std::vector<TVarArrayBound> bounds, TVarType elementType)
    : FBounds(std::move(bounds)), FElementType(elementType)
{
    // One or two dimensions only. A dimension may be empty, with its high bound one below its low
    // bound, but a high bound any lower is rejected.
    if (FBounds.empty() || FBounds.size() > 2) throw EVariantError("Variant array bounds error");
    std::size_t count = 1;
    for (const auto& b : FBounds) {
        if (b.HighBound < b.LowBound - 1) throw EVariantError("Variant array bounds error");
        // The slot count is the product of the dimension counts: bounds 1..3 and 0..1 give 3 * 2 =
        // 6 elements, all starting empty.
        count *= static_cast<std::size_t>(b.ElementCount());
    }
    FItems.resize(count);
}

std::size_t TVarArray::Count() const { return FItems.size(); }

const TVarArrayBound& TVarArray::Bound(int dim) const
{
    if (dim < 1 || dim > DimCount()) throw EVariantError("Variant array dimension out of range");
    return FBounds[dim - 1];
}

std::size_t TVarArray::Offset(int i) const
{
    if (DimCount() != 1) throw EVariantError("Variant array dimension out of range");
    const auto& b = FBounds[0];
    if (i < b.LowBound || i > b.HighBound) throw EVariantError("Variant or safe array index out of bounds");
    return static_cast<std::size_t>(i - b.LowBound);
}

std::size_t TVarArray::Offset(int i, int j) const
{
    if (DimCount() != 2) throw EVariantError("Variant array dimension out of range");
    const auto& b0 = FBounds[0];
    const auto& b1 = FBounds[1];
    if (i < b0.LowBound || i > b0.HighBound || j < b1.LowBound || j > b1.HighBound)
        throw EVariantError("Variant or safe array index out of bounds");
    // The first index varies fastest: with bounds 1..3 and 0..1, element (2, 1) sits at (2 - 1) +
    // (1 - 0) * 3 = 4.
    return static_cast<std::size_t>(i - b0.LowBound) +
           static_cast<std::size_t>(j - b1.LowBound) * static_cast<std::size_t>(b0.ElementCount());
}

// The DimCount check in Offset makes the one-index forms raise on a two-dimensional array, and the
// two-index forms raise on a one-dimensional one.
Variant& TVarArray::At(int i) { return FItems[Offset(i)]; }
const Variant& TVarArray::At(int i) const { return FItems[Offset(i)]; }
Variant& TVarArray::At(int i, int j) { return FItems[Offset(i, j)]; }
const Variant& TVarArray::At(int i, int j) const { return FItems[Offset(i, j)]; }

void TVarArray::Redim(int highBound)
{
    // A default-constructed TVarArray has no bounds and is refused here.
    if (FBounds.empty()) throw EVariantError("Variant is not an array");
    auto& last = FBounds.back();
    if (highBound < last.LowBound - 1) throw EVariantError("Variant array bounds error");
    // Only the last dimension changes, and it varies slowest, so existing offsets stay valid and
    // resize only adds or cuts at the end. Growing 3 x 2 to a high bound of 3 gives 3 x 4 = 12
    // slots; elements 0..5 keep their places and 6..11 are empty.
    last.HighBound = highBound;
    std::size_t count = 1;
    for (const auto& b : FBounds) count *= static_cast<std::size_t>(b.ElementCount());
    FItems.resize(count);
}

bool TVarArray::operator==(const TVarArray& other) const
{
    // The element type takes no part in the comparison; only the bounds and the elements do.
    return FBounds == other.FBounds && FItems == other.FItems;
}

// ---------------------------------------------------------------------------
// Variant

Variant::Variant(IAutoObjectPtr value)
{
    // A null pointer leaves the variant empty, so IsObject is false and AsObject gives a null
    // pointer back.
    if (value) FValue = std::move(value);
}

TVarType Variant::Type() const
{
    // The table is indexed by the Storage alternative index, so its order must match the
    // alternatives of Variant::Storage one for one.
    static constexpr TVarType types[] = {varEmpty,  varNull,   varBoolean, varInteger, varInt64,   varDouble,
                                         varDate,   varString, varOleStr,  varArray,   varDispatch};
    const TVarType t = types[FValue.index()];
    // An array reports varArray combined with its element type, e.g. 0x2000 | 0x000C = 0x200C for
    // VarArrayOf results.
    if (t == varArray) return static_cast<TVarType>(varArray | std::get<TVarArray>(FValue).ElementType());
    return t;
}

const char* VarTypeName(TVarType type)
{
    // Array codes carry the element type in their low bits and would match no case, so the array
    // bit is tested first.
    if (type & varArray) return "Array";
    switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varInteger: return "Integer";
    case varDouble: return "Double";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varBoolean: return "Boolean";
    case varInt64: return "Int64";
    case varString: return "String";
    default: return "Unknown";
    }
}

void Variant::CastError(const char* target) const
{
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(Type()) +
                        ") into type (" + target + ")");
}

std::string Variant::AsString() const
{
    return std::visit(
        [this](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // Booleans give "True"/"False" and integers their decimal digits. Wide strings convert
            // leniently, so bad UTF-16 never raises here. Null, arrays and objects reach
            // CastError.
            if constexpr (std::is_same_v<T, std::monostate>) return "";
            else if constexpr (std::is_same_v<T, bool>) return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, double>) return FloatToStr(v);
            else if constexpr (std::is_same_v<T, DateValue>) return DateTimeToStr(v.Value);
            else if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, std::u16string>) return Utf16ToUtf8Lenient(v);
            else CastError("String");
        },
        FValue);
}

std::u16string Variant::AsWideString() const
{
    if (const auto* w = std::get_if<std::u16string>(&FValue)) return *w;
    const std::string s = AsString();
    // Checking first makes an 8-bit text with invalid UTF-8 raise EVariantError naming OleStr,
    // instead of the EConvertError from Utf8ToUtf16.
    if (!IsValidUtf8(s)) CastError("OleStr");
    return Utf8ToUtf16(s);
}

namespace {

// Rounds to nearest, halves to even, as conversions of floats to integers do.
std::int64_t RoundToInt64(double d, bool& ok)
{
    // The bounds keep the cast to int64 defined; NaN and infinities fail the check. nearbyint
    // rounds in the current rounding mode, which by default sends ties to even: 2.5 gives 2, 3.5
    // gives 4.
    ok = std::isfinite(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18;
    return ok ? static_cast<std::int64_t>(std::nearbyint(d)) : 0;
}

} // namespace

std::int64_t Variant::AsInt64() const
{
    return std::visit(
        [this](const auto& v) -> std::int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return 0;
            else if constexpr (std::is_same_v<T, bool>) return v ? -1 : 0;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) return v;
            else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, DateValue>) {
                bool ok;
                std::int64_t r;
                if constexpr (std::is_same_v<T, double>) r = RoundToInt64(v, ok);
                else r = RoundToInt64(v.Value, ok);
                if (!ok) CastError("Int64");
                return r;
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>) {
                const std::string s = AsString();
                // Integer parsing comes first, so hex texts such as "$1F" give 31. Failing that, a
                // float text is rounded ("2.5" gives 2), and last, "True"/"False" in any case give
                // -1/0.
                if (auto i = TryStrToInt64(Trim(s))) return *i;
                if (auto d = TryStrToFloat(s)) {
                    bool ok;
                    const std::int64_t r = RoundToInt64(*d, ok);
                    if (ok) return r;
                }
                if (SameText(Trim(s), "True")) return -1;
                if (SameText(Trim(s), "False")) return 0;
                CastError("Int64");
            } else CastError("Int64");
        },
        FValue);
}

std::int32_t Variant::AsInteger() const
{
    const std::int64_t v = AsInt64();
    // The range is checked after the 64-bit conversion, so 3000000000 from a double or a text
    // raises instead of wrapping.
    if (v < INT32_MIN || v > INT32_MAX) CastError("Integer");
    return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const
{
    return std::visit(
        [this](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return 0.0;
            else if constexpr (std::is_same_v<T, bool>) return v ? -1.0 : 0.0;
            else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                return static_cast<double>(v);
            else if constexpr (std::is_same_v<T, double>) return v;
            else if constexpr (std::is_same_v<T, DateValue>) return v.Value;
            else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::u16string>) {
                const std::string s = AsString();
                // Float parsing comes first here. Integer parsing then catches hex texts: "$1F"
                // gives 31.0. "True"/"False" are not accepted here, unlike in AsInt64.
                if (auto d = TryStrToFloat(s)) return *d;
                if (auto i = TryStrToInt64(Trim(s))) return static_cast<double>(*i);
                CastError("Double");
            } else CastError("Double");
        },
        FValue);
}

bool Variant::AsBoolean() const
{
    if (const auto* b = std::get_if<bool>(&FValue)) return *b;
    if (IsString() || IsWideString()) {
        const std::string s = Trim(AsString());
        if (SameText(s, "True")) return true;
        if (SameText(s, "False")) return false;
        // After "True"/"False" in any case, any number text counts by its value: "0" gives false,
        // "0.5" gives true. Other texts raise.
        if (auto d = TryStrToFloat(s)) return *d != 0.0;
        CastError("Boolean");
    }
    // Empty is false. Numbers and dates are true when nonzero, so -1 and 0.1 both give true. Null,
    // arrays and objects raise.
    if (IsEmpty()) return false;
    if (VarIsNumeric(*this) || Type() == varDate) return AsDouble() != 0.0;
    CastError("Boolean");
}

double Variant::AsDateTime() const
{
    if (const auto* d = std::get_if<DateValue>(&FValue)) return d->Value;
    if (IsString() || IsWideString()) {
        // Texts convert through the short date format "yyyy/mm/dd" with an
        // optional "hh:nn:ss" time, as a typed date would be read.
        const std::string s = Trim(AsString());
        int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0;
        char sep1 = 0, sep2 = 0;
        TDateTime date, time = 0;
        // n counts the matched fields: 5 means a date alone, 8 a full time, and with 6 or 7 the
        // unread time parts stay 0. Both separators must be the same character, so a "/" paired
        // with a "-" raises.
        const int n = std::sscanf(s.c_str(), "%d%c%d%c%d %d:%d:%d", &y, &sep1, &m, &sep2, &d, &hh, &nn, &ss);
        if (n >= 5 && sep1 == sep2 && TryEncodeDate(y, m, d, date) && (n == 5 || TryEncodeTime(hh, nn, ss, 0, time)))
            return date + time;
        CastError("Date");
    }
    // Other kinds go through AsDouble: empty gives 0, Booleans give -1 or 0, and null, arrays and
    // objects raise with Double as the target.
    return AsDouble();
}

IAutoObjectPtr Variant::AsObject() const
{
    if (IsEmpty()) return nullptr;
    if (const auto* o = std::get_if<IAutoObjectPtr>(&FValue)) return *o;
    CastError("Dispatch");
}

TVarArray& Variant::AsArray()
{
    if (auto* a = std::get_if<TVarArray>(&FValue)) return *a;
    throw EVariantError("Variant is not an array");
}

const TVarArray& Variant::AsArray() const
{
    if (const auto* a = std::get_if<TVarArray>(&FValue)) return *a;
    throw EVariantError("Variant is not an array");
}

bool Variant::operator==(const Variant& other) const
{
    const bool numeric = VarIsNumeric(*this) || Type() == varDate;
    const bool otherNumeric = VarIsNumeric(other) || other.Type() == varDate;
    if (numeric && otherNumeric) {
        // A Boolean equals only a Boolean: True and -1 differ, though both convert to -1.0. Dates
        // and numbers compare as doubles, so a date holding 5.0 equals the integer 5.
        if (std::holds_alternative<bool>(FValue) != std::holds_alternative<bool>(other.FValue)) return false;
        return AsDouble() == other.AsDouble();
    }
    if (VarIsStr(*this) && VarIsStr(other)) {
        // Two 8-bit strings compare byte by byte. Mixed pairs go through UTF-16 and raise when the
        // 8-bit side is invalid UTF-8.
        if (IsString() && other.IsString()) return std::get<std::string>(FValue) == std::get<std::string>(other.FValue);
        return AsWideString() == other.AsWideString();
    }
    // The remaining pairs compare by alternative and value: arrays through TVarArray::operator==,
    // objects by pointer identity. Empty and 0 differ.
    return FValue == other.FValue;
}

// ---------------------------------------------------------------------------
// Free functions

TVarType VarType(const Variant& v) { return v.Type(); }

bool VarIsStr(const Variant& v) { return v.IsString() || v.IsWideString(); }

bool VarIsNumeric(const Variant& v)
{
    const TVarType t = v.Type();
    // Dates are not numeric here, so callers that accept them test varDate separately, as
    // operator== and AsBoolean do.
    return t == varBoolean || t == varInteger || t == varInt64 || t == varDouble;
}

std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType)
{
    // {1, 3, 0, 1} gives dimensions 1..3 and 0..1. An empty or odd list raises here; more than two
    // pairs raise in the TVarArray constructor.
    if (bounds.size() == 0 || bounds.size() % 2 != 0) throw EVariantError("Variant array bounds error");
    std::vector<TVarArrayBound> b;
    for (auto it = bounds.begin(); it != bounds.end(); it += 2) b.push_back({*it, *(it + 1)});
    return VarArrayCreate(b, elementType);
}

Variant VarArrayCreate(const std::vector<TVarArrayBound>& bounds, TVarType elementType)
{
    return Variant(TVarArray(bounds, elementType));
}

Variant VarArrayOf(std::vector<Variant> values)
{
    // An empty vector gives bounds 0..-1, which is an allowed empty dimension.
    TVarArray a({{0, static_cast<int>(values.size()) - 1}}, varVariant);
    // The moved vector holds exactly the number of elements the constructor allocated.
    a.Items() = std::move(values);
    return Variant(std::move(a));
}

int VarArrayDimCount(const Variant& v) { return v.IsArray() ? v.AsArray().DimCount() : 0; }
int VarArrayLowBound(const Variant& v, int dim) { return v.AsArray().Bound(dim).LowBound; }
int VarArrayHighBound(const Variant& v, int dim) { return v.AsArray().Bound(dim).HighBound; }
void VarArrayRedim(Variant& v, int highBound) { v.AsArray().Redim(highBound); }

int VarArrayCount(const Variant& v)
{
    // Two-dimensional arrays and non-arrays count 0, so VarArrayItem gives them unassigned.
    return VarArrayDimCount(v) == 1 ? VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1 : 0;
}

Variant VarArrayItem(const Variant& v, int k)
{
    if (k < 0 || k >= VarArrayCount(v)) return Variant();
    // k is shifted by the low bound: with low bound 5, k = 0 reads element 5. The element is
    // returned by value.
    return v[VarArrayLowBound(v, 1) + k];
}
