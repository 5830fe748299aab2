#pragma once
// Servers the tests start for themselves (a PulseAudio daemon, a JACK
// server, a PipeWire session): a quiet child process that dies with the
// test, and its end.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

namespace velkaro::testing {

// "PATH=..." of this process, for a child's own environment.
inline std::string PathVariable() {
    const char* path = std::getenv("PATH");
    return std::string("PATH=") + (path ? path : "/usr/bin:/bin");
}

// Starts args[0] (looked up in PATH) with exactly the environment env and
// its standard streams on /dev/null. The child gets SIGTERM when the test
// ends. Returns its pid, or -1.
inline pid_t StartQuietChild(std::vector<std::string> args, std::vector<std::string> env) {
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// True (and pid set to -1) once the child has ended and is reaped.
inline bool ChildEnded(pid_t& pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return false;
    pid = -1;
    return true;
}

// Ends the child: SIGTERM, and SIGKILL when it is still there after
// `patience` (5 s unless said).
inline void EndChild(pid_t& pid, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitUntil([&] { return ChildEnded(pid); }, patience, std::chrono::milliseconds(20))) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace velkaro::testing
