#pragma once
// Language packages: one XML file per class (or message section), named
// after it, in a folder per interface language (<install>/MultiLanguage/
// CHS|CHT|ENG/<name>.Lng). The controller opens a package; its reader walks
// a window's components and sets their published properties from it:
//
//   <TfrmBaseGene Caption="Generic window">       root: the package's class;
//     <btnOk Caption="OK" Hint="Run"/>            its attributes apply to the
//     <cbKind Items_0="First" Items_1="Second"/>  window, any element named
//     <lstCondition Columns_0.Caption="Name"/>    like a component to that
//     <sOption Msg="Option"/>                     component; "Msg" attributes
//   </TfrmBaseGene>                               are messages by key.
//
// An attribute name is a property path: "Caption"; dotted segments walk
// object properties ("Font.Name"); "Items_N"/"Columns_N" select element N of
// a list view's items or columns (or of a collection, or of a menu); a final
// "Items_N"/"Lines_N" on a component sets line N of that string list,
// growing it as needed. Enumerations, sets, numbers and colour names
// ("clRed") are read from the text.
//
// Packages are read once per file and version (path, size and time of last
// change) and shared by every controller. A package that cannot be read or
// belongs to another class, a path that names nothing and a text the
// interface's code page cannot hold are each reported once per file version
// as one line of the alert log "LanguageController", naming the file and the
// reason; the texts concerned keep their design values.
#include <memory>
#include <string>

#include "platform/core/Events.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StringList.h"
#include "platform/core/Classes.h"
#include "platform/xml/XmlDocument.h"

ORVANE_EXCEPTION_CLASS(LanguageControllerError, EPlatformError);

// Which configuration supplies code pages and folders: the client's
// (OrvaneC.ini) or the server's (OrvaneS.ini).
enum TDesignType { dtClient, dtServer };

using TLoadComponentEvent = TEvent<void(TComponent* xComponent, const xml::TXmlElement& xComponentNode)>;

class TLangReader;
struct TLangPackage;

// Applies one element's attributes to one component.
class ILangRead {
public:
    virtual ~ILangRead() = default;
    virtual TComponent* Component() const = 0;
    virtual void SetComponent(TComponent* v) = 0;
    virtual const xml::TXmlElement& Node() const = 0;
    virtual void SetNode(const xml::TXmlElement& v) = 0;
    // An attribute by position.
    virtual void ReadAttribute(int index) = 0;
    // An attribute by name; a missing one does nothing.
    virtual void ReadAttribute(const std::string& name) = 0;
    virtual void Read() = 0;
};

class TComponentRead : public ILangRead {
public:
    TComponentRead(TLangReader& reader, TComponent* component, const xml::TXmlElement& node)
        : FReader(reader), FComponent(component), FNode(node)
    {
    }
    TComponent* Component() const override { return FComponent; }
    void SetComponent(TComponent* v) override { FComponent = v; }
    const xml::TXmlElement& Node() const override { return FNode; }
    void SetNode(const xml::TXmlElement& v) override { FNode = v; }
    void ReadAttribute(int index) override;
    void ReadAttribute(const std::string& name) override;
    void Read() override;

protected:
    // Applies one attribute; false when its path names nothing or the value
    // could not be set.
    virtual bool ApplyAttribute(const xml::TXmlAttribute& attribute);
    void Apply(const xml::TXmlAttribute& attribute);
    TLangReader& FReader;
    TComponent* FComponent;
    xml::TXmlElement FNode;
};

// Keeps a combo box's selected item while its items are translated.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void Read() override;
};

class TReaderFactory {
public:
    static std::unique_ptr<ILangRead> CreateReader(TLangReader& reader, TComponent* component,
                                                   const xml::TXmlElement& node);
};

// Walks components and applies the open package to them.
class TLangReader {
public:
    TLangReader(std::shared_ptr<const TLangPackage> package, int codePage);

    TStringList ExcludeControls;
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

    // Applies the package to C (its root element when C is a form or data
    // module, the element named like C) and to everything C owns.
    void LoadComponent(TComponent* C);

