/*
 * Encodes variants into CBOR byte vectors and decodes them back. TCborWriter appends item heads
 * and values to its output vector: Value writes one variant in the layout below, and ValueSize
 * predicts that length without writing anything. TCborReader's constructor first walks the whole
 * input once in Check, checking the structure and charging element counts and estimated memory
 * against the limits. Only after that do the typed reads (ArrayHead, Int, Bytes, Skip) run, and
 * they rely on the counts already being consistent. TCborMessage indexes the fields of a top-level
 * map by name, and ReadVariant rebuilds a Variant recursively from a checked reader.
 */
#include "platform/midas/VariantCodec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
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

// Accepts only the scalar and container codes listed as array element types; anything else,
// including a code that itself carries the array flag, makes ReadVariant reject the array header.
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

// Estimated heap cost of a decoded value, generous for what the reads build:
// its slot in the parent (with the parent's spare capacity), a container's
// or string's own allocation, and a map key.
constexpr std::size_t Scalar = 32;
constexpr std::size_t Container = Scalar + 64;
// Charged instead of Container for a map key's text. A key "abc" therefore costs 96 + 3 bytes.
constexpr std::size_t Node = 96;
// The smallest variant document, [0], must not be estimated below the
// variant it makes.
static_assert(Container + Scalar >= sizeof(Variant));

// Decodes an IEEE half-precision value from its sign, 5-bit exponent and 10-bit mantissa. For
// example, 0x3C00 has exponent 15 and mantissa 0, giving ldexp(1024, -10) = 1.0. Exponent 0 gives
// subnormals of mantissa·2^-24, and exponent 31 gives infinity or NaN.
double HalfFloat(std::uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent != 31)
        value = std::ldexp(mantissa + 1024, exponent - 25);
    else
        value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    // The sign is applied last, so 0x8000 decodes to -0.0 rather than 0.0.
    return (half & 0x8000) ? -value : value;
}

} // namespace

// Writes the head in the smallest of 1, 2, 4 or 8 big-endian argument bytes, with additional info
// 24 to 27. For example, 300 with major 0 becomes 0x19 0x01 0x2C.
void TCborWriter::LongHead(std::uint8_t major, std::uint64_t argument)
{
    const auto type = static_cast<std::uint8_t>(major << 5);
    const int size = argument <= UINT8_MAX ? 1 : argument <= UINT16_MAX ? 2 : argument <= UINT32_MAX ? 4 : 8;
    std::uint8_t head[9];
    head[0] = static_cast<std::uint8_t>(type | (size == 1 ? 24 : size == 2 ? 25 : size == 4 ? 26 : 27));
    for (int i = 0; i < size; ++i) head[1 + i] = static_cast<std::uint8_t>(argument >> (8 * (size - 1 - i)));
    FOut.insert(FOut.end(), head, head + 1 + size);
}

void TCborWriter::Bytes(const std::uint8_t* data, std::size_t size)
{
    Head(2, size);
    FOut.insert(FOut.end(), data, data + size);
}

// Negative values use major type 1 with argument -1-value. Computing -(value+1) keeps INT64_MIN
// from overflowing: it maps to INT64_MAX, and -1 maps to 0.
void TCborWriter::Int(std::int64_t value)
{
    if (value >= 0)
        Head(0, static_cast<std::uint64_t>(value));
    else
        Head(1, static_cast<std::uint64_t>(-(value + 1)));
}

// Always writes a full 9-byte float64 (0xFB plus big-endian bits), so every double, NaN payloads
// included, round-trips exactly. ValueSize counts these 9 bytes.
void TCborWriter::Double(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint8_t item[9] = {0xFB};
    for (int i = 0; i < 8; ++i) item[1 + i] = static_cast<std::uint8_t>(bits >> (8 * (7 - i)));
    FOut.insert(FOut.end(), item, item + sizeof item);
}

