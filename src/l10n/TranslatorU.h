#pragma once
// The bridge to the suite's translator library "Kvlanguage.dll" (Kvlanguage.so
// here): loaded once through the platform's library search, its two
// conversions bound by name. A conversion the library does not export passes
// texts through unchanged.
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
    // EPlatformError "Load Library <name> Error!" when it cannot be loaded.
    explicit TTranslator(std::string_view libraryName = LibraryName);
    ~TTranslator();
    TTranslator(const TTranslator&) = delete;
    TTranslator& operator=(const TTranslator&) = delete;

    std::string Big5ToGB(std::string_view text) const;
    std::string GBToBig5(std::string_view text) const;
    bool CanConvertToBig5() const { return FnGBtoBIG5 != nullptr; }
    bool CanConvertToGB() const { return FnBIG5toGB != nullptr; }

    using TConvertFunction = std::size_t(const char* text, std::size_t length, char* out, std::size_t capacity);

private:
    static std::string Call(TConvertFunction* fn, std::string_view text);
    std::unique_ptr<os::TLibrary> LibHandle;
    TConvertFunction* FnGBtoBIG5 = nullptr;
    TConvertFunction* FnBIG5toGB = nullptr;
};
