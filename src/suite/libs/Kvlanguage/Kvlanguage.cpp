/*
 * Converts UTF-8 text between simplified and traditional Chinese with OpenCC, one lazily built
 * converter per direction. Both exports call Convert, which falls back to the input unchanged
 * whenever no converter exists, the text is empty or not valid UTF-8, or OpenCC throws. The caller
 * learns the result's length from the return value and gets bytes only when they fit.
 */
#include "Kvlanguage.h"

#include <opencc/SimpleConverter.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/SysUtils.h"

namespace {

// One converter per direction, made on first use and kept while the library
// is loaded. Null when OpenCC cannot read its configuration: texts then
// pass through unchanged.
const opencc::SimpleConverter* Converter(bool toTraditional)
{
    // A configuration OpenCC cannot load yields null instead of an exception.
    auto make = [](const char* config) -> std::unique_ptr<opencc::SimpleConverter> {
        try {
            return std::make_unique<opencc::SimpleConverter>(std::string(KVLANGUAGE_OPENCC_DIR) + config);
        } catch (...) {
            return nullptr;
        }
    };
    // Function-local statics are built once, on first use, with thread-safe initialisation.
    static const std::unique_ptr<opencc::SimpleConverter> toBig5 = make("s2tw.json");
    static const std::unique_ptr<opencc::SimpleConverter> toGB = make("tw2s.json");
    return toTraditional ? toBig5.get() : toGB.get();
}

std::size_t Convert(bool toTraditional, const char* text, std::size_t length, char* out, std::size_t capacity)
{
    // A null text is treated as empty whatever length is passed.
    const std::string_view in(text ? text : "", text ? length : 0);
    std::string result;
    const opencc::SimpleConverter* converter = Converter(toTraditional);
    bool converted = false;
    if (converter && !in.empty() && IsValidUtf8(in)) {
        // OpenCC stops at a NUL character: convert the pieces between them.
        try {
            for (std::size_t start = 0;;) {
                const std::size_t nul = in.find('\0', start);
                // Splits at each NUL: "ab\0cd" becomes Convert("ab") + '\0' + Convert("cd"), and a
                // trailing NUL leaves an empty last piece that is skipped.
                const std::string_view piece = in.substr(start, nul == std::string_view::npos ? nul : nul - start);
                if (!piece.empty()) result += converter->Convert(piece.data(), piece.size());
                if (nul == std::string_view::npos) break;
                result += '\0';
                start = nul + 1;
            }
            converted = true;
        } catch (...) {
        }
    }
    // Any throw mid-way discards the partial result and returns the input unchanged.
    const std::string_view r = converted ? std::string_view(result) : in;
    // Too small a buffer receives nothing, yet the full length is still returned for a second
    // call.
    if (out && r.size() <= capacity) std::memcpy(out, r.data(), r.size());
    return r.size();
}

} // namespace

std::size_t GBtoBIG5(const char* text, std::size_t length, char* out, std::size_t capacity)
{
    return Convert(true, text, length, out, capacity);
}

std::size_t BIG5toGB(const char* text, std::size_t length, char* out, std::size_t capacity)
{
    return Convert(false, text, length, out, capacity);
}
