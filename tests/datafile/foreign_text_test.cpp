// A data file saved as UTF-8 or with a byte-order mark is said on standard
// error and read as it is, never converted; a Shift_JIS data file, half-width
// kana included, is not taken for one.
#include <gtest/gtest.h>

#include "datafile/cases.h"
#include "datafile/datafile.h"

namespace {

using dfcase::b;
using dfcase::lines;

const std::string header = lines({"NOXEL____DAT__(comment file)"});

TEST(ForeignText, TheStartOfAFileSaysWhatItIs) {
    const struct {
        const char* what;
        std::string start;
        ForeignText::Mark mark;
        bool utf8;
    } cases[] = {
        {"ASCII", header, ForeignText::noMark, false},
        {"Shift_JIS kanji and kana", header + "A        TXT  \x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x81\x83\x82\r\n",
         ForeignText::noMark, false},
        {"Shift_JIS half-width kana that are two-byte UTF-8 too", header + "A        TXT  \xc3\xbd\xc3\xa9\r\n",
         ForeignText::noMark, false},
        {"UTF-8 kanji", header + "A        TXT  日本語のメモ\r\n", ForeignText::noMark, true},
        {"UTF-8 two-byte characters that Shift_JIS cannot read", header + "A        TXT  \xc3\x80\xc2\xa0\r\n",
         ForeignText::noMark, true},
        {"UTF-8 cut inside its last character", header + "A        TXT  日本\xe8\xaa", ForeignText::noMark, true},
        {"a byte that is no UTF-8", header + "A        TXT  日本\xff\r\n", ForeignText::noMark, false},
        {"an overlong form is no UTF-8", header + "A        TXT  \xe0\x80\xafx\r\n", ForeignText::noMark, false},
        {"UTF-8 mark, ASCII after it", "\xef\xbb\xbf" + header, ForeignText::utf8Mark, false},
        {"UTF-8 mark and UTF-8 text", "\xef\xbb\xbf" + header + "A        TXT  メモ\r\n", ForeignText::utf8Mark, true},
        {"UTF-16 mark, little end first", std::string("\xff\xfeN\0O\0", 6), ForeignText::utf16Mark, false},
        {"UTF-16 mark, big end first", std::string("\xfe\xff\0N\0O", 6), ForeignText::utf16Mark, false},
        {"the mark's bytes elsewhere are no mark", header + "\xef\xbb\xbf", ForeignText::noMark, true},
    };
    for (const auto& c : cases) {
        ForeignText found = foreignTextOf(c.start);
        EXPECT_EQ(found.mark, c.mark) << c.what;
        EXPECT_EQ(found.utf8, c.utf8) << c.what;
    }
}

// End to end: the run says it on standard error and goes on as it always
// did (the first line after a mark names no file: A.TXT is not registered);
// the data file keeps its bytes.
TEST(ForeignText, ARunSaysItOnStandardErrorAndChangesNothing) {
    // clang-format off
    const std::string marked = "\xef\xbb\xbf" "A        TXT  first\r\n" + lines({"B________TXT__second"});
    // clang-format on
    const std::string utf8 = header + "A        TXT  日本語のメモ\r\n";
    const std::string mark = "noxel: NOXEL.DAT begins with a UTF-8 byte-order mark, so its first line names no file; "
                             "a data file is Shift_JIS (CP932) text without one\n";
    const std::string isUtf8 = "noxel: NOXEL.DAT is UTF-8 text, so its remarks show garbled; a data file is "
                               "Shift_JIS (CP932) text (iconv -f UTF-8 -t CP932 converts it)\n";
    // clang-format off
    const struct {
        const char* what;
        std::string data;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {"a mark", marked, {"-S", "?.TXT"}, lines({"A________TXT__*", "B________TXT__second"}), mark},
        {"a mark, -A", marked, {"-SA", "?.TXT"}, lines({"A________TXT__*", "B________TXT__second", "1 file(s) added."}),
         mark},
        {"UTF-8 remarks, shown as the bytes they are", utf8, {"-S", "A.TXT"}, "A        TXT  日本語のメモ\r\n", isUtf8},
        {"Shift_JIS remarks", header + "A        TXT  \x93\xfa\x96\x7b\r\n", {"-S", "A.TXT"},
         "A        TXT  \x93\xfa\x96\x7b\r\n", ""},
        {"quest mode", utf8, {"-Q", "A.TXT"}, "A        TXT  日本語のメモ\r\n", isUtf8},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"NOXEL.DAT", c.data}, {"A.TXT", "a"}, {"B.TXT", "b"}};
        run.args = c.args;
        run.errApart = true;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        std::string after = e2e::readFile(tree.path("NOXEL.DAT"));
        if (c.args[0] == "-SA") {
            EXPECT_EQ(after, c.data + "A        TXT  \r\n") << c.what;   // appended, nothing converted
        } else {
            EXPECT_EQ(after, c.data) << c.what;
        }
    }
}

}  // namespace
