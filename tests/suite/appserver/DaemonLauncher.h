#pragma once
// The daemon orvane-appserver (or one of its commands, or another daemon
// of the suite) as a separate process, for tests and benchmarks; the
// application server's constructor needs ORVANE_APPSERVER_EXE.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace appservertest {

// A started daemon (or command) whose stderr is collected. The destructor stops it with
// SIGTERM and waits for it. The daemon is killed when the thread that started
// it ends, so a test killed on its time-out (where no destructor runs) leaves
// no daemon behind.
class TDaemon {
public:
    // withStdout: standard output is collected too. extraEnvironment:
    // "NAME=value" entries set for the daemon only.
#ifdef ORVANE_APPSERVER_EXE
    explicit TDaemon(std::vector<std::string> args, bool withStdout = false,
                     const std::vector<std::string>& extraEnvironment = {})
        : TDaemon(ORVANE_APPSERVER_EXE, std::move(args), withStdout, extraEnvironment)
    {
    }
#endif
    // The program at exe with the arguments.
    TDaemon(const std::string& exe, std::vector<std::string> args, bool withStdout = false,
            const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> environment = extraEnvironment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool overridden = false;
            for (const auto& extra : extraEnvironment) overridden = overridden || extra.rfind(name, 0) == 0;
            if (!overridden) environment.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        FPid = fork();
        if (FPid == 0) {
            // Only system calls from here on: the test process has threads.
            dup2(pipeFds[1], 2);
            if (withStdout) dup2(pipeFds[1], 1);
            // The parent-death signal follows the starting thread; a parent
            // that is already gone has missed it.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
            execve(exe.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(pipeFds[1]);
        // Read all along, so that a daemon that logs a lot never blocks on a
        // full pipe.
        FReader = std::thread([this, fd = pipeFds[0]] {
            char buf[4096];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) {
                std::lock_guard guard(FLock);
                FOutput.append(buf, static_cast<std::size_t>(n));
            }
            close(fd);
            std::lock_guard guard(FLock);
            FEnded = true;
        });
    }
    ~TDaemon()
    {
        if (FPid > 0 && !FExited) {
            kill(FPid, SIGTERM);
            Wait();
        }
        FReader.join();
    }

    // Waits until the output contains the text or the process's output ends;
    // true when found.
    bool WaitForOutput(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                std::lock_guard guard(FLock);
                if (FOutput.find(text) != std::string::npos) return true;
                if (FEnded || std::chrono::steady_clock::now() > deadline) return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The port from the "listening on ADDR:PORT" line; 0 when none came.
    int Port()
    {
        if (!WaitForOutput("listening on ")) return 0;
        if (!WaitForOutput(" (installation")) return 0;
        const std::string out = Output();
        const auto at = out.find("listening on ");
        const auto colon = out.find(':', at + 13);
        return std::atoi(out.c_str() + colon + 1);
    }
    int Wait()
    {
        if (!FExited) {
            int status = 0;
            waitpid(FPid, &status, 0);
            FExited = true;
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            WaitForOutput("\x01never"); // collect the rest
        }
        return FStatus;
    }
    std::string Output() const
    {
        std::lock_guard guard(FLock);
        return FOutput;
    }
    void Signal(int sig) { kill(FPid, sig); }
    pid_t Pid() const { return FPid; }
    // The descriptors the process has open now.
    std::size_t OpenDescriptors() const
    {
        std::error_code ec;
        std::size_t n = 0;
        for (std::filesystem::directory_iterator it("/proc/" + std::to_string(FPid) + "/fd", ec), end;
             !ec && it != end; it.increment(ec))
            ++n;
        return n;
    }
    // The largest resident set the process had so far, in bytes (VmHWM).
    std::size_t PeakResidentBytes() const
    {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
        return 0;
    }
private:
    pid_t FPid = -1;
    bool FExited = false;
    int FStatus = -1;
    mutable std::mutex FLock;
    std::string FOutput;
    bool FEnded = false;
    std::thread FReader;
};

} // namespace appservertest
