/*
 * Loads a program module's library, takes its controller, gives it the host's Manager and opens
 * its window, but only after a configuration check that can stop the window from opening. The
 * window then runs in one of three ways: for a user, unattended through one run request, or under
 * a script of JSON command lines that answers with JSON event lines. SetDialogMode can replace the
 * platform's dialog service and modal runner, so that message dialogs and the host's own windows
 * are answered by AnswerDialog and AnswerWindow from queued script answers. Every answered dialog
 * is recorded in FShown, and SetControlValue and RunUnattended scan those records for coded
 * refusals. The expected order is Load first, then SetDialogMode, then CreateForm or StartForm,
 * then one of the run methods, and Finish last.
 */
#include "suite/host/HostSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/Properties.h"
#include "platform/core/SysUtils.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/os/Paths.h"
#include "platform/os/Registry.h"
#include "platform/os/Shell.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "runtime/LibStrs.h"
#include "runtime/OrvaneINI.h"
#include "suite/host/HostWindows.h"

using json = nlohmann::json;

namespace {

// Converts a script's JSON value into a Variant, recursing into arrays, which become zero-based
// variant arrays. Integers that fit in 32 bits become 32-bit values and larger ones stay 64-bit,
// so 5 becomes an int32 and 3000000000 becomes an int64. A JSON object has no Variant form and
// raises EConvertError.
Variant JsonToVariant(const json& j)
{
    if (j.is_null()) return Variant::Null();
    if (j.is_boolean()) return Variant(j.get<bool>());
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<std::int32_t>(v));
        return Variant(v);
    }
    if (j.is_number()) return Variant(j.get<double>());
    if (j.is_string()) return Variant(j.get<std::string>());
    if (j.is_array()) {
        Variant a = VarArrayCreate({0, static_cast<int>(j.size()) - 1});
        for (std::size_t i = 0; i < j.size(); ++i) a[static_cast<int>(i)] = JsonToVariant(j[i]);
        return a;
    }
    throw EConvertError("A JSON object cannot be passed as a value");
}

// Both unassigned and Null become JSON null. Only a one-dimensional array has its items copied,
// from its low bound to its high bound; an array with more dimensions comes out as an empty JSON
// array. Booleans, integers and doubles keep their JSON types, and every other type is written as
// its string form.
json VariantToJson(const Variant& v)
{
    if (v.IsEmpty() || v.IsNull()) return nullptr;
    if (VarIsArray(v)) {
        json a = json::array();
        if (VarArrayDimCount(v) == 1)
            for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) a.push_back(VariantToJson(v[i]));
        return a;
    }
    switch (v.Type()) {
    case varBoolean: return v.AsBoolean();
    case varInteger:
    case varInt64: return v.AsInt64();
    case varDouble: return v.AsDouble();
    default: return v.AsString();
    }
}

// The key names a script may give, built once on first use; Enter and Escape each accept two
// spellings.
const std::map<std::string, std::uint16_t>& KeyNames()
{
    static const std::map<std::string, std::uint16_t> names = {
        {"Enter", VK_RETURN}, {"Return", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Escape", VK_ESCAPE},
        {"Tab", VK_TAB},      {"Space", VK_SPACE},   {"Back", VK_BACK},  {"Delete", VK_DELETE},
        {"Up", VK_UP},        {"Down", VK_DOWN},     {"Left", VK_LEFT},  {"Right", VK_RIGHT},
        {"Home", VK_HOME},    {"End", VK_END},       {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
    };
    return names;
}

// A JSON number is taken as a virtual key code as it stands. A string is looked up in KeyNames
// first, then tried as "F1" to "F24" (so "F5" gives VK_F1 + 4), then as a single letter or digit,
// which gives its upper-case code. Any other string raises EConvertError.
std::uint16_t KeyCode(const json& key)
{
    if (key.is_number_integer()) return key.get<std::uint16_t>();
    const std::string name = key.get<std::string>();
    if (auto it = KeyNames().find(name); it != KeyNames().end()) return it->second;
    // The length check leaves a lone "F" to the single-character rule below, where it names the F
    // letter key, not a function key.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        const auto n = TryStrToInt(name.substr(1));
        if (n && *n >= 1 && *n <= 24) return static_cast<std::uint16_t>(VK_F1 + *n - 1);
    }
    // With Ctrl or Alt a letter or digit names its key; a character typed
    // alone goes to TypeText.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<std::uint16_t>(std::toupper(static_cast<unsigned char>(name[0])));
    throw EConvertError("Unknown key \"" + name + "\"");
}

// A missing or null "shift" means no modifiers; otherwise the value is iterated as a list of
// names. Names compare case-insensitively and may carry the "ss" prefix, so "ctrl" and "ssCtrl"
// are the same key. Any other name raises EConvertError.
TShiftState ShiftOf(const json& shift)
{
    TShiftState state = 0;
    if (shift.is_null()) return state;
    for (const auto& s : shift) {
        const std::string name = s.get<std::string>();
        if (SameText(name, "Shift") || SameText(name, "ssShift")) state |= Shift(ssShift);
        else if (SameText(name, "Ctrl") || SameText(name, "ssCtrl")) state |= Shift(ssCtrl);
        else if (SameText(name, "Alt") || SameText(name, "ssAlt")) state |= Shift(ssAlt);
        else throw EConvertError("Unknown shift key \"" + name + "\"");
    }
    return state;
}

// The character a key produces, 0 for none.
char KeyChar(std::uint16_t key, TShiftState shift)
{
    // For these keys the key code itself is returned as the character.
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_TAB || key == VK_BACK || key == VK_SPACE)
        return static_cast<char>(key);
    if (key >= '0' && key <= '9') return static_cast<char>(key);
    // A letter key comes out lower case unless Shift is held, so 'A' without Shift gives 'a'.
    if (key >= 'A' && key <= 'Z') return static_cast<char>(shift & Shift(ssShift) ? key : key - 'A' + 'a');
    return 0;
}

