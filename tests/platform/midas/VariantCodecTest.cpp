/*
 * Tests the Variant codec in four ways. Every case from VariantCases must survive EncodeVariant
 * then DecodeVariant unchanged, and TCborWriter::ValueSize must predict the encoded length
 * exactly. Automation objects must be refused, even inside an array. Each malformed CBOR document
 * must raise EOleError, and numbers a peer writes in any CBOR width must decode to the same
 * double.
 */
#include <climits>
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/Automation.h"
#include "platform/midas/VariantCodec.h"
#include "platform/midas/internal/MidasInternal.h"
#include "platform/midas/VariantCases.h"

using midas::DecodeVariant;
using midas::EncodeVariant;
using nlohmann::json;

TEST(VariantCodec, EveryKindRoundTripsExactly)
{
    // VariantCases supplies one named value per kind, and SCOPED_TRACE tags any failure inside the
    // loop with that name so it points at its case.
    for (const auto& c : VariantCases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(SameVariant(DecodeVariant(EncodeVariant(c.Value)), c.Value));
        // A reply is weighed before it is written: the count is exact.
        EXPECT_EQ(midas::TCborWriter::ValueSize(c.Value), EncodeVariant(c.Value).size());
    }
}

TEST(VariantCodec, AutomationObjectCannotTravel)
{
    // TNothing adds nothing to TAutoObject, so the refusal cannot depend on what an object
    // exposes.
    class TNothing : public TAutoObject {};
    const Variant obj(IAutoObjectPtr(std::make_shared<TNothing>()));
    // A two-element array with the object in its second slot checks that the refusal reaches
    // values nested in arrays, not only top-level ones.
    Variant inArray = VarArrayCreate({0, 1});
    inArray[1] = obj;
    // Both the bare object and the array must throw EOleError with a message naming the automation
    // object; reaching ADD_FAILURE means the encoder accepted it.
    for (const Variant& v : {obj, inArray}) {
        try {
            EncodeVariant(v);
            ADD_FAILURE() << "no error";
        } catch (const EOleError& e) {
            EXPECT_NE(e.Message().find("automation object"), std::string::npos) << e.Message();
        }
    }
}

TEST(VariantCodec, MalformedDocumentsRaiseEOleError)
{
    const auto cbor = [](const json& j) { return json::to_cbor(j); };
    const auto bin = [](std::vector<std::uint8_t> b) { return json::binary(std::move(b)); };
    std::vector<std::uint8_t> deep(500, 0x81); // arrays of one item, nested 500 deep
    // The closing byte completes the innermost array, so the document is otherwise whole and is
    // refused only for its depth.
    deep.push_back(0x00);
    // Each case is one document wrong in one way: bytes that are not CBOR, CBOR that is not an
    // encoded variant, or a value out of range for the kind it names. Each must raise EOleError
    // rather than return a value.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"nothing", {}},
        {"no CBOR", {0xff, 0xfe, 0x12}},
        {"trailing bytes", {0x80, 0x00}},
        {"not an array", cbor(json(3))},
        {"unknown type", cbor(json::array({99}))},
        {"null with a value", cbor(json::array({1, 5}))},
        {"int32 out of range", cbor(json::array({3, std::int64_t{1} << 31}))},
        {"int64 out of range", cbor(json::array({20, std::uint64_t{1} << 63}))},
        {"Boolean as number", cbor(json::array({11, 1}))},
        {"string as text", cbor(json::array({256, "abc"}))},
        {"odd wide string", cbor(json::array({8, bin({0x41, 0x00, 0x42})}))},
        {"bounds claim more items than sent", cbor(json::array({0x200C, json::array({0, INT_MAX - 1}), json::array()}))},
        {"bounds overflow int", cbor(json::array({0x200C, json::array({INT_MIN, INT_MAX}), json::array()}))},
        {"three dimensions", cbor(json::array({0x200C, json::array({0, 0, 0, 0, 0, 0}), json::array({json::array({0})})}))},
        {"bad element type", cbor(json::array({0x2000 | 0x42, json::array({0, -1}), json::array()}))},
        {"bad item", cbor(json::array({0x200C, json::array({0, 0}), json::array({7})}))},
        {"nested too deeply", deep},
        {"indefinite-length array", {0x9f, 0x00, 0xff}},
        {"tagged value", {0x82, 0x05, 0xc1, 0x00}},
        {"undefined", {0x82, 0x05, 0xf7}},
        {"array longer than its bytes", {0x9a, 0xff, 0xff, 0xff, 0xff, 0x00}},
        {"head cut short", {0x82, 0x14, 0x1b, 0x00}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(DecodeVariant(bytes), EOleError);
    }
}

// Peers may write numbers in any CBOR width: a double arrives as the same
// value whether sent as a half, single or double float or as an integer.
TEST(VariantCodec, NumbersOfEveryWidthReadAsDoubles)
{
    // Name labels the trace, Bytes is the document as a peer would send it, and Value is the
    // double it must decode to.
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        double Value;
    } cases[] = {
        {"half", {0x82, 0x05, 0xf9, 0x3e, 0x00}, 1.5},
        {"half, subnormal", {0x82, 0x05, 0xf9, 0x00, 0x01}, 5.960464477539063e-8},
        {"half, negative", {0x82, 0x05, 0xf9, 0xc4, 0x00}, -4.0},
        {"single", {0x82, 0x05, 0xfa, 0x3e, 0x80, 0x00, 0x00}, 0.25},
        {"unsigned", {0x82, 0x05, 0x19, 0x01, 0x00}, 256.0},
        {"negative", {0x82, 0x05, 0x38, 0x63}, -100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Decoding must give a variant SameVariant matches with the plain double, so width never
        // leaks into the result.
        EXPECT_TRUE(SameVariant(DecodeVariant(c.Bytes), Variant(c.Value)));
    }
    // A half-width infinity must still decode to an infinite double, not raise.
    EXPECT_TRUE(std::isinf(DecodeVariant(std::vector<std::uint8_t>{0x82, 0x05, 0xf9, 0x7c, 0x00}).AsDouble()));
}
