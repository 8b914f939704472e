// Rewriting the data file in replace mode, end to end, with the answers on
// standard input: Enter, "@@", other text, the reports, the marker columns,
// long lines and long answers.
#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;
using dfcase::RewriteCase;
using dfcase::runRewriteCases;

// The two dialogue lines of a name; the answer is read on the second line,
// which standard output does not end.
std::string dialogue(const std::string& shown, const std::string& current) {
    // The next expected output continues right after the prompt's colon. "Not replaced" or
    // "Deleted" lands on the same line, and after accepted text, which prints no report of its
    // own, the next dialogue starts there with no line end between them.
    return b("[" + shown + "]--Current Noxel is :" + current) + "\r\n" + b("[" + shown + "]--Input new Noxel  :");
}

// Expected once per run, after the listing and before the first dialogue, however many lines are
// asked about.
const std::string intro = "Enter=No change @@=Delete this entry\r\n";

// Questions follow the lines of the data file, not the listing. With README lines "one" and
// "three" around ZED's "two", the listing shows README once, with "three", yet three dialogues
// come in file order and the total is 3: the reports count lines, not files. A line given new text
// gets its name in the padded form (readme.txt becomes README___TXT), while Enter leaves the line
// as it was.
TEST(ReplaceMode, AnswersAndReports) {
    // The name takes 12 columns, the markers 2, and the remark starts at the 15th. README carries
    // a backslash in its first marker column, which must survive when only the remark changes.
    // KEEP.DOC lies outside *.TXT, so it is never asked about and must come through every case.
    const std::string data = lines({"README___TXT\\_one", "KEEP_____DOC__kept", "ZED______TXT__two"});
    // The backslash marker is not shown here: the listing has blanks in both marker columns.
    const std::string listing = lines({"README___TXT__one", "ZED______TXT__two"});
    const std::string readme = "README___TXT", zed = "ZED______TXT";
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"Enter keeps every line", data, {"-RS", "*.TXT"}, "\n\n",
         listing + intro + dialogue(readme, "one") + "Not replaced\r\n" + dialogue(zed, "two") +
             "Not replaced\r\n" + lines({"No Rems replaced."}),
         0, data},
        {"new text keeps the marker columns", data, {"-RS", "*.TXT"}, "new one\r\n\n",
         listing + intro + dialogue(readme, "one") + dialogue(zed, "two") + "Not replaced\r\n" +
             lines({"1 file Noxels replaced."}),
         0, lines({"README___TXT\\_new one", "KEEP_____DOC__kept", "ZED______TXT__two"})},
        {"@@ drops a line", data, {"-RS", "*.TXT"}, "@@\nnew\n",
         listing + intro + dialogue(readme, "one") + "Deleted\r\n" + dialogue(zed, "two") +
             lines({"1 file Noxels replaced.", "1 Noxels deleted."}),
         0, lines({"KEEP_____DOC__kept", "ZED______TXT__new"})},
        {"only @@ alone drops: blanks around it or one @ are text", data + lines({"README.TXT____three"}),
         {"-RS", "*.TXT"}, " @@\n@@ \n@\n",
         lines({"README___TXT__three", "ZED______TXT__two"}) + intro + dialogue(readme, "one") +
             dialogue(zed, "two") + dialogue(readme, "three") + lines({"3 file Noxels replaced."}),
         0, lines({"README___TXT\\_ @@", "KEEP_____DOC__kept", "ZED______TXT__@@ ", "README___TXT__@"})},
        {"@@ once and new text twice", lines({"README___TXT__a", "ZED______TXT__b", "readme.txt____c"}),
         {"-RS", "*.TXT"}, "x\n@@\ny\n",
         lines({"README___TXT__c", "ZED______TXT__b"}) + intro + dialogue(readme, "a") + dialogue(zed, "b") +
             "Deleted\r\n" + dialogue(readme, "c") + lines({"2 file Noxels replaced.", "1 Noxels deleted."}),
         0, lines({"README___TXT__x", "README___TXT__y"})},
        {"the shown name follows option .", data, {"-RS.", "Z*.TXT"}, "\n",
         lines({"ZED.TXT_______two"}) + intro + dialogue("ZED.TXT_____", "two") + "Not replaced\r\n" +
             lines({"No Rems replaced."}),
         0, data},
        {"end of input is an empty answer", data, {"-RS", "Z*.TXT"}, "",
         lines({"ZED______TXT__two"}) + intro + dialogue(zed, "two") + "Not replaced\r\n" +
             lines({"No Rems replaced."}),
         0, data},
    };
    // clang-format on
    runRewriteCases(cases, {{"README.TXT", ""}, {"ZED.TXT", ""}, {"KEEP.DOC", ""}});
}

