/*
 * Applies language packages (XML documents whose elements, found by component name, carry
 * attributes that are property paths with translated values) to a tree of components.
 * TLanguageController opens a package from its XML text or from its file, which is cached by size
 * and write time, checks the root element's name against the expected class, and creates a
 * TLangReader. LoadComponent walks the owned components and creates one reader per element; each
 * reader sets properties through the property-path functions and skips texts the interface code
 * page cannot show. Problems are logged through the package, each once. TKvLangController finds
 * the package files in a folder chosen by the configured interface code page, and GetLangMessage
 * reads single messages from them.
 */
#include "l10n/LanguageController.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/core/SysUtils.h"
#include "platform/os/CodePage.h"
#include "platform/os/Paths.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/MoxenGeneratorU.h"
#include "runtime/OrvaneINI.h"

// ---------------------------------------------------------------------------
// Packages, read once per file version

struct TLangPackage {
    // Empty for a package parsed from XML text; Report then names it "(XML text)".
    std::string FileName; // "" for XML text
    xml::TXmlDocument Document;
    bool Loaded = false;
    // The document's error text, taken right after loading; it is both the report and the
    // exception message when Loaded is false.
    std::string Error;

    // Each problem goes to the alert log once per package version; a
    // package full of problems is reported up to a limit, then once more to
    // say that the rest is left out.
    void Report(const std::string& reason) const
    {
        // Trace: the first 100 distinct reasons are logged as they are. The 101st makes the set
        // hold 101, and it is logged as the "more problems" line. After that the size check
        // returns at once, and a reason seen before always returns at the insert.
        static constexpr std::size_t MaxReports = 100;
        std::string text = reason;
        {
            std::lock_guard guard(FLock);
            if (FReported.size() > MaxReports || !FReported.insert(reason).second) return;
            if (FReported.size() > MaxReports) text = "more problems, not reported";
        }
        // The log is written after the lock is released.
        WriteAlertLog("LanguageController", (FileName.empty() ? std::string("(XML text)") : FileName) + ": " + text,
                      "");
    }

private:
    // Mutable so Report works on the const package shared by the cache and the readers; the lock
    // serialises reports from several threads.
    mutable std::mutex FLock;
    mutable std::set<std::string> FReported;
};

