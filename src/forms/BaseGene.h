#pragma once
// TfrmBaseGene: the generic option form every program window derives from.
//
// The window is the frame of one program of the suite: the option pages
// (pgOption: the program's tsOption1 and the system page tsOption2 with the
// print date), the condition-scheme panel on the left, OK and Cancel at the
// bottom. It owns the connection to the application server and the host's
// services, shows coded messages from the host's catalogue, keeps the
// company's system parameters (date notation and separator among them) and
// builds the job parameter array a submission sends to the server.
//
// This unit holds the window's definition and its lifecycle as the host
// controller drives it (creation, Initialize, show, close, destroy), the
// program declaration and the job parameters. The service, message and date
// operations live in BaseGeneU.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "forms/AppServerClient.h"
#include "forms/KVForm.h"
#include "platform/core/StringList.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/midas/SocketConnection.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/SchemeText.h"

class TDBGrid;
class TStringGrid;

// The host services a program asks for (HostServices, a set held as bit
// values); the member with value 4 is the quick-pick window service.
constexpr std::uint8_t hsQuickPickWindow = 4;

// The colour of a required control.
constexpr TColor RequiredFieldColor = 0xAFFFFF;

class TfrmBaseGene : public TKVForm {
    ORVANE_CLASS_INFO
public:
    explicit TfrmBaseGene(TComponent* AOwner);
    ~TfrmBaseGene() override;

    // --- Owned components -------------------------------------------------
    TExtPageControl* pgOption = nullptr;
    TTabSheet* tsOption1 = nullptr;
    TTabSheet* tsOption2 = nullptr;
    TDBLabel* lblToday = nullptr;
    TMaskEdit* edPrintDate = nullptr;
    TF2Button* btnPrintDate = nullptr;
    TPanel* Panel1 = nullptr;
    TBitBtn* btnOk = nullptr;
    TButton* btnCancel = nullptr;
    TPanel* pnlCondition = nullptr;
    TLabel* lblCondition = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* btnInsert = nullptr;
    TToolButton* btnOpen = nullptr;
    TToolButton* btnDelete = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TListView* lstCondition = nullptr;
    TImageList* ImageList1 = nullptr;
    TImageList* ImageList2 = nullptr;
    TPopupMenu* muOperation = nullptr;
    TMenuItem *N2 = nullptr, *N3 = nullptr;
    TPopupMenu* mnList = nullptr;
    TMenuItem *N7 = nullptr, *N8 = nullptr, *N9 = nullptr, *N10 = nullptr;
    TSplitter* Splitter1 = nullptr;
    // The middle-tier connection, its broker and the scheme list's data
    // (provider "pvdConSave" of the application server).
    std::unique_ptr<TSocketConnection> MainMidas;
    std::unique_ptr<TSimpleObjectBroker> ObjBroker;
    std::unique_ptr<TClientDataSet> ClientDataSet1;
    static constexpr const char* SchemeProvider = "pvdConSave";

    // --- State ----------------------------------------------------------------
    std::string ModulePath;
    bool IsDllMode = false;
    std::string VersionText;
    std::string UserID, CompanyID, DatabaseName;
    HWND HostWindow = 0;
    Variant HostExtra;

    // Host services and the application server (automation objects).
    Variant Manager;
    Variant CounterService;
    Variant ValidatorService;
    Variant QuickPickService;
    Variant AppServer;
    // The application server's calls, typed, over AppServer.
    TAppServerClient AppClient{[this] { return AppServer; }};
    bool LocalServer = false;
    std::int32_t ProductNumber = 0;
    Variant VersionType;

    std::string ProgramID, ServerClassName, ProgramName, CaptionName, TitleText;
    std::string ProgramKind;
    std::int32_t EnvCount = 0;
    std::int32_t OptionCount = 0;
    std::int32_t BaseOptionCount = 0;
    std::uint8_t HostServices = 0;
    std::string DateFields, YearMonthFields;
    std::string RequiredFields;
    std::string SchemeFields;
    TStringList DateRules;
    // Why the last SaveScheme failed.
    std::string SchemeError;
    Variant Parameters;
    bool WantLog = false;
    // The data-limit text and two flags from the user's rights.
    std::u16string BaseLimit;
    bool RightFlag7 = false, RightFlag8 = false;

