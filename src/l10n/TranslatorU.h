#pragma once
// The bridge to the suite's translator library "Kvlanguage.dll" (Kvlanguage.so
// here): loaded once through the platform's library search, its two
// conversions bound by name; a library without either is refused.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace os {
class TLibrary;
}

class TTranslator {
public:
    static constexpr const char* LibraryName = "Kvlanguage.dll";

    // Loads the library (the suite's unless another is named); raises
    // EPlatformError "Load Library <name> Error!" when it cannot be loaded
    // and "Get Library Procedure Address Error!" when it lacks "GBtoBIG5" or
    // "BIG5toGB".
    explicit TTranslator(std::string_view libraryName = LibraryName);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    std::string Big5ToGB(std::string_view text) const;
    std::string GBToBig5(std::string_view text) const;

    using TConvertFunction = std::size_t(const char* text, std::size_t length, char* out, std::size_t capacity);

private:
    static std::string Call(TConvertFunction* fn, std::string_view text);
    std::unique_ptr<os::TLibrary> LibHandle;
    TConvertFunction* FnGBtoBIG5 = nullptr;
    TConvertFunction* FnBIG5toGB = nullptr;
};
