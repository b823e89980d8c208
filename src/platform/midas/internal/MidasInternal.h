#pragma once
// Internal to platform_midas: a CBOR writer for variants and messages, and a
// CBOR reader with a nesting limit, so a
// hostile document cannot exhaust the stack, and limits on the elements and
// memory of the tree it builds, checked as it decodes.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Variant.h"

namespace midas {

using json = nlohmann::json;

// Deepest nesting of CBOR arrays and maps accepted in one document.
inline constexpr int MaxCborDepth = 128;

struct TDecodeLimits {
    std::size_t MaxElements = std::numeric_limits<std::size_t>::max(); // values, keys, arrays and maps
    std::size_t MaxMemory = std::numeric_limits<std::size_t>::max();   // estimated bytes of the tree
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
    void Text(std::string_view text);
    void Bytes(const std::uint8_t* data, std::size_t size);
    void Int(std::int64_t value);
    void Bool(bool value) { FOut.push_back(value ? 0xF5 : 0xF4); }
    void Double(double value);
    // One variant document; raises EOleError for an automation object.
    void Value(const Variant& value);

private:
    void Head(std::uint8_t major, std::uint64_t argument);
    std::vector<std::uint8_t>& FOut;
};

Variant VariantFromJson(const json& value); // raises EOleError when malformed
// Raises EOleError when malformed or beyond a limit; the reader stops at the
// element that crosses it, so a refused document never costs more than the
// limit.
json ParseCbor(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits = {});

} // namespace midas
