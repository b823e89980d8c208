/*
 * Reads the code pages and conversion kinds from the client or server configuration and keeps a
 * translator only while the interface or database kind needs one. Every text conversion goes
 * through ConvertValue and ConvertText, which hand back their input unchanged when there is no
 * translator. FromInterface and ToDatabase apply the opposite direction of the configured kind, so
 * a value converted one way comes back the other. ConvertWindow walks a window's owned components
 * once with ConvertComponent, and ShowMessageDialog builds a standard dialog in the interface's
 * font.
 */
#include "l10n/CodeConverter.h"

#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemFonts.h"
#include "runtime/OrvaneINI.h"

const TClassInfo& TCodeConverter::StaticClass()
{
    // DesignType is published as an enumeration named dtClient or dtServer, and setting it through
    // the property system goes through SetDesignType.
    static const TClassInfo info =
        TClassBuilder<TCodeConverter>("TCodeConverter", TComponent::StaticClass())
            .Prop<TDesignType>("DesignType", &TCodeConverter::DesignType, &TCodeConverter::SetDesignType,
                               {"dtClient", "dtServer"})
            .Build();
    return info;
}

// The configuration is read while the converter is constructed, so its code pages, kinds and
// translator are set before any other call.
TCodeConverter::TCodeConverter(TComponent* AOwner) : TComponent(AOwner) { ReadConfiguration(); }

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::SetDesignType(TDesignType v)
{
    // Setting the same value again returns before the configuration is re-read.
    if (v == FDesignType) return;
    FDesignType = v;
    ReadConfiguration();
}

namespace {

// Only kinds 1 and 2 change text; 0, 3, 4 and any other value leave it as it is.
bool ConvertsText(int kind) { return kind == 1 || kind == 2; }

} // namespace

void TCodeConverter::ReadConfiguration()
{
    // The two configuration classes are distinct types with the same fields, so one generic lambda
    // copies from either.
    auto take = [this](auto& ini) {
        ini.LoadConfig();
        SysCodePage = ini.SysCodePage;
        UICodePage = ini.UICodePage;
        DBCodePage = ini.DBCodePage;
        UIConvertType = ini.UIConvertType;
        DBConvertType = ini.DBConvertType;
    };
    if (FDesignType == dtServer) {
        TOrvaneIniS ini;
        take(ini);
    } else {
        TOrvaneIniC ini;
        take(ini);
    }
    // The database conversion needs the translator as much as the
    // interface's does, whatever the interface kind is.
    if (ConvertsText(UIConvertType) || ConvertsText(DBConvertType)) {
        // A translator that already exists is kept when the configuration is read again.
        if (!FTranslator) FTranslator = std::make_unique<TTranslator>();
    } else {
        // Without a translator, ConvertText and ConvertValue return every input as it is.
        FTranslator.reset();
    }
}

std::string TCodeConverter::ConvertText(int kind, const std::string& text) const
{
    if (!FTranslator || text.empty()) return text;
    if (kind == 1) return FTranslator->Big5ToGB(text);
    if (kind == 2) return FTranslator->GBToBig5(text);
    return text;
}

Variant TCodeConverter::ConvertValue(int kind, const Variant& value) const
{
    // The kind is tested first, so kinds 3 and 4 return at once even when a translator is loaded
    // for the database side.
    if (!ConvertsText(kind) || !FTranslator || value.IsEmpty() || value.IsNull()) return value;
    if (value.IsString()) return Variant(ConvertText(kind, value.AsString()));
    // Wide strings go to UTF-8, are converted and come back as UTF-16.
    if (value.IsWideString()) {
        std::string utf8;
        try {
            utf8 = Utf16ToUtf8(value.AsWideString());
        } catch (const EConvertError&) {
            return value; // a broken UTF-16 text is kept rather than mangled
        }
        return Variant(Utf8ToUtf16(ConvertText(kind, utf8)));
    }
    if (value.IsArray()) {
        const int dims = VarArrayDimCount(value);
        // Arrays of three or more dimensions come back unchanged.
        if (dims < 1 || dims > 2) return value;
        Variant result = value;
        // Each element is converted recursively, so nested string arrays are converted and
        // elements that are not strings pass through unchanged.
        for (Variant& item : result.AsArray().Items()) item = ConvertValue(kind, item);
        return result;
    }
    return value;
}

Variant TCodeConverter::FromInterface(const Variant& value) const
{
    try {
        // The interface's kind is reversed for text coming from it: with UIConvertType 1,
        // ToInterface converts with 1 and FromInterface with 2. A std::exception gives back the
        // value unconverted.
        if (UIConvertType == 1) return ConvertValue(2, value);
        if (UIConvertType == 2) return ConvertValue(1, value);
    } catch (const std::exception&) {
    }
    return value;
}

Variant TCodeConverter::ToDatabase(const Variant& value) const
{
    try {
        // The same reversal for the database: FromDatabase uses DBConvertType, and ToDatabase uses
        // the other direction.
        if (DBConvertType == 1) return ConvertValue(2, value);
        if (DBConvertType == 2) return ConvertValue(1, value);
    } catch (const std::exception&) {
    }
    return value;
}

void TCodeConverter::SetCharsetFont(TFont& font, int kind)
{
    font.SetName("SimSun");
    // Kinds 2 and 3 take the Big5 character set; 0, 1, 4 and any other value take GB2312.
    font.SetCharset(kind == 2 || kind == 3 ? CHINESEBIG5_CHARSET : GB2312_CHARSET);
}

