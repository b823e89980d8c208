// orvane-host: loads a program module by path and runs it - interactively,
// unattended with a run request, or driven by JSON commands.
//
// With --user U the host logs in to the application server of the client
// configuration once, before the module starts; the password comes from
// --password-file (its first line), else from the environment variable
// ORVANE_PASSWORD (for scripts), else from the terminal without echo. The
// login's company is the DATABASE of --params and the module runs with U as
// its user. A server in the host's own process (ComputerName=127.0.0.1)
// needs no login.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/os/Secrets.h"
#include "platform/os/Library.h"
#include "platform/os/Paths.h"
#include "platform/os/System.h"
#include "suite/host/HostServices.h"
#include "suite/host/HostSession.h"

namespace {

// Printed after every argument error by Fail, and ahead of Help for --help.
const char* const Usage =
    "usage: orvane-host --module PATH [--install DIR] [--params USER,COMPANY,DATABASE[,WINDOW[,EXTRA]]]\n"
    "                   [--run MODE] [--set CONTROL=VALUE ...] [--script FILE|-]\n"
    "                   [--dialogs ask|ok|cancel|record] [--user USER [--password-file FILE]]\n";

// Printed only for -h or --help. It documents options, script commands and exit codes that main
// and the session carry out, so it must follow any change to them.
const char* const Help =
    "\n"
    "Loads a program module (a library exporting GetController), opens its window and\n"
    "runs it: interactively (the default), unattended (--run) or from a script (--script).\n"
    "\n"
    "  --module PATH    the module library, e.g. build/test/lib/XYZR01C.so\n"
    "  --install DIR    the installation folder: DIR/registry.ini is the registry file\n"
    "                   (else $ORVANE_REGISTRY), DIR/lib and DIR are searched for libraries\n"
    "  --params U,C,D[,WINDOW[,EXTRA]]\n"
    "                   the host parameters: user, company, company database, window\n"
    "                   handle, extra value (default Admin,DEMO,DEMO,0,). A module needs\n"
    "                   all five: with fewer it shows E;000038 and closes its window\n"
    "  --run MODE       unattended: hand the window a run request, then close it\n"
    "                     0  check the request (the --set control names); run nothing\n"
    "                     1  submit the job to the application server (the window's OK)\n"
    "                        and show the job number in a dialog\n"
    "                     2  submit as 1, recording the job number without a dialog\n"
    "                     5  process the job directly (the batch window's direct button)\n"
    "                   any other mode is refused\n"
    "  --set CONTROL=VALUE\n"
    "                   a control of the window and its value (with --run; at least one,\n"
    "                   repeatable), e.g. --set me01=2026/11/30 for the adjustment date.\n"
    "                   Before the run request the host gives each control its value as a\n"
    "                   user would: it focuses the control, sets its Text (a check box:\n"
    "                   Checked, 1 or 0; a list: ItemIndex) and leaves it, so the window's\n"
    "                   exit check runs. An unknown, disabled or hidden control, or a value\n"
    "                   the window refuses (a date outside the open period), stops the host\n"
    "                   with exit code 2 before anything runs. The run request names the\n"
    "                   same controls; a window takes a request only for controls it has\n"
    "  --script FILE|-  automation: JSON commands, one per line, from FILE or standard\n"
    "                   input; JSON events, one per line, on standard output; the window\n"
    "                   takes keys and the mouse while standard input has no command\n"
    "  --dialogs MODE   how message dialogs, pick lists and date pickers are answered:\n"
    "                     ask     shown to the user (default when interactive); F1 opens the\n"
    "                             help file that [Help] File of OrvaneC.ini names\n"
    "                     ok      with OK, or what the window offers (default with --run;\n"
    "                             ask is not possible there)\n"
    "                     cancel  with the dialog's cancel button\n"
    "                     record  reported as events and answered by the script's queued\n"
    "                             answers, else cancelled (default with --script)\n"
    "  -h, --help       this text\n"
    "\n"
    "Script commands (the field \"control\" names a component of the window; left out or\n"
    "the window's own name, it is the window):\n"
    "  {\"cmd\":\"create\",\"params\":[user,company,database,window,extra]}\n"
    "                   CreateForm with the host parameters; event return (0 = created)\n"
    "  {\"cmd\":\"show\"}  {\"cmd\":\"hide\"}\n"
    "  {\"cmd\":\"focus\",\"control\":NAME}\n"
    "  {\"cmd\":\"set\",\"control\":NAME,\"property\":PROPERTY,\"value\":VALUE}\n"
    "  {\"cmd\":\"get\",\"control\":NAME,\"property\":PROPERTY}       event value\n"
    "  {\"cmd\":\"click\",\"control\":NAME}   a check box toggles, a radio button is checked,\n"
    "                   a menu item (such as the OK drop-down's miOKNoExit) is chosen\n"
    "  {\"cmd\":\"bounds\",\"control\":NAME}  event bounds: left, top (on the screen), width,\n"
    "                   height, visible\n"
    "  a data grid's cell: \"field\" (the column's field) and \"record\" (from 1) in place\n"
    "  of \"property\" (set enters the value as typed; click toggles a check-box cell):\n"
    "  {\"cmd\":\"set\",\"control\":GRID,\"field\":FIELD,\"record\":N,\"value\":TEXT}\n"
    "  {\"cmd\":\"get\",\"control\":GRID,\"field\":FIELD,\"record\":N}   event value\n"
    "  {\"cmd\":\"click\",\"control\":GRID,\"field\":FIELD,\"record\":N}\n"
    "  {\"cmd\":\"bounds\",\"control\":GRID,\"field\":FIELD,\"record\":N}   the cell's place\n"
    "  a list view: {\"cmd\":\"get\",\"control\":LIST,\"property\":\"Items\"} gives the items'\n"
    "  captions; ItemIndex selects one; {\"cmd\":\"set\",\"control\":LIST,\"item\":N,\"value\":TEXT}\n"
    "                   edits item N's caption in place (from 0)\n"
    "  {\"cmd\":\"key\",\"key\":KEY,\"shift\":[\"Shift\",\"Ctrl\",\"Alt\"]}\n"
    "                   KEY: \"Enter\", \"Esc\", \"Tab\", \"Space\", \"Back\", \"Delete\", arrows\n"
    "                   (\"Up\" ...), \"Home\", \"End\", \"PageUp\", \"PageDown\", \"F1\"-\"F24\", one\n"
    "                   printable character (\".\" types a full stop), or a virtual key code\n"
    "  {\"cmd\":\"type\",\"text\":TEXT}     each character of TEXT (printable ASCII) as its key\n"
    "  {\"cmd\":\"answer\",\"button\":NAME}   queues the answer to the next dialog (\"OK\", ...)\n"
    "  {\"cmd\":\"answer\",\"value\":TEXT}    ... to the next pick list (\"OK\", \"Cancel\", row\n"
    "                   indexes from 0 such as \"0,2\") or date picker (\"OK\", \"Cancel\", YYYYMMDD)\n"
    "                   or file property sheet (\"OK\", \"Cancel\"): the module's Ctrl+Alt+V\n"
    "                   shows one, reported as the event properties\n"
    "  {\"cmd\":\"answer\",\"value\":{\"set\":{NAME:VALUE,...},\"click\":NAME}}\n"
    "                   ... to the module's next modal window (event window): its controls\n"
    "                   set as \"set\" does, then the button clicked; a window without one\n"
    "                   queued runs for the user\n"
    "  {\"cmd\":\"run\",\"mode\":MODE,\"values\":{NAME:VALUE,...}}\n"
    "                   a run request (modes as --run); event return (0 = accepted)\n"
    "  {\"cmd\":\"context\"}               event return with [user, company, program, name]\n"
    "  {\"cmd\":\"process\"}               runs the messages the window has posted\n"
    "  {\"cmd\":\"close\"}                 posts a close to the window\n"
    "  {\"cmd\":\"free\"}                  frees the window and ends the script\n"
    "Events (field \"event\"): notify (code: 256 created, 272 shown, 288 hidden, 304\n"
    "destroyed), dialog, pick, date, window, help, value, bounds, return, result (the job's\n"
    "ResultCode and ResultValue, last), error.\n"
    "\n"
    "Exit codes (0 only when what was asked for was done):\n"
    "  0  done: the run request's job ran (modes 1 and 2: was submitted; mode 0: the\n"
    "     request was checked), the script ran to its end, or the window was closed\n"
    "  2  refused input: bad arguments, an unreadable script, or a --set the window\n"
    "     refused (unknown, disabled or hidden control; a value its check refused)\n"
    "  3  the module cannot be loaded or exports no GetController\n"
    "  4  the window could not start: GetController or CreateForm failed, or the window\n"
    "     closed itself while starting (short host parameters, unknown company or\n"
    "     database, no application server); in a script, any failed create\n"
    "  5  the run failed: the job met an error while it ran (\"有问题!\"), or the run\n"
    "     request brought no job\n"
    "  6  --user: the application server refused the login or could not be reached;\n"
    "     a server outside this process and no --user\n"
    "  7  the window refused the run with a message of kind E, B or W (such as\n"
    "     B;200319: the last adjustment document is not confirmed yet)\n"
    "  8  the installation or the environment cannot be used: the registry file, a\n"
    "     configuration file or key or a folder it names (named on standard error and\n"
    "     in a dialog), an installation whose registry points elsewhere than --install,\n"
    "     no display for a window a person must answer\n";

// Returns heUsage so callers can write "return Fail(...)". Each message is prefixed with the
// host's name and followed by the usage lines on standard error.
int Fail(const std::string& message)
{
    std::cerr << "orvane-host: " << message << "\n" << Usage << "(orvane-host --help explains them)\n";
    return heUsage;
}

// Whether the window has somewhere to go: a display, or an explicit choice
// of Qt's platform (QT_QPA_PLATFORM=offscreen draws it unseen).
bool HasDisplayChoice()
{
    // Any of the three variables with a non-empty value counts; a variable set to empty counts as
    // unset. Whether the display can really be reached is not checked.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// The run request modes a module's window knows.
bool KnownRunMode(int mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 5; }

} // namespace

int main(int argc, char** argv)
{
    // The params default is used when --params is absent. The other strings stay empty until their
    // option is given, and empty means not given.
    std::string modulePath, installDir, paramsText = "Admin,DEMO,DEMO,0,", scriptPath, dialogs, user, passwordFile;
    // -1 means no --run. Mode 0 is valid, so later tests use runMode >= 0.
    int runMode = -1;
    // Keeps command-line order and repeats; main applies the values and builds the run request in
    // that order.
    std::vector<std::pair<std::string, Variant>> sets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, or gives nullptr at the end. Any next text is
        // taken, even one starting with "--", so "--module --run" makes "--run" the module path.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // Checked before validation, so help wins even after other options, and even after bad
        // ones already read.
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage << Help;
            return heOk;
        }
        // Only these names are accepted; a bare word or a misspelt option fails here.
        if (arg != "--module" && arg != "--install" && arg != "--params" && arg != "--run" && arg != "--set" &&
            arg != "--script" && arg != "--dialogs" && arg != "--user" && arg != "--password-file")
            return Fail("unknown option \"" + arg + "\"");
        // Every option takes exactly one value. A repeated option overwrites the earlier one,
        // except --set, which adds.
        if (!(v = value())) return Fail(arg + " needs a value");
        if (arg == "--module") modulePath = v;
        else if (arg == "--install") installDir = v;
        else if (arg == "--params") paramsText = v;
        else if (arg == "--script") scriptPath = v;
        else if (arg == "--dialogs") dialogs = v;
        else if (arg == "--user") user = v;
        else if (arg == "--password-file") passwordFile = v;
        else if (arg == "--run") {
            // "3", "x" and an empty text are all refused; only 0, 1, 2 and 5 pass.
            const auto mode = TryStrToInt(v);
            if (!mode || !KnownRunMode(*mode))
                return Fail("--run needs a mode 0, 1, 2 or 5, not \"" + std::string(v) + "\"");
            runMode = *mode;
        } else if (arg == "--set") {
            const std::string pair = v;
            // Splits at the first '=': "me01=a=b" gives control "me01" and value "a=b", and
            // "me01=" gives an empty value. A missing name such as "=x" is refused.
            const std::size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) return Fail("--set needs CONTROL=VALUE, not \"" + pair + "\"");
            sets.emplace_back(pair.substr(0, eq), Variant(pair.substr(eq + 1)));
        }
    }
    if (modulePath.empty()) return Fail("--module is required");
    // --set with no --run is refused; the run needs a --set, and --script excludes --run, so the
    // options below never combine wrongly.
    if (!sets.empty() && runMode < 0) return Fail("--set needs --run");
    // A window takes a run request only when it names controls the window has.
    if (runMode >= 0 && sets.empty()) return Fail("--run needs at least one --set CONTROL=VALUE");
    if (!scriptPath.empty() && runMode >= 0) return Fail("--script and --run cannot be combined");

    // A script defaults to record and everything else to ask; an explicit --dialogs overrides
    // either default.
    TDialogMode dialogMode = scriptPath.empty() ? TDialogMode::Ask : TDialogMode::Record;
    if (dialogs == "ask") dialogMode = TDialogMode::Ask;
    else if (dialogs == "ok") dialogMode = TDialogMode::Ok;
    else if (dialogs == "cancel") dialogMode = TDialogMode::Cancel;
    else if (dialogs == "record") dialogMode = TDialogMode::Record;
    else if (!dialogs.empty()) return Fail("--dialogs must be ask, ok, cancel or record");
    // With --run no one answers a dialog, so ask becomes ok, even when it was given explicitly.
    if (runMode >= 0 && dialogMode == TDialogMode::Ask) dialogMode = TDialogMode::Ok;
    // A window someone must see and answer needs a display: without one it
    // would wait unseen for ever.
    const bool interactive = runMode < 0 && scriptPath.empty();
    // Interactive runs, and scripts given --dialogs ask, need a display; --run and scripts
    // answered by record, ok or cancel do not.
    if ((interactive || dialogMode == TDialogMode::Ask) && !HasDisplayChoice()) {
        std::cerr << "orvane-host: there is no display for the window: set DISPLAY (an X server) or WAYLAND_DISPLAY,\n"
                     "  or choose QT_QPA_PLATFORM=offscreen (the window is then drawn unseen), or run unattended\n"
                     "  with --run MODE --set CONTROL=VALUE or --script\n";
        return heConfig;
    }

    // Checked before the module loads, so a wrong folder fails with the usage text.
    if (!installDir.empty()) {
        if (!os::DirectoryExists(installDir)) return Fail("installation folder \"" + installDir + "\" does not exist");
        std::string folder = installDir;
        // Adds a slash so "DIR" and "DIR/" both give "DIR/registry.ini" and "DIR/lib".
        if (folder.back() != '/') folder += '/';
        // Overwrite flag 1 replaces a registry path already in the environment, so --install wins
        // over it.
        setenv("ORVANE_REGISTRY", (folder + "registry.ini").c_str(), 1);
        // DIR/lib is searched before DIR, and both before the executable's lib folder added below.
        os::AddLibrarySearchPath(folder + "lib");
        os::AddLibrarySearchPath(folder);
        // A copied installation whose registry still names the original
        // would run against the original's databases.
        if (const std::string elsewhere = RegistryOutsideInstallation(folder); !elsewhere.empty()) {
            // Such a mismatch ends with heConfig before the module is loaded.
            std::cerr << "orvane-host: configuration: " << elsewhere << "\n";
            return heConfig;
        }
    }

    // Server libraries (ReportCounterS.so for an in-process application
    // server) sit in lib/ beside the folder of the executable.
    os::AddLibrarySearchPath(os::ExecutableDir() + "../lib");

    // Host parameters: user, company, database, window handle, extra value.
    std::vector<std::string> fields = SplitTrimmed(paramsText);
    // Only three fields are required here; the help text says a module needs all five, and the
    // module itself reports it when it gets fewer.
    if (fields.size() < 3) return Fail("--params needs at least USER,COMPANY,DATABASE");
    if (!passwordFile.empty() && user.empty()) return Fail("--password-file needs --user");
    // Without --user, a configured remote server stops the host with heLogin before the module
    // loads. With --user this check is skipped and the login deals with the server.
    if (const std::string remote = user.empty() ? RemoteServerAddress() : std::string(); !remote.empty()) {
        std::cerr << "orvane-host: the application server at " << remote
                  << " runs outside this process and needs a login: give --user USER\n";
        return heLogin;
    }
    bool loggedIn = false;
    if (!user.empty()) {
        // The login user replaces the first host parameter, so the module runs as that user.
        fields[0] = user;
        try {
            // The login's company is the third field, the database of --params.
            TMidasLogin login{user, "", "", fields[2]};
            // The password is asked only when a server outside this process
            // is configured.
            loggedIn = LogInToAppServer(login, [&] {
                // Runs only if the login asks for a password. The sources are tried in order: the
                // password file's first line, the password environment variable, then a prompt
                // without echo.
                return os::ReadPassword({passwordFile, "ORVANE_PASSWORD", "Password for " + user + ": ", false});
            });
            // False means an in-process server. This is reported but is not an error, and loggedIn
            // stays false, so ConnectServer below is skipped.
            if (!loggedIn)
                std::cerr << "orvane-host: the application server runs in this process; no login needed\n";
        } catch (const std::exception& e) {
            std::cerr << "orvane-host: login as " << user << " failed: " << e.what() << "\n";
            return heLogin;
        }
    }
    // Array bounds are 0 to n-1. Field 3, the window handle, becomes an integer, and a non-number
    // such as "abc" gives 0; every other field stays a string.
    Variant params = VarArrayCreate({0, static_cast<int>(fields.size()) - 1});
    for (std::size_t i = 0; i < fields.size(); ++i)
        params[static_cast<int>(i)] = i == 3 ? Variant(StrToIntDef(fields[i], 0)) : Variant(fields[i]);

    // Events go to standard output and diagnostics to standard error.
    THostSession session(std::cout, std::cerr);
    // A load failure returns heModule before any login link or dialog mode is set up.
    if (!session.Load(modulePath)) return heModule;
    if (loggedIn) {
        // The host's own link to the server is part of its login: the first
        // window then opens as fast as the next.
        try {
            // Runs after Load because it uses the session's manager. A failure here is reported as
            // a failed login.
            session.Manager()->ConnectServer();
        } catch (const std::exception& e) {
            std::cerr << "orvane-host: login as " << user << " failed: " << e.what() << "\n";
            return heLogin;
        }
    }
    // Set after loading and connecting, and before any window starts, so every dialog the module
    // raises uses this mode.
    session.SetDialogMode(dialogMode);

    if (!scriptPath.empty()) {
        if (scriptPath == "-") {
            // "-" reads commands from standard input, passing true; a file path passes nothing
            // further.
            session.RunScript(std::cin, true);
        } else {
            std::ifstream script(scriptPath);
            if (!script) {
                std::cerr << "orvane-host: cannot read script \"" << scriptPath << "\"\n";
                // An unreadable script exits with heUsage before any command runs.
                return heUsage;
            }
            session.RunScript(script);
        }
        // Finish runs before the exit code is chosen. A configuration failure takes precedence
        // over a failed create.
        session.Finish();
        if (session.ConfigFailed()) return heConfig;
        return session.ScriptCreateFailed() ? heController : heOk;
    }

    // A window that cannot work never runs a job.
    if (!session.StartForm(params)) {
        session.Finish();
        return session.ConfigFailed() ? heConfig : heController;
    }
    int exitCode = heOk;
    if (runMode >= 0) {
        // Values are applied in command-line order as strings. The first refusal ends the host
        // with heUsage, after Finish, before any run request.
        for (const auto& [name, value] : sets) {
            const std::string refused = session.SetControlValue(name, VarToStr(value));
            if (!refused.empty()) {
                std::cerr << "orvane-host: --set " << name << "=" << VarToStr(value) << " refused: " << refused
                          << "\n";
                session.Finish();
                return heUsage;
            }
        }
        // The run request names the same controls and values that were just set. Its result
        // becomes the exit code.
        exitCode = session.RunUnattended(runMode, THostSession::BuildRunRequest(runMode, sets));
    } else {
        // An interactive run leaves the exit code at heOk.
        session.RunInteractive();
    }
    // Every path after a successful Load, except the unreadable script and failed login link,
    // reaches Finish before returning.
    session.Finish();
    return exitCode;
}
