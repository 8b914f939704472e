// Runs a piece of the program in a forked child, as the program would start
// with the given command-line words, and captures what it writes on standard
// output and how it ends, so that routines that end the run (stopWithError,
// the parsers) can be tested in-process.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/capture.h"
#include "platform/dos.h"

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

}  // namespace child
