// Helpers of the data-file tests: short names for readable line tables ('_'
// for a blank), a run that gives back the data file's bytes afterwards, and
// tables of rewrite cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/e2e.h"
#include "support/text.h"

namespace dfcase {

// Short names for the tables: b("A________TXT") and lines({...}), '_' for a blank.
inline constexpr auto& b = txt::blanks;
inline constexpr auto& lines = txt::blankLines;

// A run in directory `cwd` of the tree, served by the central data file in M.
inline e2e::Run centralRun(const std::string& cwd, std::vector<std::string> args) {
    e2e::Run run;
    run.env = {{"MAN", "C:\\M"}};
    run.cwd = cwd;
    run.args = std::move(args);
    return run;
}

// What a run left behind.
struct Outcome {
    std::string out;
    int status = -1;
    bool dataExists = false;
    std::string data;          // the data file's bytes
    bool tempExists = false;
};

inline Outcome collect(const e2e::Tree& tree, const e2e::Result& r, const std::string& dataPath,
                       const std::string& tempPath) {
    Outcome o;
    o.out = r.out;
    o.status = r.status;
    o.dataExists = e2e::exists(tree.path(dataPath));
    if (o.dataExists) o.data = e2e::readFile(tree.path(dataPath));
    o.tempExists = e2e::exists(tree.path(tempPath));
    return o;
}

// Runs a case in a fresh tree; dataPath is the data file relative to the root.
inline Outcome runCase(const e2e::Run& run, const std::string& dataPath = "NOXEL.DAT") {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, run);
    std::string dir = dataPath.find('/') == std::string::npos ? "" : dataPath.substr(0, dataPath.rfind('/') + 1);
    return collect(tree, r, dataPath, dir + "$$DIR$$.$$$");
}

// A rewrite case: the data file before, the run, its output and status, and
// the data file's bytes afterwards.
struct RewriteCase {
    std::string name;
    std::string data;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int status;
    std::string after;
};

// Runs each case in a fresh tree holding `files` and the data file; a run
// that ends well leaves no temporary file.
inline void runRewriteCases(const std::vector<RewriteCase>& cases, const std::vector<e2e::File>& files) {
    std::vector<e2e::Case> table;
    for (const auto& c : cases) {
        table.push_back({.name = c.name,
                         .run = {.files = {{"NOXEL.DAT", c.data}}, .args = c.args, .input = c.input},
                         .out = c.out,
                         .status = c.status,
                         .data = c.after});
    }
    e2e::runCases({.files = files}, table);
}

}  // namespace dfcase
