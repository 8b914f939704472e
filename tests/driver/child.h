// Runs a piece of the program in a forked child and captures what it writes
// on standard output and how it ends, so that routines that end the run
// (stopWithError, the parsers) can be tested in-process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace child {

struct Outcome {
    std::string out;
    int status = -1;     // exit status, or 128 + signal
};

// The child runs dosInit with the given words as its command line (in the C
// locale, no drive map from the caller's environment), then body; a body
// that returns ends with status 0 after flushing. Standard input is a pipe
// that holds `input` (at most a pipe's capacity) and then ends.
inline Outcome run(const std::vector<std::string>& words, const std::function<void()>& body,
                   const std::string& input = "") {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) std::abort();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        close(out[1]);
        close(in[1]);
        dup2(in[0], 0);
        close(in[0]);
        setenv("LC_ALL", "C", 1);
        unsetenv("NOXEL_DRIVES");
        std::vector<std::string> storage{"noxel"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (auto& w : storage) argv.push_back(w.data());
        argv.push_back(nullptr);
        dosInit(static_cast<int>(storage.size()), argv.data());
        body();
        dosExit(0);
    }
    close(out[1]);
    close(in[0]);
    for (std::size_t done = 0; done < input.size();) {
        ssize_t n = write(in[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(in[1]);
    Outcome result;
    char buf[4096];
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

}  // namespace child
