#pragma once
// An installation for the adjustment module's end-to-end tests: the
// registry, the client and server configurations and a small company
// database DEMO whose currencies and rates make each rule of the window
// visible, reached either by the application server inside the host
// (127.0.0.1) or by the daemon orvane-appserver over a loopback socket.
// The host runs QTVB58C.so from a script and its events are collected.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <vector>

#include "../suite/appserver/DaemonProcess.h"
#include "AdjustmentFixture.h"
#include "TestSupport.h"

namespace adjustmenttest {

using json = nlohmann::json;

enum class TServerKind { InProcess, Socket };

// The next event line the host printed; false at the end of its output.
inline bool ReadEvent(FILE* pipe, json& event)
{
    std::string line;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        line += buffer.data();
        if (line.back() != '\n') continue;
        line.pop_back();
        event = json::parse(line, nullptr, false);
        return true;
    }
    return false;
}

inline const char* KindName(TServerKind kind) { return kind == TServerKind::InProcess ? "in-process" : "socket"; }

class TSite {
public:
    // extraSql runs on the company database after the fixture rows.
    explicit TSite(TServerKind kind, const std::string& extraSql = "", const std::string& acrma = "('DEMO', 'Y', 'ADJ')")
        : TSite(kind, [&](const std::string& folder) { MakeCompanyDatabase(folder, acrma, extraSql); })
    {
    }

    // The demonstration data of orvane-demodata, made as on `Today`: rates
    // for every day, open invoices, the message rule of QTVB58's direct runs.
    struct TDemoData {
        std::string Today;
        int Invoices;
    };
    TSite(TServerKind kind, const TDemoData& demo)
        : TSite(kind, [&](const std::string& folder) {
              const std::string command = std::string(ORVANE_DEMODATA_EXE) + " --folder " + folder + " --invoices " +
                                          std::to_string(demo.Invoices) + " --today " + demo.Today + " >/dev/null";
              if (std::system(command.c_str()) != 0) throw std::runtime_error("orvane-demodata failed");
          })
    {
    }

private:
    TSite(TServerKind kind, const std::function<void(const std::string& folder)>& makeDatabase) : Kind(kind)
    {
        const std::string dir = Dir.Path();
        testsupport::WriteFile(dir + "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Orvane]\nClientPath=" + dir +
                                                         "\nServerPath=" + dir + "\n");
        // A client running jobs in its own process finds the server library
        // where the build put it.
        testsupport::WriteFile(dir + "OrvaneS.ini", "[DBE Setting]\nMainDBType=SQLITE\nMainDBName=data\n"
                                                    "[WorkDLLPath]\nBuild=" SERVER_LIBRARY_DIR "\n");
        makeDatabase(dir + "data");
        std::string client = "[Server Information]\nComputerName=127.0.0.1\n";
        if (kind == TServerKind::Socket) {
            testsupport::WriteFile(dir + "pw", "alice-secret\n");
            appservertest::TDaemon add(
                {"user", "add", "alice", "--admin", "--install", dir, "--password-file", dir + "pw"});
            add.Wait();
            Daemon = std::make_unique<appservertest::TDaemon>(std::vector<std::string>{"--install", dir, "--port", "0"});
            client = "[Server Information]\nComputerName=localhost\nServerPort=" + std::to_string(Daemon->Port()) + "\n";
        }
        testsupport::WriteFile(dir + "OrvaneC.ini", client);
    }

public:
    // The host's arguments for this installation and server.
    std::string HostArgs() const
    {
        std::string args = " --install " + Dir.Path();
        if (Kind == TServerKind::Socket) args += " --user alice --password-file " + Dir.Path() + "pw";
        return args;
    }

    // Runs the script (one JSON command per line) through the host with the
    // module; the events it printed, and its exit code.
    std::vector<json> RunScript(const std::vector<json>& commands, int* exitCode = nullptr) const
    {
        std::string script;
        for (const json& c : commands) script += c.dump() + "\n";
        const std::string file = Dir.File("script.jsonl");
        testsupport::WriteFile(file, script);
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=") +
                                    ORVANE_LSAN_SUPPRESSIONS + " " + HOST_PATH + " --module " + MODULE_PATH +
                                    HostArgs() + " --script " + file + " 2>" + Dir.File("stderr.txt");
        std::vector<json> events;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return events;
        for (json e; ReadEvent(pipe, e);) events.push_back(e);
        const int status = pclose(pipe);
        if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return events;
    }

    std::string Errors() const { return testsupport::ReadFile(Dir.File("stderr.txt")); }

