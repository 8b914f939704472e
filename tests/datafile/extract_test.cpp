// The passes with option X, end to end: an archive's members are entries of
// their own, and a file and a member of the same name share a line.
#include <gtest/gtest.h>

#include "datafile/cases.h"
#include "scan/archive_bytes.h"

namespace {

using dfcase::lines;

// Runs the program on a tree where READ.ME exists both as a file and as an archive member, with
// one data line for the two. Each case starts from the same archive and data and compares the
// output, the status and the data file's bytes.
struct ExtractCase {
    std::string name;
    std::vector<std::string> args;
    std::string out;
    std::string after;
};

TEST(ExtractedMembers, LoadingAppendingAndDeleting) {
    const std::string archive =
        archive_bytes::arcArchive({{"READ.ME", "x", 1}, {"OTHER.TXT", "y", 1}});
    const std::string data = lines({"READ_____ME___shared"});
    // clang-format off
    const std::vector<ExtractCase> cases = {
        {"with X one line gives the member and the file their remark", {"-XS", "*.*"},
         lines({"A________ARC__*", "READ_____ME_+_shared", "OTHER____TXT+_*", "NOXEL____DAT__*",
                "READ_____ME___shared"}),
         data},
        {"without X there are no members", {"-S", "*.*"},
         lines({"A________ARC__*", "NOXEL____DAT__*", "READ_____ME___shared"}), data},
        {"members are appended with archiveMark", {"-XAS", "*.ARC"},
         lines({"A________ARC__*", "READ_____ME_+_shared", "OTHER____TXT+_*", "2 file(s) added."}),
         data + lines({"A________ARC__", "OTHER____TXT+_"})},
        {"a line is dropped once, for the first entry of its name", {"-XD", "*.*"},
         lines({"Rem Deleting--_READ_____ME_", "1 file Noxels deleted."}), ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Run run;
        run.files = {{"A.ARC", archive}, {"READ.ME", ""}, {"NOXEL.DAT", data}};
        run.args = c.args;
        auto o = dfcase::runCase(run);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.data, c.after);
    }
}

// A file READ.ME beside an LZH and an ARC archive (made by the archivers)
// that each hold a member READ.ME: -IX asks once for the name, writes one
// line, and every entry of the name shows its remark.
TEST(ExtractedMembers, OneNameIsAskedForOnce) {
    const std::string fixtures = std::string(NOXEL_SOURCE_DIR) + "/tests/scan/fixtures/";
    e2e::Tree tree;
    e2e::Run run{.files = {{"READ.ME", "same name\r\n"},
                           {"SAME.ARC", e2e::readFile(fixtures + "SAME.ARC")},
                           {"SAME.LZH", e2e::readFile(fixtures + "SAME.LZH")},
                           {"NOXEL.DAT", ""}},
                 .args = {"-S", "-X", "-I", "*.*"},
                 .input = "shared\narc\nlzh\nmore\n"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    const std::string listed = lines({"NOXEL____DAT__*", "READ_____ME___*", "SAME_____ARC__*", "READ_____ME_+_*",
                                      "SAME_____LZH__*", "READ_____ME_+_*"});
    EXPECT_EQ(r.out, listed + dfcase::b("Input new Noxel for[READ_____ME_]:Input new Noxel for[SAME_____ARC]:"
                                        "Input new Noxel for[SAME_____LZH]:") +
                         "3 file(s) added.\r\n");
    EXPECT_EQ(r.status, 0);
    const std::string data =
        lines({"NOXEL____DAT__(comment file)", "READ_____ME___shared", "SAME_____ARC__arc", "SAME_____LZH__lzh"});
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    e2e::Result again = e2e::runNoxel(tree.root, {.args = {"-S", "-X", "*.*"}});
    EXPECT_EQ(again.out, lines({"NOXEL____DAT__(comment file)", "READ_____ME___shared", "SAME_____ARC__arc",
                                "READ_____ME_+_shared", "SAME_____LZH__lzh", "READ_____ME_+_shared"}));
}

}  // namespace
