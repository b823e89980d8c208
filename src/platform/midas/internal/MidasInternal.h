#pragma once
// Internal to platform_midas: a CBOR writer for variants and messages, and a
// CBOR reader that checks a whole document before anything is read from it:
// well formed, nested no deeper than a limit (so a hostile document cannot
// exhaust the stack), and within limits on its elements and on the memory
// its values take once decoded. Values are then read straight into variants
// and the fields of messages, with no tree built in between.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

namespace midas {

// Deepest nesting of CBOR arrays and maps accepted in one document.
inline constexpr int MaxCborDepth = 128;

struct TDecodeLimits {
    std::size_t MaxElements = std::numeric_limits<std::size_t>::max(); // values, keys, arrays and maps
    std::size_t MaxMemory = std::numeric_limits<std::size_t>::max();   // estimated bytes of the decoded values
    // Asked for each further ReserveStep of estimated memory beyond the
    // first; answering false refuses the document ("server busy").
    std::function<bool(std::size_t bytes)> Reserve;
};
inline constexpr std::size_t ReserveStep = std::size_t{1} << 20;

// Writes CBOR straight into a byte buffer, without building a tree first:
// the messages a connection sends are written with it.
class TCborWriter {
public:
    explicit TCborWriter(std::vector<std::uint8_t>& out) : FOut(out) {}
    void Array(std::size_t count) { Head(4, count); }
    void Map(std::size_t count) { Head(5, count); }
    void Text(std::string_view text)
    {
        Head(3, text.size());
        FOut.insert(FOut.end(), text.begin(), text.end());
    }
    // A map entry of a text key and a text value.
    void Entry(std::string_view key, std::string_view value)
    {
        Text(key);
        Text(value);
    }
    void Bytes(const std::uint8_t* data, std::size_t size);
    void Int(std::int64_t value);
    void Bool(bool value) { FOut.push_back(value ? 0xF5 : 0xF4); }
    void Double(double value);
    // One variant document; raises EOleError for an automation object.
    void Value(const Variant& value);
    // The bytes Value writes for the value, counted without writing them (0
    // for a value Value refuses), so a reply can be weighed before it is built.
    static std::size_t ValueSize(const Variant& value);

private:
    void Head(std::uint8_t major, std::uint64_t argument)
    {
        if (argument < 24)
            FOut.push_back(static_cast<std::uint8_t>((major << 5) | argument));
        else
            LongHead(major, argument);
    }
    void LongHead(std::uint8_t major, std::uint64_t argument);
    std::vector<std::uint8_t>& FOut;
};

// Reads one CBOR document. The constructor walks all of it once, without
// allocating, and raises EOleError when it is malformed (indefinite lengths,
// tags and simple values other than false, true and null included), nests
// deeper than MaxCborDepth or goes beyond a limit; the walk stops at the item
// that crosses it. The reads below then move through the document item by
// item; each raises EOleError ("Malformed ...: <what>") when the item at the
// position is not of the kind asked for.
class TCborReader {
public:
    enum class TKind { Unsigned, Negative, Bytes, Text, Array, Map, Tag, Simple }; // the major types

    TCborReader(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits = {});
    // The reader keeps a view of the bytes: they must outlive it.
    TCborReader(std::vector<std::uint8_t>&&, const TDecodeLimits& = {}) = delete;

    // The kind of the item at the position; raises at the document's end.
    TKind Kind() const
    {
        if (FPos >= FBytes.size()) Malformed("unexpected end");
        return static_cast<TKind>(FBytes[FPos] >> 5);
    }
    bool IsText() const { return Kind() == TKind::Text; }
    bool IsArray() const { return Kind() == TKind::Array; }
    bool IsMap() const { return Kind() == TKind::Map; }
    bool IsBool() const { return Kind() == TKind::Simple && (FBytes[FPos] == 0xF4 || FBytes[FPos] == 0xF5); }
    bool IsInteger() const { return Kind() == TKind::Unsigned || Kind() == TKind::Negative; }
    bool IsNumber() const { return IsInteger() || (Kind() == TKind::Simple && FBytes[FPos] >= 0xF9); }

    // The item count of the array or map at the position, whose items
    // (a map's keys and values in turn) follow.
    std::size_t ArrayHead(const char* what);
    std::size_t MapHead(const char* what);
    // Views into the document's bytes.
    std::string_view Text(const char* what);
    std::span<const std::uint8_t> Bytes(const char* what);
    // Raises "integer out of range" beyond the int64 range.
    std::int64_t Int(const char* what);
    bool Bool(const char* what);
    double Number(const char* what); // an integer or a float
    // Moves past the item at the position, with all it contains.
    void Skip();

    std::size_t Position() const { return FPos; }
    void Seek(std::size_t position) { FPos = position; }

    // Raises EOleError "<context>: <what>"; the context is "Malformed
    // variant document" unless set.
    [[noreturn]] void Malformed(const std::string& what) const;
    void SetContext(const char* context) { FContext = context; }

private:
    // The argument of the item's head at the position, and the head's size.
    std::uint64_t Argument(std::size_t& headSize) const
    {
        if (FPos < FBytes.size() && (FBytes[FPos] & 0x1F) < 24) {
            headSize = 1;
            return FBytes[FPos] & 0x1F;
        }
        return LongArgument(headSize);
    }
    std::uint64_t LongArgument(std::size_t& headSize) const;
    // Moves past the head of an item of the kind; raises what otherwise.
    std::uint64_t ReadHead(TKind kind, const char* what)
    {
        if (Kind() != kind) Malformed(what);
        std::size_t head = 0;
        const std::uint64_t argument = Argument(head);
        FPos += head;
        return argument;
    }
    void Check(const TDecodeLimits& limits);

    std::span<const std::uint8_t> FBytes;
    std::size_t FPos = 0;
    const char* FContext = "Malformed variant document";
};

// Reads the variant document at the reader's position.
Variant ReadVariant(TCborReader& in);

// A message: one CBOR map, checked as a whole within the limits, whose
// values are read by key. Only the keys named (at most MaxFields) are looked
// for; a key given twice counts with its last value; other entries are
// skipped. Raises EOleError as TCborReader does.
class TCborMessage {
public:
    static constexpr std::size_t MaxFields = 8;

    TCborMessage(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits,
                 std::span<const std::string_view> names);
    TCborMessage(std::vector<std::uint8_t>&&, const TDecodeLimits&, std::span<const std::string_view>) = delete;

    // False when the document is no map (then no field is present).
    bool IsMap() const { return FIsMap; }
    // Whether the map has the key names[field].
    bool Has(std::size_t field) const { return FAt[field] != NoField; }
    // The reader at the value of a field that is present.
    TCborReader& Value(std::size_t field)
    {
        FIn.Seek(FAt[field]);
        return FIn;
    }

private:
    static constexpr std::size_t NoField = static_cast<std::size_t>(-1);
    TCborReader FIn;
    std::size_t FAt[MaxFields];
    bool FIsMap = false;
};

} // namespace midas