void TCodeConverter::ConvertStringProperty(TObject& object, const char* name) const
{
    const TPropInfo* p = GetPropInfo(&object, name);
    // Only string properties that have a setter are converted.
    if (!p || p->Kind != TTypeKind::tkString || !p->SetStr) return;
    const std::string text = p->GetStr(object);
    if (text.empty()) return;
    const std::string converted = ConvertText(UIConvertType, text);
    // A text the conversion leaves as it is, is not written back.
    if (converted != text) p->SetStr(object, converted);
}

namespace {

template <class T>
T* ObjectProperty(TObject& object, const char* name)
{
    const TPropInfo* p = GetPropInfo(&object, name);
    if (!p || p->Kind != TTypeKind::tkClass) return nullptr;
    return dynamic_cast<T*>(p->GetObject(object));
}

} // namespace

void TCodeConverter::ConvertComponent(TComponent& component, bool alsoTreesAndGrids) const
{
    const int kind = UIConvertType;
    auto* combo = dynamic_cast<TComboBox*>(&component);
    // The selection is taken before the items are rewritten, so it can be restored afterwards.
    const int selected = combo ? combo->ItemIndex() : -1;

    // Published properties, where the component has them.
    if (auto* font = ObjectProperty<TFont>(component, "Font")) SetCharsetFont(*font, kind);
    if (auto* font = ObjectProperty<TFont>(component, "TitleFont")) SetCharsetFont(*font, kind);
    ConvertStringProperty(component, "Caption");
    ConvertStringProperty(component, "Hint");
    ConvertStringProperty(component, "ButtonHint");
    // Each list is converted as one text with one call, then written back only if it changed.
    for (const char* name : {"Items", "Lines"}) {
        auto* list = ObjectProperty<TStrings>(component, name);
        if (!list || list->Count() == 0) continue;
        const std::string text = list->Text();
        const std::string converted = ConvertText(kind, text);
        if (converted != text) list->SetText(converted);
    }

    // Controls whose texts are not published properties.
    if (auto* view = dynamic_cast<TListView*>(&component)) {
        for (int i = 0; i < view->Columns()->Count(); ++i) {
            TListColumn* column = view->Columns()->Items(i);
            column->SetCaption(ConvertText(kind, column->Caption()));
        }
        const int columns = view->Columns()->Count();
        for (int i = 0; i < view->Items()->Count(); ++i) {
            TListItem* item = view->Items()->Item(i);
            item->SetCaption(ConvertText(kind, item->Caption()));
            TStrings* sub = item->SubItems();
            // Sub-items are limited to one fewer than the columns: a view with three columns
            // converts at most two sub-items, because the caption fills the first column.
            for (int j = 0; j < sub->Count() && j + 1 < columns; ++j) sub->Put(j, ConvertText(kind, sub->Strings(j)));
        }
    }
    // Combo boxes other than simple ones are drawn by the layer in the
    // interface's font; translating the items keeps the selection, and one
    // with nothing selected shows its first item.
    if (combo && combo->Style() != csSimple) {
        // A combo with no selection (-1) is set to its first item.
        combo->SetStyle(csOwnerDrawFixed);
        combo->SetItemIndex(selected >= 0 ? selected : 0);
    } else if (combo && combo->ItemIndex() != selected) {
        combo->SetItemIndex(selected);
    }
    if (alsoTreesAndGrids) {
        // String grids are converted only when the caller asks, every cell of every row.
        if (auto* grid = dynamic_cast<TStringGrid*>(&component)) {
            for (int row = 0; row < grid->RowCount(); ++row)
                for (int col = 0; col < grid->ColCount(); ++col)
                    grid->SetCells(col, row, ConvertText(kind, grid->Cells(col, row)));
        }
    }
}

void TCodeConverter::ConvertWindow(TForm& window, bool alsoTreesAndGrids)
{
    // With kind 0 nothing is touched. Kinds 3 and 4 reach here, but ConvertText leaves their texts
    // as they are, so only fonts and combo styles change.
    if (UIConvertType == 0) return;
    // The window's own caption like every other: texts are Unicode, so its
    // title shows the interface's characters whatever the system's code page.
    ConvertStringProperty(window, "Caption");
    ConvertStringProperty(window, "Hint");
    ConvertStringProperty(window, "ButtonHint");
    // The system's own parts show the interface's texts too: hints and menus
    // take these fonts the next time they are shown.
    for (TFont* font : {&ScreenIconFont(), &ScreenHintFont(), &ScreenMenuFont()}) SetCharsetFont(*font, UIConvertType);
    for (int i = 0; i < window.ComponentCount(); ++i) ConvertComponent(*window.Components(i), alsoTreesAndGrids);
}

TModalResult TCodeConverter::ShowMessageDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // An empty text returns 0 without creating a dialog.
    if (text.empty()) return 0;
    std::string shown = text;
    if (UICodePage == "936" || SysCodePage == "936") shown += "      ";
    std::unique_ptr<TMessageForm> dialog(CreateMessageDialog(shown, type, buttons));
    // When the owner is not a form, the dialog keeps its default caption and nothing is restored.
    if (auto* owner = dynamic_cast<TForm*>(Owner())) {
        if (owner->WindowState() == wsMinimized) owner->SetWindowState(wsNormal);
        dialog->SetCaption(owner->Caption());
    }
    SetCharsetFont(*dialog->Font(), UIConvertType);
    return ::ShowMessageDialog(*dialog);
}
