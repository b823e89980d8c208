/*
 * Implements the late-bound Manager object. The constructor registers the service variants, the
 * message look-up, the file list and the help calls as named methods and properties that modules
 * reach by name. The three service objects share one THostContext with the manager, so SetSession,
 * SetWindowRunner and SetCatalogue change what the services see. GetMessage records each looked-up
 * code with its raw text in a short queue, which TakeMessageCode searches with MatchesTemplate to
 * recover the code behind a dialog's text. The catalogue is loaded on first use and loaded again
 * after SetCatalogue.
 */
#include "suite/host/HostManager.h"

#include <filesystem>

#include "platform/core/SysUtils.h"
#include "platform/os/IniFile.h"
#include "platform/os/Paths.h"
#include "runtime/DLLBaseCtrller.h"
#include "runtime/OrvaneINI.h"
#include "suite/host/HostWindows.h"

namespace {

// How many look-ups are kept for matching dialogs to their codes.
constexpr std::size_t LookupMemory = 16;

// A value that is no array passes through unchanged. A one-dimensional array gives its element at
// the low bound. An empty or multi-dimensional array gives an unassigned variant.
Variant FirstElement(const Variant& v)
{
    if (!VarIsArray(v)) return v;
    if (VarArrayDimCount(v) != 1 || VarArrayHighBound(v, 1) < VarArrayLowBound(v, 1)) return Variant();
    return v[VarArrayLowBound(v, 1)];
}

// A missing argument and an array argument both read as "", so GetMessage does not fail on a short
// or malformed call.
std::string ArgText(std::vector<Variant>& args, std::size_t i)
{
    if (args.size() <= i || VarIsArray(args[i])) return std::string();
    return VarToStr(args[i]);
}

} // namespace

// Splits the template at each "%s" into literal pieces. The first piece must be a prefix of the
// text, the last a suffix, and the middle ones must appear in order between them; each placeholder
// matches any text, including none. Example: "Row %s of %s" gives the pieces "Row ", " of " and
// "", and "Row 3 of 9" matches because " of " is found at 5, before the end at 10. A "%" that is
// not followed by "s" or "%" is kept as a literal.
bool MatchesTemplate(const std::string& templ, const std::string& text)
{
    // The literal pieces between placeholders ("%%" is a literal "%").
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < templ.size(); ++i) {
        if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == 's') {
            pieces.emplace_back();
            ++i;
        } else if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == '%') {
            pieces.back() += '%';
            ++i;
        } else {
            pieces.back() += templ[i];
        }
    }
    // With no placeholder in the template, only an exact match counts.
    if (pieces.size() == 1) return pieces[0] == text;
    if (text.compare(0, pieces.front().size(), pieces.front()) != 0) return false;
    const std::string& last = pieces.back();
    // The length check keeps the prefix and the suffix from overlapping. The template "ab%sba"
    // does not match "aba", even though "aba" starts with "ab" and ends with "ba".
    if (text.size() < pieces.front().size() + last.size() ||
        text.compare(text.size() - last.size(), last.size(), last) != 0)
        return false;
    std::size_t at = pieces.front().size();
    const std::size_t end = text.size() - last.size();
    // Each middle piece is searched leftmost-first from where the previous one ended. Taking the
    // earliest match leaves the most room for the pieces after it, and each piece must end before
    // the suffix starts.
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        const std::size_t found = text.find(pieces[k], at);
        if (found == std::string::npos || found + pieces[k].size() > end) return false;
        at = found + pieces[k].size();
    }
    return true;
}

THostManager::THostManager() : FContext(std::make_shared<THostContext>())
{
    FCounter = Variant(IAutoObjectPtr(std::make_shared<THostCounter>(FContext)));
    FValidator = Variant(IAutoObjectPtr(std::make_shared<THostValidator>(FContext)));
    FQuickPick = Variant(IAutoObjectPtr(std::make_shared<THostQuickPick>(FContext)));
    for (auto [name, service] : {std::pair<const char*, Variant*>{"Com_Counter", &FCounter},
                                 {"Com_Validator", &FValidator},
                                 {"Com_F2Window", &FQuickPick}}) {
        // Each service is wrapped once, so every call returns the same object. It is registered
        // both as a method and as a property, so a module can reach it either way.
        Variant* s = service;
        RegisterMethod(name, [s](std::vector<Variant>&) { return *s; });
        RegisterProperty(name, [s] { return *s; });
    }
    RegisterMethod("GetMessage", [this](std::vector<Variant>& args) -> Variant {
        const std::string kind = ArgText(args, 0);
        const std::string number = ArgText(args, 1);
        const std::string text = Catalogue().Text(kind, number);
        // The raw text, with its "%s" placeholders still in it, is kept under the normalized code,
        // so a dialog built from it can be matched later. Only the newest 16 look-ups are kept.
        FLookups.emplace_back(TMessageCatalogue::NormalizeCode(kind, number), text);
        if (FLookups.size() > LookupMemory) FLookups.pop_front();
        return Variant(text);
    });
    RegisterMethod("GetFileList", [this](std::vector<Variant>& args) -> Variant {
        // An array argument gives its first element. No argument means "", which FileList answers
        // with "".
        return Variant(FileList(args.empty() ? std::string() : VarToStr(FirstElement(args[0]))));
    });
    RegisterMethod("CallHelp", [this](std::vector<Variant>& args) -> Variant {
        // The request is either [system, topic] or a bare system value, and array elements are
        // ignored. Every request is recorded in FHelpCalls, even when no handler is set.
        const Variant request = args.empty() ? Variant() : args[0];
        std::string system, topic;
        if (VarIsArray(request) && VarArrayDimCount(request) == 1) {
            const int low = VarArrayLowBound(request, 1), high = VarArrayHighBound(request, 1);
            if (low <= high && !VarIsArray(request[low])) system = VarToStr(request[low]);
            if (low + 1 <= high && !VarIsArray(request[low + 1])) topic = VarToStr(request[low + 1]);
        } else if (!VarIsArray(request)) {
            system = VarToStr(request);
        }
        FHelpCalls.emplace_back(system, topic);
        if (FHelpHandler) FHelpHandler(system, topic);
        return Variant();
    });
    RegisterProperty("VersionType", [] { return Variant(0); });
    RegisterProperty("ProductID", [] { return Variant(3); });
}

