#pragma once
// The code converter every window carries. It reads the code pages and the
// conversion kinds from the client (or server) configuration when it is
// made, converts texts and variant values between the interface's and the
// database's code pages, converts a whole window once, and shows the
// system's message dialogs.
//
// Conversion kinds: 0 none, 1 Big5 to GB, 2 GB to Big5, 3 none with Big5
// fonts, 4 none (simplified interface on a traditional-Chinese system).
// Texts are UTF-8 in memory, so "GB" and "Big5" text are simplified and
// traditional characters; a character without a counterpart is kept as it
// is. Kinds 1 and 2 need the translator library, which is loaded when the
// interface or the database conversion is one of them; the other kinds need
// none.
#include <cstdint>
#include <memory>
#include <string>

#include "l10n/LanguageController.h"
#include "l10n/TranslatorU.h"
#include "platform/core/Variant.h"
#include "platform/ui/Dialogs.h"

class TForm;
class TFont;

class TCodeConverter : public TComponent {
    ORVANE_CLASS_INFO
public:
    // Raises EPlatformError "Load Library Kvlanguage.dll Error!" when the
    // configuration needs the translator library and it cannot be loaded.
    explicit TCodeConverter(TComponent* AOwner);
    ~TCodeConverter() override;

    TDesignType DesignType() const { return FDesignType; }
    // Choosing the other configuration reads it again.
    void SetDesignType(TDesignType v);

    std::string SysCodePage = "936";
    std::string UICodePage = "936";
    std::string DBCodePage = "936";
    std::uint8_t UIConvertType = 0;
    std::uint8_t DBConvertType = 0;

    bool HasTranslator() const { return FTranslator != nullptr; }

    // A string (8-bit or wide) or an array of one or two dimensions of them,
    // nested arrays included, converted with the kind; other values, empty
    // and null come back unchanged, as everything does without a translator.
    Variant ConvertValue(int kind, const Variant& value) const;
    // One text with the kind; an empty text stays empty.
    std::string ConvertText(int kind, const std::string& text) const;
    Variant ToInterface(const Variant& value) const { return ConvertValue(UIConvertType, value); }
    Variant FromInterface(const Variant& value) const;
    Variant FromDatabase(const Variant& value) const { return ConvertValue(DBConvertType, value); }
    Variant ToDatabase(const Variant& value) const;
    std::string Big5TextToGB(const std::string& text) const { return ConvertText(1, text); }
    std::string GBTextToBig5(const std::string& text) const { return ConvertText(2, text); }

    // Font name "SimSun" with the character set of the kind.
    static void SetCharsetFont(TFont& font, int kind);

    // Converts every text and font of the window once: nothing with kind 0;
    // kinds 3 and 4 change fonts and list styles only.
    void ConvertWindow(TForm& window, bool alsoTreesAndGrids);

    // A standard message dialog captioned like the owner window (restored
    // first when minimised). An empty text shows nothing and gives 0.
    TModalResult ShowMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);

private:
    void ReadConfiguration();
    void ConvertComponent(TComponent& component, bool alsoTreesAndGrids) const;
    void ConvertStringProperty(TObject& object, const char* name) const;
    TDesignType FDesignType = dtClient;
    std::unique_ptr<TTranslator> FTranslator;
};
