// A Ctrl-Z with 128 bytes or more after it (an old editor's end mark, text
// after it) ends the text the readers see: new lines go before it, where they
// are found, and every pass keeps the bytes after it as they are. A Ctrl-Z
// among the last 128 bytes is the end mark that appending cuts off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

const std::string tail128 = "\x1A" + std::string(127, 'z') + "\r\n";   // the mark and 128 bytes
const std::string tail127 = "\x1A" + std::string(127, 'z');             // the mark and 127 bytes
const std::string lineA = lines({"A________TXT__a"});
const std::string lineB = lines({"B________TXT__"});

TEST(TextAfterMark, NewLinesGoBeforeTheMark) {
    // clang-format off
    const e2e::Case cases[] = {
        {"-A", {.files = {{"NOXEL.DAT", lineA + tail128}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__a", "B________TXT__*", "1 file(s) added."}), 0, lineA + lineB + tail128},
        {"-A twice adds nothing the second time",
         {.files = {{"NOXEL.DAT", lineA + lineB + tail128}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__a", "B________TXT__", "0 file(s) added."}), 0, lineA + lineB + tail128},
        {"-I", {.files = {{"NOXEL.DAT", lineA + tail128}}, .args = {"-S", "-I", "*.TXT"}, .input = "typed\n"},
         lines({"A________TXT__a", "B________TXT__*"}) + b("Input new Noxel for[B________TXT]:1 file(s) added.\r\n"),
         0, lineA + lines({"B________TXT__typed"}) + tail128},
        {"-I, two typed remarks", {.files = {{"NOXEL.DAT", lineA + tail128}, {"C.TXT", ""}},
         .args = {"-S", "-I", "*.TXT"}, .input = "bee\ncee\n"},
         lines({"A________TXT__a", "B________TXT__*", "C________TXT__*"}) +
             b("Input new Noxel for[B________TXT]:Input new Noxel for[C________TXT]:2 file(s) added.\r\n"),
         0, lineA + lines({"B________TXT__bee", "C________TXT__cee"}) + tail128},
        {"the text before the mark ends inside a line",
         {.files = {{"NOXEL.DAT", b("A________TXT__a") + tail128}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__a", "B________TXT__*", "1 file(s) added."}), 0, lineA + lineB + tail128},
        {"the mark first in the file", {.files = {{"NOXEL.DAT", tail128}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__*", "B________TXT__*", "2 file(s) added."}), 0,
         lines({"A________TXT__", "B________TXT__"}) + tail128},
        {"a second Ctrl-Z among the last 128 bytes is kept too",
         {.files = {{"NOXEL.DAT", lineA + "\x1A" + std::string(200, 'z') + "\x1A"}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__a", "B________TXT__*", "1 file(s) added."}), 0,
         lineA + lineB + "\x1A" + std::string(200, 'z') + "\x1A"},
        {"nothing new: nothing changes",
         {.files = {{"NOXEL.DAT", lineA + lineB + tail128}}, .args = {"-S", "-A", "A.TXT"}},
         lines({"A________TXT__a", "0 file(s) added."}), 0, lineA + lineB + tail128},
        // The end mark among the last 128 bytes is cut off, as always.
        {"the mark and 127 bytes: cut off", {.files = {{"NOXEL.DAT", lineA + tail127}}, .args = {"-S", "-A", "*.TXT"}},
         lines({"A________TXT__a", "B________TXT__*", "1 file(s) added."}), 0, lineA + lineB},
    };
    // clang-format on
    e2e::runCases({.files = {{"A.TXT", ""}, {"B.TXT", ""}}}, cases);
}

TEST(TextAfterMark, ARewriteKeepsTheBytesAfterTheMark) {
    const std::string data = lineA + lines({"B________TXT__b"});
    // clang-format off
    const e2e::Case cases[] = {
        {"-D", {.files = {{"NOXEL.DAT", data + tail128}}, .args = {"-D", "A.TXT"}},
         lines({"Rem Deleting--_A________TXT", "1 file Noxels deleted."}), 0, lines({"B________TXT__b"}) + tail128},
        {"-D of nothing listed", {.files = {{"NOXEL.DAT", data + tail128}}, .args = {"-D", "C.TXT"}},
         lines({"No Rems deleted."}), 0, data + tail128},
        {"-R", {.files = {{"NOXEL.DAT", data + tail128}}, .args = {"-S", "-R", "A.TXT"}, .input = "new\n"},
         lines({"A________TXT__a", "Enter=No change @@=Delete this entry", "[A________TXT]--Current Noxel is :a"}) +
             b("[A________TXT]--Input new Noxel__:") + lines({"1 file Noxels replaced."}),
         0, lines({"A________TXT__new", "B________TXT__b"}) + tail128},
        {"a last line without line end before the mark",
         {.files = {{"NOXEL.DAT", lineA + b("B________TXT__b") + tail128}}, .args = {"-D", "A.TXT"}},
         lines({"Rem Deleting--_A________TXT", "1 file Noxels deleted."}), 0, lines({"B________TXT__b"}) + tail128},
        {"the mark and 127 bytes: dropped", {.files = {{"NOXEL.DAT", data + tail127}}, .args = {"-D", "A.TXT"}},
         lines({"Rem Deleting--_A________TXT", "1 file Noxels deleted."}), 0, lines({"B________TXT__b"})},
    };
    // clang-format on
    e2e::runCases({.files = {{"A.TXT", ""}, {"B.TXT", ""}, {"C.TXT", ""}}}, cases);
}

// Where the copy cannot be made (a directory the user may not write, a data
// file he may), the pass stops with a message and nothing changes.
TEST(TextAfterMark, ACopyThatCannotBeMadeChangesNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as the user nobody";
    e2e::Tree tree;
    const std::string data = lineA + tail128;
    e2e::createFiles(tree.root, {{"A.TXT", ""}, {"B.TXT", ""}, {"NOXEL.DAT", data}});
    ASSERT_EQ(chown(tree.path("NOXEL.DAT").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
    e2e::Result r = e2e::runNoxel(tree.root, {.args = {"-S", "-A", "*.TXT"}, .unprivileged = true});
    EXPECT_EQ(r.out, lines({"A________TXT__a", "B________TXT__*",
                            "NOXEL.DAT: its text ends at a Ctrl-Z with more after it; the new lines go before it, "
                            "through a copy that could not be made",
                            "Runtime error 005 at appendNewEntries."}));
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
}

}  // namespace
