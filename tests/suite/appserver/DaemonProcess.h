#pragma once
// The daemon orvane-appserver as a child process of a test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace appservertest {

// A started daemon (or command) whose stderr is collected. The destructor stops it with
// SIGTERM and waits for it.
class TDaemon {
public:
    // withStdout: standard output is collected too.
    explicit TDaemon(std::vector<std::string> args, bool withStdout = false)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        if (withStdout) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        args.insert(args.begin(), ORVANE_APPSERVER_EXE);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, ORVANE_APPSERVER_EXE, &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        FOut = pipeFds[0];
    }
    ~TDaemon()
    {
        if (FPid > 0 && !FExited) {
            kill(FPid, SIGTERM);
            Wait();
        }
        close(FOut);
    }

    // Reads stderr until a line contains the text or the process ends; true
    // when found.
    bool WaitForOutput(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (FOutput.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(FOut, buf, sizeof buf);
            if (n <= 0) return FOutput.find(text) != std::string::npos;
            FOutput.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The port from the "listening on ADDR:PORT" line; 0 when none came.
    int Port()
    {
        if (!WaitForOutput("listening on ")) return 0;
        if (!WaitForOutput(" (installation")) return 0;
        const auto at = FOutput.find("listening on ");
        const auto colon = FOutput.find(':', at + 13);
        return std::atoi(FOutput.c_str() + colon + 1);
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
    void Signal(int sig) { kill(FPid, sig); }
    const std::string& Output() const { return FOutput; }

private:
    pid_t FPid = -1;
    int FOut = -1;
    bool FExited = false;
    int FStatus = -1;
    std::string FOutput;
};

} // namespace appservertest
