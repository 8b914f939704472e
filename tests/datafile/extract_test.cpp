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
    // The '+' marks a member in the listing, yet the line without it still supplies the remark.
    // With *.ARC only A.ARC and OTHER.TXT are new, so 2 are added. With D the second READ.ME finds
    // its line already dropped, so the count is 1 and the data ends empty.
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

}  // namespace
