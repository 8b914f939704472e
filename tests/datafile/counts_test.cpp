// The counts the passes print are exact at any size: past 65 535 lines
// dropped by "@@" or added, no count wraps (for lines dropped by -D see
// DeleteMode.TheCountNeverWraps).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/archive_bytes.h"
#include "support/case_table.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

using archive_bytes::arcArchive;
using archive_bytes::ArcMember;
using txt::blanks;

// `count` copies of a line, each with CR LF.
std::string repeated(const std::string& line, int count) {
    std::string s;
    s.reserve((line.size() + 2) * std::size_t(count));
    for (int i = 0; i < count; ++i) s += line + "\r\n";
    return s;
}

TEST(Counts, LinesDroppedByAtAtAreCountedExactly) {
    const std::string line = blanks("A________TXT__x");
    const std::string shown = "[A        TXT]--";
    for (int count : {65536, 65537}) {
        SCOPED_TRACE(count);
        e2e::Tree tree;
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", "a"}, {"NOXEL.DAT", repeated(line, count)}},
                                                  .args = {"-S", "-R", "A.TXT"},
                                                  .input = repeated("@@", count)});
        std::string expected = "A        TXT  x\r\nEnter=No change @@=Delete this entry\r\n";
        expected += repeated(shown + "Current Noxel is :x\r\n" + shown + "Input new Noxel  :Deleted", count);
        expected += "No Rems replaced.\r\n" + std::to_string(count) + " Noxels deleted.\r\n";
        EXPECT_TRUE(e2e::sameBytes(r.out, expected));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), "");
    }
}

// Members of an archive are entries too: 65 537 of them and the archive
// itself are 65 538 new lines.
TEST(Counts, AddedLinesAreCountedExactly) {
    std::vector<ArcMember> members;
    for (int i = 0; i < 65537; ++i) members.push_back({.name = txt::cat({"M", std::to_string(i)}), .data = "", .size = 0});
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"BIG.ARC", arcArchive(members)}, {"NOXEL.DAT", ""}},
                                              .args = {"-S", "-X", "-A", "BIG.ARC"}});
    const std::string tail = "65538 file(s) added.\r\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.status, 0);
    // The empty data file's first line is its header line.
    std::string data = e2e::readFile(tree.path("NOXEL.DAT"));
    EXPECT_EQ(data.size(), 30 + 65538u * 16);
    EXPECT_EQ(data.substr(0, 62), blanks("NOXEL____DAT__(comment file)\r\nBIG______ARC__\r\nM0__________+_\r\n"));
}

}  // namespace