    // The text goes into the interface; false (and one report) when the
    // interface's code page cannot hold it.
    bool CheckText(const std::string& path, const std::string& text) const;
    void Report(const std::string& reason) const;

private:
    bool Excluded(const std::string& name) const;
    std::shared_ptr<const TLangPackage> FPackage;
    int FCodePage;
};

class TLanguageController : public TComponent {
    ORVANE_CLASS_INFO
public:
    explicit TLanguageController(TComponent* AOwner);
    ~TLanguageController() override;

    // True while a package is open.
    bool Active() const { return FPackage != nullptr; }
    // Opening raises LanguageControllerError "Cannot Find File %s!" for an
    // empty FileName without XmlText, or the reader's reason for a package
    // that cannot be read; the controller then stays closed.
    void SetActive(bool v);
    const std::string& FileName() const { return FFileName; }
    // A different name empties XmlText and closes the controller.
    void SetFileName(const std::string& v);
    // XML text used instead of the file when not empty; a change closes the
    // controller.
    const TStringList& XmlText() const { return FXmlText; }
    void SetXmlText(const std::string& text);
    const TStringList& ExcludeControls() const { return FExcludeControls; }
    void SetExcludeControls(const TStringList& v);

    // The reader of the open package; LanguageControllerError "No active
    // LanguageController!" while closed.
    TLangReader* GetReader();

    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TLoadComponentEvent BeforeLoadComponent, AfterLoadComponent;

protected:
    // The class a package must be for (its root element's name); "" for any.
    virtual std::string ExpectedClass() const { return ""; }
    // The code page texts must fit in (0: no check).
    virtual int InterfaceCodePage() const { return 0; }

private:
    std::string FFileName;
    TStringList FExcludeControls;
    TStringList FXmlText;
    std::shared_ptr<const TLangPackage> FPackage;
    std::unique_ptr<TLangReader> FReader;
};

class TKvLangController : public TLanguageController {
    ORVANE_CLASS_INFO
public:
    explicit TKvLangController(TComponent* AOwner);

    const std::string& LangPackageName() const { return FLangPackageName; }
    // Sets FileName to the name's package file in the language folder (a
    // different file closes the controller).
    void SetLangPackageName(const std::string& v) { SetLangPackageName(v, GetLanguageFolder()); }
    // The same with the language folder already looked up.
    void SetLangPackageName(const std::string& v, const std::string& folder);
    TDesignType DesignType() const { return FDesignType; }
    void SetDesignType(TDesignType v) { FDesignType = v; }

    // The folder of the interface language's packages ("<install>/
    // MultiLanguage/CHS/" ...), or "" when the code page has no language or
    // the folder does not exist.
    std::string GetLanguageFolder() const;
    static std::string GetLanguageFolder(TDesignType designType);
    // Folder + name + ".Lng"; the second form takes a folder already looked
    // up, so a walk over several names reads the configuration once.
    std::string PackageFileName(const std::string& name) const;
    static std::string PackageFileName(const std::string& name, const std::string& folder);

    // The text stored for (Section, Key) in the section's package, or
    // Default when there is no such package or entry.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& Default) const;

protected:
    std::string ExpectedClass() const override { return FLangPackageName; }
    int InterfaceCodePage() const override;

private:
    std::string FLangPackageName;
    TDesignType FDesignType = dtClient;
};

// The "Msg" text of the first element named Key in the package of Section
// (read for the configuration of DesignType); Default when there is no such
// file, the file cannot be read or has no such entry. Never raises.
void GetLangMessage(TDesignType DesignType, const std::string& Section, const std::string& Key, std::string& Result,
                    const std::string& Default);

// Sets the property at Path ("Font.Name") of Object from a text: integer
// properties also take colour names, enumerations and sets their names.
// TrySetPropertyPath reports failure as false instead of raising.
void SetPropertyPath(TObject* Object, const std::string& Path, const std::string& Value);
bool TrySetPropertyPath(TObject* Object, const std::string& Path, const std::string& Value);
