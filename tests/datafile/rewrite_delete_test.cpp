// Rewriting the data file in delete mode, end to end: dropped lines and their
// messages, re-formed name fields, lines kept in place and whole, quest mode
// and its confirmation.
#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;
using dfcase::RewriteCase;
using dfcase::runRewriteCases;

// KEEP.DOC lies outside the masks used with these files, so its lines show what a rewrite must
// keep.
const std::vector<e2e::File> twoTextFiles = {{"README.TXT", ""}, {"ZED.TXT", ""}, {"KEEP.DOC", ""}};

// Messages and the count go by dropped lines, not by files: README.TXT has two lines and is
// reported twice. Lines that stay are still rewritten, so readme.txt comes back as README___TXT.
// OLD.BAK gives the last mask a listed file that no line names.
TEST(DeleteMode, DroppedLinesMessagesAndReport) {
    const std::string data = lines({
        "NOXEL____DAT__(comment file)",
        "README___TXT__one",
        "KEEP_____DOC__kept",
        "readme.txt____two",
        "ZED______TXT__",
    });
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"two lines of one name and a registered file", data, {"-D", "*.TXT"}, "",
         lines({"Rem Deleting-- README___TXT", "Rem Deleting-- README___TXT", "Rem Deleting-- ZED______TXT",
                "3 file Noxels deleted."}),
         0, lines({"NOXEL____DAT__(comment file)", "KEEP_____DOC__kept"})},
        {"the shown name follows option .", data, {"-D.", "Z*.TXT"}, "",
         lines({"Rem Deleting-- ZED.TXT_____", "1 file Noxels deleted."}), 0,
         lines({"NOXEL____DAT__(comment file)", "README___TXT__one", "KEEP_____DOC__kept",
                "README___TXT__two"})},
        {"no line names a listed file: fields are still re-formed", data, {"-D", "*.BAK"}, "",
         lines({"No Rems deleted."}), 0,
         lines({"NOXEL____DAT__(comment file)", "README___TXT__one", "KEEP_____DOC__kept",
                "README___TXT__two", "ZED______TXT__"})},
    };
    // clang-format on
    runRewriteCases(cases, {{"README.TXT", ""}, {"ZED.TXT", ""}, {"KEEP.DOC", ""}, {"OLD.BAK", ""}});
}

// OLD.BAK is the one file listed and no line names it, so nothing is dropped and any change comes
// from re-forming. The name field is 12 columns wide and the remark starts in column 15 in both
// forms: X.C becomes X, eight blanks and C in column 10.
TEST(DeleteMode, NameFieldsAreReFormedBetweenTheTwoForms) {
    // MAKEFILE has no extension and .PROFILE starts with its dot; both look the same in the two
    // forms.
    const std::string padded = lines({"NOXEL____DAT__(comment file)", "README___TXT__a", "MAKEFILE______b",
                                      "X________C____c", ".PROFILE______d"});
    const std::string dotted = lines({"NOXEL.DAT_____(comment file)", "README.TXT____a", "MAKEFILE______b",
                                      "X.C___________c", ".PROFILE______d"});
    // Both forms stand side by side in one file, so the form has to be recognized line by line.
    const std::string mixed = lines({"noxel.dat_____(comment file)", "readme___txt__a", "MakeFile______b",
                                     "X.c___________c", ".profile______d"});
    const std::string report = lines({"No Rems deleted."});
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"J turns padded fields into NAME.EXT", padded, {"-DJ", "*.BAK"}, "", report, 0, dotted},
        {"without J NAME.EXT fields become padded", dotted, {"-D", "*.BAK"}, "", report, 0, padded},
        {"lower case becomes upper case, padded", mixed, {"-D", "*.BAK"}, "", report, 0, padded},
        {"lower case becomes upper case, NAME.EXT; W changes nothing", mixed, {"-DJW", "*.BAK"}, "", report, 0,
         dotted},
    };
    // clang-format on
    runRewriteCases(cases, {{"OLD.BAK", ""}});
}

// A dropped line must take nothing else with it, and a kept line must keep its full length, even
// where its name field is re-formed.
TEST(DeleteMode, OtherLinesStayInPlaceAndWhole) {
    // 14 + 106 = 120 bytes. The remark is longer than the 80 bytes a remark buffer keeps, so the
    // rewrite has to copy the line from the file and not from the buffer.
    const std::string long120 = "KEEP_____DOC__" + std::string(106, 'k');
    const std::string long104 = "OTHER____TXT__" + std::string(90, 'o');
    // 151 bytes in all. A colon line has no name field to re-form and passes unchanged.
    const std::string longColon = txt::cat({":", std::string(150, 'c')});
    // The first line mentions README.TXT but starts with a colon, so it stays. The empty line and
    // "short" hold no complete name field and are copied as they are.
    const std::string data = lines({
        ":colon line README.TXT",
        "README___TXT__gone",
        "",
        "README___TXT",
        "short",
        long120,
        "readme.txt____gone too",
        longColon,
        long104,
        "KEEP.DOC______" + std::string(100, 'd'),
    });
    // The 12-byte line names README.TXT: it is that file's line too.
    const std::string after = lines({
        ":colon line README.TXT",
        "",
        "short",
        long120,
        longColon,
        long104,
        "KEEP_____DOC__" + std::string(100, 'd'),
    });
    // clang-format off
    runRewriteCases({{"kept lines", data, {"-D", "R*.TXT"}, "",
                      lines({"Rem Deleting-- README___TXT", "Rem Deleting-- README___TXT",
                             "Rem Deleting-- README___TXT", "3 file Noxels deleted."}),
                      0, after}},
                    twoTextFiles);
    // clang-format on
}

