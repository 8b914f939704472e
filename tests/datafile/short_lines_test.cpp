// A line of 12 or 13 bytes (a name field with no remark, as an editor that
// strips trailing blanks leaves it) registers its file; it is also the line
// that -D drops, -R replaces and -QD counts. Every line that names a listed
// entry is the line of that entry, whatever its length or kind.
#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

// The name field is 8 bytes of name, one column and 3 of extension, 12 in all. The first test runs
// with A.TXT, so this line for B.TXT has to come through each of its edits unchanged, whether it
// stands before or after the short line.
const std::string other = lines({"B________TXT__b"});

// Each case gives the files and arguments, then the expected output, exit status and final
// NOXEL.DAT. A replacement fills the line out to 14 columns before the remark: "A________TXT+"
// keeps its + as byte 13, gains byte 14, and "new" starts at byte 15. With -J the name field is
// rewritten too, as A.TXT padded to 12 bytes. In the last case the 12-byte line in NAME.EXT form
// stays, although -D names A.TXT.
TEST(ShortLines, ALineThatRegistersAFileIsItsLine) {
    const std::string twelve = b("A________TXT") + "\r\n";
    // Byte 13 is the marker column. When Enter is answered to -R, the case expects these 13 bytes
    // back, not a line padded to 14.
    const std::string thirteen = b("A________TXT_") + "\r\n";
    // One message per data line dropped, then the total. The lower-case line is reported in this
    // same upper-case form.
    const std::string deleted = lines({"Rem Deleting--_A________TXT", "1 file Noxels deleted."});
    // The prompt has no line end and typed input does not show in the output, so the next message
    // follows the colon directly.
    const std::string asked = lines({"A________TXT__", "Enter=No change @@=Delete this entry",
                                     "[A________TXT]--Current Noxel is :"}) +
                              b("[A________TXT]--Input new Noxel__:");
    // clang-format off
    const e2e::Case cases[] = {
        {"listed as registered", {.files = {{"NOXEL.DAT", twelve + other}}, .args = {"-S", "A.TXT"}},
         lines({"A________TXT__"}), 0, twelve + other},
        {"12 bytes, -D", {.files = {{"NOXEL.DAT", twelve + other}}, .args = {"-D", "A.TXT"}}, deleted, 0, other},
        {"13 bytes, -D", {.files = {{"NOXEL.DAT", other + thirteen}}, .args = {"-D", "A.TXT"}}, deleted, 0, other},
        {"lower case, -D", {.files = {{"NOXEL.DAT", b("a________txt\r\n") + other}}, .args = {"-D", "A.TXT"}},
         deleted, 0, other},
        {"-D with a line of 14 bytes beside it",
         {.files = {{"NOXEL.DAT", twelve + lines({"A________TXT__"}) + other}}, .args = {"-D", "A.TXT"}},
         lines({"Rem Deleting--_A________TXT", "Rem Deleting--_A________TXT", "2 file Noxels deleted."}), 0, other},
        {"-R with a new remark", {.files = {{"NOXEL.DAT", twelve + other}}, .args = {"-S", "-R", "A.TXT"}, .input = "new\n"},
         asked + lines({"1 file Noxels replaced."}), 0, lines({"A________TXT__new"}) + other},
        {"-R keeps the marker column of 13 bytes",
         {.files = {{"NOXEL.DAT", b("A________TXT+\r\n")}}, .args = {"-S", "-R", "A.TXT"}, .input = "new\n"},
         asked + lines({"1 file Noxels replaced."}), 0, lines({"A________TXT+_new"})},
        {"-RJ writes the NAME.EXT form", {.files = {{"NOXEL.DAT", twelve}}, .args = {"-S", "-R", "-J", "A.TXT"},
         .input = "new\n"},
         asked + lines({"1 file Noxels replaced."}), 0, lines({"A.TXT_________new"})},
        {"-R, Enter keeps the line as it was",
         {.files = {{"NOXEL.DAT", thirteen}}, .args = {"-S", "-R", "A.TXT"}, .input = "\n"},
         asked + lines({"Not replaced", "No Rems replaced."}), 0, thirteen},
        {"-R, @@ drops it", {.files = {{"NOXEL.DAT", twelve + other}}, .args = {"-S", "-R", "A.TXT"}, .input = "@@\n"},
         asked + lines({"Deleted", "No Rems replaced.", "1 Noxels deleted."}), 0, other},
        // Short lines that name no listed entry stay where they are.
        {"short lines of no entry stay",
         {.files = {{"NOXEL.DAT", b("short\r\nB________TX\r\nA.TXT_______\r\n") + twelve}}, .args = {"-D", "A.TXT"}},
         deleted, 0, b("short\r\nB________TX\r\nA.TXT_______\r\n")},
    };
    // clang-format on
    e2e::runCases({.files = {{"A.TXT", ""}, {"B.TXT", ""}}}, cases);
}

// The tree holds just NOXEL.DAT, so the names listed come from its lines and not from files on
// disk. With *.* a confirmation comes first, and the count of 4 is two A lines, the colon line and
// the B line.
TEST(ShortLines, QuestModeDropsTheLinesItLists) {
    // The pattern A*.TXT takes the 12-byte and the 15-byte line of the same name. "short" survives
    // even *.*, while the 11-byte colon line goes with *.* and is reported in upper case.
    const std::string data = b("A________TXT\r\nA________TXT__a\r\nshort\r\n:comment__x\r\n") + other;
    // clang-format off
    const e2e::Case cases[] = {
        {"-Q lists them", {.args = {"-Q", "A*.TXT"}}, lines({"A________TXT__", "A________TXT__a"}), 0, data},
        {"-QD drops and counts them", {.args = {"-QD", "A*.TXT"}},
         lines({"Rem Deleting--_A________TXT", "Rem Deleting--_A________TXT", "2 file Noxels deleted."}), 0,
         b("short\r\n:comment__x\r\n") + other},
        {"-QD *.* drops the colon line it lists too", {.args = {"-QD", "*.*"}, .input = "Y"},
         lines({"Delete all entries!.. Are you sure? <Y/N>:Y", "Rem Deleting--_A________TXT",
                "Rem Deleting--_A________TXT", "Rem Deleting--_:COMMENT__X", "Rem Deleting--_B________TXT",
                "4 file Noxels deleted."}),
         0, b("short\r\n")},
    };
    // clang-format on
    e2e::runCases({.files = {{"NOXEL.DAT", data}}}, cases);
}

}  // namespace