namespace {

// Bytes of a head as ValueSize counts them: inline below 24, then 2, 3, 5 or 9 bytes. For example,
// 300 takes 3.
std::size_t HeadSize(std::uint64_t argument)
{
    return argument < 24 ? 1 : argument <= UINT8_MAX ? 2 : argument <= UINT16_MAX ? 3 : argument <= UINT32_MAX ? 5 : 9;
}

std::size_t IntSize(std::int64_t value)
{
    // Uses the same negation as TCborWriter::Int, so -1 costs 1 byte and INT64_MIN costs 9.
    return HeadSize(value >= 0 ? static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(-(value + 1)));
}

} // namespace

// Mirrors Value item for item, recursing into array elements, so the result is the length Value
// would append. Types Value refuses count 0.
std::size_t TCborWriter::ValueSize(const Variant& value)
{
    const TVarType type = value.Type();
    const auto& v = value.Value();
    if (value.IsArray()) {
        const TVarArray& a = value.AsArray();
        // An array is a 3-item array head (1 byte), the flagged element type, the bounds array
        // head, and then each low and high bound.
        std::size_t size = 1 + IntSize(varArray | a.ElementType()) + HeadSize(2 * static_cast<std::size_t>(a.DimCount()));
        for (int d = 1; d <= a.DimCount(); ++d) size += IntSize(a.Bound(d).LowBound) + IntSize(a.Bound(d).HighBound);
        size += HeadSize(a.Items().size());
        for (const Variant& item : a.Items()) size += ValueSize(item);
        return size;
    }
    // The 1- or 2-item array head takes one byte; varString's code 256 alone takes 3.
    const std::size_t tagged = 1 + IntSize(type); // [type, ...]
    switch (type) {
    case varEmpty:
    case varNull: return tagged;
    case varBoolean: return tagged + 1;
    case varInteger: return tagged + IntSize(std::get<std::int32_t>(v));
    case varInt64: return tagged + IntSize(std::get<std::int64_t>(v));
    case varDouble:
    case varDate: return tagged + 9;
    // For example, "abc" costs (1 + 3) for the tag, 1 for the byte-string head and 3 for the
    // bytes: 8 in all.
    case varString: return tagged + HeadSize(std::get<std::string>(v).size()) + std::get<std::string>(v).size();
    case varOleStr: {
        const std::size_t bytes = std::get<std::u16string>(v).size() * 2;
        return tagged + HeadSize(bytes) + bytes;
    }
    default: return 0;
    }
}

// Appends exactly the layout above, recursing into array items in their stored order. Nothing is
// written for a type it refuses.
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
        // Each UTF-16 unit becomes two bytes, low byte first. The output is resized once and then
        // filled in place.
        Head(2, s.size() * 2);
        std::size_t at = FOut.size();
        FOut.resize(at + s.size() * 2);
        for (const char16_t c : s) {
            FOut[at++] = static_cast<std::uint8_t>(c & 0xFF);
            FOut[at++] = static_cast<std::uint8_t>(c >> 8);
        }
        return;
    }
    case varDispatch:
        throw EOleError("An automation object cannot be passed over a socket connection");
    default:
        throw EOleError(std::string("Variant type ") + VarTypeName(type) + " cannot be passed over a socket connection");
    }
}

// ---------------------------------------------------------------------------
// TCborReader

TCborReader::TCborReader(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits) : FBytes(bytes)
{
    // The whole input is validated before any typed read. Check leaves FPos at the end, so it is
    // reset to 0 afterwards.
    Check(limits);
    FPos = 0;
}

void TCborReader::Malformed(const std::string& what) const { throw EOleError(std::string(FContext) + ": " + what); }

// Additional info 24 to 27 selects 1, 2, 4 or 8 argument bytes; for example, info 25 reads two
// bytes big-endian. The end check requires the head byte plus its argument bytes to fit in the
// input.
std::uint64_t TCborReader::LongArgument(std::size_t& headSize) const
{
    if (FPos >= FBytes.size()) Malformed("unexpected end");
    const std::uint8_t info = FBytes[FPos] & 0x1F;
    if (info == 31) Malformed("indefinite lengths are not accepted");
    if (info > 27) Malformed("reserved item head");
    const std::size_t size = std::size_t{1} << (info - 24);
    if (size >= FBytes.size() - FPos) Malformed("unexpected end");
    std::uint64_t argument = 0;
    for (std::size_t i = 1; i <= size; ++i) argument = (argument << 8) | FBytes[FPos + i];
    headSize = 1 + size;
    return argument;
}

