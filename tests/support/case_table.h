// The one runner of whole-run case tables: each case runs in a fresh tree on
// top of a run common to its table, and its output, exit status and data file
// are compared with what the case expects.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace e2e {

struct Case {
    std::string name;             // shown when the case fails; empty: its words
    Run run;                      // added to the common run (see runCases)
    std::string out;
    int status = 0;
    std::optional<std::string> data;   // the data file's bytes afterwards; unset: not compared
    bool noData = false;               // the run leaves no data file
    std::string dataPath;              // the data file relative to the root; empty: the table's
};

// Equal bytes, or where they first differ (a diff of megabytes helps no one).
inline testing::AssertionResult sameBytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                       << at << ": [" << got.substr(at, 60) << "] instead of [" << want.substr(at, 60)
                                       << "]";
}

// The common run with a case's run on top: files, variables and words
// appended; the directory and the input replaced when the case gives them.
inline Run caseRun(const Run& common, const Run& own) {
    Run run = common;
    run.files.insert(run.files.end(), own.files.begin(), own.files.end());
    run.env.insert(run.env.end(), own.env.begin(), own.env.end());
    run.args.insert(run.args.end(), own.args.begin(), own.args.end());
    if (!own.cwd.empty()) run.cwd = own.cwd;
    if (!own.input.empty()) run.input = own.input;
    return run;
}

// Runs every case; tableDataPath is the data file relative to the root when
// a case names none. A run that ends well leaves no temporary file beside
// the data file. Tables are plain arrays: built as a std::vector from a
// braced list, such a table threw std::bad_array_new_length in the GCC 12
// sanitizer build.
inline void runCases(const Run& common, std::span<const Case> cases,
                     const std::string& tableDataPath = "NOXEL.DAT") {
    for (const auto& c : cases) {
        const std::string& dataPath = c.dataPath.empty() ? tableDataPath : c.dataPath;
        std::string dir = dataPath.find('/') == std::string::npos ? "" : dataPath.substr(0, dataPath.rfind('/') + 1);
        Run run = caseRun(common, c.run);
        std::string label = c.name;
        if (label.empty()) {
            for (const auto& a : run.args) label += a + " ";
            for (const auto& [name, value] : run.env) label += name + "=" + value + " ";
        }
        SCOPED_TRACE(label);
        Tree tree;
        Result r = runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        if (c.data) {
            EXPECT_EQ(readFile(tree.path(dataPath)), *c.data);
        }
        if (c.noData) {
            EXPECT_FALSE(exists(tree.path(dataPath)));
        }
        if (c.status == 0) {
            EXPECT_FALSE(exists(tree.path(dir + "$$DIR$$.$$$")));
        }
    }
}

}  // namespace e2e
