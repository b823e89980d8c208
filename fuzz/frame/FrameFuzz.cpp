// A frame as the application server receives it: one CBOR map checked within
// the server's decode limits, its fields read as the server reads them, and
// the whole frame also as a variant document. A document that decodes must
// encode again, and the encoding must decode to the same encoding.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/midas/VariantCodec.h"
#include "platform/midas/internal/MidasInternal.h"

namespace {

enum TField { fOp, fName, fUser, fArgs, fValue, FieldCount };
constexpr std::array<std::string_view, FieldCount> FieldNames = {"op", "name", "user", "args", "value"};

void ReadRequest(std::span<const std::uint8_t> frame)
{
    midas::TDecodeLimits limits;
    limits.MaxElements = 1000000;
    limits.MaxMemory = 32u << 20;
    limits.Reserve = [](std::size_t) { return true; };
    midas::TCborMessage request(frame, limits, FieldNames);
    if (!request.IsMap()) return;
    for (TField text : {fOp, fName, fUser})
        if (request.Has(text) && request.Value(text).IsText()) request.Value(text).Text("");
    if (request.Has(fArgs) && request.Value(fArgs).IsArray()) {
        midas::TCborReader& in = request.Value(fArgs);
        const std::size_t count = in.ArrayHead("");
        for (std::size_t i = 0; i < count; ++i) midas::ReadVariant(in);
    }
    if (request.Has(fValue)) midas::ReadVariant(request.Value(fValue));
}

void RoundTrip(std::span<const std::uint8_t> bytes)
{
    Variant value;
    try {
        value = midas::DecodeVariant(bytes);
    } catch (const EOleError&) {
        return;
    }
    const std::vector<std::uint8_t> encoded = midas::EncodeVariant(value);
    if (midas::EncodeVariant(midas::DecodeVariant(encoded)) != encoded) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        ReadRequest(bytes);
    } catch (const EOleError&) {
    }
    RoundTrip(bytes);
    return 0;
}