namespace {

// The file's size and write time when it was read; either one differing makes LoadPackage read the
// file again.
struct TCacheEntry {
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time;
    std::shared_ptr<const TLangPackage> Package;
};

// Guards the cache map, which is a function-local static created on first use.
std::mutex GCacheLock;
std::map<std::string, TCacheEntry>& Cache()
{
    static std::map<std::string, TCacheEntry> cache;
    return cache;
}

// The package of a file, read when the file is new or has changed since it
// was last read; null when the file does not exist. A package that could not
// be read comes back with Loaded false and the reason in Error.
std::shared_ptr<const TLangPackage> LoadPackage(const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(os::NativePath(fileName));
    // A missing path or one that is not a regular file gives null, which callers treat as a file
    // that does not exist.
    if (!fs::is_regular_file(path, ec)) return nullptr;
    const std::uintmax_t size = fs::file_size(path, ec);
    const fs::file_time_type time = fs::last_write_time(path, ec);
    {
        std::lock_guard guard(GCacheLock);
        auto it = Cache().find(fileName);
        // A package that failed to load is cached and shared too, so its error keeps one report
        // set until the file changes.
        if (it != Cache().end() && it->second.Size == size && it->second.Time == time) return it->second.Package;
    }
    // Reading happens outside the lock, which is held only for the lookup and the store. Two
    // threads meeting the same changed file may each read it, and the later store replaces the
    // earlier entry.
    auto package = std::make_shared<TLangPackage>();
    package->FileName = fileName;
    package->Loaded = package->Document.LoadFile(path.string());
    package->Error = package->Document.ErrorText();
    std::lock_guard guard(GCacheLock);
    Cache()[fileName] = TCacheEntry{size, time, package};
    return package;
}

// Packages from text are never cached, so each parse starts with an empty set of reported
// problems.
std::shared_ptr<const TLangPackage> ParsePackage(const std::string& text)
{
    auto package = std::make_shared<TLangPackage>();
    package->Loaded = package->Document.LoadText(text);
    package->Error = package->Document.ErrorText();
    return package;
}

// "Items_3" → ("Items", 3); index -1 when there is no "_" or no number after it.
void SplitIndexed(const std::string& segment, std::string& name, int& index)
{
    // The last underscore splits: "Sub_Items_2" gives ("Sub_Items", 2).
    const std::size_t us = segment.rfind('_');
    index = -1;
    name = segment;
    if (us == std::string::npos) return;
    const std::string digits = segment.substr(us + 1);
    // At most nine digits, so stoi cannot overflow an int. "Items_" or "Items_x" keep the whole
    // segment as the name, with -1.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return;
    name = segment.substr(0, us);
    index = std::stoi(digits);
}

TObject* ObjectProperty(TObject* object, const std::string& name)
{
    const TPropInfo* p = object ? GetPropInfo(object, name) : nullptr;
    if (!p || p->Kind != TTypeKind::tkClass) return nullptr;
    return p->GetObject(*object);
}

// Element N of a list view's columns or items, of a column or item list, or
// of a menu; null when N is past the end, the object itself when it has no
// elements.
TObject* SelectElement(TObject* T, const std::string& name, int N)
{
    TObject* list = T;
    // For a list view the name chooses the list: "Columns" in any case gives the columns, and any
    // other name gives the items.
    if (auto* view = dynamic_cast<TListView*>(T)) list = SameText(name, "Columns") ? static_cast<TObject*>(view->Columns())
                                                                                    : view->Items();
    else if (TObject* property = ObjectProperty(T, name)) list = property;
    if (auto* columns = dynamic_cast<TListColumns*>(list)) return N < columns->Count() ? columns->Items(N) : nullptr;
    if (auto* items = dynamic_cast<TListItems*>(list)) return N < items->Count() ? items->Item(N) : nullptr;
    if (auto* menu = dynamic_cast<TMenuItem*>(list)) return N < menu->Count() ? menu->Items(N) : nullptr;
    // When no element list was found, T itself is returned, so the walk stays on it.
    return T;
}

// Colour names for integer properties.
bool IdentToColor(const std::string& text, std::int64_t& value)
{
    static const std::map<std::string, TColor> colors = {
        {"CLBLACK", clBlack},     {"CLMAROON", clMaroon},       {"CLGREEN", clGreen},
        {"CLOLIVE", clOlive},     {"CLNAVY", clNavy},           {"CLPURPLE", clPurple},
        {"CLTEAL", clTeal},       {"CLGRAY", clGray},           {"CLSILVER", clSilver},
        {"CLRED", clRed},         {"CLLIME", clLime},           {"CLYELLOW", clYellow},
        {"CLBLUE", clBlue},       {"CLFUCHSIA", clFuchsia},     {"CLAQUA", clAqua},
        {"CLWHITE", clWhite},     {"CLNONE", clNone},           {"CLDEFAULT", clDefault},
        {"CLBTNFACE", clBtnFace}, {"CLWINDOW", clWindow},       {"CLWINDOWTEXT", clWindowText},
        {"CLBTNTEXT", clBtnText}, {"CLHIGHLIGHT", clHighlight}, {"CLHIGHLIGHTTEXT", clHighlightText},
        {"CLGRAYTEXT", clGrayText}, {"CLINFOBK", clInfoBk},     {"CLINFOTEXT", clInfoText},
    };
    // Matching ignores surrounding spaces and case: "clRed" and " CLRED " both find clRed.
    auto it = colors.find(UpperCase(Trim(text)));
    if (it == colors.end()) return false;
    // Going through a signed 32-bit value means a colour with the top bit set comes out negative,
    // as it is in 32 bits, not as a large positive number.
    value = static_cast<std::int64_t>(static_cast<std::int32_t>(it->second));
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Property paths

void SetPropertyPath(TObject* Object, const std::string& Path, const std::string& Value)
{
    // "Font.Color" resolves "Font" as an object property of Object and recurses with "Color" on
    // that object.
    const std::size_t dot = Path.find('.');
    if (dot != std::string::npos) {
        TObject* inner = ObjectProperty(Object, Trim(Path.substr(0, dot)));
        if (!inner) throw EPropertyError("No object property " + Path.substr(0, dot));
        return SetPropertyPath(inner, Path.substr(dot + 1), Value);
    }
    const std::string name = Trim(Path);
    // A null Object fails here with "No property".
    const TPropInfo* p = Object ? GetPropInfo(Object, name) : nullptr;
    if (!p) throw EPropertyError("No property " + name);
    std::int64_t color = 0;
    switch (p->Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
        // Integer properties accept a colour name before a number, so "clRed" can set Font.Color.
        if (IdentToColor(Value, color)) return SetOrdProp(Object, name, color);
        return SetOrdProp(Object, name, StrToInt64(Trim(Value)));
    case TTypeKind::tkEnumeration: return SetPropValue(Object, name, Variant(Trim(Value)));
    case TTypeKind::tkSet: return SetPropValue(Object, name, Variant(Trim(Value)));
    // Other kinds get the value untrimmed, so captions keep their leading and trailing spaces.
    default: return SetPropValue(Object, name, Variant(Value));
    }
}

bool TrySetPropertyPath(TObject* Object, const std::string& Path, const std::string& Value)
{
    // Any std::exception from the setting becomes false, and ApplyAttribute turns that into a
    // report.
    try {
        SetPropertyPath(Object, Path, Value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Readers

void TComponentRead::Read()
{
    // Every attribute in order, as ReadAttribute(0 ... count-1) would, in
    // one pass over the element.
    for (const xml::TXmlAttribute& attribute : FNode.Attributes()) Apply(attribute);
}

void TComponentRead::ReadAttribute(int index)
{
    xml::TXmlAttribute attribute;
    // An index with no attribute applies nothing.
    if (FNode.Attribute(index, attribute)) Apply(attribute);
}

void TComponentRead::ReadAttribute(const std::string& name)
{
    xml::TXmlAttribute attribute{name, {}};
    // An attribute that is absent applies nothing and reports nothing.
    if (FNode.Attribute(name, attribute.Value)) Apply(attribute);
}

namespace {

// A text from a package as the alert log quotes it: at most 80 bytes of
// whole characters.
std::string Quoted(const std::string& text)
{
    // Cut to 80 bytes of whole characters in code page 65001; "..." is added only when something
    // was cut.
    const std::string shown = os::TruncateToCodePageBytes(text, 80, 65001);
    return "\"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

} // namespace

void TComponentRead::Apply(const xml::TXmlAttribute& attribute)
{
    // CheckText logs its own report, so a text it refuses is neither applied nor reported a second
    // time.
    if (!FReader.CheckText("<" + FNode.Name() + "> attribute " + Quoted(attribute.Name), attribute.Value)) return;
    if (!ApplyAttribute(attribute))
        FReader.Report("<" + FNode.Name() + "> attribute " + Quoted(attribute.Name) + " names no property of " +
                       FComponent->Name() + " (" + FComponent->ClassName() + ") that takes " +
                       Quoted(attribute.Value));
}

bool TComponentRead::ApplyAttribute(const xml::TXmlAttribute& attribute)
{
    TObject* T = FComponent;
    const std::vector<std::string> segments = SplitTrimmed(attribute.Name, '.');

    // Every segment but the last walks from the component toward the object that the last segment
    // sets.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& segment = segments[i];
        if (segment.find('_') == std::string::npos) {
            T = ObjectProperty(T, segment);
            if (!T) return false;
            continue;
        }
        std::string name;
        int N;
        SplitIndexed(segment, name, N);
        // A segment with "_" that is not Items_N or Columns_N ends the walk at the object reached
        // so far.
        if (N < 0 || (!SameText(name, "Items") && !SameText(name, "Columns"))) break;
        // For "Items_2.Caption" on a list view, this yields item 2, and the Caption branch below
        // sets it.
        T = SelectElement(T, name, N);
        if (!T) return false; // past the end: the path names nothing
    }

    std::string last;
    int index;
    SplitIndexed(segments.back(), last, index);
    // Names are how the code finds its components: a package translates
    // texts, it never renames.
    if (SameText(last, "Name") && dynamic_cast<TComponent*>(T)) return false;
    // Trace "Lines_3" on a memo: there is no walk, the last segment splits into Lines and 3, and T
    // becomes the Lines list.
    if (T == FComponent && index >= 0) {
        T = ObjectProperty(T, last);
        if (!T) return false;
    }
    if (auto* list = dynamic_cast<TStrings*>(T)) {
        // A list of texts never needs more lines than this; a larger index
        // would only let a package exhaust memory.
        constexpr int MaxLines = 65536;
        if (index < 0 || index >= MaxLines) return false;
        while (list->Count() <= index) list->Add("");
        list->Put(index, attribute.Value);
        return true;
    }
    // Only the exact spelling "Caption" takes this branch; other spellings go through the property
    // path.
    if (auto* item = dynamic_cast<TListItem*>(T); item && last == "Caption") {
        item->SetCaption(attribute.Value);
        return true;
    }
    // Every other case goes through the property path functions on the object reached.
    return TrySetPropertyPath(T, segments.back(), attribute.Value);
}

void TCustomComboBoxRead::Read()
{
    auto* combo = dynamic_cast<TComboBox*>(FComponent);
    // Attributes may rewrite Items, so the selection is taken first and restored afterwards if it
    // changed.
    const int selected = combo ? combo->ItemIndex() : -1;
    TComponentRead::Read();
    if (combo && combo->ItemIndex() != selected) combo->SetItemIndex(selected);
}

std::unique_ptr<ILangRead> TReaderFactory::CreateReader(TLangReader& reader, TComponent* component,
                                                        const xml::TXmlElement& node)
{
    // Combo boxes get the reader that keeps their selection; every other component gets the plain
    // one.
    if (dynamic_cast<TComboBox*>(component)) return std::make_unique<TCustomComboBoxRead>(reader, component, node);
    return std::make_unique<TComponentRead>(reader, component, node);
}

// A code page of 0 or less turns off the text checks in CheckText.
TLangReader::TLangReader(std::shared_ptr<const TLangPackage> package, int codePage)
    : FPackage(std::move(package)), FCodePage(codePage)
{
}

bool TLangReader::Excluded(const std::string& name) const
{
    // Names are compared trimmed and without regard to case.
    const std::string trimmed = Trim(name);
    for (int i = 0; i < ExcludeControls.Count(); ++i)
        if (SameText(Trim(ExcludeControls[i]), trimmed)) return true;
    return false;
}

void TLangReader::LoadComponent(TComponent* C)
{
    if (!C) return;
    auto apply = [&](const xml::TXmlElement& node) {
        if (BeforeLoadComponent) BeforeLoadComponent(C, node);
        TReaderFactory::CreateReader(*this, C, node)->Read();
        if (AfterLoadComponent) AfterLoadComponent(C, node);
    };
    const xml::TXmlElement root = FPackage->Document.Root();
    // A form first gets the root element's attributes, then the element found by its own name.
    if (dynamic_cast<TForm*>(C) && root.Valid()) apply(root);
    // Exclusion skips only this component's own element; its owned components are still visited
    // below.
    if (!C->Name().empty() && !Excluded(C->Name())) {
        const xml::TXmlElement node = FPackage->Document.FindElement(C->Name());
        if (node.Valid()) apply(node);
    }
    // Owned components are visited depth-first, each after its owner.
    for (int i = 0; i < C->ComponentCount(); ++i) LoadComponent(C->Components(i));
}

bool TLangReader::CheckText(const std::string& path, const std::string& text) const
{
    // InterfaceCodePage gives 0 when the configured page is not a number, which turns this check
    // off.
    if (FCodePage <= 0) return true;
    std::string bad;
    try {
        bad = os::FirstUnencodableCharacter(text, FCodePage);
    } catch (const EConvertError&) {
        // An exception from the check accepts the text.
        return true; // a code page the platform cannot check: nothing to refuse
    }
    if (bad.empty()) return true;
    Report(path + ": " + Quoted(bad) + " cannot be shown in code page " + std::to_string(FCodePage));
    return false;
}

// The report goes to the shared package, so it is logged once for each package version across all
// readers.
void TLangReader::Report(const std::string& reason) const { FPackage->Report(reason); }

// ---------------------------------------------------------------------------
// Controllers

const TClassInfo& TLanguageController::StaticClass()
{
    // Registers Active as a property and the six event handlers as fields for the class
    // information.
    static const TClassInfo info = TClassBuilder<TLanguageController>("TLanguageController", TComponent::StaticClass())
                                       .Prop<bool>("Active", &TLanguageController::Active, &TLanguageController::SetActive)
                                       .Field("BeforeOpen", &TLanguageController::BeforeOpen)
                                       .Field("AfterOpen", &TLanguageController::AfterOpen)
                                       .Field("BeforeClose", &TLanguageController::BeforeClose)
                                       .Field("AfterClose", &TLanguageController::AfterClose)
                                       .Field("BeforeLoadComponent", &TLanguageController::BeforeLoadComponent)
                                       .Field("AfterLoadComponent", &TLanguageController::AfterLoadComponent)
                                       .Build();
    return info;
}

TLanguageController::TLanguageController(TComponent* AOwner) : TComponent(AOwner) {}
TLanguageController::~TLanguageController() = default;

void TLanguageController::SetFileName(const std::string& v)
{
    // The same name changes nothing; a new one clears the XML text so the file becomes the source,
    // and the controller must be activated again.
    if (v == FFileName) return;
    FFileName = v;
    FXmlText.Clear();
    SetActive(false);
}

void TLanguageController::SetXmlText(const std::string& text)
{
    // Deactivates even when the text is the same.
    SetActive(false);
    FXmlText.SetText(text);
}

void TLanguageController::SetExcludeControls(const TStringList& v)
{
    FExcludeControls.Assign(v);
    // An open reader gets the new list at once.
    if (FReader) FReader->ExcludeControls.Assign(v);
}

void TLanguageController::SetActive(bool v)
{
    // An unchanged state returns without firing any event.
    if (v == Active()) return;
    if (!v) {
        if (BeforeClose) BeforeClose(this);
        FReader.reset();
        FPackage.reset();
        if (AfterClose) AfterClose(this);
        return;
    }
    // An exception after BeforeOpen leaves the controller inactive, and AfterOpen does not fire.
    if (BeforeOpen) BeforeOpen(this);
    FReader.reset();
    FPackage.reset();
    std::shared_ptr<const TLangPackage> package;
    // XML text takes precedence over the file name.
    if (FXmlText.Count() > 0) {
        package = ParsePackage(FXmlText.Text());
    } else {
        if (FFileName.empty()) throw LanguageControllerError(Format("Cannot Find File %s!", {FFileName}));
        package = LoadPackage(FFileName);
        if (!package) throw LanguageControllerError(FFileName + ": the file does not exist");
    }
    // A failed load is both reported and thrown; a cached failed file reports its error only once.
    if (!package->Loaded) {
        package->Report(package->Error);
        throw LanguageControllerError(package->Error);
    }
    const std::string expected = ExpectedClass();
    const std::string root = package->Document.Root().Name();
    // An empty expected class skips the check; otherwise the comparison ignores case.
    if (!expected.empty() && !SameText(root, expected)) {
        const std::string reason = "the package is for class " + root + ", not " + expected;
        package->Report(reason);
        throw LanguageControllerError(reason);
    }
    FPackage = std::move(package);
    // The handlers are copied into the reader now, so changing them later reaches it only after
    // the controller is reopened.
    FReader = std::make_unique<TLangReader>(FPackage, InterfaceCodePage());
    FReader->ExcludeControls.Assign(FExcludeControls);
    FReader->BeforeLoadComponent = BeforeLoadComponent;
    FReader->AfterLoadComponent = AfterLoadComponent;
    if (AfterOpen) AfterOpen(this);
}

TLangReader* TLanguageController::GetReader()
{
    // Throws when the controller is not active.
    if (!FReader) throw LanguageControllerError("No active LanguageController!");
    return FReader.get();
}

const TClassInfo& TKvLangController::StaticClass()
{
    // The lambda adapts the setter to the property system and passes the name only.
    static const TClassInfo info =
        TClassBuilder<TKvLangController>("TKvLangController", TLanguageController::StaticClass())
            .Prop<TDesignType>("DesignType", &TKvLangController::DesignType, &TKvLangController::SetDesignType,
                               {"dtClient", "dtServer"})
            .Prop<std::string>("LangPackageName", &TKvLangController::LangPackageName,
                               [](TKvLangController& c, const std::string& v) { c.SetLangPackageName(v); })
            .Build();
    return info;
}

TKvLangController::TKvLangController(TComponent* AOwner) : TLanguageController(AOwner) {}

void TKvLangController::SetLangPackageName(const std::string& v, const std::string& folder)
{
    FLangPackageName = v;
    // When the resulting file name changes, SetFileName deactivates the controller.
    SetFileName(PackageFileName(v, folder));
}

namespace {

// The interface code page and the installation folder of a configuration.
void ReadInterfaceSettings(TDesignType designType, std::string& uiCodePage, std::string& installPath)
{
    // Each configuration supplies its own installation folder: the server path or the client path.
    if (designType == dtServer) {
        TOrvaneIniS ini;
        ini.LoadConfig();
        uiCodePage = ini.UICodePage;
        installPath = ini.ServerPath;
    } else {
        TOrvaneIniC ini;
        ini.LoadConfig();
        uiCodePage = ini.UICodePage;
        installPath = ini.ClientPath;
    }
}

} // namespace

std::string TKvLangController::GetLanguageFolder(TDesignType designType)
{
    std::string uiCodePage, installPath;
    ReadInterfaceSettings(designType, uiCodePage, installPath);
    std::string code;
    // Only these three pages have folders; any other page gives "".
    if (uiCodePage == "936") code = "CHS";
    else if (uiCodePage == "950") code = "CHT";
    else if (uiCodePage == "437") code = "ENG";
    if (code.empty()) return "";
    // The install path is joined directly, so it must end with a separator: "D:/App/" with page
    // 950 gives "D:/App/MultiLanguage/CHT/". A folder that does not exist gives "".
    std::string folder = installPath + "MultiLanguage/" + code + "/";
    return os::DirectoryExists(folder) ? folder : "";
}

std::string TKvLangController::GetLanguageFolder() const { return GetLanguageFolder(FDesignType); }

// The configuration is read again on each call.
int TKvLangController::InterfaceCodePage() const
{
    std::string uiCodePage, installPath;
    ReadInterfaceSettings(FDesignType, uiCodePage, installPath);
    // A page that is not a number gives 0.
    return StrToIntDef(uiCodePage, 0);
}

std::string TKvLangController::PackageFileName(const std::string& name) const
{
    return PackageFileName(name, GetLanguageFolder());
}

std::string TKvLangController::PackageFileName(const std::string& name, const std::string& folder)
{
    // No separator is added; with an empty folder the result is just "name.Lng".
    return folder + name + ".Lng";
}

std::string TKvLangController::ReadString(const std::string& section, const std::string& key,
                                          const std::string& Default) const
{
    std::string result;
    // Works whether or not the controller is active, because it reads the package file directly.
    GetLangMessage(FDesignType, section, key, result, Default);
    return result;
}

void GetLangMessage(TDesignType DesignType, const std::string& Section, const std::string& Key, std::string& Result,
                    const std::string& Default)
{
    // Set first, so every early return and every error leaves Default in Result.
    Result = Default;
    try {
        // Section names the package file, Key names the element, and its Msg attribute holds the
        // text.
        const std::string file = TKvLangController::PackageFileName(Section, TKvLangController::GetLanguageFolder(DesignType));
        const std::shared_ptr<const TLangPackage> package = LoadPackage(file);
        if (!package) return;
        if (!package->Loaded) {
            package->Report(package->Error);
            return;
        }
        std::string text;
        // An element without a Msg attribute leaves Default in place.
        if (package->Document.FindElement(Key).Attribute("Msg", text)) Result = text;
    } catch (const std::exception&) {
        Result = Default;
    }
}
