#include "l10n/TranslatorU.h"

#include "platform/core/Exceptions.h"
#include "platform/os/Library.h"

TTranslator::TTranslator(std::string_view libraryName)
{
    LibHandle = os::TLibrary::Load(libraryName);
    if (!LibHandle) throw EPlatformError("Load Library " + std::string(libraryName) + " Error!");
    FnGBtoBIG5 = LibHandle->GetProc<TConvertFunction>("GBtoBIG5");
    FnBIG5toGB = LibHandle->GetProc<TConvertFunction>("BIG5toGB");
    // Half a translator would show half-converted windows: both are needed.
    // (The library is unloaded with the half-built object.)
    if (!FnGBtoBIG5 || !FnBIG5toGB) throw EPlatformError("Get Library Procedure Address Error!");
}

TTranslator::~TTranslator() = default;

std::string TTranslator::Call(TConvertFunction* fn, std::string_view text)
{
    if (!fn) return std::string(text);
    // Most conversions keep the length; one more call when the result is longer.
    std::string out(text.size() + text.size() / 2 + 16, '\0');
    std::size_t length = fn(text.data(), text.size(), out.data(), out.size());
    if (length > out.size()) {
        out.assign(length, '\0');
        length = fn(text.data(), text.size(), out.data(), out.size());
        if (length > out.size()) return std::string(text); // the library changed its mind: keep the text
    }
    out.resize(length);
    return out;
}

std::string TTranslator::Big5ToGB(std::string_view text) const { return Call(FnBIG5toGB, text); }
std::string TTranslator::GBToBig5(std::string_view text) const { return Call(FnGBtoBIG5, text); }