    std::int32_t ResultCode = 0;
    Variant ResultValue;
    bool ShowJobMessage = false;
    bool HostRunReady = false;
    // The last run request handed over by the host.
    Variant HostRequest;

    bool ValidationFailed = false;
    bool ChangingPage = false;
    TWinControl* LastFocused = nullptr;
    bool SystemPageArranged = false;

    // Coded messages added since Initialize, each followed by "; ", and
    // their texts (each text once).
    std::string MessageCodes;
    std::string MessageText;

    // System parameter cache (name=value lines), the last date notation
    // read, saved colours and the handlers replaced on date fields.
    TStringList SysParams;
    int DateFormatType = 1;
    std::string DateSeparator = "/";
    TStringList SavedColors;

    // Published handlers that other code puts on controls.
    TNotifyEvent OnDateFieldEnter;
    TNotifyEvent OnDateFieldExit;
    TNotifyEvent OnRequiredExit;

    // --- Event handlers -----------------------------------------------------
    void FormCreate(TObject* Sender) override;
    void FormShow(TObject* Sender) override;
    // Closing the window frees it.
    virtual void FormClose(TObject* Sender, TCloseAction& Action);
    virtual void FormDestroy(TObject* Sender);
    void btnCancelClick(TObject* Sender);
    void btnOkClick(TObject* Sender) {}
    // Keys of every program window (KeyPreview: before the focused control):
    // Esc closes, F1 opens the program's help topic, F2 picks for the
    // focused control, Ctrl+Alt+V shows the module file's properties,
    // Ctrl+Tab / Ctrl+PageDown and Ctrl+Shift+Tab / Ctrl+PageUp move between
    // the option pages and are not passed on.
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    // Enter walks: to the next cell in grids, to the next control elsewhere
    // (a memo keeps it on its first two lines).
    void FormKeyPress(TObject* Sender, char& Key);
    // The host's window is repainted whenever the form is resized or moved.
    void FormResize(TObject* Sender);
    // The scheme panel. Saving: the panel takes the focus, so the field being
    // left is checked, and nothing more happens when that failed (the
    // run-option form then asks for the name and saves).
    virtual void btnInsertClick(TObject* Sender);
    // Opens the selected scheme: its values go into the controls ("R;200235"
    // when not all could be restored), then AfterSchemeOpened.
    void btnOpenClick(TObject* Sender);
    // Deletes the selected scheme on the server after asking.
    void btnDeleteClick(TObject* Sender);
    // Renaming in place: an empty name, one of more than 20 bytes in the
    // interface's code page, or the name of another scheme is refused (the
    // caption stays); otherwise the server renames it.
    void lstConditionEdited(TObject* Sender, TListItem* Item, std::string& S);
    void lstConditionKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift) {}
    // The next of the four views (ToolButton1's Tag holds the current one).
    void ToolButton1Click(TObject* Sender);
    void ViewIconExecute(TObject* Sender);
    void ViewSmallIconExecute(TObject* Sender);
    void ViewListExecute(TObject* Sender);
    void ViewReportExecute(TObject* Sender);
    void pgOptionChanging(TObject* Sender, bool& AllowChange);
    void pgOptionChange(TObject* Sender);
    void tsOption2Show(TObject* Sender);

    // --- Called by the host controller -----------------------------------
    // Called first with the module's path.
    void SetModuleFileName(const std::string& path);
    // A run request from the host: [mode, [byName, [texts, data]]] element 1.
    void RunFromHost(const Variant& R);
    bool CheckHostValueNames(const Variant& values);

    // --- Virtual operations ---------------------------------------------------
    virtual void ArrangeSystemPage();
    // Builds Parameters; False (with a message shown) when incomplete.
    virtual bool BuildParameters();
    // The program's declarations: ID, kind, date fields, option count.
    virtual void DeclareProgram();
    virtual void PickPhrase(TWinControl* Control);
    virtual void SetRequiredFields(const std::string& List);
    virtual void PrepareDataSets();
    // The datasets the window owns (the scheme list; derived windows add
    // theirs): PrepareDataSets converts their labels and string fields.
    virtual std::vector<TClientDataSet*> OwnedDataSets() const { return {ClientDataSet1.get()}; }
    // Text handlers of string fields: the stored value shown in the
    // interface's code page, a typed text stored in the database's.
    void ConvertedFieldGetText(TField* Sender, std::string& Text, bool DisplayText);
    void ConvertedFieldSetText(TField* Sender, const std::string& Text);
    virtual void ConnectHost();
    // Reads the host parameters, binds the services, declares the program
    // and connects to the application server; runs once per form. False
    // when the form must not be shown.
    virtual bool Initialize(const Variant& Params);
    virtual bool CollectOptionValues(Variant& Values, std::int32_t N);
    virtual bool ApplyHostValues(const Variant& Values) { return false; }
    virtual bool CollectEnvironment(Variant& Env, std::int32_t N);
    virtual bool CollectOptionTexts(Variant& Texts, std::int32_t N);
    virtual void AfterSystemInfo() {}
    virtual void GetQuickPickData(const std::string& Table, const std::string& Kind, Variant& Result, bool Flag,
                                  const std::string& Default, const Variant& Params);
    virtual void ConfigureConnection(TSocketConnection& Connection) {}
    // Adds the calls of the application server the form will make while it
    // opens (its start-up, up to the end of its first show), so that they go
    // with the connection's login; each form adds its own to its parent's.
    // The answers stand for those calls until the start-up ends.
    virtual void StartupCalls(TAppServerClient::TStartup& Startup);
    virtual bool LoadSchemeList();
    virtual void AfterSchemeOpened() {}
    // Stores the values of the controls Fields names ("control.property;"
    // entries) as the user's scheme Name of the program on the server; date
    // fields go through their rule in DateRules. False, with the reason in
    // SchemeError, when the server refused it or it could not be written.
    virtual bool SaveScheme(const std::string& Fields, const std::string& Name, bool Replace);
    // Sets the controls of Fields from the lines of Values. Entries that are
    // not among the form's own SchemeFields, or name no control, are passed
    // over, and so are the entries after the last line of a text cut short;
    // the first entry that cannot be set ends the restore with false (the
    // entries before it stay set).
    virtual bool RestoreScheme(const std::string& Fields, const std::string& Values);
    // Called by RestoreScheme with each control and its stored line before
    // the control is set, and after a control other than a range panel was set.
    virtual void BeforeValueRestored(TComponent* Control, const std::string& Value) {}
    virtual void AfterValueRestored(TComponent* Control, const std::string& Value) {}
    // The stored line of one field-list entry ("" for an unusable entry or
    // a control that does not exist).
    std::string SchemeValueLine(const std::string& Entry);
    virtual bool RunUnattended(std::int32_t Mode) { return true; }
    // Runs a job of the program in this process through its server library
    // "<ProgramID>S.so" (direct processing with a local server). False, with
    // the reason added as error text, when the library is missing or out of
    // date and cannot be updated, lacks its export or the run raised; the
    // library's messages are added as error text in every case.
    virtual bool ExecuteLocally(const std::string& JobNo, const std::string& ProgramID, const std::string& SubJob,
                                std::int32_t One, const Variant& Values, const std::string& Database,
                                const std::string& Kind, const std::string& ServerClass, const std::string& User,
                                const std::string& Company, const std::string& Extra);
    // The server library file for the program in the first of the folders
    // whose copy is (or is brought) up to date with the host's master copy;
    // else the folder containing "S_PKG" (or the first folder) once its copy
    // is brought up to date. "" when there is none, with the reason added as
    // error text.
    std::string FindServerLibrary(const std::string& ProgramID, const TStringList& Folders);

    // --- Operations dispatched by index ---------------------------------------
    // QuickPick, ConnectHostServices and ConnectQuickPickWindow are looked up
    // by their index along the class chain, so a derived form replaces one by
    // registering its own body for its class (RegisterDynamic); the body
    // calls the base one (the Base* functions) when it wants to extend it.
    enum TDynamicIndex : int { dmQuickPick = 1, dmConnectHostServices = 2, dmConnectQuickPickWindow = 3 };
    using TDynamicBody = void (*)(TfrmBaseGene& Form, std::uint16_t Key, TWinControl* Control);
    static void RegisterDynamic(const TClassInfo& Class, int Index, TDynamicBody Body);
    void CallDynamic(int Index, std::uint16_t Key = 0, TWinControl* Control = nullptr);
    // The body registered for an ancestor of Class: what a class's own body
    // calls to extend the inherited one.
    void CallInheritedDynamic(const TClassInfo& Class, int Index, std::uint16_t Key, TWinControl* Control);
    void QuickPick(std::uint16_t Key, TWinControl* Control) { CallDynamic(dmQuickPick, Key, Control); }
    void ConnectHostServices() { CallDynamic(dmConnectHostServices); }
    void ConnectQuickPickWindow() { CallDynamic(dmConnectQuickPickWindow); }
    void BaseQuickPick(std::uint16_t Key, TWinControl* Control);
    void BaseConnectHostServices();
    void BaseConnectQuickPickWindow();

    // --- Host services and the application server -----------------------
    bool SetupConnection(TSocketConnection& Connection, TSimpleObjectBroker* Broker);
    bool CreateAppServer();
    // The start-up is over: later calls go to the server.
    void EndStartup() { AppClient.ForgetAnswers(); }
    void SetProgramID(const std::string& ID);
    // Caption from a program name and TitleText (TForm's SetCaption sets
    // the plain caption).
    void SetProgramCaption(const std::string& Name);
    // Captions the window with the program's name and the company's title,
    // in the interface's characters (the names are the system's texts).
    void ShowProgramCaption();
    // A named server call through the counter service; unassigned without it.
    void CallServerMethod(const std::string& Name, const Variant& Params, Variant& Result);
    bool CheckOrQueryValue(const std::string& Table, const std::string& Kind, bool Query, Variant& Result,
                           const Variant& Params);
    void ApplyUserRights(const Variant& Reply);

    // --- Coded messages ---------------------------------------------------------
    void GetMessageText(const std::string& Kind, const std::string& Number, std::string& Text);
    void ShowMessages(const std::string& Coded);
    void AddErrorText(const std::string& Text);
    // A text of a server library (its report, the reason it refused a run)
    // for the user: each coded line as the catalogue's message in the
    // user's language, other lines as they are; without a host the coded
    // lines keep their readable text.
    std::string ServerMessageText(const std::string& Text);
    TModalResult ShowMessageCode(const std::string& Kind, const std::string& Number, TMsgDlgButtons Buttons,
                                 const std::vector<Variant>& Args);
    TModalResult ShowDialog(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);

    // --- System parameters and dates ----------------------------------------
    // An empty name loads the whole table from the counter service.
    std::string GetSysParam(const std::string& Name);
    int GetDateFormatType();
    std::string GetDateSeparator();
    std::string GetDateEditMask();
    std::string GetEmptyDateText();
    // "YYYYMMDD" from a display text; empty for a blank one; the text
    // unchanged when it cannot be read.
    std::string DisplayToStorageDate(const std::string& Text);
    // The display form of a storage date ("" for an empty or invalid one).
    std::string StorageToDisplayDate(const std::string& Date8);
    void SetDateFields(const std::string& List);
    void SetYearMonthFields(const std::string& List);
    bool ValidateDateControl(TWinControl* Control, bool Entering, std::string& MessageCode);
    // The date picked from the quick-pick service, in display form; the text
    // unchanged when there is no picker or nothing was picked.
    std::string PickDate(const std::string& Text);

    // --- Option entries and required fields ---------------------------------
    void SetOptionCount(std::int32_t N);
    // True (after "E;000037", with the control focused on its page) when a
    // tested control of the list is empty.
    bool CheckRequiredFields(const std::string& List);
    // A control with a Text that equals its empty value (for a mask that
    // keeps its literals: the blank mask).
    bool IsEmptyControl(TControl* Control);
    void SaveControlColors(TWinControl* Control);
    void RestoreControlColors(TWinControl* Control);

