#include "platform/midas/VariantCodec.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/midas/internal/MidasInternal.h"

// Layout of one variant: a CBOR array whose first item is the variant type
// code (the classic numbers of TVarType):
//   [0]                       empty
//   [1]                       null
//   [11, bool]                Boolean
//   [3, int] / [20, int]      32- / 64-bit integer
//   [5, float] / [7, float]   double / date-time
//   [256, bytes]              8-bit string, its bytes as they are
//   [8, bytes]                wide string, UTF-16LE code units (lone surrogates survive)
//   [0x2000|elem, [low1, high1 (, low2, high2)], [items...]]
//                             array: element type, bounds per dimension, items
//                             in storage order (first index fastest)
// Strings travel as byte strings rather than text so that no content is
// rejected or altered by UTF-8 validation.

namespace midas {

namespace {

[[noreturn]] void Malformed(const std::string& what)
{
    throw EOleError("Malformed variant document: " + what);
}

bool IsElementType(std::int64_t t)
{
    switch (t) {
    case varEmpty: case varNull: case varInteger: case varDouble: case varDate: case varOleStr:
    case varDispatch: case varBoolean: case varVariant: case varInt64: case varString:
        return true;
    default:
        return false;
    }
}

std::int64_t ItemInt(const json& j, std::size_t index)
{
    if (index >= j.size() || !j[index].is_number_integer()) Malformed("integer expected");
    if (j[index].is_number_unsigned() && j[index].get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        Malformed("integer out of range");
    return j[index].get<std::int64_t>();
}

} // namespace

void TCborWriter::Head(std::uint8_t major, std::uint64_t argument)
{
    const std::uint8_t type = static_cast<std::uint8_t>(major << 5);
    int bytes = 0;
    if (argument < 24) {
        FOut.push_back(static_cast<std::uint8_t>(type | argument));
        return;
    }
    if (argument <= UINT8_MAX) {
        FOut.push_back(type | 24);
        bytes = 1;
    } else if (argument <= UINT16_MAX) {
        FOut.push_back(type | 25);
        bytes = 2;
    } else if (argument <= UINT32_MAX) {
        FOut.push_back(type | 26);
        bytes = 4;
    } else {
        FOut.push_back(type | 27);
        bytes = 8;
    }
    for (int i = bytes - 1; i >= 0; --i) FOut.push_back(static_cast<std::uint8_t>(argument >> (8 * i)));
}

void TCborWriter::Text(std::string_view text)
{
    Head(3, text.size());
    FOut.insert(FOut.end(), text.begin(), text.end());
}

void TCborWriter::Bytes(const std::uint8_t* data, std::size_t size)
{
    Head(2, size);
    FOut.insert(FOut.end(), data, data + size);
}

void TCborWriter::Int(std::int64_t value)
{
    if (value >= 0)
        Head(0, static_cast<std::uint64_t>(value));
    else
        Head(1, static_cast<std::uint64_t>(-(value + 1)));
}

void TCborWriter::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    FOut.push_back(0xFB);
    for (int i = 7; i >= 0; --i) FOut.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void TCborWriter::Value(const Variant& value)
{
    const TVarType type = value.Type();
    const auto& v = value.Value();
    if (value.IsArray()) {
        const TVarArray& a = value.AsArray();
        Array(3);
        Int(varArray | a.ElementType());
        Array(2 * static_cast<std::size_t>(a.DimCount()));
        for (int d = 1; d <= a.DimCount(); ++d) {
            Int(a.Bound(d).LowBound);
            Int(a.Bound(d).HighBound);
        }
        Array(a.Items().size());
        for (const Variant& item : a.Items()) Value(item);
        return;
    }
    switch (type) {
    case varEmpty:
    case varNull:
        Array(1);
        Int(type);
        return;
    case varBoolean:
        Array(2);
        Int(type);
        Bool(std::get<bool>(v));
        return;
    case varInteger:
        Array(2);
        Int(type);
        Int(std::get<std::int32_t>(v));
        return;
    case varInt64:
        Array(2);
        Int(type);
        Int(std::get<std::int64_t>(v));
        return;
    case varDouble:
        Array(2);
        Int(type);
        Double(std::get<double>(v));
        return;
    case varDate:
        Array(2);
        Int(type);
        Double(std::get<Variant::DateValue>(v).Value);
        return;
    case varString: {
        const std::string& s = std::get<std::string>(v);
        Array(2);
        Int(type);
        Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        return;
    }
    case varOleStr: {
        const std::u16string& s = std::get<std::u16string>(v);
        Array(2);
        Int(type);
        Head(2, s.size() * 2);
        for (const char16_t c : s) {
            FOut.push_back(static_cast<std::uint8_t>(c & 0xFF));
            FOut.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return;
    }
    case varDispatch:
        throw EOleError("An automation object cannot be passed over a socket connection");
    default:
        throw EOleError(std::string("Variant type ") + VarTypeName(type) + " cannot be passed over a socket connection");
    }
}

Variant VariantFromJson(const json& j)
{
    if (!j.is_array() || j.empty()) Malformed("variant expected");
    const std::int64_t type = ItemInt(j, 0);
    if (type & varArray) {
        const std::int64_t elementType = type & ~static_cast<std::int64_t>(varArray);
        if (!IsElementType(elementType) || j.size() != 3) Malformed("bad array header");
        const json& b = j[1];
        const json& items = j[2];
        if (!b.is_array() || (b.size() != 2 && b.size() != 4) || !items.is_array()) Malformed("bad array bounds");
        std::vector<TVarArrayBound> bounds;
        std::uint64_t count = 1;
        for (std::size_t i = 0; i < b.size(); i += 2) {
            const std::int64_t low = ItemInt(b, i), high = ItemInt(b, i + 1);
            // Bounds must be such that TVarArray can compute element counts
            // in int without overflow.
            if (low <= INT_MIN || low > INT_MAX || high > INT_MAX || high < low - 1 || high - low + 1 > INT_MAX)
                Malformed("bad array bounds");
            bounds.push_back({static_cast<int>(low), static_cast<int>(high)});
            count *= static_cast<std::uint64_t>(high - low + 1);
        }
        // Checked before the array is allocated: the bounds cannot claim more
        // elements than the document carries.
        if (count != items.size()) Malformed("array element count does not match its bounds");
        TVarArray array(std::move(bounds), static_cast<TVarType>(elementType));
        for (std::size_t i = 0; i < items.size(); ++i) array.Items()[i] = VariantFromJson(items[i]);
        return Variant(std::move(array));
    }
    const auto expectSize = [&](std::size_t n) {
        if (j.size() != n) Malformed("wrong item count for type " + std::to_string(type));
    };
    switch (type) {
    case varEmpty:
        expectSize(1);
        return Variant();
    case varNull:
        expectSize(1);
        return Variant::Null();
    case varBoolean:
        expectSize(2);
        if (!j[1].is_boolean()) Malformed("Boolean expected");
        return Variant(j[1].get<bool>());
    case varInteger: {
        expectSize(2);
        const std::int64_t n = ItemInt(j, 1);
        if (n < INT32_MIN || n > INT32_MAX) Malformed("integer out of range");
        return Variant(static_cast<std::int32_t>(n));
    }
    case varInt64:
        expectSize(2);
        return Variant(ItemInt(j, 1));
    case varDouble:
    case varDate: {
        expectSize(2);
        if (!j[1].is_number()) Malformed("number expected");
        const double d = j[1].get<double>();
        return type == varDate ? Variant::FromDateTime(d) : Variant(d);
    }
    case varString: {
        expectSize(2);
        if (!j[1].is_binary()) Malformed("byte string expected");
        const auto& bytes = j[1].get_binary();
        return Variant(std::string(bytes.begin(), bytes.end()));
    }
    case varOleStr: {
        expectSize(2);
        if (!j[1].is_binary()) Malformed("byte string expected");
        const auto& bytes = j[1].get_binary();
        if (bytes.size() % 2 != 0) Malformed("odd length of a wide string");
        std::u16string s(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return Variant(std::move(s));
    }
    default:
        Malformed("unknown variant type " + std::to_string(type));
    }
}

namespace {

// Builds the tree like nlohmann's own DOM parser but refuses to nest deeper
// than MaxCborDepth and to go beyond the limits: returning false stops the
// reader before it builds any more.
class TLimitedSax {
public:
    TLimitedSax(json& root, const TDecodeLimits& limits) : FDom(root, true), FLimits(limits) {}
    bool null() { return Take(Scalar) && FDom.null(); }
    bool boolean(bool v) { return Take(Scalar) && FDom.boolean(v); }
    bool number_integer(json::number_integer_t v) { return Take(Scalar) && FDom.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return Take(Scalar) && FDom.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return Take(Scalar) && FDom.number_float(v, s); }
    bool string(json::string_t& v) { return Take(Container + v.size()) && FDom.string(v); }
    bool binary(json::binary_t& v) { return Take(Container + v.size()) && FDom.binary(v); }
    bool start_object(std::size_t n) { return Enter() && Take(Container) && FDom.start_object(n); }
    bool key(json::string_t& v) { return Take(Node + v.size()) && FDom.key(v); }
    bool end_object() { --FDepth; return FDom.end_object(); }
    bool start_array(std::size_t n) { return Enter() && Take(Container) && FDom.start_array(n); }
    bool end_array() { --FDepth; return FDom.end_array(); }
    bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& e)
    {
        return FDom.parse_error(pos, token, e);
    }
    // Why the reader was stopped; empty when it was not.
    const std::string& Refusal() const { return FRefusal; }

private:
    // Estimated heap cost of a value: its slot in the parent (with the
    // parent's spare capacity), a container's or string's own allocation,
    // and a map entry's node.
    static constexpr std::size_t Scalar = 2 * sizeof(json);
    static constexpr std::size_t Container = Scalar + 64;
    static constexpr std::size_t Node = 96;

    bool Enter()
    {
        if (++FDepth > MaxCborDepth) FRefusal = "Malformed CBOR document: nested too deeply";
        return FRefusal.empty();
    }
    bool Take(std::size_t bytes)
    {
        if (++FElements > FLimits.MaxElements) {
            FRefusal = "Message of more than " + std::to_string(FLimits.MaxElements) + " elements refused";
            return false;
        }
        FMemory += bytes;
        if (FMemory > FLimits.MaxMemory) {
            FRefusal = "Message needing more than " + std::to_string(FLimits.MaxMemory) + " bytes to decode refused";
            return false;
        }
        while (FLimits.Reserve && FMemory > FReserved + ReserveStep) {
            if (!FLimits.Reserve(ReserveStep)) {
                FRefusal = "The server is busy: too much data in transit; try again later";
                return false;
            }
            FReserved += ReserveStep;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> FDom;
    const TDecodeLimits& FLimits;
    int FDepth = 0;
    std::size_t FElements = 0;
    std::size_t FMemory = 0;
    std::size_t FReserved = 0;
    std::string FRefusal;
};

} // namespace

json ParseCbor(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits)
{
    json result;
    TLimitedSax sax(result, limits);
    bool ok = false;
    try {
        ok = json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::detail::input_format_t::cbor, true);
    } catch (const json::exception& e) {
        throw EOleError(std::string("Malformed CBOR document: ") + e.what());
    }
    if (!sax.Refusal().empty()) throw EOleError(sax.Refusal());
    if (!ok) throw EOleError("Malformed CBOR document");
    return result;
}

std::vector<std::uint8_t> EncodeVariant(const Variant& value)
{
    std::vector<std::uint8_t> bytes;
    TCborWriter(bytes).Value(value);
    return bytes;
}

Variant DecodeVariant(std::span<const std::uint8_t> bytes) { return VariantFromJson(ParseCbor(bytes)); }

} // namespace midas
