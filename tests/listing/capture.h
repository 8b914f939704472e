// Runs a piece of the program in a forked child with standard output on a
// pipe and standard input fed from a given text, and gives back the bytes it
// wrote and its exit status. The child's changes to the run state vanish with
// it, so every case starts from the parent's state.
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
    char buf[65536];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace capture
