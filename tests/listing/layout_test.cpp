// The listing layouts, built from an entry table and remark buffers set up
// in the test: the long, short and CSV lines, marks, the filter and paging.
#include "listing/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "listing/datetime.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/options.h"
#include "support/capture.h"
#include "support/text.h"

namespace {

// One row of a test table, which setUp turns into a directory entry and its remark buffer. In the
// tables below attribute 0x10 marks a directory, 0x02 an archive member and 0x20 an ordinary
// entry.
struct TestEntry {
    // Normally 12 bytes: eight for the name, a blank and three for the extension, padded with
    // blanks. Only the option-Q style entries of the quest test are shorter.
    std::string padded;  // the name as stored
    std::uint8_t attr;
    std::uint64_t size;
    // The content picks the remark class: empty means no remark and shows the '*' mark, the
    // sentinel byte alone shows a blank remark, and anything else is text.
    std::string remark;
};

// Holds the buffers that remarkTable points into. It has namespace scope because printListing
// reads them after setUp has returned.
std::vector<Remark> remarkStore;

// 9 July 1993 14:05, the date of every entry of the tables below.
constexpr std::uint32_t july1993 = std::uint32_t(13) << 25 | 7u << 21 | 9u << 16 | 14u << 11 | 5u << 5;

// Fills the entry table and remark buffers; options at their defaults,
// month-day-year on the 24-hour clock.
void setUp(const std::vector<TestEntry>& entries) {
    // The options, the clock, the date format and the label are globals shared by the tests, so
    // each run starts by resetting them. A test that wants other values must set them after setUp,
    // or they are overwritten here.
    setDefaultOptions(runOptions);
    dateFormatCode = 0;
    clock24 = true;
    assign(volumeLabel, "");
    clearEntries();
    // The buffers are indexed with entryCount as it stands after addEntry, so the last index can
    // equal the number of entries and one slot more is needed. The vector gets its full size
    // before the loop; growing it later would move the buffers and leave the pointers in
    // remarkTable dangling.
    remarkStore.assign(entries.size() + 1, Remark{});
    for (const auto& e : entries) {
        DirEntry& d = addEntry();
        assign(d.name, e.padded);
        d.attr = e.attr;
        d.size = e.size;
        d.time = july1993;
        // The buffer and the table slot use the same index as the entry just added, which is what
        // ties a remark to its entry.
        assign(remarkStore[entryCount], e.remark);
        remarkTable[entryCount] = &remarkStore[entryCount];
    }
}

// One entry of each kind: a file with a remark, a registered directory, an
// archive without a remark and a member of that archive with one.
const std::vector<TestEntry> fileDirectoryArchiveAndMember = {
    {"AUTOEXEC BAT", 0x20, 1234, "boot settings"},
    {"DOS         ", 0x10, 0, std::string(1, registeredSentinel)},
    {"TOOLS    ARC", 0x20, 20480, ""},
    {"README   TXT", 0x02, 5120, "read first"},
};

// Runs printListing on the table with the options that `adjust` sets.
template <typename Adjust>
std::string listing(const std::vector<TestEntry>& entries, Adjust adjust, const std::string& input = "") {
    // The order inside the lambda matters: setUp restores the defaults first, then `adjust`
    // changes them, then the listing is written. `adjust` may also change globals outside the
    // option set, such as clock24 or volumeLabel, since setUp has already run. `input` is what a
    // page prompt finds to read.
    return capture::run(
               [&] {
        setUp(entries);
        adjust(runOptions);
        printListing();
    },
               input)
        .out;
}

using txt::crlf;

// A long line is the name in 12 columns, the size right-aligned in 8, a blank, date and time, one
// mark column and the remark; 1234 thus gets four leading blanks. A short line is the name, one
// mark column, a blank and the remark. The directory's mark shows in the short layout alone, while
// the member's '+' shows in all three and stands inside the name field in CSV. Dotted names are
// still padded to 12 columns, so README.TXT has two blanks before its '+'.
TEST(Listing, FileDirectoryArchiveAndMemberInEveryLayout) {
    const struct {
        const char* what;
        // A plain function pointer, which the lambdas convert to because they capture nothing. The
        // labelled case can therefore reach volumeLabel only as a global.
        void (*adjust)(OptionSet&);
        std::string expected;
    } cases[] = {
        {"long", [](OptionSet&) {},
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 boot settings",
               "DOS          <DIR>   07-09-93 14:05 ",
               "TOOLS    ARC   20480 07-09-93 14:05 *",
               "README   TXT    5120 07-09-93 14:05+read first"})},
        {"short", [](OptionSet& o) { o.optLongStyle = false; },
         crlf({"AUTOEXEC BAT  boot settings",
               "DOS         \\ ",
               "TOOLS    ARC  *",
               "README   TXT+ read first"})},
        {"csv", [](OptionSet& o) { o.optCsv = true; },
         crlf({"\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"README   TXT+\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        {"long dotted", [](OptionSet& o) { o.optDotStyle = true; },
         crlf({"AUTOEXEC.BAT    1234 07-09-93 14:05 boot settings",
               "DOS          <DIR>   07-09-93 14:05 ",
               "TOOLS.ARC      20480 07-09-93 14:05 *",
               "README.TXT      5120 07-09-93 14:05+read first"})},
        {"short dotted", [](OptionSet& o) { o.optDotStyle = true; o.optLongStyle = false; },
         crlf({"AUTOEXEC.BAT  boot settings",
               "DOS         \\ ",
               "TOOLS.ARC     *",
               "README.TXT  + read first"})},
        {"csv dotted", [](OptionSet& o) { o.optDotStyle = true; o.optCsv = true; },
         crlf({"\"AUTOEXEC.BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"TOOLS.ARC   \",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"README.TXT  +\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        {"csv with volume, labelled",
         [](OptionSet& o) { o.optCsv = true; o.optVolume = true; assign(volumeLabel, "MYDISK"); },
         crlf({"\"MYDISK\",\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"MYDISK\",\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"MYDISK\",\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"MYDISK\",\"README   TXT+\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        {"csv with volume, unlabelled", [](OptionSet& o) { o.optCsv = true; o.optVolume = true; },
         crlf({"\"\",\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"\",\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"\",\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"\",\"README   TXT+\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        {"lower case", [](OptionSet& o) { o.optUpperCase = false; o.optDotStyle = true; o.optLongStyle = false; },
         crlf({"autoexec.bat  boot settings",
               "dos         \\ ",
               "tools.arc     *",
               "readme.txt  + read first"})},
    };
    for (const auto& c : cases) EXPECT_EQ(listing(fileDirectoryArchiveAndMember, c.adjust), c.expected) << c.what;
}

// A blank mark keeps its column in the long and short layouts, so the remarks stay aligned, but it
// disappears from the CSV name field instead of leaving a blank there. The archive and directory
// marks are single characters and are switched off with ' ', while the no-remark mark is a string
// and is switched off by emptying it.
TEST(Listing, BlankedMarks) {
    const struct {
        const char* what;
        void (*adjust)(OptionSet&);
        std::string expected;
    } cases[] = {
        // Option "+": the member's long line has a blank after the time, its
        // short line two blanks after the name, its CSV name field no mark.
        {"long, archive mark blank", [](OptionSet& o) { o.archiveMark = ' '; },
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 boot settings",
               "DOS          <DIR>   07-09-93 14:05 ",
               "TOOLS    ARC   20480 07-09-93 14:05 *",
               "README   TXT    5120 07-09-93 14:05 read first"})},
        {"short, archive mark blank", [](OptionSet& o) { o.archiveMark = ' '; o.optLongStyle = false; },
         crlf({"AUTOEXEC BAT  boot settings",
               "DOS         \\ ",
               "TOOLS    ARC  *",
               "README   TXT  read first"})},
        {"csv, archive mark blank", [](OptionSet& o) { o.archiveMark = ' '; o.optCsv = true; },
         crlf({"\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"README   TXT\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        // Option "*": an unknown entry looks like a registered one.
        {"long, no-remark mark empty", [](OptionSet& o) { assign(o.noRemarkMark, ""); },
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 boot settings",
               "DOS          <DIR>   07-09-93 14:05 ",
               "TOOLS    ARC   20480 07-09-93 14:05 ",
               "README   TXT    5120 07-09-93 14:05+read first"})},
        {"csv, no-remark mark empty", [](OptionSet& o) { assign(o.noRemarkMark, ""); o.optCsv = true; },
         crlf({"\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"boot settings\"",
               "\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"\"",
               "\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"\"",
               "\"README   TXT+\",\"5120\",\"07-09-93 14:05\",\"read first\""})},
        {"short, directory mark blank", [](OptionSet& o) { o.dirMark = ' '; o.optLongStyle = false; },
         crlf({"AUTOEXEC BAT  boot settings",
               "DOS           ",
               "TOOLS    ARC  *",
               "README   TXT+ read first"})},
        // Option "T": short layout, remark text only, every mark blank.
        {"option T", [](OptionSet& o) { OptionOutcome out; applyOption('T', out, o); },
         crlf({"AUTOEXEC BAT  boot settings",
               "README   TXT  read first"})},
        // Option "F" in the long layout keeps only entries with remark text.
        {"found only, long", [](OptionSet& o) { o.optFoundOnly = true; },
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 boot settings",
               "README   TXT    5120 07-09-93 14:05+read first"})},
    };
    for (const auto& c : cases) EXPECT_EQ(listing(fileDirectoryArchiveAndMember, c.adjust), c.expected) << c.what;
}

// Eight digits fill the size field exactly, so 12345678 touches the name. A longer size is not cut
// but pushes the rest of the line to the right, by one column for 123456789. The 5 GiB entry (5 *
// 2^30 = 5368709120) does not fit 32 bits, and the next one is the largest 64-bit value, 2^64 - 1.
// An empty file shows 0.
TEST(Listing, WideSizesTakeTheRoomTheyNeed) {
    const std::vector<TestEntry> entries = {
        {"EIGHT    DAT", 0x20, 12345678, "8"},
        {"NINE     DAT", 0x20, 123456789, "9"},
        {"HUGE     ISO", 0x20, 5368709120ull, "5 GiB"},
        {"MAX      BIN", 0x20, 18446744073709551615ull, "max"},
        {"EMPTY       ", 0x20, 0, "0"},
    };
    EXPECT_EQ(listing(entries, [](OptionSet&) {}),
              crlf({"EIGHT    DAT12345678 07-09-93 14:05 8",
                    "NINE     DAT123456789 07-09-93 14:05 9",
                    "HUGE     ISO5368709120 07-09-93 14:05 5 GiB",
                    "MAX      BIN18446744073709551615 07-09-93 14:05 max",
                    "EMPTY              0 07-09-93 14:05 0"}));
    // CSV fields carry the digits without padding, so the width of the size changes nothing else
    // in the row.
    EXPECT_EQ(listing(entries, [](OptionSet& o) { o.optCsv = true; }),
              crlf({"\"EIGHT    DAT\",\"12345678\",\"07-09-93 14:05\",\"8\"",
                    "\"NINE     DAT\",\"123456789\",\"07-09-93 14:05\",\"9\"",
                    "\"HUGE     ISO\",\"5368709120\",\"07-09-93 14:05\",\"5 GiB\"",
                    "\"MAX      BIN\",\"18446744073709551615\",\"07-09-93 14:05\",\"max\"",
                    "\"EMPTY       \",\"0\",\"07-09-93 14:05\",\"0\""}));
}

// 14:05 becomes 02:05p, six characters instead of five, so the mark column and the remark both
// move one column to the right. The blank or '+' still follows the time directly.
TEST(Listing, TwelveHourClockWidensTheLongLine) {
    EXPECT_EQ(listing({{"A        B  ", 0x20, 1, "r"}, {"M           ", 0x02, 2, "m"}},
                      [](OptionSet&) { clock24 = false; }),
              crlf({"A        B         1 07-09-93 02:05p r",
                    "M                  2 07-09-93 02:05p+m"}));
}

// A double quote inside a field is doubled, in the name field too (a quest
// entry may carry one); commas and double-byte characters pass unchanged.
TEST(Listing, CsvQuotesInsideFieldsAreDoubled) {
    // The second entry's remark is a single quote, which comes out as four: the opening one, the
    // doubled one and the closing one. Its name also grows from 12 to 13 bytes inside the field,
    // so the doubling has to come after the padding.
    EXPECT_EQ(listing({{"A        B  ", 0x20, 7, "say \"hi\", then go"},
                       {"Q\"       B  ", 0x20, 1, "\""},
                       {"C        D  ", 0x20, 2, "\x81\x40\"\x82\xa0\""}},
                      [](OptionSet& o) { o.optCsv = true; }),
              crlf({"\"A        B  \",\"7\",\"07-09-93 14:05\",\"say \"\"hi\"\", then go\"",
                    "\"Q\"\"       B  \",\"1\",\"07-09-93 14:05\",\"\"\"\"",
                    "\"C        D  \",\"2\",\"07-09-93 14:05\",\"\x81\x40\"\"\x82\xa0\"\"\""}));
}

// The expected line is 94 bytes before its CR LF: 12 of name, a blank mark, a blank and the 80 of
// the remark, none of them cut.
TEST(Listing, RemarksAreShownInFullUpToEightyBytes) {
    std::string eighty(80, 'r');
    eighty[0] = '\x01';  // a sentinel byte followed by text is remark text
    EXPECT_EQ(listing({{"A        B  ", 0x20, 7, eighty}}, [](OptionSet& o) { o.optLongStyle = false; }),
              crlf({"A        B    " + eighty}));
}

TEST(Listing, QuestEntriesShowTheirStoredNameUnpadded) {
    // Entries made from short data-file lines carry 0x20 and may be shorter
    // than 12 bytes; the short layout adds no blanks to them.
    EXPECT_EQ(listing({{"AB", 0x20, 0, "short name"}, {"README   TXT", 0x20, 0, "full"}},
                      [](OptionSet& o) { o.optLongStyle = false; o.optQuest = true; }),
              crlf({"AB  short name", "README   TXT  full"}));
}

TEST(Listing, HeaderOfADriveWithoutCurrentDirectory) {
    // Q is mapped nowhere: the directory query fails and the line ends after
    // the backslash; the listing goes on.
    std::string out = capture::run([] {
        // The environment is filled in before dosInit is called, so that the drive mapping and the
        // locale are in place when the program side starts up. Only C is mapped.
        setenv("NOXEL_DRIVES", "C=/", 1);
        setenv("LC_ALL", "C", 1);
        // argv needs writable strings, hence an array rather than a literal, and it ends with a
        // null pointer as in main.
        char name[] = "noxel";
        char* argv[] = {name, nullptr};
        dosInit(1, argv);
        // Must come before the option lines, since it puts the options back to their defaults. It
        // also empties the volume label, which gives the "has no label" line.
        setUp({{"A        B  ", 0x20, 7, "r"}});
        runOptions.optVolume = true;
        runOptions.optLongStyle = false;
        assign(driveLetter, "Q");
        printListing();
    }).out;
    // The header is four lines: an empty one, the label, the directory and another empty one. No
    // trailer follows, as printListing does not write it.
    EXPECT_EQ(out, crlf({"", " Drive Q has no label.", " Directory of  Q:\\", "", "A        B    r"}));
}

// Neither the page prompt nor the CSV label field appears by itself: without an entry line there
// is no output, even with the options that add them.
TEST(Listing, EmptyTableWritesNothing) {
    EXPECT_EQ(listing({}, [](OptionSet& o) { o.optLongStyle = false; o.optPause = true; }), "");
    EXPECT_EQ(listing({}, [](OptionSet& o) { o.optCsv = true; o.optVolume = true; }), "");
}

// n entries NAMEnnnn; those from `firstWithRemark` on carry remark text.
std::vector<TestEntry> numberedEntries(int n, int firstWithRemark) {
    // The numbers start at 1, so the number in a name is also the entry's position in the table. A
    // `firstWithRemark` greater than n gives a table without any remark, as 100 does for 23
    // entries.
    std::vector<TestEntry> entries;
    for (int i = 1; i <= n; ++i) {
        char name[16];
        // One letter, seven digits and four blanks make the 12 bytes of a stored name; with the
        // final null that is 13 of the 16 in the buffer.
        std::snprintf(name, sizeof name, "N%07d    ", i);
        entries.push_back({name, 0x20, 0, i >= firstWithRemark ? "r" : ""});
    }
    return entries;
}

std::string shortLine(int i, const char* remark) {
    char line[64];
    // The six blanks are four of name padding, one for the blank mark and one before the remark.
    // With a one-character remark the line is 17 bytes, CR LF included.
    std::snprintf(line, sizeof line, "N%07d      %s\r\n", i, remark);
    return line;
}

TEST(Listing, PromptFollowsTheLineThatFillsAPage) {
    std::string expected;
    for (int i = 1; i <= 23; ++i) expected += shortLine(i, "*");
    // The prompt gives the table position and the table size. It comes even though the 23rd line
    // is the last, and with no input to read the run still ends normally.
    expected += "--More(23/23)--\r\n";
    auto entries = numberedEntries(23, 100);
    EXPECT_EQ(listing(entries, [](OptionSet& o) { o.optLongStyle = false; o.optPause = true; }), expected);
    // Without option P the same table is not paged.
    EXPECT_EQ(listing(entries, [](OptionSet& o) { o.optLongStyle = false; }),
              expected.substr(0, expected.size() - 17));
}

TEST(Listing, PagesOfNineWithKeysInTheInput) {
    // Any key continues; the key pressed changes nothing.
    std::string expected;
    for (int i = 1; i <= 20; ++i) {
        expected += shortLine(i, "*");
        if (i % 9 == 0) expected += "--More(" + std::to_string(i) + "/20)--\r\n";
    }
    EXPECT_EQ(listing(numberedEntries(20, 100),
                      [](OptionSet& o) { o.optLongStyle = false; o.optPause = true; o.pauseLines = 9; o.pauseFromWindow = false; }, "yN"),
              expected);
}

TEST(Listing, FilteredPagesNameTheTablePosition) {
    // Entries 35 to 300 carry remarks, so the 23rd line written is entry 57.
    std::string out = listing(numberedEntries(300, 35), [](OptionSet& o) {
        o.optLongStyle = false;
        o.optPause = true;
        o.optFoundOnly = true;
    });
    EXPECT_EQ(out.find(shortLine(34, "*")), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks that entry
    // 35 is the very first thing written.
    EXPECT_EQ(out.rfind(shortLine(35, "r"), 0), 0u);
    EXPECT_NE(out.find(shortLine(57, "r") + "--More(57/300)--\r\n" + shortLine(58, "r")), std::string::npos);
    EXPECT_NE(out.find(shortLine(287, "r") + "--More(287/300)--\r\n" + shortLine(288, "r")), std::string::npos);
    std::size_t prompts = 0;
    for (std::size_t p = out.find("--More("); p != std::string::npos; p = out.find("--More(", p + 1)) ++prompts;
    // Entries 35 to 300 are 300 - 34 = 266 lines, and 266 / 23 gives 11 full pages with 13 lines
    // left over.
    EXPECT_EQ(prompts, 11u);  // 266 lines written, a prompt after every 23rd
    std::size_t promptBytes = 0;
    // The k-th prompt names entry 34 + 23 * k, from 57 to 287. The lengths are summed one by one
    // because the position has two digits in the first two prompts and three from 103 on.
    for (int k = 1; k <= 11; ++k) promptBytes += ("--More(" + std::to_string(34 + 23 * k) + "/300)--\r\n").size();
    // The total size proves that nothing else was written between the lines and prompts looked for
    // above.
    EXPECT_EQ(out.size(), 266 * shortLine(35, "r").size() + promptBytes);
}

// The widths are minimums. 9999999999 fills the ten columns exactly, and the longer figures widen
// the line. The last case takes the largest values of both parameter types, 65535 and 2^63 - 1.
TEST(TrailerLine, CountInSixColumnsFreeBytesInTenOrMore) {
    const struct {
        std::uint16_t count;
        std::int64_t freeBytes;
        const char* expected;
    } cases[] = {
        {12, 1234567, "    12 File(s)    1234567 bytes free\r\n"},
        {3, 0, "     3 File(s)          0 bytes free\r\n"},
        {0, -1, "     0 File(s)         -1 bytes free\r\n"},  // an invalid drive
        {2048, 9999999999, "  2048 File(s) 9999999999 bytes free\r\n"},
        {1, 85264367616, "     1 File(s) 85264367616 bytes free\r\n"},
        {65535, 9223372036854775807, " 65535 File(s) 9223372036854775807 bytes free\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capture::run([&] { printTrailerLine(c.count, c.freeBytes); }).out, c.expected) << c.freeBytes;
    }
}

// The length decides as well as the first byte: the sentinel alone is class 1, but the sentinel
// followed by anything is text. A single blank is text too, so only an empty remark is class 0.
TEST(ClassifyRemark, ThreeClasses) {
    const struct {
        std::string remark;
        int expected;
    } cases[] = {{"", 0},
                 {std::string(1, registeredSentinel), 1},
                 {std::string(1, registeredSentinel) + "x", 2},
                 {" ", 2},
                 {"text", 2}};
    for (const auto& c : cases) EXPECT_EQ(classifyRemark(c.remark), c.expected) << c.remark;
}

}  // namespace
