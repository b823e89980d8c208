#pragma once
// One run of a module in the host: load the library, get a controller,
// create and show the form, hand over run requests, and report the
// notifications and results. The automation mode (--script) reads one JSON
// command per line and writes one JSON event per line.
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/DLLBaseCtrller.h"
#include "platform/core/Variant.h"
#include "platform/os/Library.h"
#include "platform/ui/Dialogs.h"
#include "suite/host/HostManager.h"

class TForm;

// Exit codes of the host: 0 only when what was asked for was done.
enum THostExit : int {
    heOk = 0,
    heUsage = 2,      // refused input: bad arguments, an unreadable script, a --set the window refused
    heModule = 3,     // the module library could not be loaded or has no GetController
    heController = 4, // GetController or CreateForm failed, or the window closed itself while starting
    heRun = 5,        // the run failed: an error while the job ran, or no job came of the request
    heLogin = 6,      // the application server refused the login or could not be reached
    heRefused = 7,    // the window refused the run with a message of kind E, B or W
    heConfig = 8,     // the installation or the environment cannot be used (the file and key are named)
};

// A message dialog the host answered: the coded message's code (may be
// empty), the dialog's type name and its text.
struct TShownDialog {
    std::string Code;
    std::string Type;
    std::string Text;
    // A coded message of kind E, B or W: the window refused what it was asked.
    bool Refuses() const;
};

// How message dialogs are answered: shown to the user, answered with OK or
// with the dialog's cancel button, or recorded as events and answered by
// the script (the cancel button when no answer is queued).
enum class TDialogMode { Ask, Ok, Cancel, Record };

class THostSession {
public:
    THostSession(std::ostream& out, std::ostream& err);
    // The Manager handed to the module.
    const std::shared_ptr<THostManager>& Manager() const { return FManager; }
    ~THostSession();

    // Loads the library and gets its controller; false (with a message on
    // err) when that fails.
    bool Load(const std::string& modulePath);
    void SetDialogMode(TDialogMode mode);

    // Creates the form with the host parameters; the controller's result.
    // A configuration that cannot be used (ConfigurationProblem) is reported
    // on err and in an error dialog instead, and gives -1.
    std::int32_t CreateForm(const Variant& params);
    // Whether the last CreateForm stopped at the configuration.
    bool ConfigFailed() const { return FConfigFailed; }
    // CreateForm, then the messages the window posted while starting run (a
    // window that cannot work closes itself). False, with the reason on err,
    // when CreateForm failed or raised or the window is gone.
    bool StartForm(const Variant& params);
    // [mode, [byName = true, [texts, data]]] built from control=value pairs.
    static Variant BuildRunRequest(int mode, const std::vector<std::pair<std::string, Variant>>& values);
    std::int32_t RunRequest(const Variant& runRequestArray);
    // Gives the window's control a value as a user does: focuses it, sets
    // its value (Text, else Checked, else ItemIndex, as the script's "set"
    // does) and leaves it for the next control, so its exit check runs.
    // Empty when the window took the value, else why it did not (an unknown
    // or unreachable control, a value the property refuses, the message the
    // exit check showed).
    std::string SetControlValue(const std::string& name, const std::string& value);

    // Interactive: shows the form and runs the event loop until the form is
    // destroyed.
    void RunInteractive();
    // Unattended: hands over the run request, lets the form finish and frees
    // it if it is still open. The exit code by what came of it: heRun when
    // RunRequest failed, an error without a message code was shown (the job
    // failed) or a request to run left no job; heRefused when a message of
    // kind E, B or W was shown; heOk otherwise. Why is written on err.
    THostExit RunUnattended(int mode, const Variant& runRequestArray);
    // Automation: one JSON command per line from in until end of input or
    // "free". A script file runs each command as soon as its line is read;
    // a live script (standard input, from a driver that waits for the
    // answers) is read by a thread of its own, so the windows take input
    // between its commands.
    void RunScript(std::istream& in, bool live = false);
    // Whether a script's "create" failed (as StartForm counts failure).
    bool ScriptCreateFailed() const { return FScriptCreateFailed; }

    // Frees the controller (and a form it still holds) and prints the result.
    void Finish();

    bool FormAlive();

private:
    TForm* FormObject();
    // Writes one event line in automation mode; other modes print their own lines.
    void Emit(const std::string& jsonLine);
    // Types the characters (printable ASCII) on the focused control, one
    // key press each.
    void TypeText(const std::string& Text);
    void ExecuteCommand(const std::string& line);
    TModalResult AnswerDialog(TForm& dialog);
    // The host's own windows (pick list, date picker) in the modes that do
    // not ask the user: recorded as events and answered like dialogs.
    TModalResult AnswerWindow(TForm& window);
    // A window of the module answered with a script's object: its controls
    // given values ("set": {name: value}) as SetControlValue does, then a
    // button clicked ("click": name); Cancel when it is still open after.
    static TModalResult DriveWindow(TForm& window, std::string& answer);
    std::string NextAnswer();
    void ReportResult();
    // Reports a configuration that cannot be used: on err and in an error
    // dialog, answered as the dialog mode says.
    void ReportConfigurationProblem(const std::string& problem);
    // The shell verb "properties": the file's property sheet, run as the
    // host's other windows are; false for a file that does not exist.
    bool ShowFileProperties(const std::string& file);

    std::ostream& FOut;
    std::ostream& FErr;
    std::unique_ptr<os::TLibrary> FLibrary;
    std::unique_ptr<TDLLBaseController> FController;
    std::shared_ptr<THostManager> FManager;
    TDialogMode FDialogMode = TDialogMode::Ask;
    TDialogService FPreviousDialogService;
    TModalRunner FPreviousModalRunner;
    bool FDialogServiceInstalled = false;
    std::deque<std::string> FAnswers;
    std::vector<TShownDialog> FShown; // every message dialog answered, in order
    bool FScript = false;
    bool FDestroyed = false;
    bool FResultReported = false;
    bool FScriptCreateFailed = false;
    bool FConfigFailed = false;
};

// What keeps the installation from being used, naming the file and key;
// empty when nothing does. Checked: the registry file and its key, the
// client's folder and server list, and for an application server in this
// process its folder, the database folder of OrvaneS.ini ([DBE Setting]
// MainDBName) and the company database `database` in it.
std::string ConfigurationProblem(const std::string& database);
// With --install: the registry file's ClientPath or ServerPath that lies
// outside the installation folder (a copied installation still naming the
// original), as a message; empty when both lie within it.
std::string RegistryOutsideInstallation(const std::string& folder);
// The application server of the client configuration when it runs outside
// this process ("host:port (where it is configured)"); empty for the
// in-process server or a configuration without one.
std::string RemoteServerAddress();
