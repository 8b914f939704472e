// A directory of more files than the old fixed table held (3000): every
// matching file is listed, registered, asked for, erased and quest-deleted,
// and the page prompt counts them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

using txt::blanks;

// Numbers run from 1000 to 3999, so each name is Q and four digits; padded() relies on that width:
// 5 characters, 4 blanks and TXT make 12 columns. The expected texts below spell out 3000, 2999
// and 2990, so a new count must change them too.
constexpr int fileCount = 3000;

// Q1000.TXT to Q3999.TXT, each holding "x".
std::vector<e2e::File> manyFiles() {
    std::vector<e2e::File> files;
    for (int i = 0; i < fileCount; ++i) files.push_back({txt::cat({"Q", std::to_string(1000 + i), ".TXT"}), "x"});
    return files;
}

// The padded name of the i-th file.
std::string padded(int i) { return txt::cat({"Q", std::to_string(1000 + i), "    TXT"}); }

// Every file's line: the padded name, then `tail` (with %d for the number).
std::string eachFile(const std::string& head, const std::string& tail) {
    std::string s;
    // Only the name varies from line to line, in rising number, which is also the order the runs
    // are expected to print.
    for (int i = 0; i < fileCount; ++i) s += head + padded(i) + tail + "\r\n";
    return s;
}

const std::string header = blanks("NOXEL____DAT__(comment file)\r\n");

TEST(LargeDirectory, EveryFileIsListedRegisteredAndDeleted) {
    // A registered file without a remark is its padded name and two blanks, with nothing after
    // them.
    const std::string registered = header + eachFile("", "  ");
    // clang-format off
    const e2e::Case cases[] = {
        {"listed", {.args = {"-S", "-N"}}, eachFile("", "  *"), 0, std::nullopt, true},
        {"appended", {.args = {"-S", "-Y", "-A"}}, eachFile("", "  *") + "3000 file(s) added.\r\n", 0, registered},
        {"appended to a data file that knows the first file",
         {.files = {{"NOXEL.DAT", header + padded(0) + "  old\r\n"}}, .args = {"-S", "-A", "Q*.TXT"}},
         padded(0) + "  old\r\n" + eachFile("", "  *").substr(padded(0).size() + 5) + "2999 file(s) added.\r\n", 0,
         header + padded(0) + "  old\r\n" + eachFile("", "  ").substr(padded(0).size() + 4)},
        {"remarks of every file deleted", {.files = {{"NOXEL.DAT", registered}}, .args = {"-D", "Q*.TXT"}},
         eachFile("Rem Deleting-- ", "") + "3000 file Noxels deleted.\r\n", 0, header},
        {"quest-deleted", {.files = {{"NOXEL.DAT", registered}}, .args = {"-QD", "Q*.TXT"}},
         eachFile("Rem Deleting-- ", "") + "3000 file Noxels deleted.\r\n", 0, header},
    };
    // clang-format on
    e2e::runCases({.files = manyFiles()}, cases);
}

// Each file gets its own answer, r0 to r2999, so a skipped or doubled prompt would shift the later
// remarks and show up in the data file.
TEST(LargeDirectory, EveryFileIsAskedFor) {
    e2e::Tree tree;
    std::string typed;
    for (int i = 0; i < fileCount; ++i) typed += txt::cat({"r", std::to_string(i), "\n"});
    e2e::Result r = e2e::runNoxel(tree.root, {.files = manyFiles(), .args = {"-S", "-Y", "-I"}, .input = typed});
    std::string expected = eachFile("", "  *");
    std::string data = header;
    for (int i = 0; i < fileCount; ++i) {
        // No line break follows a prompt here: the typed answer is not echoed, so all the prompts
        // run on in one line.
        expected += "Input new Noxel for[" + padded(i) + "]:";
        data += padded(i) + "  r" + std::to_string(i) + "\r\n";
    }
    expected += "3000 file(s) added.\r\n";
    EXPECT_TRUE(e2e::sameBytes(r.out, expected));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(e2e::sameBytes(e2e::readFile(tree.path("NOXEL.DAT")), data));
}

// The question is expected even with -Y, and the single Y typed answers it for the whole run.
TEST(LargeDirectory, EveryFileIsErased) {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, {.files = manyFiles(), .args = {"-DE", "-Y", "*.*"}, .input = "Y"});
    EXPECT_EQ(r.status, 0);
    std::string expected = txt::cat({"Delete all files!.. Are you sure? <Y/N>:Y\r\n", eachFile("File    Deleting-- ", "")});
    // Only the start of the output is compared, so whatever follows the last erased file is left
    // open; output that is too short still fails.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    for (int i = 0; i < fileCount; ++i) {
        // ASSERT ends the test at the first file left over, naming its index, instead of reporting
        // up to 3000 of them.
        ASSERT_FALSE(e2e::exists(tree.path(txt::cat({"Q", std::to_string(1000 + i), ".TXT"})))) << i;
    }
}

// The page prompt shows each page's last entry number of all 3000.
TEST(LargeDirectory, PagePromptCountsEveryEntry) {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, {.files = manyFiles(), .args = {"-S", "-N", "-P"}});
    std::string expected;
    for (int i = 0; i < fileCount; ++i) {
        expected += padded(i) + "  *\r\n";
        // A prompt follows every 23 entries: 130 full pages end at 2990, and the last 10 lines get
        // no prompt.
        if ((i + 1) % 23 == 0) expected += "--More(" + std::to_string(i + 1) + "/3000)--\r\n";
    }
    EXPECT_TRUE(e2e::sameBytes(r.out, expected));
    EXPECT_NE(r.out.find("--More(2990/3000)--"), std::string::npos);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
