// noxel's writers under failed system calls: an append cut back after a
// short write retries a cut that a signal stops and says one that fails (a
// Ctrl-Z then hides the part of a line, and the next append cuts it off);
// every directory sync counts, before the next step that cannot be undone.
#include <gtest/gtest.h>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

// A data file of 1010 bytes: written past 1024 bytes, an append stops short.
std::string paddedData() {
    std::vector<std::string> lines;
    for (int i = 1; i <= 61; ++i) lines.push_back(L(txt::cat({"X", std::to_string(100 + i), ".TXT"}), "  "));
    lines.push_back("ZZ");
    return dat(lines);
}

TEST(AppendCutBack, AFailedCutIsSaidAndTheNextAppendTakesThePartAway) {
    SKIP_UNLESS_INJECTING();
    const std::string data = paddedData();
    ASSERT_EQ(data.size(), 1010u);
    const std::string added = txt::crlf({L("A1.TXT", "  "), L("A2.TXT", "  ")});
    for (const char* error : {"EIO", "EINTR"}) {
        SCOPED_TRACE(error);
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"A1.TXT", "a"}, {"A2.TXT", "a"}, {"NOXEL.DAT", data}};
        run.args = {"-A", "A*.TXT"};
        run.fileSizeLimit = 1024;
        run.errApart = true;
        inject::Outcome o = inject::runWith(tree.root, run, {"ftruncate", error, 1});
        ASSERT_TRUE(o.injected);
        EXPECT_EQ(o.result.status, 101);
        EXPECT_NE(o.result.out.find("Disk write error"), std::string::npos);
        std::string after = e2e::readFile(tree.path("NOXEL.DAT"));
        ASSERT_GE(after.size(), data.size());
        EXPECT_EQ(after.substr(0, data.size()), data);
        if (std::string(error) == "EINTR") {
            EXPECT_EQ(after, data);   // the cut, tried again, was made
            EXPECT_EQ(o.result.err, "");
        } else {
            EXPECT_EQ(after.substr(data.size(), 1), "\x1A");   // the readers see the old lines only
            EXPECT_EQ(o.result.err,
                      "noxel: the part of a line written last to NOXEL.DAT could not be cut off: Input/output error\n");
        }
        // The next append writes where the part was: whole lines only.
        e2e::Run again;
        again.args = {"-A", "A*.TXT"};
        EXPECT_EQ(e2e::runNoxel(tree.root, again).status, 0);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data + added);
    }
}

TEST(DirectorySync, AFailureStopsThePassWithItsError) {
    SKIP_UNLESS_INJECTING();
    const std::vector<e2e::File> files = {
        {"A1.TXT", "a"}, {"A2.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("A2.TXT", "  remark A2")})}};
    // clang-format off
    const std::vector<e2e::File> central = {
        {"SUB/E1.TMP", "e"}, {"SUB/E2.TMP", "e"}, {"SUB/KEEP.TXT", "k"},
        {"NOXEL.DAT", dat({L("E1.TMP", "  remark E1"), L("E2.TMP", "  remark E2")})}};
    const faults::Case cases[] = {
        // The data file is new, but may not be on disk.
        {"-D, the replacement's directory", files, {"-D", "A1.TXT"}, {"fsync", "EIO", 1, "{root}"}, 101,
         "Runtime error 101 at rewriteDataFile.", {}, "", "", "", {},
         {{"NOXEL.DAT", dat({L("A2.TXT", "  remark A2")})}}},
        // The erased files' directory is synced before the remarks go.
        {"-DE with a central data file", central, {"-DE", "*.TMP"}, {"fsync", "EIO", 1, "{root}/SUB"}, 101,
         "Runtime error 101 at eraseListedFiles.", {"SUB/E1.TMP", "SUB/E2.TMP"}, "", "SUB", "", {{"MAN", "C:\\"}}},
    };
    // clang-format on
    faults::runCases(cases);
}

}  // namespace
