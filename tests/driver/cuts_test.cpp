// Text the program cuts to a width is cut at a character: a double-byte
// character that does not fit whole is left out, never split (its lead byte
// would swallow the next byte shown or written). Typed remarks (80 bytes,
// replaced ones 94), NOXEL (12), the creation question (80) and the remarks
// of long data-file lines (the first 94 bytes of a line) are cut so, with a
// character across the cut or just inside it.
#include <gtest/gtest.h>

#include <string>

#include "support/case_table.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

const std::string a = "\x82\xA0";   // あ in CP932: lead byte 0x82

// n times 'x', then あ: the character takes bytes n + 1 and n + 2.
std::string xsThenA(std::size_t n) { return std::string(n, 'x') + a; }

TEST(Cuts, TypedRemarksAreCutAtACharacter) {
    const std::string header = crlf({"NOXEL    DAT  (comment file)"});
    struct Width {
        std::size_t n;
        std::string kept;
    };
    // -I keeps 80 bytes of a typed remark.
    for (const Width& w : {Width{78, xsThenA(78)}, Width{79, std::string(79, 'x')}, Width{80, std::string(80, 'x')}}) {
        SCOPED_TRACE("-I, x times " + std::to_string(w.n));
        e2e::Tree tree;
        // clang-format off
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", ""}, {"NOXEL.DAT", header}},
                                                  .args = {"-S", "-I", "A.TXT"}, .input = xsThenA(w.n) + "\n"});
        // clang-format on
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), header + crlf({"A        TXT  " + w.kept}));
    }
    // -R keeps 94 bytes of a typed remark.
    for (const Width& w : {Width{92, xsThenA(92)}, Width{93, std::string(93, 'x')}, Width{94, std::string(94, 'x')}}) {
        SCOPED_TRACE("-R, x times " + std::to_string(w.n));
        e2e::Tree tree;
        // clang-format off
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", ""}, {"NOXEL.DAT", crlf({"A        TXT  old"})}},
                                                  .args = {"-S", "-R", "A.TXT"}, .input = xsThenA(w.n) + "\n"});
        // clang-format on
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), crlf({"A        TXT  " + w.kept}));
    }
}

// A line of more than 94 bytes: its remark is what fits of its first 94
// bytes, shown by the listing and by the replace dialogue.
TEST(Cuts, ARemarkOfALongLineIsCutAtACharacter) {
    struct Width {
        std::size_t n;   // remark bytes before あ (the remark starts at byte 15)
        std::string shown;
    };
    for (const Width& w : {Width{78, xsThenA(78)}, Width{79, std::string(79, 'x')}, Width{80, std::string(80, 'x')}}) {
        SCOPED_TRACE("x times " + std::to_string(w.n));
        const std::string data = crlf({"A        TXT  " + xsThenA(w.n) + "tail"});
        e2e::Tree tree;
        e2e::Result listed = e2e::runNoxel(tree.root, {.files = {{"A.TXT", ""}, {"NOXEL.DAT", data}},
                                                       .args = {"-S", "A.TXT"}});
        EXPECT_EQ(listed.out, crlf({"A        TXT  " + w.shown}));
        e2e::Result asked = e2e::runNoxel(tree.root, {.args = {"-S", "-R", "A.TXT"}, .input = "\n"});
        EXPECT_NE(asked.out.find("[A        TXT]--Current Noxel is :" + w.shown + "\r\n"), std::string::npos);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);   // kept whole
        // The answer replaces the line asked about.
        e2e::runNoxel(tree.root, {.args = {"-S", "-R", "A.TXT"}, .input = "new\n"});
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), crlf({"A        TXT  new"}));
    }
}

TEST(Cuts, TheDataFileNameIsCutAtACharacter) {
    // clang-format off
    const e2e::Case cases[] = {
        {"あ at bytes 11 and 12", {.env = {{"NOXEL", "ABCDEFGHIJ" + a}}}, crlf({"A        TXT  *"}), 0, crlf({"ABCDEFGHIJ" + a + "  (comment file)"}), false,
         "ABCDEFGHIJ\xE3\x81\x82"},
        {"あ at bytes 12 and 13", {.env = {{"NOXEL", "ABCDEFGHIJK" + a}}}, crlf({"A        TXT  *"}), 0,
         crlf({"ABCDEFGHIJK   (comment file)"}), false, "ABCDEFGHIJK"},
    };
    // clang-format on
    e2e::runCases({.files = {{"A.TXT", ""}}, .args = {"-S", "-Y"}}, cases);
}

// The question is the data file's path and " not found. Create? <Y/N>",
// cut to 80 bytes: a path of 80 bytes and more, its last directory あ-ended.
TEST(Cuts, TheCreationQuestionIsCutAtACharacter) {
    std::string hostDirs, dosDirs;
    for (int i = 0; i < 8; ++i) {
        hostDirs += "DDDDDDDD/";
        dosDirs += "DDDDDDDD\\";
    }
    struct Width {
        std::size_t n;   // X bytes of the last directory before あ
        std::size_t shown;
    };
    for (const Width& w : {Width{3, 80}, Width{4, 79}, Width{5, 80}}) {
        SCOPED_TRACE("X times " + std::to_string(w.n));
        std::string last = std::string(w.n, 'X');
        std::string dos = "C:\\" + dosDirs + last + a + "\\NOXEL.DAT";
        e2e::Tree tree;
        // clang-format off
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{hostDirs + last + "\xE3\x81\x82/", ""}, {"A.TXT", ""}},
                                                  .env = {{"MAN", "C:\\" + dosDirs + last + a}},
                                                  .args = {"-S", "A.TXT"}, .input = "N"});
        // clang-format on
        std::string prompt = dos + " not found. Create? <Y/N>";
        EXPECT_EQ(r.out, prompt.substr(0, w.shown) + "N\r\n" + crlf({"A        TXT  *"}));
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
