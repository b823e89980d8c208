#pragma once
// What the tests that play hostile clients of the daemon share: the
// daemon's environment for measuring its memory, the message of an error
// reply, and a frame that is small on the wire and huge once decoded.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/midas/RawClient.h"

namespace appservertest {

// The daemon's environment: under AddressSanitizer freed memory stays
// resident in the quarantine (256 MB by default), so the peak resident set
// would measure the sanitizer instead of the daemon; the daemon runs with a
// small quarantine. Without the sanitizer the setting has no effect.
inline std::vector<std::string> SmallQuarantine()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    return {"ASAN_OPTIONS=" + std::string(options ? options : "") +
            ":quarantine_size_mb=4:thread_local_quarantine_size_kb=64"};
}

// The message of an error reply.
inline std::string ErrorMessage(const std::optional<nlohmann::json>& reply)
{
    if (!reply || !reply->is_object() || reply->value("ok", true)) return "(no error reply)";
    return reply->value("message", std::string("(no message)"));
}

// A call whose arguments are `count` empty variants: 2 bytes each on the
// wire, many times that once decoded.
inline std::vector<std::uint8_t> ElementBomb(std::uint32_t count)
{
    std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(nlohmann::json{{"op", "invoke"}, {"name", "Echo"}});
    bytes[0] = 0xa3; // a map of three entries: the third follows
    const std::vector<std::uint8_t> key = nlohmann::json::to_cbor("args");
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), {0x9a, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                               static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
    bytes.reserve(bytes.size() + 2 * std::size_t{count});
    for (std::uint32_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0x81, 0x00});
    return midastest::TRawClient::Frame(bytes);
}

} // namespace appservertest