// A single iterative pass, using a stack of pending item counts instead of recursion, so nesting
// is limited to MaxCborDepth. Each item is charged one element and an estimated memory cost before
// the next is read.
void TCborReader::Check(const TDecodeLimits& limits)
{
    FContext = "Malformed CBOR document";
    std::size_t elements = 0, memory = 0, reserved = 0;
    // The memory at which the limit or the next reservation is due.
    const auto nextCheck = [&] {
        // The threshold at which take has more to do than add. Below it, an item only increments
        // the counters.
        return limits.Reserve ? std::min(limits.MaxMemory, reserved + ReserveStep) : limits.MaxMemory;
    };
    std::size_t memoryCheck = nextCheck();
    const auto take = [&](std::size_t bytes) {
        if (++elements > limits.MaxElements)
            throw EOleError("Message of more than " + std::to_string(limits.MaxElements) + " elements refused");
        memory += bytes;
        if (memory <= memoryCheck) return;
        if (memory > limits.MaxMemory)
            throw EOleError("Message needing more than " + std::to_string(limits.MaxMemory) +
                            " bytes to decode refused");
        // Reserves whole steps until reserved + ReserveStep covers the memory charged. A refused
        // reservation ends the decode.
        while (limits.Reserve && memory > reserved + ReserveStep) {
            if (!limits.Reserve(ReserveStep))
                throw EOleError("The server is busy: too much data in transit; try again later");
            reserved += ReserveStep;
        }
        memoryCheck = nextCheck();
    };
    // Items still to come in each open array or map; depth 0 is the document.
    std::uint64_t pending[MaxCborDepth + 1];
    bool inMap[MaxCborDepth + 1];
    int depth = 0;
    // The document itself is exactly one item.
    pending[0] = 1;
    inMap[0] = false;
    const std::size_t size = FBytes.size();
    FPos = 0;
    for (;;) {
        while (pending[depth] == 0 && depth > 0) --depth;
        if (pending[depth] == 0) break;
        // A map counts 2·pairs items down, so an even remainder marks a key. With one pair,
        // pending goes 2 (key) then 1 (value).
        const bool isKey = inMap[depth] && pending[depth] % 2 == 0;
        --pending[depth];
        std::size_t head = 0;
        const std::uint64_t argument = Argument(head);
        const std::uint8_t initial = FBytes[FPos];
        const int major = initial >> 5;
        if (isKey && major != 3) Malformed("map key is no text");
        // Bytes left after this item's head, against which claimed lengths and counts are checked.
        const std::uint64_t rest = size - FPos - head; // every item takes at least one byte
        switch (major) {
        case 0:
        case 1:
            take(Scalar);
            break;
        case 2:
        case 3:
            // A string's length must fit in what remains before it is charged and stepped over.
            if (argument > rest) Malformed("unexpected end");
            take((isKey ? Node : Container) + argument);
            FPos += argument;
            break;
        case 4:
        case 5:
            if (depth == MaxCborDepth) throw EOleError("Malformed CBOR document: nested too deeply");
            // Each array item needs at least one byte and each map pair two, so huge counts are
            // rejected before they enter pending. Dividing rest by 2 avoids overflowing
            // 2·argument: a map claiming 2^63 pairs with 10 bytes left fails here.
            if (argument > rest || (major == 5 && argument > rest / 2)) Malformed("unexpected end");
            take(Container);
            ++depth;
            pending[depth] = major == 5 ? 2 * argument : argument;
            inMap[depth] = major == 5;
            break;
        case 6:
            // Malformed always throws, so this case never falls into the next.
            Malformed("tags are not accepted");
        default:
            // false, true, null and floats of 16, 32 and 64 bits.
            if (initial < 0xF4 || initial == 0xF7 || initial == 0xF8 || initial > 0xFB)
                Malformed("unsupported simple value");
            take(Scalar);
            break;
        }
        FPos += head;
    }
    // Anything after the single top-level item is rejected.
    if (FPos != size) Malformed("bytes after the end of the document");
    // From here on, errors raised by the typed reads name the variant layout rather than the CBOR
    // layer.
    FContext = "Malformed variant document";
}