// The "type" value of a dialog event; RunUnattended looks for "error" among the recorded dialogs.
const char* DialogTypeName(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return "warning";
    case mtError: return "error";
    case mtInformation: return "information";
    case mtConfirmation: return "confirmation";
    default: return "custom";
    }
}

// A control a user could not work: one that is disabled or hidden, itself
// or a parent below its form, raises. The form itself may be worked (an
// unattended run never shows it).
void CheckUserCanReach(TComponent* component)
{
    // A component that is not a control, such as a menu item, is not checked here, and neither is
    // a form.
    auto* control = dynamic_cast<TControl*>(component);
    if (!control || dynamic_cast<TForm*>(control)) return;
    const TForm* form = control->GetParentForm();
    // Walks from the control up through its parents and stops before the form, so the form's own
    // visibility never counts. Visibility is tested before enablement, so a control that is both
    // hidden and disabled is reported as hidden.
    for (const TControl* c = control; c && c != form; c = c->Parent()) {
        const std::string which = c == control ? std::string() : " (its parent \"" + c->Name() + "\")";
        if (!c->Visible()) throw EInvalidOperation("The control \"" + control->Name() + "\" is hidden" + which);
        if (!c->Enabled()) throw EInvalidOperation("The control \"" + control->Name() + "\" is disabled" + which);
    }
}

// The property a control's value is given in: Text, else Checked, else
// ItemIndex; empty when it has none of them.
std::string ValueProperty(TComponent* component)
{
    // The order decides which property wins when a control publishes more than one, so a control
    // with both Text and Checked is given its value in Text.
    for (const char* name : {"Text", "Checked", "ItemIndex"})
        if (IsPublishedProp(component, name)) return name;
    return std::string();
}

// The value a text stands for in the property, as a user would mean it.
Variant ValueFor(const std::string& property, const std::string& text)
{
    // The comparison ignores case, so "TRUE", "y" and "No" are all accepted; any text outside the
    // two lists raises.
    if (property == "Checked") {
        for (const char* yes : {"1", "true", "Y", "yes"})
            if (SameText(text, yes)) return Variant(true);
        for (const char* no : {"0", "false", "N", "no"})
            if (SameText(text, no)) return Variant(false);
        throw EConvertError("\"" + text + "\" is no value for a check box (1 or 0, true or false, Y or N)");
    }
    // Only checks that the text is a number; the number is not checked against the control's items
    // here.
    if (property == "ItemIndex") {
        const auto index = TryStrToInt(text);
        if (!index) throw EConvertError("\"" + text + "\" is no item number");
        return Variant(*index);
    }
    return Variant(text);
}

// The captions of a list view's items, in their order.
std::vector<std::string> ListCaptions(const TListView& list)
{
    std::vector<std::string> captions;
    for (int i = 0; i < list.Items()->Count(); ++i) captions.push_back(list.Items()->Item(i)->Caption());
    return captions;
}

// A list item's caption typed in place as a user does (F2, the text, Enter):
// the list's OnEdited sees the text and may refuse or change it.
void EditListCaption(TComponent* component, int index, const std::string& text)
{
    auto* list = dynamic_cast<TListView*>(component);
    if (!list) throw EInvalidOperation("\"item\" needs a list view");
    CheckUserCanReach(list);
    // EditCaption returning false means the list would not begin an in-place edit of that item.
    if (!list->Items()->Item(index)->EditCaption()) throw EInvalidOperation("The item's caption cannot be edited");
    list->EndEditCaption(text);
}

} // namespace

// True for a coded message whose code begins with E, B or W followed by ';', such as "W;" followed
// by the rest of the code. An empty code or a code of a different kind is not a refusal.
bool TShownDialog::Refuses() const
{
    return Code.size() > 1 && Code[1] == ';' && (Code[0] == 'E' || Code[0] == 'B' || Code[0] == 'W');
}

// The Manager is made here, before any module is loaded, so Load can hand it to the controller and
// SetDialogMode can set its window runner.
THostSession::THostSession(std::ostream& out, std::ostream& err)
    : FOut(out), FErr(err), FManager(std::make_shared<THostManager>())
{
    Application->Initialize();
}

THostSession::~THostSession()
{
    // The properties handler captures this session, so it is removed first. The controller is
    // released next, and the pending messages of its window are processed while the session is
    // still whole.
    os::SetShellVerbHandler("properties", nullptr);
    FController.reset();
    Application->ProcessMessages();
    // The platform's dialog service and modal runner are put back only if SetDialogMode replaced
    // them.
    if (FDialogServiceInstalled) {
        SetDialogService(FPreviousDialogService);
        Application->SetModalRunner(std::move(FPreviousModalRunner));
    }
}

// Each failure is written to the error stream and returns false, with no controller kept. On
// success the controller holds the Manager, and help requests, the shell's "properties" verb and
// the module's notifications are routed back to this session.
bool THostSession::Load(const std::string& modulePath)
{
    if (!os::FileExists(modulePath)) {
        FErr << "orvane-host: module library \"" << modulePath << "\" does not exist\n";
        return false;
    }
    FLibrary = os::TLibrary::LoadFile(modulePath);
    if (!FLibrary) {
        FErr << "orvane-host: cannot load \"" << modulePath << "\": " << os::TLibrary::LastLoadError() << "\n";
        return false;
    }
    auto* getController = FLibrary->GetProc<TDLLBaseController*()>("GetController");
    if (!getController) {
        FErr << "orvane-host: \"" << modulePath << "\" is not a program module (no GetController)\n";
        return false;
    }
    try {
        // GetController may throw; the exception is reported here rather than leaving Load.
        FController.reset(getController());
    } catch (const std::exception& e) {
        FErr << "orvane-host: GetController failed: " << e.what() << "\n";
        return false;
    }
    FController->Manager = Variant(IAutoObjectPtr(FManager));
    FManager->SetHelpHandler([this](const std::string& system, const std::string& topic) {
        const json event = {{"event", "help"}, {"system", system}, {"topic", topic}};
        if (FScript) Emit(event.dump());
        else FOut << "help: " << event.dump() << "\n";
        // A user at the host sees the help (or why there is none); scripts
        // and unattended runs only get the event.
        if (FDialogMode == TDialogMode::Ask) FManager->ShowHelp(system, topic);
    });
    os::SetShellVerbHandler("properties", [this](const std::string& file) { return ShowFileProperties(file); });
    FController->OnNotify = [this](std::int32_t code, TObject*) {
        // The destroyed notification ends Application->Run, which is how RunInteractive returns
        // once the user closes the module's window.
        if (code == NOTIFY_FORM_DESTROYED) {
            FDestroyed = true;
            Application->Terminate();
        }
        if (FScript) Emit(json{{"event", "notify"}, {"code", code}}.dump());
        else FOut << "notify " << code << "\n";
    };
    return true;
}