void THostManager::SetSession(const std::string& user, const std::string& company, const std::string& database)
{
    FContext->User = user;
    FContext->Company = company;
    FContext->Database = database;
}

void THostManager::ConnectServer()
{
    FContext->Server.AppServer();
}

// Answer keeping is on only for the duration of CreateForm. It is switched off on both the normal
// and the throwing path, so later calls reach the server afresh; each switch also clears the
// answers kept so far.
std::int32_t THostManager::OpenWindow(TDLLBaseController& controller, const Variant& params)
{
    THostServerLink& server = FContext->Server;
    server.KeepAnswers(true);
    try {
        const std::int32_t created = controller.CreateForm(params);
        server.KeepAnswers(false);
        return created;
    } catch (...) {
        server.KeepAnswers(false);
        throw;
    }
}

void THostManager::SetWindowRunner(std::function<TModalResult(TForm&)> runner)
{
    FContext->WindowRunner = std::move(runner);
}

void THostManager::SetCatalogue(const std::string& folder, const std::string& language)
{
    FCatalogueFolder = folder;
    FContext->Language = language;
    // Clearing the flag makes the next Catalogue() call load again with the new folder and
    // language.
    FCatalogueLoaded = false;
}

const TMessageCatalogue& THostManager::Catalogue()
{
    if (!FCatalogueLoaded) {
        // An empty folder falls back to the catalogue's default folder. The language is the one
        // set by SetCatalogue, or else the one derived from the interface code page.
        FCatalogue.Load(FCatalogueFolder.empty() ? TMessageCatalogue::DefaultFolder() : FCatalogueFolder,
                        FContext->InterfaceLanguage());
        FCatalogueLoaded = true;
    }
    return FCatalogue;
}

// The newest look-up is tried first, so when several templates fit the text the most recent one
// wins. The queue is cleared whether or not one matched.
std::string THostManager::TakeMessageCode(const std::string& dialogText)
{
    std::string code;
    for (auto it = FLookups.rbegin(); it != FLookups.rend(); ++it)
        if (MatchesTemplate(it->second, dialogText)) {
            code = it->first;
            break;
        }
    FLookups.clear();
    return code;
}

void THostManager::ShowHelp(const std::string& system, const std::string& topic)
{
    // The help file: [Help] File of the client configuration, absolute or
    // relative to the client folder.
    TOrvaneIniC config;
    std::string file;
    // With no configuration file name or no [Help] File entry, the file stays "" and is passed on
    // empty. A relative name is resolved against ClientPath.
    if (!config.IniFileName.empty()) file = Trim(os::TIniFile(config.IniFileName).ReadString("Help", "File", ""));
    if (!file.empty()) file = os::NativePath(MakeAbsolutePath(file, config.ClientPath));
    // Help windows run through the context, so a runner set with SetWindowRunner applies to them
    // too.
    ShowHostHelp(system, topic, file, FContext->InterfaceLanguage(), [this](TForm& form) { return FContext->RunWindow(form); });
}

std::string THostManager::FileList(const std::string& fileName)
{
    // Only the bare file name counts; any folder in the argument is dropped, and the later
    // comparison ignores case.
    const std::string name = os::ExtractFileName(Trim(fileName));
    if (name.empty()) return std::string();
    TOrvaneIniS config;
    // The master copies: [Update] MasterPath of the server configuration (a
    // folder, relative to the installation folder, or a file:// URL), else
    // the server's library folders themselves.
    std::string master = Trim(os::TIniFile(config.IniFileName).ReadString("Update", "MasterPath", ""));
    // A URL is kept as written. A plain path is made absolute against ServerPath.
    if (!master.empty() && master.find("://") == std::string::npos)
        master = MakeAbsolutePath(master, config.ServerPath);
    if (!master.empty()) master = os::IncludeTrailingPathDelimiter(master);
    TStringList folders;
    // Without a master folder, each work library folder is searched. With one, only the location
    // the master path points to is searched.
    if (master.empty()) config.GetWorkDLLPaths(folders);
    else folders.Add(os::PathOfFileLocation(master));
    namespace fs = std::filesystem;
    for (int i = 0; i < folders.Count(); ++i) {
        if (folders[i].empty()) continue;
        std::error_code ec;
        // Directory errors go into ec, so a missing or unreadable folder yields no entries instead
        // of throwing. A file without a time stamp is skipped, and the first file that has one is
        // the answer. With a master folder, the reported path is the master text plus the file
        // name, which keeps a URL in URL form.
        for (const auto& entry : fs::directory_iterator(os::NativePath(folders[i]), ec)) {
            if (!entry.is_regular_file(ec) || !SameText(entry.path().filename().string(), name)) continue;
            const std::string stamp = FileTimeStamp(entry.path().string());
            if (stamp.empty()) continue;
            const std::string path = master.empty() ? entry.path().string() : master + entry.path().filename().string();
            return "<Modify>" + stamp + "</Modify><Path>" + path + "</Path>";
        }
    }
    return std::string();
}
