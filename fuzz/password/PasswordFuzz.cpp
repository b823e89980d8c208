// Stored database passwords as configuration files hold them: decoded in
// the system's and in given code pages; an ASCII password must survive
// encoding and decoding unchanged.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "runtime/MoxenGeneratorU.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::KeepTemporaryFilesInScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    static constexpr int CodePages[] = {936, 950, 437, 1252, 65001};
    const int codePage = CodePages[input.Byte() % std::size(CodePages)];
    const std::string text = input.Rest();
    DecodeSQLSa(text);
    DecodeSQLSa(text, codePage);
    const std::string encoded = EncodeSQLSa(text, codePage);
    bool ascii = !text.empty() && text != SQLSaEmptyPasswordMarker && text != SQLSaDecodeErrorMarker;
    for (unsigned char c : text) ascii = ascii && c >= 0x20 && c < 0x7F;
    if (ascii && DecodeSQLSa(encoded, codePage) != text) std::abort();
    return 0;
}