// Ask leaves the platform's dialogs in place. Ok and Record install the hooks once, and a later
// mode change only changes FDialogMode, which the hooks read each time they run. The previous
// service and runner are kept so the destructor can restore them.
void THostSession::SetDialogMode(TDialogMode mode)
{
    FDialogMode = mode;
    if (mode == TDialogMode::Ask || FDialogServiceInstalled) return;
    FPreviousDialogService = SetDialogService([this](TForm& dialog) { return AnswerDialog(dialog); });
    FDialogServiceInstalled = true;
    // The host's own windows (pick list, date picker, file properties) go through the Manager's
    // runner, so in these modes they are answered by AnswerWindow instead of being shown.
    FManager->SetWindowRunner([this](TForm& window) { return AnswerWindow(window); });
    // A modal window of the module is driven by the script when the next
    // queued answer is an object for it; otherwise it runs as for a user.
    FPreviousModalRunner = Application->SetModalRunner([this](TForm& window) {
        // The script drives a module's modal window only while recording and only when the next
        // queued answer is a JSON object.
        if (!FScript || FDialogMode != TDialogMode::Record || FAnswers.empty() || !FAnswers.front().starts_with("{"))
            TApplication::DefaultModalRunner(window);
        else
            AnswerWindow(window);
    });
}

// The answer is a JSON object with an optional "set" map of control name to value and an optional
// "click" button name; all the sets run before the click. Because nlohmann::json keeps object keys
// sorted, {"set":{"b":1,"a":2}} sets "a" before "b". A non-string value is passed as its JSON
// text, so true becomes "true", which ValueFor accepts for a check box. Any error is appended to
// the answer in parentheses for the event. A window that ends up with no modal result is
// cancelled.
TModalResult THostSession::DriveWindow(TForm& window, std::string& answer)
{
    try {
        const json drive = json::parse(answer);
        if (!drive.is_object()) throw EConvertError("the answer for a window is an object");
        if (drive.contains("set"))
            for (const auto& [name, value] : drive.at("set").items()) {
                TComponent* c = window.FindComponent(name);
                const std::string property = c ? ValueProperty(c) : std::string();
                if (property.empty()) throw EInvalidOperation("The window has no control \"" + name + "\" to set");
                CheckUserCanReach(c);
                SetPropValue(c, property, ValueFor(property, value.is_string() ? value.get<std::string>() : value.dump()));
            }
        if (drive.contains("click")) {
            auto* button = dynamic_cast<TControl*>(window.FindComponent(drive.at("click").get<std::string>()));
            if (!button) throw EInvalidOperation("The window has no button " + drive.at("click").dump());
            CheckUserCanReach(button);
            button->Click();
        }
    } catch (const std::exception& e) {
        answer += " (" + std::string(e.what()) + ")";
    }
    if (window.ModalResult() == mrNone) window.SetModalResult(mrCancel);
    return window.ModalResult();
}

