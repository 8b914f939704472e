// Runs platform code in a forked child with standard input and output on
// pipes, so that dosInit, dosExit and the console can be tried in-process.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/capture.h"

namespace child {

using Outcome = capture::Output;

// Runs body (its result is the exit status) with `input` on standard input,
// the given variables set (NAME=value; NAME alone removes it).
inline Outcome run(const std::function<int()>& body, const std::string& input = {},
                   const std::vector<std::string>& env = {}, const std::string& cwd = {}) {
    return capture::run(
        [&] {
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