std::size_t TCborReader::ArrayHead(const char* what) { return static_cast<std::size_t>(ReadHead(TKind::Array, what)); }

std::size_t TCborReader::MapHead(const char* what) { return static_cast<std::size_t>(ReadHead(TKind::Map, what)); }

std::string_view TCborReader::Text(const char* what)
{
    const auto n = static_cast<std::size_t>(ReadHead(TKind::Text, what));
    // The view points into the input bytes and lives only as long as their storage. No UTF-8
    // validation is done.
    const std::string_view text(reinterpret_cast<const char*>(FBytes.data() + FPos), n);
    FPos += n;
    return text;
}

std::span<const std::uint8_t> TCborReader::Bytes(const char* what)
{
    const auto n = static_cast<std::size_t>(ReadHead(TKind::Bytes, what));
    const auto bytes = FBytes.subspan(FPos, n);
    FPos += n;
    return bytes;
}

// Accepts both major types 0 and 1. Magnitudes above INT64_MAX are refused, so results span
// exactly INT64_MIN (argument INT64_MAX, negative) to INT64_MAX.
std::int64_t TCborReader::Int(const char* what)
{
    if (!IsInteger()) Malformed(what);
    const bool negative = Kind() == TKind::Negative;
    std::size_t head = 0;
    const std::uint64_t argument = Argument(head);
    if (argument > static_cast<std::uint64_t>(INT64_MAX)) Malformed("integer out of range");
    FPos += head;
    return negative ? -1 - static_cast<std::int64_t>(argument) : static_cast<std::int64_t>(argument);
}

bool TCborReader::Bool(const char* what)
{
    if (!IsBool()) Malformed(what);
    // 0xF5 is CBOR true; any other byte IsBool accepts reads as false.
    return FBytes[FPos++] == 0xF5;
}

// Integers and all three float widths are accepted. Integers above 2^53 are rounded by the
// conversion to double. For example, 0xF9 0x3C 0x00 returns 1.0.
double TCborReader::Number(const char* what)
{
    if (!IsNumber()) Malformed(what);
    const std::uint8_t initial = FBytes[FPos];
    std::size_t head = 0;
    const std::uint64_t argument = Argument(head);
    FPos += head;
    if (initial < 0x20) return static_cast<double>(argument);
    if (initial < 0x40) return -1.0 - static_cast<double>(argument);
    if (initial == 0xF9) return HalfFloat(static_cast<std::uint16_t>(argument));
    if (initial == 0xFA) {
        float f;
        const auto bits = static_cast<std::uint32_t>(argument);
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    double d;
    std::memcpy(&d, &argument, sizeof d);
    return d;
}

// Steps over one complete item: strings by their length, while arrays add their count and maps
// twice theirs to the items still to pass. For {"a": [1, 2]}, left goes 1, 2, 1, 2, 1, 0.
void TCborReader::Skip()
{
    // The document is well formed: only the counts of items matter.
    std::uint64_t left = 1;
    while (left > 0) {
        --left;
        std::size_t head = 0;
        const std::uint64_t argument = Argument(head);
        const int major = FBytes[FPos] >> 5;
        FPos += head;
        if (major == 2 || major == 3)
            FPos += static_cast<std::size_t>(argument);
        else if (major == 4)
            left += argument;
        else if (major == 5)
            left += 2 * argument;
    }
}

// For each requested name, records where its value begins. Unmatched names keep NoField, and with
// a duplicated key the last occurrence wins. A document that is not a map leaves every field
// unset.
TCborMessage::TCborMessage(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits,
                           std::span<const std::string_view> names)
    : FIn(bytes, limits)
{
    if (names.size() > MaxFields) throw EOleError("A message reads at most " + std::to_string(MaxFields) + " fields");
    std::fill(std::begin(FAt), std::end(FAt), NoField);
    FIsMap = FIn.IsMap();
    if (!FIsMap) return;
    const std::size_t count = FIn.MapHead("map expected");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view key = FIn.Text("map key is no text");
        for (std::size_t n = 0; n < names.size(); ++n)
            if (names[n] == key) FAt[n] = FIn.Position();
        FIn.Skip();
    }
}