    // Runs the host with the module, this installation and the arguments
    // (an unattended run): its exit code, standard output and error.
    struct TRun {
        int ExitCode = -1;
        std::string Output;
        std::string Errors;
    };
    TRun RunHost(const std::string& args) const
    {
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=") +
                                    ORVANE_LSAN_SUPPRESSIONS + " " + HOST_PATH + " --module " + MODULE_PATH +
                                    HostArgs() + args + " >" + Dir.File("stdout.txt") + " 2>" + Dir.File("stderr.txt");
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadFile(Dir.File("stdout.txt")), Errors()};
    }

    // The company database's file.
    std::string Database() const { return Dir.Path() + "data/DEMO.db"; }

    TServerKind Kind;
    testsupport::TempDir Dir;
    std::unique_ptr<appservertest::TDaemon> Daemon;
};

// The host with the module reading its script from a pipe, so that a test
// can act between commands (stop or start the daemon) while the window stays
// open: Send writes a few commands and returns the events they caused.
class TLiveHost {
public:
    explicit TLiveHost(const TSite& site) : FPipe(site.Dir.File("live.jsonl"))
    {
        ::unlink(FPipe.c_str());
        if (::mkfifo(FPipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=") +
                                    ORVANE_LSAN_SUPPRESSIONS + " " + HOST_PATH + " --module " + MODULE_PATH +
                                    site.HostArgs() + " --script " + FPipe + " 2>>" + site.Dir.File("stderr.txt");
        FEvents = popen(command.c_str(), "re");
        if (!FEvents) throw std::runtime_error("the host did not start");
        // Opening the pipe waits for the host to open its end. Neither pipe
        // is inherited by a daemon started meanwhile, which would hold the
        // script open past its end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((FCommands = ::open(FPipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the host did not read its script");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::fcntl(FCommands, F_SETFL, ::fcntl(FCommands, F_GETFL) & ~O_NONBLOCK);
    }
    ~TLiveHost()
    {
        ::close(FCommands); // the script ends: the host closes the window and exits
        pclose(FEvents);
    }
    // The events of the commands, read up to the answer of a read of the
    // date field sent after them (not returned); all that came when the host
    // ended first.
    std::vector<json> Send(const std::vector<json>& commands)
    {
        std::string text;
        for (const json& c : commands) text += c.dump() + "\n";
        text += json{{"cmd", "get"}, {"control", "me01"}, {"property", "Text"}}.dump() + "\n";
        if (::write(FCommands, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
        std::vector<json> events;
        for (json e; ReadEvent(FEvents, e);) {
            if (e.is_object() && e.value("event", "") == "value" && e.value("control", "") == "me01") break;
            if (e.is_object() && e.value("event", "") == "error" && e.value("message", "") == "There is no form")
                break; // the window has closed
            events.push_back(e);
        }
        return events;
    }

private:
    std::string FPipe;
    FILE* FEvents = nullptr;
    int FCommands = -1;
};

// Script commands.
inline json Create() { return {{"cmd", "create"}, {"params", {"ADMIN", "DEMO", "DEMO", 0, "x"}}}; }
inline json Cmd(const char* cmd) { return {{"cmd", cmd}}; }
inline json Focus(const char* control) { return {{"cmd", "focus"}, {"control", control}}; }
inline json Click(const char* control) { return {{"cmd", "click"}, {"control", control}}; }
inline json SetText(const char* control, const std::string& text)
{
    return {{"cmd", "set"}, {"control", control}, {"property", "Text"}, {"value", text}};
}
inline json GetText(const char* control) { return {{"cmd", "get"}, {"control", control}, {"property", "Text"}}; }
inline json SetCell(const char* field, int record, const std::string& value)
{
    return {{"cmd", "set"}, {"control", "gd02"}, {"field", field}, {"record", record}, {"value", value}};
}
inline json GetCell(const char* field, int record)
{
    return {{"cmd", "get"}, {"control", "gd02"}, {"field", field}, {"record", record}};
}
inline json ClickCell(const char* field, int record)
{
    return {{"cmd", "click"}, {"control", "gd02"}, {"field", field}, {"record", record}};
}
// The date typed into me01 and left for the grid, as a user changes it.
inline std::vector<json> ChangeDate(const std::string& date)
{
    return {Focus("me01"), SetText("me01", date), Focus("gd02")};
}

// "dialog CODE" and "value TEXT" in the order they came, and "error" for
// refused commands: what a script's reader follows.
inline std::vector<std::string> Trace(const std::vector<json>& events)
{
    std::vector<std::string> trace;
    for (const json& e : events) {
        if (!e.is_object()) continue;
        const std::string kind = e.value("event", "");
        if (kind == "dialog") trace.push_back("dialog " + e.value("code", ""));
        else if (kind == "value") trace.push_back("value " + e["value"].get<std::string>());
        else if (kind == "error") trace.push_back("error");
    }
    return trace;
}

} // namespace adjustmenttest
