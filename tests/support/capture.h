// Runs a piece of the program in a forked child with standard output on a
// pipe and standard input fed from a given text, and gives back the bytes it
// wrote and its exit status. The child's changes to the run state vanish with
// it, so every case starts from the parent's state. Also the two small steps
// every child-running helper of the tests shares.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace capture {

struct Output {
    std::string out;
    int status = -1;  // exit status, or 128 + signal
};

// Everything readable from fd until its end.
inline std::string readAll(int fd) {
    std::string bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

// The exit status of a wait status, or 128 + the signal that ended the child.
inline int statusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Runs body in a child; a body that returns ends with status 0 after its
// output is written out.
template <typename Body>
Output run(Body body, const std::string& input = "") {
    std::fflush(stdout);
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(in[1]);
        close(out[0]);
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(out[1]);
        body();
        dosFlush();
        std::fflush(stdout);
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    // The input is small: it fits into the pipe before the child reads it.
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);
    Output result;
    result.out = readAll(out[0]);
    close(out[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = statusOf(raw);
    return result;
}

}  // namespace capture
