// Runs platform code in a forked child with standard input and output on
// pipes, so that dosInit, dosExit and the console can be tried in-process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace child {

struct Outcome {
    std::string out;
    int status = -1;   // exit status, or 128 + signal
};

// Runs body (its result is the exit status) with `input` on standard input,
// the given variables set (NAME=value; NAME alone removes it).
inline Outcome run(const std::function<int()>& body, const std::string& input = {},
                   const std::vector<std::string>& env = {}, const std::string& cwd = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        for (const auto& v : env) {
            auto eq = v.find('=');
            if (eq == std::string::npos) unsetenv(v.c_str());
            else setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        _exit(body());
    }
    close(in[0]);
    close(out[1]);
    // Inputs are small: they fit in the pipe.
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size())) std::abort();
    close(in[1]);
    Outcome o;
    char buf[4096];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        o.out.append(buf, std::size_t(n));
    }
    close(out[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return o;
}

}  // namespace child
