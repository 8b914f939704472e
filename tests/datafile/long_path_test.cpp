// Paths longer than the 79 bytes a DOS path had, end to end: the file pattern
// and the data file's and temporary file's paths built from it are used
// whole, at the boundary lengths (78, 79 and 80 bytes for each) and far
// beyond, for listing, -D, -A and -DE, through the listed directory and
// through MAN. Every case compares every file of the tree before and after.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

namespace fs = std::filesystem;

// Every file of a tree below its root with its bytes, directories as "dir".
std::map<std::string, std::string> filesOf(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().string().substr(root.size() + 1);
        entries[rel] = e.is_directory() ? "dir" : e2e::readFile(e.path().string());
    }
    return entries;
}

// A relative directory prefix of exactly `length` bytes (at least 10), in
// DOS form ending in '\' and in host form ending in '/': components of up
// to 8 letters, all different.
struct Prefix {
    std::string dos, host;
};

Prefix prefixOfLength(std::size_t length) {
    std::vector<std::size_t> sizes;   // component lengths, separator excluded
    std::size_t left = length;
    while (left > 9) {
        sizes.push_back(8);
        left -= 9;
    }
    if (left >= 2) {
        sizes.push_back(left - 1);
    } else {                          // 1 byte left: make the last two 7 + 1
        sizes.back() = 7;
        sizes.push_back(1);
    }
    Prefix p;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        std::string name = txt::cat({std::string(1, char('A' + i % 26)), std::to_string(i)});
        name.resize(sizes[i], 'D');
        p.dos += name + "\\";
        p.host += name + "/";
    }
    return p;
}

const std::string remarks = lines({"MAKEFILE______make", "README________read", "X________BAK__x"});
const std::string dots = lines({".___________\\_*", "..__________\\_*"});
// clang-format off
const std::string listing = dots + lines({"MAKEFILE______make", "NOXEL____DAT__*", "README________read", "X________BAK__x",
                                   "Y________BAK__*"});
// clang-format on

// One run in a fresh tree whose deep directory holds the files and the data
// file; `removed` are the files the run erases, `data` the data file after.
struct Case {
    std::string what;
    std::vector<std::string> args;   // the pattern word is appended: prefix + mask
    std::string mask;
    std::string out;
    std::vector<std::string> removed;
    std::string data;
};

void runAt(std::size_t length, const Case& c, bool throughMan) {
    SCOPED_TRACE(c.what + ", prefix of " + std::to_string(length) + " bytes" + (throughMan ? ", MAN" : ""));
    Prefix p = prefixOfLength(length);
    ASSERT_EQ(p.dos.size(), length);
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{p.host + "MAKEFILE", "m"}, {p.host + "README", "r"}, {p.host + "X.BAK", "x"},
                                 {p.host + "Y.BAK", "y"}, {p.host + "NOXEL.DAT", remarks}});
    // clang-format on
    auto before = filesOf(tree.root);
    e2e::Run run;
    run.args = c.args;
    run.args.push_back(p.dos + c.mask);
    if (throughMan) {
        // The data file in MAN's directory, named without its last backslash.
        run.env = {{"MAN", "C:\\" + p.dos.substr(0, p.dos.size() - 1)}};
    }
    auto r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    auto expected = before;
    for (const auto& name : c.removed) expected.erase(p.host.substr(0, p.host.size() - 1) + "/" + name);
    for (auto& [path, bytes] : expected) {
        if (path == p.host + "NOXEL.DAT") bytes = c.data;
    }
    EXPECT_EQ(filesOf(tree.root), expected);
}

TEST(LongPaths, PatternAndDataFilePathsAreUsedWhole) {
    // clang-format off
    const std::vector<Case> cases = {
        {"listing", {"-S"}, "*.*", listing, {}, remarks},
        {"listing of names without extension", {"-S"}, "*.", dots + lines({"MAKEFILE______make", "README________read"}),
         {}, remarks},
        {"delete", {"-D"}, "README", lines({"Rem Deleting-- README______", "1 file Noxels deleted."}), {},
         lines({"MAKEFILE______make", "X________BAK__x"})},
        {"append", {"-AS"}, "*.BAK", lines({"X________BAK__x", "Y________BAK__*", "1 file(s) added."}), {},
         remarks + lines({"Y________BAK__"})},
        {"erase", {"-DEY"}, "*.BAK",
         lines({"File    Deleting-- X________BAK", "File    Deleting-- Y________BAK", "Rem Deleting-- X________BAK",
                "1 file Noxels deleted."}),
         {"X.BAK", "Y.BAK"}, lines({"MAKEFILE______make", "README________read"})},
    };
    // clang-format on
    // 66 to 78 bytes of prefix put the pattern word (prefix + "*.BAK"), the
    // data file's path (+ "NOXEL.DAT") and the temporary file's path
    // (+ "$$DIR$$.$$$") each at 78, 79 and 80 bytes.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 66; n <= 78; ++n) lengths.push_back(n);
    lengths.push_back(120);
    lengths.push_back(200);
    for (std::size_t n : lengths) {
        for (const auto& c : cases) runAt(n, c, false);
    }
    for (std::size_t n : {68u, 69u, 70u, 71u, 200u}) {
        for (const auto& c : cases) runAt(n, c, true);
    }
}

TEST(LongPaths, FarBeyondTheLongestText) {
    // Longer than any fixed text of the program holds (255 bytes).
    // clang-format off
    const std::vector<Case> cases = {
        {"erase", {"-DEY"}, "*.BAK",
         lines({"File    Deleting-- X________BAK", "File    Deleting-- Y________BAK", "Rem Deleting-- X________BAK",
                "1 file Noxels deleted."}),
         {"X.BAK", "Y.BAK"}, lines({"MAKEFILE______make", "README________read"})},
        {"listing", {"-S"}, "*.*", listing, {}, remarks},
        {"delete", {"-D"}, "README", lines({"Rem Deleting-- README______", "1 file Noxels deleted."}), {},
         lines({"MAKEFILE______make", "X________BAK__x"})},
        {"append", {"-AS"}, "*.BAK", lines({"X________BAK__x", "Y________BAK__*", "1 file(s) added."}), {},
         remarks + lines({"Y________BAK__"})},
    };
    // clang-format on
    for (std::size_t n : {254u, 256u, 300u, 1000u}) {
        for (const auto& c : cases) {
            runAt(n, c, false);
            runAt(n, c, true);
        }
    }
}

}  // namespace