// Whatever ended a line before, the rewrite ends it with CR LF. The Ctrl-Z and the text behind it
// are not carried over. An empty file receives the header line even though nothing was dropped.
TEST(DeleteMode, LineEndsAndTheEndOfTheText) {
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"a last line without line end gets one", b("KEEP_____DOC__k\r\nZED______TXT__z\r\nKEEP_____DOC__last"),
         {"-D", "ZED.TXT"}, "", lines({"Rem Deleting-- ZED______TXT", "1 file Noxels deleted."}), 0,
         lines({"KEEP_____DOC__k", "KEEP_____DOC__last"})},
        {"a lone CR ends a line, Ctrl-Z ends the text", b("KEEP_____DOC__k\rZED______TXT__z\r\n\x1Ahidden\r\n"),
         {"-D", "ZED.TXT"}, "", lines({"Rem Deleting-- ZED______TXT", "1 file Noxels deleted."}), 0,
         lines({"KEEP_____DOC__k"})},
        {"an empty data file gets its header line", "", {"-D", "ZED.TXT"}, "", lines({"No Rems deleted."}), 0,
         lines({"NOXEL____DAT__(comment file)"})},
    };
    // clang-format on
    runRewriteCases(cases, twoTextFiles);
}

// A count kept in 16 bits would show 65 536 lines as 0 and 65 537 as 1, so the cases lie on both
// sides of that edge.
TEST(DeleteMode, TheCountNeverWraps) {
    // Past 65 535 dropped lines the count is still exact.
    std::vector<RewriteCase> cases;
    for (int n : {65535, 65536, 65537}) {
        std::string data, out;
        // Each line names the same file, so one listed entry must drop them all, with one message
        // per line.
        for (int i = 0; i < n; ++i) {
            data += b("ZED______TXT__z") + "\r\n";
            out += b("Rem Deleting--_ZED______TXT") + "\r\n";
        }
        // The number must match the loop exactly; the KEEP.DOC line added below is not counted and
        // must be all that remains.
        out += std::to_string(n) + " file Noxels deleted.\r\n";
        // clang-format off
        cases.push_back({std::to_string(n) + " lines", data + lines({"KEEP_____DOC__k"}), {"-D", "ZED.TXT"}, "",
                         out, 0, lines({"KEEP_____DOC__k"})});
        // clang-format on
    }
    runRewriteCases(cases, twoTextFiles);
}

// The tree holds no other files: quest mode selects from the lines of the data file itself. With
// *.* even the header line is an entry and is dropped. The typed x is neither accepted nor echoed,
// and after N the file keeps its bytes, so doc.txt is not re-formed either.
TEST(DeleteMode, QuestMode) {
    // Column 9 decides for the two colon lines: ":comment_line" has a blank there and counts as an
    // entry, shown by its first 12 columns as :COMMENT_LIN, while ":comments here" has an s there
    // and is passed over. "short" ends before that column.
    const std::string data = lines({
        "NOXEL____DAT__(comment file)",
        "DOC______TXT__first",
        ":comment_line",
        ":comments here",
        "doc.txt_______second",
        "B________DAT__bee",
        "short",
    });
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"*.TXT drops the selected lines", data, {"-QD", "*.TXT"}, "",
         lines({"Rem Deleting-- DOC______TXT", "Rem Deleting-- DOC______TXT", "2 file Noxels deleted."}), 0,
         lines({"NOXEL____DAT__(comment file)", ":comment_line", ":comments here", "B________DAT__bee",
                "short"})},
        {"*.* asks, N cancels", data, {"-QD", "*.*"}, "xN",
         lines({"Delete all entries!.. Are you sure? <Y/N>:N", "Canceled"}), 4, data},
        // The colon line with a blank in column 9 is selected (listed) too.
        {"*.* asks, Y drops every selected line", data, {"-QD", "*.*"}, "Y",
         lines({"Delete all entries!.. Are you sure? <Y/N>:Y", "Rem Deleting-- NOXEL____DAT",
                "Rem Deleting-- DOC______TXT", "Rem Deleting-- :COMMENT_LIN", "Rem Deleting-- DOC______TXT",
                "Rem Deleting-- B________DAT", "5 file Noxels deleted."}),
         0, lines({":comments here", "short"})},
    };
    // clang-format on
    runRewriteCases(cases, {});
}

}  // namespace