// ---------------------------------------------------------------------------
// Variants

Variant ReadVariant(TCborReader& in)
{
    // Every variant is an array, so recursion depth through nested array variants stays within the
    // nesting Check allowed.
    const std::size_t size = in.ArrayHead("variant expected");
    if (size == 0) in.Malformed("variant expected");
    const std::int64_t type = in.Int("integer expected");
    // Any code with the array flag is an array; the remaining bits are the element type.
    if (type & varArray) {
        const std::int64_t elementType = type & ~static_cast<std::int64_t>(varArray);
        if (!IsElementType(elementType) || size != 3) in.Malformed("bad array header");
        const std::size_t boundItems = in.ArrayHead("bad array bounds");
        if (boundItems != 2 && boundItems != 4) in.Malformed("bad array bounds");
        std::vector<TVarArrayBound> bounds;
        std::uint64_t count = 1;
        for (std::size_t i = 0; i < boundItems; i += 2) {
            const std::int64_t low = in.Int("integer expected"), high = in.Int("integer expected");
            // Bounds must be such that TVarArray can compute element counts
            // in int without overflow.
            if (low <= INT_MIN || low > INT_MAX || high > INT_MAX || high < low - 1 || high - low + 1 > INT_MAX)
                in.Malformed("bad array bounds");
            bounds.push_back({static_cast<int>(low), static_cast<int>(high)});
            // Each factor is at most INT_MAX and there are at most two dimensions, so the product
            // cannot overflow. Bounds 1..3 and 0..1 give 6 items. An empty dimension (high = low -
            // 1) gives 0.
            count *= static_cast<std::uint64_t>(high - low + 1);
        }
        // Checked before the array is allocated: the bounds cannot claim more
        // elements than the document carries.
        if (count != in.ArrayHead("bad array bounds")) in.Malformed("array element count does not match its bounds");
        TVarArray array(std::move(bounds), static_cast<TVarType>(elementType));
        // Items are read in storage order, each one a full nested variant.
        for (Variant& item : array.Items()) item = ReadVariant(in);
        return Variant(std::move(array));
    }
    const auto expectSize = [&](std::size_t n) {
        if (size != n) in.Malformed("wrong item count for type " + std::to_string(type));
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
        return Variant(in.Bool("Boolean expected"));
    case varInteger: {
        expectSize(2);
        const std::int64_t n = in.Int("integer expected");
        // Values outside 32 bits are refused rather than truncated.
        if (n < INT32_MIN || n > INT32_MAX) in.Malformed("integer out of range");
        return Variant(static_cast<std::int32_t>(n));
    }
    case varInt64:
        expectSize(2);
        return Variant(in.Int("integer expected"));
    case varDouble:
    case varDate: {
        expectSize(2);
        const double d = in.Number("number expected");
        // A date is carried as its double value and rebuilt through FromDateTime.
        return type == varDate ? Variant::FromDateTime(d) : Variant(d);
    }
    case varString: {
        expectSize(2);
        const auto bytes = in.Bytes("byte string expected");
        return Variant(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case varOleStr: {
        expectSize(2);
        const auto bytes = in.Bytes("byte string expected");
        if (bytes.size() % 2 != 0) in.Malformed("odd length of a wide string");
        std::u16string s(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        return Variant(std::move(s));
    }
    default:
        // Malformed throws, so no value is returned on this path.
        in.Malformed("unknown variant type " + std::to_string(type));
    }
}

std::vector<std::uint8_t> EncodeVariant(const Variant& value)
{
    std::vector<std::uint8_t> bytes;
    // The writer appends to bytes, which starts empty and so holds only this variant.
    TCborWriter(bytes).Value(value);
    return bytes;
}

Variant DecodeVariant(std::span<const std::uint8_t> bytes)
{
    // The reader is built with its default limits, so Check runs before ReadVariant reads
    // anything.
    TCborReader in(bytes);
    return ReadVariant(in);
}

} // namespace midas
