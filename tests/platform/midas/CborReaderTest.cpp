// The CBOR reader the connection reads requests and replies with: its
// limits, checked over the whole document before anything is read, and the
// fields of a message map.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/midas/internal/MidasInternal.h"

using midas::TCborReader;
using midas::TDecodeLimits;
using nlohmann::json;

namespace {

// Builds depth arrays of one item each (0x81) around a single integer zero (0x00), so Nested(2) is
// [[0]] and the nesting depth equals the argument.
std::vector<std::uint8_t> Nested(int depth)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(depth), 0x81); // arrays of one item
    bytes.push_back(0x00);
    return bytes;
}

// The reader's constructor checks every limit over the whole document, so an empty result means
// accepted and anything else is the refusal's message.
std::string Refusal(const std::vector<std::uint8_t>& bytes, const TDecodeLimits& limits)
{
    try {
        TCborReader reader(bytes, limits);
        return "";
    } catch (const EOleError& e) {
        return e.Message();
    }
}

} // namespace

TEST(CborReader, LimitsAreCheckedBeforeAnythingIsRead)
{
    TDecodeLimits elements;
    elements.MaxElements = 10;
    TDecodeLimits memory;
    memory.MaxMemory = 1000;
    TDecodeLimits busy;
    busy.Reserve = [](std::size_t) { return false; };
    // The array itself counts as an element, so ten zeros make eleven elements and exceed
    // MaxElements 10, while nine zeros make exactly ten.
    const std::vector<std::uint8_t> tenZeros = json::to_cbor(json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<std::uint8_t> nineZeros = json::to_cbor(json::array({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A CBOR byte string of n zero bytes, whose decoded size is what MaxMemory and Reserve are
    // checked against.
    const auto bytes = [](std::size_t n) { return json::to_cbor(json::binary(std::vector<std::uint8_t>(n))); };
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const TDecodeLimits& Limits;
        const char* Refusal; // "" accepted
    } cases[] = {
        {"ten elements", nineZeros, elements, ""},
        {"eleven elements", tenZeros, elements, "more than 10 elements refused"},
        {"a string within the memory", bytes(800), memory, ""},
        {"a string beyond the memory", bytes(1000), memory, "more than 1000 bytes to decode refused"},
        {"first MiB needs no reservation", bytes(900000), busy, ""},
        {"reservation refused", bytes(1200000), busy, "server is busy"},
        {"nested 128 deep", Nested(128), {}, ""},
        {"nested 129 deep", Nested(129), {}, "nested too deeply"},
        {"map key that is no text", {0xa1, 0x01, 0x02}, {}, "map key is no text"},
        {"bytes after the document", {0x00, 0x00}, {}, "bytes after the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = Refusal(c.Bytes, c.Limits);
        // A non-empty expectation only has to appear somewhere in the message, not match it whole.
        if (*c.Refusal)
            EXPECT_NE(refusal.find(c.Refusal), std::string::npos) << refusal;
        else
            EXPECT_EQ(refusal, "");
    }
}

TEST(CborReader, ReservesEachFurtherMebibyte)
{
    std::size_t reserved = 0;
    TDecodeLimits limits;
    limits.Reserve = [&](std::size_t n) {
        reserved += n;
        return true;
    };
    // 5 << 19 is 2,621,440 bytes; the first mebibyte is free, and the remaining 1.5 MiB is
    // reserved in whole steps, which comes to two ReserveStep.
    const auto bytes = json::to_cbor(json::binary(std::vector<std::uint8_t>(5u << 19))); // 2.5 MiB
    TCborReader reader(bytes, limits);
    EXPECT_EQ(reserved, 2 * midas::ReserveStep);
}

TEST(CborReader, MapFieldsAreFoundAndOtherEntriesSkipped)
{
    // Unknown entries with nested content in between; "op" twice: the last wins.
    const std::vector<std::uint8_t> bytes =
        json::to_cbor(json{{"a", json::array({1, json::object({{"x", "y"}}), json::binary({1, 2})})},
                           {"op", "first"},
                           {"z", -7}});
    // nlohmann writes object keys in sorted order ("a", "op", "z"), so the map header is 0xa3;
    // raising it to 0xa4 and appending a key and a value adds a fourth entry.
    std::vector<std::uint8_t> twice = bytes;
    twice[0] = 0xa4; // one entry more: "op" again
    const auto extra = json::to_cbor("op"), value = json::to_cbor("last");
    twice.insert(twice.end(), extra.begin(), extra.end());
    twice.insert(twice.end(), value.begin(), value.end());

    // Fields are looked up by their index in this list: 0 is "op", 1 is "name" (absent here), 2 is
    // "z".
    constexpr std::string_view names[] = {"op", "name", "z"};
    midas::TCborMessage message(twice, {}, names);
    ASSERT_TRUE(message.IsMap());
    EXPECT_EQ(message.Value(0).Text(""), "last");
    EXPECT_FALSE(message.Has(1));
    EXPECT_EQ(message.Value(2).Int(""), -7);

    // A top-level array is not a map, so none of the names can be looked up.
    const std::vector<std::uint8_t> notAMap = json::to_cbor(json::array({1}));
    EXPECT_FALSE(midas::TCborMessage(notAMap, {}, names).IsMap());
}
