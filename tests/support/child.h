// Runs a piece of the program in a forked child (through capture::run) and
// captures what it writes on standard output and how it ends, so that routines
// that end the run (stopWithError, dosExit, the parsers) and the console can
// be tested in-process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/capture.h"

namespace child {

using Outcome = capture::Output;

// The child runs dosInit with the given words as its command line (in the C
// locale, no drive map from the caller's environment), then body; a body
// that returns ends with status 0 after flushing. Standard input is a pipe
// that holds `input` (at most a pipe's capacity) and then ends.
inline Outcome run(const std::vector<std::string>& words, const std::function<void()>& body,
                   const std::string& input = "") {
    return capture::run(
        [&] {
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
    },
        input);
}

// Runs body (its result is the exit status) with `input` on standard input,
// no drive map from the caller's environment, the given variables set
// (NAME=value; NAME alone removes it), in cwd when one is given.
inline Outcome run(const std::function<int()>& body, const std::string& input = {},
                   const std::vector<std::string>& env = {}, const std::string& cwd = {}) {
    return capture::run(
        [&] {
        unsetenv("NOXEL_DRIVES");
        for (const auto& v : env) {
            auto eq = v.find('=');
            if (eq == std::string::npos) unsetenv(v.c_str());
            else setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        _exit(body());
    },
        input);
}

}  // namespace child