protected:
    bool FInitialized = false;
    void ReadHostParams(const Variant& Params);
    // Whether the host knows CompanyID and its database (see Initialize).
    bool CompanyKnown();
    bool CancelFocused() const;
    // Converts a value coming from the server for display, once the form's
    // texts are converted; the single point every server result goes through.
    virtual Variant ConvertFromDatabase(const Variant& Value) const;
    Variant ToDatabase(const Variant& Value) const;
    // The check of a collected array: n elements, none unassigned or null.
    bool CheckCollected(const Variant& X, std::int32_t n, const std::string& LabelKey, const std::string& Default);

private:
    // The body of the first class from From up that registered one.
    void CallDynamicFrom(const TClassInfo& From, int Index, std::uint16_t Key, TWinControl* Control);
    void DateFieldEnter(TObject* Sender);
    void DateFieldExit(TObject* Sender);
    void RequiredExit(TObject* Sender);
    void CheckDateEvent(TWinControl* Control, const std::string& Event);
    void HookDateFields(const std::string& List);
    void UnhookDateFields(const std::string& List);
    void FocusChanged(TObject* Sender);
    void EnterInGrid(TStringGrid& Grid);
    void EnterInDataGrid(TDBGrid& Grid);
    void BuildSchemeColumns();
    void SetSchemeView(TViewStyle Style, TMenuItem* Item);
    // The key of a scheme on the server: [name in the database's code page,
    // user, program].
    Variant SchemeKey(const std::string& Name) const;
    bool LocateScheme(const std::string& Name);
    // Widens the scheme panel so that its tool bar shows every button whole.
    void FitSchemeToolBar();
    bool IsListedIn(const std::string& List, const std::string& Name) const;
    // The dated value of a date field: the display text in storage form,
    // moved by the rule side when it is on.
    std::string DatedValue(const std::string& Text, const TDateRuleSide& Side);
    // The rule DateRules holds for a control (all sides off when none).
    TDateRule DateRuleOf(const std::string& Name) const;
    void RestoreValue(TComponent* Control, const TSchemeField& Field, const std::string& Line);

    struct TSavedHandler {
        std::string Key; // control name + ".OnEnter" / ".OnExit"
        TMethod Handler;
    };
    std::vector<TSavedHandler> FSavedDateHandlers;
    TMethod SavedDateHandler(const std::string& Key) const;
    // The program's click handlers of the submit buttons, by button name.
    std::vector<TSavedHandler> FSavedRequiredHandlers;
    TMethod SavedRequiredHandler(const std::string& Name) const;
    void InterceptSubmitButtons();
};

// One item of a required-field list: "name[;flag[;part]]", each piece
// trimmed. The flag "N" (in any case) or an integer other than -1 marks a
// control that is only coloured; the part selects the parts of a range
// selection panel (0 all, 1 the begin edit, 2 the end edit, 3 the list; 0
// when absent, not a number or out of range).
struct TRequiredItem {
    std::string Name;
    bool Tested = true;
    int Part = 0;
};
TRequiredItem ParseRequiredItem(const std::string& Item);

// The host's help topic of a program: its system (the first three letters of
// the ID) and its topic code, e.g. "XYZB12" -> "XYZ", "13120000"; false when
// the ID does not name a report ("R") or batch ("B") program.
bool ProgramHelpTopic(const std::string& ProgramID, std::string& System, std::string& Topic);

// The program ID a module file stands for: the file name without extension,
// less its last character in library mode (the "C" of "QTVB58C.so"), else
// less two, but never shorter than six characters of the name.
std::string ProgramIDFromModule(const std::string& ModulePath, bool LibraryMode);
// Whether a module file's extension is a shared library's (.dll, .so, .dylib).
bool IsLibraryFileName(const std::string& Path);