// Answers are used up only in Record mode and one per call; an empty string means there is none.
std::string THostSession::NextAnswer()
{
    if (FDialogMode != TDialogMode::Record || FAnswers.empty()) return std::string();
    std::string answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

TModalResult THostSession::AnswerWindow(TForm& window)
{
    // Ok takes what the window offers, Cancel and an unanswered recording
    // cancel it, as with message dialogs.
    std::string answer = FDialogMode == TDialogMode::Ok ? std::string("OK") : NextAnswer();
    if (answer.empty()) answer = "Cancel";
    json event;
    TModalResult result = mrCancel;
    // Each form parses the answer text itself. If the answer is rejected, the form is cancelled
    // instead and the reason is kept in the answer the event reports.
    auto apply = [&](auto& form) {
        try {
            result = form.Answer(answer);
        } catch (const std::exception& e) {
            answer = "Cancel (" + std::string(e.what()) + ")";
            result = form.Answer("Cancel");
        }
    };
    // The event reports what the window offered before it was answered and, after the answer, what
    // was chosen. The picked row indexes or the date are reported only when the result is mrOk.
    if (auto* pick = dynamic_cast<TPickListForm*>(&window)) {
        json rows = json::array();
        for (const Variant& row : pick->Rows()) rows.push_back(VariantToJson(row));
        event = {{"event", "pick"}, {"caption", pick->Caption()}, {"table", pick->Table()},
                 {"columns", pick->Columns()}, {"rows", rows}, {"multiSelect", pick->MultiSelect()}};
        apply(*pick);
        event["picked"] = result == mrOk ? pick->SelectedRows() : std::vector<int>{};
    } else if (auto* date = dynamic_cast<TDatePickForm*>(&window)) {
        event = {{"event", "date"}, {"caption", date->Caption()}, {"start", date->StartDate()}};
        apply(*date);
        event["date"] = result == mrOk ? date->Date() : std::string();
    } else if (auto* properties = dynamic_cast<TFilePropertiesForm*>(&window)) {
        json shown = json::object();
        for (const auto& [caption, value] : properties->Properties()) shown[caption] = value;
        event = {{"event", "properties"}, {"caption", properties->Caption()}, {"properties", shown}};
        apply(*properties);
    } else {
        event = {{"event", "window"}, {"caption", window.Caption()}, {"name", window.Name()}};
        // A module window other than the three host windows is driven only by an object answer; a
        // plain answer such as "OK" cancels it.
        if (answer.starts_with("{")) result = DriveWindow(window, answer);
        else window.SetModalResult(mrCancel);
    }
    event["answer"] = answer;
    if (FScript) Emit(event.dump());
    else FOut << event["event"].get<std::string>() << ": " << event.dump() << "\n";
    return result;
}

// Only a message form has button names; any other dialog has none, so it can be answered only with
// a component name from the queue. Ok mode answers "OK" only when that button exists, and
// otherwise the next queued answer is used. With no answer, the first button present among Cancel,
// No and OK is taken, so a Yes/No dialog gets "No".
TModalResult THostSession::AnswerDialog(TForm& dialog)
{
    auto* message = dynamic_cast<TMessageForm*>(&dialog);
    const std::vector<std::string> buttons = message ? message->ButtonNames() : std::vector<std::string>{};
    auto has = [&](const std::string& name) {
        for (const auto& b : buttons)
            if (SameText(b, name)) return true;
        return false;
    };
    std::string answer;
    if (FDialogMode == TDialogMode::Ok && has("OK")) answer = "OK";
    else answer = NextAnswer();
    if (answer.empty())
        for (const char* name : {"Cancel", "No", "OK"})
            if (has(name)) {
                answer = name;
                break;
            }
    TModalResult result = mrCancel;
    // The answer is looked up as a component name of the dialog, and the result is that button's
    // ModalResult. An answer that matches no button cancels the dialog and is reported with the
    // reason.
    if (auto* button = dynamic_cast<TButton*>(dialog.FindComponent(answer))) result = button->ModalResult();
    else if (!answer.empty()) answer = "Cancel (no button \"" + answer + "\")";

    json event = {{"event", "dialog"},
                  {"caption", dialog.Caption()},
                  {"text", message ? message->Text() : std::string()},
                  {"type", message ? DialogTypeName(message->DlgType) : "custom"},
                  {"buttons", buttons},
                  {"answer", answer}};
    // The Manager supplies the message code that belongs to this text, if it has one. Every
    // answered dialog is appended to FShown with its code, type and text, which later refusal
    // checks read from a remembered index onward.
    const std::string code = FManager->TakeMessageCode(message ? message->Text() : std::string());
    if (!code.empty()) event["code"] = code;
    FShown.push_back({code, event["type"].get<std::string>(), event["text"].get<std::string>()});
    if (FScript) Emit(event.dump());
    else FOut << "dialog: " << event.dump() << "\n";
    return result;
}

// Returns false for a missing file, which tells the shell verb that nothing was shown. The window
// shows the module's version when the controller reports one and runs through the context's window
// runner, so in Ok or Record mode AnswerWindow answers it.
bool THostSession::ShowFileProperties(const std::string& file)
{
    if (!os::FileExists(file)) return false;
    const std::optional<std::string> version = FController ? FController->GetVersion() : std::nullopt;
    std::unique_ptr<TFilePropertiesForm> window(new TFilePropertiesForm(Application, file, version.value_or("")));
    FManager->Context().RunWindow(*window);
    return true;
}

// Returns a message when ClientPath or ServerPath in the registry resolves to a folder outside the
// given installation folder, and an empty string when both lie inside it or are empty. ClientPath
// is checked first and only the first offending value is reported. A missing registry key also
// returns empty.
std::string RegistryOutsideInstallation(const std::string& folder)
{
    os::TRegistry reg("HKEY_LOCAL_MACHINE");
    if (!reg.OpenKeyReadOnly(OrvaneRegistryKey)) return std::string(); // ConfigurationProblem names it
    // Folders compared by their parts, without a trailing separator's empty one.
    auto canonical = [](const std::string& path) {
        const std::filesystem::path p = std::filesystem::weakly_canonical(path);
        // weakly_canonical keeps a trailing separator as an empty last part, so a path ending in a
        // separator is cut back to its parent and compares equal to the same path written without
        // one.
        return p.has_filename() ? p : p.parent_path();
    };
    const std::filesystem::path install = canonical(folder);
    for (const char* value : {"ClientPath", "ServerPath"}) {
        const std::string path = reg.ReadPath(value);
        if (path.empty()) continue;
        const std::filesystem::path named = canonical(path);
        // Each part of the installation path must match the named path's parts from the start.
        // With the installation at /opt/orv, a named /opt/orv/client passes, while /opt/other or
        // just /opt stops the mismatch before the installation's end and is reported.
        const auto [end, _] = std::mismatch(install.begin(), install.end(), named.begin(), named.end());
        if (end != install.end())
            return "the registry file " + os::RegistryFileName() + " names " + value + "=" + reg.ReadString(value) +
                   ", outside the installation " + install.string() +
                   " (a copy of an installation names its own folder: a relative path such as " + value +
                   "=. is taken from the registry file's folder)";
    }
    return std::string();
}

// The address and port come from the first entry of the client configuration's server list. The
// result is empty when the configuration reports an error, has no server list, or names the local
// host.
std::string RemoteServerAddress()
{
    const TOrvaneIniC client;
    if (!client.ErrorCode.empty() || !VarIsArray(client.ServerList)) return std::string();
    const std::string address = Trim(VarToStr(client.ServerList(0, 0)));
    if (IsLocalHost(address)) return std::string();
    return address + ":" + VarToStr(client.ServerList(1, 0)) + " (ComputerName and ServerPort in " +
           client.IniFileName + ")";
}

// The first problem found is returned, and an empty string means none. Checks run in order: the
// client configuration's error, then the client folder. The remaining checks run only when the
// server is in this process: the server configuration's error, the server folder, the database
// folder and the company database file.
std::string ConfigurationProblem(const std::string& database)
{
    const TOrvaneIniC client;
    if (!client.ErrorDetail.empty())
        return (client.ErrorCode.empty() ? "" : client.ErrorCode + ": ") + client.ErrorDetail;
    const std::string registry = os::RegistryFileName();
    if (!os::DirectoryExists(client.ClientPath))
        return "the client installation folder " + client.ClientPath + " does not exist (ClientPath in " + registry + ")";
    if (!VarIsArray(client.ServerList) || !IsLocalHost(Trim(VarToStr(client.ServerList(0, 0))))) return std::string();

    // The application server runs in this process: its configuration and
    // the company database must be where it will look.
    const TOrvaneIniS server;
    if (!server.ErrorDetail.empty())
        return (server.ErrorCode.empty() ? "" : server.ErrorCode + ": ") + server.ErrorDetail;
    if (!os::DirectoryExists(server.ServerPath))
        return "the server installation folder " + server.ServerPath + " does not exist (ServerPath in " + registry + ")";
    const bool iniExists = os::FileExists(server.IniFileName);
    const std::string dbName = Trim(VarToStr(server.DBInfo(0, 4)));
    const std::string where = "[DBE Setting] MainDBName in " + server.IniFileName +
                              (iniExists ? std::string() : ", a file that does not exist");
    // An empty MainDBName makes the database folder the server folder itself; otherwise
    // MakeAbsolutePath is applied to MainDBName with ServerPath, and a trailing delimiter is
    // added.
    const std::string folder =
        dbName.empty() ? server.ServerPath : os::IncludeTrailingPathDelimiter(MakeAbsolutePath(dbName, server.ServerPath));
    if (!os::DirectoryExists(folder)) return "the database folder " + folder + " does not exist (" + where + ")";
    // The file as the server names it (CompanyDatabaseFile of suite_db, which
    // the host does not link: it comes with the in-process server's library).
    const std::string file = folder + database + ".db";
    // An empty database name skips the file check, since no company file can be named.
    if (!database.empty() && !os::FileExists(file))
        return "the company database " + database + " is not in " + folder + " (no " + file + "; the folder is " +
               (dbName.empty() ? "the installation folder, as MainDBName is empty" : "MainDBName") + ": " + where +
               ")";
    return std::string();
}

// Params elements 0 to 2 go to the Manager's session, and element 2 also names the database to
// check; an element that is itself an array counts as empty text. Returns -1 without asking the
// module when the configuration has a problem, otherwise the module's own CreateForm result.
std::int32_t THostSession::CreateForm(const Variant& params)
{
    auto text = [&](int i) {
        const Variant item = VarArrayItem(params, i);
        return VarIsArray(item) ? std::string() : VarToStr(item);
    };
    FManager->SetSession(text(0), text(1), text(2));
    // The module shows only a coded message for a configuration it cannot
    // use; whoever installs the system needs the file and key: the host
    // names them and opens no window.
    FConfigFailed = false;
    const std::string problem = ConfigurationProblem(text(2));
    if (!problem.empty()) {
        ReportConfigurationProblem(problem);
        return -1;
    }
    return FManager->OpenWindow(*FController, params);
}

// The flag lets StartForm and the script's create command tell a configuration failure from a
// module's refusal. The message box passes through AnswerDialog when a dialog mode is installed.
void THostSession::ReportConfigurationProblem(const std::string& problem)
{
    FConfigFailed = true;
    FErr << "orvane-host: configuration: " << problem << "\n";
    MessageDlg("orvane-host: " + problem, mtError, MsgDlgButton(mbOK));
}

// True only when the module returned 0 and its window still exists after one round of message
// processing; each failure is reported once on the error stream.
bool THostSession::StartForm(const Variant& params)
{
    std::int32_t created = -1;
    try {
        created = CreateForm(params);
    } catch (const std::exception& e) {
        FErr << "orvane-host: CreateForm failed: " << e.what() << "\n";
        return false;
    }
    if (created != 0) {
        if (!FConfigFailed)
            FErr << "orvane-host: the module refused to open its window (CreateForm returned " << created << ")\n";
        return false;
    }
    Application->ProcessMessages();
    if (!FormAlive()) {
        FErr << "orvane-host: the module's window closed itself while starting\n";
        return false;
    }
    return true;
}

// Builds [mode, [true, [texts, data]]], where each text entry is the value's name given twice. For
// example, {("A",1), ("B","x")} gives [mode, [true, [[["A","A"],["B","B"]], [1,"x"]]]].
Variant THostSession::BuildRunRequest(int mode, const std::vector<std::pair<std::string, Variant>>& values)
{
    const int high = static_cast<int>(values.size()) - 1;
    Variant texts = VarArrayCreate({0, high});
    Variant data = VarArrayCreate({0, high});
    for (int i = 0; i <= high; ++i) {
        texts[i] = VarArrayOf({values[i].first, values[i].first});
        data[i] = values[i].second;
    }
    return VarArrayOf({mode, VarArrayOf({true, VarArrayOf({texts, data})})});
}

std::int32_t THostSession::RunRequest(const Variant& runRequestArray)
{
    // The controller takes the run request from element 1 of its argument.
    return FController->RunRequest(VarArrayOf({0, runRequestArray}));
}

// Returns an empty string on success, otherwise the reason the value could not be given. The
// control is focused first, then given its value, then left, so its enter and exit checks run as
// they would for a user. Any refusing coded dialog those steps show is returned as its code and
// text.
std::string THostSession::SetControlValue(const std::string& name, const std::string& value)
{
    TForm* form = FormObject();
    if (!form) return "there is no window";
    TComponent* component = form->FindComponent(name);
    if (!component) return "the window has no control \"" + name + "\"";
    const std::size_t shownBefore = FShown.size();
    try {
        CheckUserCanReach(component);
        const std::string property = ValueProperty(component);
        if (property.empty()) throw EInvalidOperation("The control \"" + name + "\" takes no value");
        auto* control = dynamic_cast<TWinControl*>(component);
        if (control && control->CanFocus()) control->SetFocus();
        SetPropValue(component, property, ValueFor(property, value));
        // Leaving the control runs its exit check, as Tab does.
        if (control && FormAlive() && form->ActiveControl() == control) form->SelectNext(control, true, true);
        Application->ProcessMessages();
    } catch (const std::exception& e) {
        return e.what();
    }
    if (!FormAlive()) return "the window closed";
    // Only dialogs shown since this call began are examined, and the first refusal found is
    // returned.
    for (std::size_t i = shownBefore; i < FShown.size(); ++i)
        if (FShown[i].Refuses()) return FShown[i].Code + " " + FShown[i].Text;
    return std::string();
}

bool THostSession::FormAlive() { return FController && !FController->FormIsNil(); }

TForm* THostSession::FormObject()
{
    if (!FormAlive()) return nullptr;
    // The form is found through the window handle the controller reports, and cannot be found once
    // the form is gone.
    return dynamic_cast<TForm*>(Application->FindControl(FController->GetHandle()));
}

void THostSession::RunInteractive()
{
    if (!FormAlive()) return;
    // SetVisible(-1) shows the window, and Run returns after the destroyed notification calls
    // Terminate.
    FController->SetVisible(-1);
    if (FormAlive()) Application->Run();
}

// The window is freed before the run is judged, so dialogs shown while it closes are counted as
// well. A non-zero RunRequest result is heRun. Otherwise the dialogs since the call decide in the
// order they were shown: the first coded refusal gives heRefused, and an uncoded error gives
// heRun. A non-zero mode also needs ResultCode 1, while mode 0 accepts any result code.
THostExit THostSession::RunUnattended(int mode, const Variant& runRequestArray)
{
    const std::size_t shownBefore = FShown.size();
    const std::int32_t result = RunRequest(runRequestArray);
    FOut << "RunRequest=" << result << "\n";
    Application->ProcessMessages();
    if (FormAlive()) FController->FreeForm();
    if (result != 0) {
        FErr << "orvane-host: the run request failed in the window (RunRequest returned " << result << ")\n";
        return heRun;
    }
    // The window tells what went wrong in its dialogs: a coded message of
    // kind E, B or W refused the run, an error without a code is a job that
    // failed while it ran.
    auto oneLine = [](std::string text) {
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return Trim(text);
    };
    for (std::size_t i = shownBefore; i < FShown.size(); ++i) {
        const TShownDialog& shown = FShown[i];
        if (shown.Refuses()) {
            FErr << "orvane-host: the window refused the run: " << shown.Code << " " << oneLine(shown.Text) << "\n";
            return heRefused;
        }
        if (shown.Code.empty() && shown.Type == "error") {
            FErr << "orvane-host: the run failed: " << oneLine(shown.Text) << "\n";
            return heRun;
        }
    }
    if (mode != 0 && FController->ResultCode != 1) {
        FErr << "orvane-host: the window ran no job (ResultCode " << FController->ResultCode << ")\n";
        return heRun;
    }
    return heOk;
}

void THostSession::TypeText(const std::string& Text)
{
    // The form and its active control are looked up again for each character, since typing can
    // move the focus or close the window. Closing the window ends the typing without an error.
    for (char c : Text) {
        TForm* form = FormObject();
        if (!form) throw EInvalidOperation("There is no form");
        TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
        if (!TypeCharacter(*target, c)) throw EConvertError("Only printable ASCII characters can be typed");
        Application->ProcessMessages();
        if (!FormAlive()) break;
    }
}

// Nothing is written outside script mode. Each line is flushed at once so a driver waiting for it
// sees it.
void THostSession::Emit(const std::string& jsonLine)
{
    if (FScript) FOut << jsonLine << "\n" << std::flush;
}

namespace {

// A script's lines as they come, read by a thread of their own when they come
// from a driver that waits for the host's answers.
struct TScriptLines {
    // Guards Lines and Ended, which the reader thread writes and RunScript's loop reads.
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::string> Lines;
    bool Ended = false;

    // Each line is pushed under the lock and signalled; end of input or a read failure sets Ended
    // once.
    void Read(std::istream& in)
    {
        std::string line;
        while (std::getline(in, line)) {
            std::lock_guard<std::mutex> hold(Lock);
            Lines.push_back(std::move(line));
            Changed.notify_one();
        }
        std::lock_guard<std::mutex> hold(Lock);
        Ended = true;
        Changed.notify_one();
    }
};

} // namespace

// Both loops stop when the input ends or when a "free" command has released the controller.
void THostSession::RunScript(std::istream& in, bool live)
{
    FScript = true;
    if (!live) {
        // A script file, or a named pipe a driver writes to as it goes: each
        // command runs as soon as its line is read.
        std::string line;
        while (FController && std::getline(in, line)) {
            if (Trim(line).empty()) continue;
            ExecuteCommand(line);
            Application->ProcessMessages();
        }
        return;
    }
    auto script = std::make_shared<TScriptLines>();
    // A live script's reader may still wait for input when the form ends the
    // session; it keeps the lines alive and goes with the process.
    std::thread([script, &in] { script->Read(in); }).detach();
    while (FController) {
        std::string line;
        {
            std::unique_lock<std::mutex> hold(script->Lock);
            // While no command is waiting the windows go on taking the user's
            // input, paints and timers, as in an interactive run's main loop.
            script->Changed.wait_for(hold, std::chrono::milliseconds(5),
                                     [&] { return !script->Lines.empty() || script->Ended; });
            if (script->Lines.empty()) {
                if (script->Ended) break;
                hold.unlock();
                Application->ProcessMessages();
                continue;
            }
            line = std::move(script->Lines.front());
            script->Lines.pop_front();
        }
        if (Trim(line).empty()) continue;
        ExecuteCommand(line);
        Application->ProcessMessages();
    }
}

// Every outcome of a command is reported as an event line, including errors, which are caught and
// emitted instead of leaving the loop. A line that is not a JSON object has no "cmd" and is
// reported as an unknown command.
void THostSession::ExecuteCommand(const std::string& line)
{
    json command;
    try {
        command = json::parse(line);
    } catch (const std::exception& e) {
        Emit(json{{"event", "error"}, {"message", std::string("bad JSON: ") + e.what()}}.dump());
        return;
    }
    const std::string cmd = command.is_object() ? command.value("cmd", "") : "";
    // A missing or empty "control", or the form's own name, stands for the form itself.
    auto control = [&](bool mustExist = true) -> TComponent* {
        TForm* form = FormObject();
        if (!form) throw EInvalidOperation("There is no form");
        const std::string name = command.value("control", "");
        if (name.empty() || SameText(name, form->Name())) return form;
        TComponent* c = form->FindComponent(name);
        if (!c && mustExist) throw EInvalidOperation("The form has no control \"" + name + "\"");
        return c;
    };
    // A grid cell: "field" names the column's field and "record" the record
    // number (from 1); the grid checks both against its dataset.
    auto gridCell = [&]() -> TDBGrid& {
        auto* grid = dynamic_cast<TDBGrid*>(control());
        if (!grid) throw EInvalidOperation("\"field\" and \"record\" need a data grid");
        return *grid;
    };
    auto cellField = [&] { return command.at("field").get<std::string>(); };
    // The record must be a JSON integer from 1 to INT_MAX, so 0, -1 or the string "2" raise.
    auto cellRecord = [&] {
        const json& record = command.at("record");
        if (!record.is_number_integer() || record.get<std::int64_t>() < 1 ||
            record.get<std::int64_t>() > std::numeric_limits<int>::max())
            throw EInvalidOperation("\"record\" must be a record number from 1");
        return static_cast<int>(record.get<std::int64_t>());
    };
    try {
        // Without "params" the module receives five empty or zero elements. The return value is
        // emitted first, then any reason the window did not start.
        if (cmd == "create") {
            Variant params = command.contains("params") ? JsonToVariant(command["params"])
                                                        : VarArrayOf({"", "", "", 0, ""});
            const std::int32_t created = CreateForm(params);
            Emit(json{{"event", "return"}, {"cmd", cmd}, {"value", created}}.dump());
            Application->ProcessMessages();
            if (created != 0 || !FormAlive()) FScriptCreateFailed = true;
            if (FConfigFailed) Emit(json{{"event", "error"}, {"message", "the configuration cannot be used"}}.dump());
            if (created == 0 && !FormAlive())
                Emit(json{{"event", "error"}, {"message", "the module's window closed itself while starting"}}.dump());
        } else if (cmd == "show") {
            FController->SetVisible(-1);
        } else if (cmd == "hide") {
            FController->SetVisible(0);
        } else if (cmd == "focus") {
            auto* c = dynamic_cast<TWinControl*>(control());
            if (!c) throw EInvalidOperation("That control cannot take the focus");
            c->SetFocus();
        } else if (cmd == "set" && command.contains("field")) {
            const json& value = command.at("value");
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            TDBGrid& grid = gridCell();
            CheckUserCanReach(&grid);
            if (!grid.SetCellText(cellField(), cellRecord(), text))
                throw EInvalidOperation("The cell cannot be edited or refused the value");
        } else if (cmd == "set" && command.contains("item")) {
            EditListCaption(control(), command.at("item").get<int>(), command.at("value").get<std::string>());
        } else if (cmd == "set") {
            TComponent* target = control();
            CheckUserCanReach(target);
            SetPropValue(target, command.at("property").get<std::string>(), JsonToVariant(command.at("value")));
        } else if (cmd == "get" && command.contains("field")) {
            TDBGrid& grid = gridCell();
            const std::string field = cellField();
            const int record = cellRecord();
            if (grid.ColumnOf(field) < 0) throw EInvalidOperation("The grid shows no field \"" + field + "\"");
            Emit(json{{"event", "value"},
                      {"control", command.value("control", "")},
                      {"field", field},
                      {"record", record},
                      {"value", grid.CellText(field, record)}}
                     .dump());
        } else if (cmd == "get" && command.value("property", "") == "Items" && dynamic_cast<TListView*>(control())) {
            Emit(json{{"event", "value"},
                      {"control", command.value("control", "")},
                      {"property", "Items"},
                      {"value", ListCaptions(*dynamic_cast<TListView*>(control()))}}
                     .dump());
        } else if (cmd == "get") {
            const std::string property = command.at("property").get<std::string>();
            Emit(json{{"event", "value"},
                      {"control", command.value("control", "")},
                      {"property", property},
                      {"value", VariantToJson(GetPropValue(control(), property))}}
                     .dump());
        } else if (cmd == "click" && command.contains("field")) {
            TDBGrid& grid = gridCell();
            CheckUserCanReach(&grid);
            if (!grid.ClickCell(cellField(), cellRecord()))
                throw EInvalidOperation("The grid has no such cell or cannot leave the current one");
        } else if (cmd == "click" && dynamic_cast<TMenuItem*>(control())) {
            // A menu item is chosen as from its open menu: only when it and
            // the items above it are enabled and visible.
            auto* item = dynamic_cast<TMenuItem*>(control());
            for (const TMenuItem* i = item; i; i = i->Parent())
                if (!i->Enabled() || !i->Visible())
                    throw EInvalidOperation("The menu item \"" + item->Name() + "\" is disabled or hidden");
            item->Click();
        } else if (cmd == "click") {
            auto* c = dynamic_cast<TControl*>(control());
            if (!c) throw EInvalidOperation("That component cannot be clicked");
            CheckUserCanReach(c);
            c->Click();
        } else if (cmd == "key" && command.at("key").is_string() && command["key"].get<std::string>().size() == 1 &&
                   !(ShiftOf(command.value("shift", json())) & (Shift(ssCtrl) | Shift(ssAlt)))) {
            // One character, as the keyboard types it (Shift makes a
            // letter upper case).
            std::string ch = command["key"].get<std::string>();
            if (ShiftOf(command.value("shift", json())) & Shift(ssShift))
                ch[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ch[0])));
            TypeText(ch);
        } else if (cmd == "type") {
            TypeText(command.at("text").get<std::string>());
        } else if (cmd == "key") {
            TForm* form = FormObject();
            if (!form) throw EInvalidOperation("There is no form");
            std::uint16_t key = KeyCode(command.at("key"));
            const TShiftState shift = ShiftOf(command.value("shift", json()));
            TWinControl* target = form->ActiveControl() ? form->ActiveControl() : form;
            // HandleKeyDown may change or clear key, so the character and the key-up use the key
            // as pressed. A character is sent only when key-down did not handle the key and left
            // it non-zero.
            const std::uint16_t pressed = key;
            if (!form->HandleKeyDown(target, key, shift) && key != 0) {
                char ch = KeyChar(pressed, shift);
                if (ch && FormAlive()) form->HandleKeyPress(form->ActiveControl() ? form->ActiveControl() : form, ch);
            }
            if (FormAlive()) {
                std::uint16_t up = pressed;
                // The focused control is read again, since the earlier handlers may have moved the
                // focus or closed the window.
                form->HandleKeyUp(form->ActiveControl() ? form->ActiveControl() : form, up, shift);
            }
        } else if (cmd == "bounds") {
            // Where the control, or a grid's cell, is on the screen, for
            // drivers that work the real mouse. A cell scrolled out of sight
            // is not visible.
            auto* c = dynamic_cast<TControl*>(control());
            if (!c) throw EInvalidOperation("That component is no control");
            TRect area = Bounds(0, 0, c->Width(), c->Height());
            bool visible = c->Visible();
            if (command.contains("field")) {
                TDBGrid& grid = gridCell();
                const int column = grid.ColumnOf(cellField());
                if (column < 0) throw EInvalidOperation("The grid shows no field \"" + cellField() + "\"");
                // CellRect takes a zero-based row, so record 1 is row 0; a zero width means the
                // cell is scrolled out of sight.
                area = grid.CellRect(column, cellRecord() - 1);
                visible = visible && area.Width() > 0;
            }
            const TPoint origin = c->ClientToScreen(TPoint{area.Left, area.Top});
            Emit(json{{"event", "bounds"},
                      {"control", command.value("control", "")},
                      {"left", origin.X},
                      {"top", origin.Y},
                      {"width", area.Width()},
                      {"height", area.Height()},
                      {"visible", visible}}
                     .dump());
        } else if (cmd == "process") {
            Application->ProcessMessages();
        } else if (cmd == "answer") {
            // A dialog's button, a pick list's row indexes or a date.
            const json& a = command.contains("button") ? command["button"] : command.at("value");
            // Answers are used in the order given, and "button" wins over "value". A non-string
            // value is stored as its JSON text, so [0,2] is stored as "[0,2]" and an object as
            // text beginning with "{", which the modal runner checks for.
            FAnswers.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        } else if (cmd == "run") {
            std::vector<std::pair<std::string, Variant>> values;
            if (command.contains("values"))
                for (auto& [name, value] : command["values"].items()) values.emplace_back(name, JsonToVariant(value));
            const Variant request = BuildRunRequest(command.value("mode", 0), values);
            Emit(json{{"event", "return"}, {"cmd", cmd}, {"value", RunRequest(request)}}.dump());
        } else if (cmd == "context") {
            Variant context;
            const std::int32_t result = FController->GetContext(context);
            Emit(json{{"event", "return"}, {"cmd", cmd}, {"value", result}, {"context", VariantToJson(context)}}.dump());
        } else if (cmd == "close") {
            TForm* form = FormObject();
            if (!form) throw EInvalidOperation("There is no form");
            // The close is posted, so the window handles it only at the next message processing.
            Application->PostMessage(form, WM_CLOSE);
        } else if (cmd == "free") {
            // Finish releases the controller, which ends RunScript's loop after this command.
            Finish();
        } else {
            Emit(json{{"event", "error"}, {"message", "unknown command \"" + cmd + "\""}}.dump());
        }
    } catch (const std::exception& e) {
        // A create that threw counts as a failed start, just like one that returned non-zero.
        if (cmd == "create") FScriptCreateFailed = true;
        Emit(json{{"event", "error"}, {"message", e.what()}}.dump());
    }
}

void THostSession::ReportResult()
{
    // Reports once per session, and only while the controller still exists to read the result
    // from.
    if (FResultReported || !FController) return;
    FResultReported = true;
    const std::int32_t code = FController->ResultCode;
    const Variant& value = FController->ResultValue;
    if (FScript) {
        Emit(json{{"event", "result"}, {"code", code}, {"value", VariantToJson(value)}}.dump());
    } else {
        FOut << "ResultCode=" << code << "\n";
        FOut << "ResultValue=" << (value.IsEmpty() ? std::string("(unassigned)") : VarToStr(value)) << "\n";
    }
}

// Frees the window, then processes messages so its closing and destroyed notifications are
// handled, then reports the result and releases the controller. Each step needs the controller
// that the last one releases.
void THostSession::Finish()
{
    if (!FController) return;
    if (FormAlive()) FController->FreeForm();
    Application->ProcessMessages();
    ReportResult();
    FController.reset();
}
