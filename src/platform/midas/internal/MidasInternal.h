#pragma once
// Internal to platform_midas: variants as JSON values (the tree that
// nlohmann-json writes as CBOR) and a CBOR reader with a nesting limit, so a
// hostile document cannot exhaust the stack, and limits on the elements and
// memory of the tree it builds, checked as it decodes.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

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

json VariantToJson(const Variant& value);   // raises EOleError for objects
Variant VariantFromJson(const json& value); // raises EOleError when malformed
// Raises EOleError when malformed or beyond a limit; the reader stops at the
// element that crosses it, so a refused document never costs more than the
// limit.
json ParseCbor(std::span<const std::uint8_t> bytes, const TDecodeLimits& limits = {});

} // namespace midas