// Showing and storing have different limits: the 90-byte answer is longer than the 80 bytes a
// dialogue shows, and is still stored in full.
TEST(ReplaceMode, LongLinesAndLongAnswers) {
    const std::string r100(100, 'r'), t90(90, 't'), t100(100, 'u');
    // 14 fixed columns and 100 of remark make 114 bytes, more than the 14 + 94 = 108 a new answer
    // can give. Enter must therefore write back the original line, not one rebuilt from the remark
    // shown.
    const std::string longLine = "ZED______TXT__" + r100;
    // clang-format off
    const std::vector<RewriteCase> cases = {
        {"Enter keeps a long line whole; 80 bytes of its remark are shown", lines({longLine}),
         {"-RS", "*.TXT"}, "\n",
         lines({"ZED______TXT__" + r100.substr(0, 80)}) + intro + dialogue("ZED______TXT", r100.substr(0, 80)) +
             "Not replaced\r\n" + lines({"No Rems replaced."}),
         0, lines({longLine})},
        {"a 90-byte answer is written whole", lines({"ZED______TXT__old"}), {"-RS", "*.TXT"}, t90 + "\n",
         lines({"ZED______TXT__old"}) + intro + dialogue("ZED______TXT", "old") + lines({"1 file Noxels replaced."}),
         0, lines({"ZED______TXT__" + t90})},
        {"a 100-byte answer keeps its first 94 bytes", lines({"ZED______TXT__old"}), {"-RS", "*.TXT"}, t100 + "\n",
         lines({"ZED______TXT__old"}) + intro + dialogue("ZED______TXT", "old") + lines({"1 file Noxels replaced."}),
         0, lines({"ZED______TXT__" + t100.substr(0, 94)})},
    };
    // clang-format on
    runRewriteCases(cases, {{"ZED.TXT", ""}});
}

TEST(ReplaceMode, QuestModeAsksFirst) {
    const std::string data = lines({"A________TXT__a", ":comment", "B________DAT__b"});
    e2e::Run run;
    // Neither A.TXT nor B.DAT exists in the tree: the names listed and asked about come from the
    // data file alone.
    run.files = {{"NOXEL.DAT", data}};
    run.args = {"-QR", "*.*"};
    run.input = "Ynew a\n\n";  // the key Y, then the typed lines
    auto o = dfcase::runCase(run);
    // The confirmation speaks of deleting although the run replaces. The comment line is neither
    // listed nor asked about, so the two answers go to A and B.
    EXPECT_EQ(o.out, lines({"A________TXT__a", "B________DAT__b", "Delete all entries!.. Are you sure? <Y/N>:Y"}) +
                         intro + dialogue("A________TXT", "a") + dialogue("B________DAT", "b") +
                         "Not replaced\r\n" + lines({"1 file Noxels replaced."}));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.data, lines({"A________TXT__new a", ":comment", "B________DAT__b"}));

    // A refusal ends the run before the intro and any dialogue, so no answers follow the key.
    run.input = "N";
    // The same files are laid out afresh: the listing shows "a" again, not the "new a" of the
    // first run.
    o = dfcase::runCase(run);
    EXPECT_EQ(o.out, lines({"A________TXT__a", "B________DAT__b", "Delete all entries!.. Are you sure? <Y/N>:N",
                            "Canceled"}));
    // Status 4 tells a refusal from a run in which every answer was Enter, which also changes
    // nothing but ends with 0.
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(o.data, data);
}

}  // namespace
