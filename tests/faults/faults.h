// The tables of single failed system calls: each case makes one call fail in
// a fresh tree and checks what the user is told (status, a line of the
// output or of standard error) and what is left (the tree as it was, or as
// the case says), then that the next plain run works.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "companion/harness.h"
#include "support/inject.h"

namespace faults {

struct Case {
    const char* name;
    std::vector<e2e::File> files;
    std::vector<std::string> args;
    inject::Fault fault;               // "{root}" in its path stands for the tree's root
    int status = 0;
    std::string said;                  // a text the output or standard error holds
    std::vector<std::string> changed;  // entries that may differ afterwards; the rest stay as they were
    std::string input;                 // standard input, from a file that "{input}" names
    std::string cwd;
    std::string binary;                // empty: noxel
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<e2e::File> after;      // entries with these bytes afterwards (the rest as `changed` says)
    inject::Fault also;                // a second fault, when it names a call
    std::string drives;                // NOXEL_DRIVES; empty: C: is the root
};

// A run of a companion, standard error apart.
inline e2e::Run companionRun(const std::string& binary, std::vector<std::string> args) {
    e2e::Run run;
    run.binary = binary;
    run.args = std::move(args);
    run.errApart = true;
    return run;
}

inline std::string withRoot(std::string text, const std::string& root) {
    for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

// The snapshot without the entries a case lets change.
inline comp::Snapshot without(comp::Snapshot snap, const std::vector<std::string>& changed) {
    for (const auto& key : changed) snap.erase(key);
    return snap;
}

inline void runCases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, c.files);
        comp::Snapshot before = comp::snapshot(tree.root);
        e2e::Run run;
        run.args = c.args;
        // Typed input comes from a file outside the tree, so that a fault can
        // name it ("{input}").
        std::string typed = e2e::scratchFile();
        e2e::writeFile(typed, c.input);
        run.inputFile = typed;
        run.cwd = c.cwd;
        run.binary = c.binary;
        run.env = c.env;
        run.errApart = true;
        inject::Fault fault = c.fault;
        fault.path = withRoot(fault.path, tree.root);
        if (fault.path == "{input}") fault.path = typed;
        inject::Fault also = c.also;
        also.path = withRoot(also.path, tree.root);
        run.drives = withRoot(c.drives, tree.root);
        inject::Outcome o = inject::runWith(tree.root, run, fault, also);
        unlink(typed.c_str());
        EXPECT_TRUE(o.injected) << "the call to fail was not made";
        if (!o.injected) continue;
        EXPECT_EQ(o.result.status, c.status) << o.result.out << o.result.err;
        EXPECT_NE((o.result.out + o.result.err).find(c.said), std::string::npos) << o.result.out << o.result.err;
        std::vector<std::string> changed = c.changed;
        for (const auto& f : c.after) {
            changed.push_back(f.path);
            EXPECT_EQ(e2e::readFile(tree.path(f.path)), f.bytes) << f.path;
        }
        EXPECT_EQ(comp::differences(without(comp::snapshot(tree.root), changed), without(before, changed)), "");
        // The next plain run lists, whatever the run before it left.
        e2e::Run plain;
        plain.cwd = c.cwd;
        plain.env = c.env;
        plain.drives = run.drives;
        plain.args = {"-N"};
        plain.errApart = true;
        e2e::Result next = e2e::runNoxel(tree.root, plain);
        EXPECT_EQ(next.status, 0) << next.out << next.err;
    }
}

}  // namespace faults
