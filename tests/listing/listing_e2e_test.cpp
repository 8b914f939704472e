// Whole runs of the listing: a file, a directory and an archive without a
// data file (every remark the '*' mark), the volume header, CSV with the label field and as a
// CSV reader reads it, the free-space trailer, the country's date and clock,
// and paging.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/host_names.h"
#include "scan/archive_bytes.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

// TOOLS.ARC: 20480 bytes, one member README.TXT of 5120 bytes dated 9 July
// 1993 14:05, its compressed data filling the file up to the end marker.
std::string toolsArc() {
    using namespace archive_bytes;
    // The data length is what remains of 20480 after the end marker and the 29 bytes that precede
    // the data, so the file on disk has the size the listing shows. The member's own size is given
    // separately as 5120; the listing must show that figure and not the length of the stored data.
    return arcArchive({{.name = "README.TXT",
                        .data = std::string(20480 - 29 - arcEnd.size(), 'z'),
                        .size = 5120,
                        .date = dosDate(1993, 7, 9),
                        .time = dosTime(14, 5)}});
}

// A file, a directory and an archive: AUTOEXEC.BAT, the directory DOS and
// the archive TOOLS.ARC with its member README.TXT, all dated 9 July 1993 14:05.
void makeFileDirectoryAndArchive(const e2e::Tree& tree) {
    // A name ending in a slash makes a directory, and its content is left empty.
    e2e::createFiles(tree.root, {{"AUTOEXEC.BAT", std::string(1234, 'a')},
                                 {"DOS/", ""},
                                 {"TOOLS.ARC", toolsArc()}});
    // The times are set last, since creating or writing a file would give it the current time
    // again.
    for (const char* name : {"AUTOEXEC.BAT", "DOS", "TOOLS.ARC"}) e2e::setTime(tree.path(name), 1993, 7, 9, 14, 5);
}

TEST(ListingRun, FileDirectoryAndArchiveWithoutDataFile) {
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"-C", "-N", "-X"},
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 *",
               "DOS          <DIR>   07-09-93 14:05 *",
               "TOOLS    ARC   20480 07-09-93 14:05 *",
               "README   TXT    5120 07-09-93 14:05+*"})},
        {{"-CNXS"},
         crlf({"AUTOEXEC BAT  *",
               "DOS         \\ *",
               "TOOLS    ARC  *",
               "README   TXT+ *"})},
        {{"-C", "-N", "-X", "-O"},
         crlf({"\"AUTOEXEC BAT\",\"1234\",\"07-09-93 14:05\",\"*\"",
               "\"DOS         \",\"<DIR>\",\"07-09-93 14:05\",\"*\"",
               "\"TOOLS    ARC\",\"20480\",\"07-09-93 14:05\",\"*\"",
               "\"README   TXT+\",\"5120\",\"07-09-93 14:05\",\"*\""})},
        {{"-C", "-N", "-X", "-."},
         crlf({"AUTOEXEC.BAT    1234 07-09-93 14:05 *",
               "DOS          <DIR>   07-09-93 14:05 *",
               "TOOLS.ARC      20480 07-09-93 14:05 *",
               "README.TXT      5120 07-09-93 14:05+*"})},
        {{"-C", "-N", "-X", "-+*\\"},
         crlf({"AUTOEXEC BAT    1234 07-09-93 14:05 ",
               "DOS          <DIR>   07-09-93 14:05 ",
               "TOOLS    ARC   20480 07-09-93 14:05 ",
               "README   TXT    5120 07-09-93 14:05 "})},
        {{"-C", "-N", "-X", "-W", "-S", "-."},
         crlf({"autoexec.bat  *",
               "dos         \\ *",
               "tools.arc     *",
               "readme.txt  + *"})},
        // Without option X the archive is one entry like any other file.
        {{"-C", "-N", "*.ARC"}, crlf({"TOOLS    ARC   20480 07-09-93 14:05 *"})},
        // Option T lists only remark text, so nothing here.
        {{"-C", "-N", "-T"}, ""},
    };
    for (const auto& c : cases) {
        // Each case gets a tree of its own, so nothing a run leaves behind can show up in the next
        // listing.
        e2e::Tree tree;
        makeFileDirectoryAndArchive(tree);
        e2e::Run run;
        // Month-day-year and the 24-hour clock, fixed here so that the expected times do not
        // depend on the locale.
        run.env = {{"NOXEL_COUNTRY", "0,1"}};
        run.args = c.args;
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.args[0];
        // The status is 0 even for the -T case, which lists nothing: an empty listing is not an
        // error.
        EXPECT_EQ(result.status, 0) << c.args[0];
    }
}

// `text` right-aligned in `width` columns; a longer text as it is.
std::string rightAligned(const std::string& text, std::size_t width) {
    // The sizes are unsigned, so the difference is taken only when the text is the shorter one;
    // otherwise it would wrap around to a huge count of blanks.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Checks the free-space line: the count right-aligned in 6 columns, the free
// bytes in at least 10, and gives back the free-byte figure (-2 when the line
// has another shape).
long long expectTrailer(const std::string& line, int count) {
    const std::string middle = " File(s) ", end = " bytes free\r\n";
    // The length is tested first: the shortest valid line is 6 + 9 + 10 + 13 = 38 bytes, and only
    // from there on are the positions used by the two comparisons inside the string.
    if (line.size() < 6 + middle.size() + 10 + end.size() || line.compare(6, middle.size(), middle) != 0 ||
        line.compare(line.size() - end.size(), end.size(), end) != 0) {
        // ADD_FAILURE records the failure but does not leave the function, hence the explicit
        // return. The value -2 is distinct from -1, which a trailer line can really show as its
        // free bytes.
        ADD_FAILURE() << "not a trailer line: " << line;
        return -2;
    }
    EXPECT_EQ(line.substr(0, 6), rightAligned(std::to_string(count), 6)) << line;
    // Whatever stands between the two fixed texts, so a figure of more than ten digits is taken
    // whole.
    std::string freeField = line.substr(6 + middle.size(), line.size() - end.size() - 6 - middle.size());
    std::size_t first = freeField.find_first_not_of(' ');
    std::string number = first == std::string::npos ? "" : freeField.substr(first);
    // One leading minus is accepted, so that -1 is read as a figure and the caller decides whether
    // it is allowed.
    std::size_t firstDigit = !number.empty() && number[0] == '-' ? 1 : 0;
    // The first test catches an empty field and a lone minus, the second any other character,
    // including a blank after the digits. Only a plain integer gets as far as std::stoll below,
    // which would throw on text without digits.
    if (number.size() <= firstDigit || number.find_first_not_of("0123456789", firstDigit) != std::string::npos) {
        ADD_FAILURE() << "no free-byte figure: " << line;
        return -2;
    }
    // Catches surplus blanks: a short figure must fill exactly ten columns, and one of ten or more
    // characters must have no blank before it.
    EXPECT_EQ(freeField, rightAligned(number, 10)) << line;
    return std::stoll(number);
}

// Splits output into lines, each keeping its CR LF.
std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> result;
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find("\r\n", start);
        // A last piece without CR LF is kept as it is, so unexpected output at the end still
        // counts as a line. Empty output gives no lines at all.
        end = end == std::string::npos ? out.size() : end + 2;
        result.push_back(out.substr(start, end - start));
        start = end;
    }
    return result;
}

TEST(ListingRun, VolumeHeaderAndTrailer) {
    // Nine names of eight characters joined by eight separators make 80 bytes, 83 with the "C:\\"
    // before them.
    const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH/IIIIIIII";
    // The two strings are built side by side: the path as the host sees it, and the same path as
    // the header should show it.
    std::string nihongo = "AAAAAAAA/J", nihongoShown = "AAAAAAAA\\J";
    for (int level = 0; level < 40; ++level) {
        // The level number keeps the forty names different from one another, and with it their
        // aliases are worked out from different texts.
        std::string name = "日本語のディレクトリ" + std::to_string(level);
        nihongo += "/" + name;
        nihongoShown += '\\';
        // These names do not fit the eight-plus-three form, so the header shows an alias for each.
        // The test takes it from the program's own function, with seed 0, instead of spelling it
        // out.
        nihongoShown += hostAliasForSeed(name, 0);
    }
    // clang-format off
    const struct {
        const char* what;
        std::string label;       // "|LABEL" part of drive C's mapping
        std::string cwd;         // where the run starts, relative to the root
        std::vector<std::string> args;
        std::string second;      // "D" mapping relative to the root, if any
        std::vector<std::string> header;
        // The number of entries listed. The root of C has four: A.TXT, SUB, AAAAAAAA and DDRIVE. A
        // directory below the root has three, its one file and the two dot entries. The root of D
        // has just D.TXT, because a drive's root has no dot entries even when it is a subdirectory
        // on the host.
        int count;
    } cases[] = {
        {"labelled root", "|MYDISK", "", {"-V", "-N"}, "",
         {"", " Volume in Drive C is MYDISK", " Directory of  C:\\", ""}, 4},
        {"unlabelled root", "", "", {"-V", "-N"}, "",
         {"", " Drive C has no label.", " Directory of  C:\\", ""}, 4},
        {"below the root", "|MYDISK", "SUB/DEEP", {"-VN"}, "",
         {"", " Volume in Drive C is MYDISK", " Directory of  C:\\SUB\\DEEP", ""}, 3},
        // The header names the drive's current directory, not the listed one.
        {"listing another directory", "", "SUB/DEEP", {"-V", "-N", "C:\\"}, "",
         {"", " Drive C has no label.", " Directory of  C:\\SUB\\DEEP", ""}, 4},
        {"eleven-character label", "|VOLUMELABEL", "", {"-V", "-N"}, "",
         {"", " Volume in Drive C is VOLUMELABEL", " Directory of  C:\\", ""}, 4},
        // 3 + 9 * 8 + 8 bytes of directory text, shown whole.
        {"deep directory", "", deep, {"-V", "-N"}, "",
         {"", " Drive C has no label.",
          " Directory of  C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII", ""},
         3},
        // Deeper than a line of 255 bytes, and in Japanese names (aliases
        // of a double-byte basis): whole, no character cut.
        {"deeper, Japanese names", "", nihongo, {"-V", "-N"}, "",
         {"", " Drive C has no label.", " Directory of  C:\\" + nihongoShown, ""}, 3},
        // Another drive: its label, and its root as its current directory.
        {"second drive", "", "", {"-V", "-N", "D:*.*"}, "DDRIVE",
         {"", " Volume in Drive D is DATA", " Directory of  D:\\", ""}, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"SUB/DEEP/B.TXT", "b"}, {deep + "/C.TXT", "c"},
                                     {"DDRIVE/D.TXT", "d"}, {nihongo + "/E.TXT", "e"}});
        // clang-format on
        e2e::Run run;
        run.env = {{"NOXEL_COUNTRY", "0,1"}};
        run.cwd = c.cwd;
        run.args = c.args;
        // Mappings are separated by semicolons, and a label follows its path after a bar. An empty
        // label leaves the bar out altogether, which is the unlabelled case.
        run.drives = "C=" + tree.root + c.label;
        if (!c.second.empty()) run.drives += ";D=" + tree.path(c.second) + "|DATA";
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.status, 0) << c.what;
        auto got = lines(result.out);
        // Four header lines, the entries and the trailer. It has to be ASSERT, because the lines
        // below index `got` and take its last element, which needs at least that many lines.
        ASSERT_EQ(got.size(), c.header.size() + std::size_t(c.count) + 1) << c.what << '\n'
                                                                          << result.out;
        for (std::size_t k = 0; k < c.header.size(); ++k) EXPECT_EQ(got[k], c.header[k] + "\r\n") << c.what;
        EXPECT_GE(expectTrailer(got.back(), c.count), 0) << c.what;  // a real drive, not -1
    }
}

TEST(ListingRun, TrailerCountsEveryEntryInSixColumns) {
    e2e::Tree tree;
    std::vector<e2e::File> files;
    // The numbers run from 10 to 21, so the names all have the same length.
    for (int i = 0; i < 12; ++i) files.push_back({txt::cat({"F", std::to_string(10 + i), ".TXT"}), "x"});
    e2e::createFiles(tree.root, files);
    e2e::Run run;
    run.args = {"-V", "-N", "-S"};
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.status, 0);
    auto got = lines(result.out);
    ASSERT_EQ(got.size(), 4u + 12u + 1u) << result.out;
    // Six columns of count and the nine characters of " File(s) " are the 15 compared here;
    // expectTrailer checks the rest of the line.
    EXPECT_EQ(got.back().substr(0, 15), "    12 File(s) ");
    expectTrailer(got.back(), 12);
}

// In CSV the option V adds a first field to each row in place of the header and trailer. An
// unlabelled drive still gets the field, as an empty pair of quotes, so the number of columns does
// not depend on the label. No country is set here, hence the 12-hour time 02:05p for 14:05.
TEST(ListingRun, CsvWithVolumeHasLabelFieldsAndNoHeaderOrTrailer) {
    const struct {
        std::string label;
        std::string expected;
    } cases[] = {
        {"|MYDISK", crlf({"\"MYDISK\",\"A        TXT\",\"1\",\"07-09-93 02:05p\",\"*\"",
                          "\"MYDISK\",\"SUB         \",\"<DIR>\",\"07-09-93 02:05p\",\"*\""})},
        {"", crlf({"\"\",\"A        TXT\",\"1\",\"07-09-93 02:05p\",\"*\"",
                   "\"\",\"SUB         \",\"<DIR>\",\"07-09-93 02:05p\",\"*\""})},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"SUB/", ""}});
        e2e::setTime(tree.path("A.TXT"), 1993, 7, 9, 14, 5);
        e2e::setTime(tree.path("SUB"), 1993, 7, 9, 14, 5);
        e2e::Run run;
        run.args = {"-O", "-V", "-N"};
        run.drives = "C=" + tree.root + c.label;
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.label;
        EXPECT_EQ(result.status, 0);
    }
}

// The setting is two numbers. The first is the date order: 0 month-day-year, 1 day-month-year, 2
// year-month-day. The second is the clock: 0 for twelve hours with a letter, 1 for twenty-four. A
// number outside these ranges, in either place, ends the run with the message and status 8,
// without a single entry line.
TEST(ListingRun, CountryDateOrderAndClock) {
    const struct {
        const char* country;  // NOXEL_COUNTRY; empty: the C locale's conventions
        std::string expected;
        int status;
    } cases[] = {
        {"", crlf({"A        TXT       1 07-09-93 02:05p *"}), 0},
        {"0,0", crlf({"A        TXT       1 07-09-93 02:05p *"}), 0},
        {"1,1", crlf({"A        TXT       1 09-07-93 14:05 *"}), 0},
        {"2,1", crlf({"A        TXT       1 93-07-09 14:05 *"}), 0},
        {"2,0", crlf({"A        TXT       1 93-07-09 02:05p *"}), 0},
        {"3,0", crlf({"Internal error--sorry!"}), 8},
        {"0,2", crlf({"Internal error--sorry!"}), 8},
        {"255,1", crlf({"Internal error--sorry!"}), 8},
        {"1,255", crlf({"Internal error--sorry!"}), 8},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}});
        e2e::setTime(tree.path("A.TXT"), 1993, 7, 9, 14, 5);
        e2e::Run run;
        // For the empty case the variable is not put into the run's environment at all, which is
        // different from setting it to an empty string.
        if (*c.country != '\0') run.env = {{"NOXEL_COUNTRY", c.country}};
        run.args = {"-N"};
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.country;
        EXPECT_EQ(result.status, c.status) << c.country;
    }
}

TEST(ListingRun, BadCountryStopsBeforeAnyOptionIsLookedAt) {
    // Neither help, nor an unknown option, nor NOXEL- is reached.
    const std::vector<std::vector<std::string>> argSets = {{"-?"}, {"-H"}, {"-3"}, {}};
    for (const auto& args : argSets) {
        e2e::Run run;
        run.env = {{"NOXEL_COUNTRY", "3,0"}, {"NOXEL-", "Z"}};
        run.args = args;
        auto result = e2e::runInFreshTree(run);
        EXPECT_EQ(result.out, crlf({"Internal error--sorry!"}));
        EXPECT_EQ(result.status, 8);
    }
}

using e2e::numberedFiles;
using e2e::numberedName;

// The prompt takes any key: q does not quit, and end of input lets the listing go on as well. In
// the case with pages of 9 the digit 1 in -SPN1 sets the page length, and the input holds three
// characters for two prompts, so one is left over without harm.
TEST(ListingRun, Paging) {
    // clang-format off
    const struct {
        const char* what;
        int files;
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    } cases[] = {
        {"23 entries, end of input", 23, {"-S", "-P", "-N"}, "", e2e::numberedShortLines(1, 23) + "--More(23/23)--\r\n"},
        {"30 entries, a key", 30, {"-SPN"}, "q",
         e2e::numberedShortLines(1, 23) + "--More(23/30)--\r\n" + e2e::numberedShortLines(24, 30)},
        {"pages of 9", 20, {"-SPN1"}, "yn\r",
         e2e::numberedShortLines(1, 9) + "--More(9/20)--\r\n" + e2e::numberedShortLines(10, 18) + "--More(18/20)--\r\n" + e2e::numberedShortLines(19, 20)},
        {"no pause without P", 23, {"-S", "-N"}, "", e2e::numberedShortLines(1, 23)},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Run run;
        run.files = numberedFiles(c.files);
        run.args = c.args;
        run.input = c.input;
        auto result = e2e::runInFreshTree(run);
        EXPECT_EQ(result.out, c.expected) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
    }
}

TEST(ListingRun, FilteredPagingNamesTheTablePosition) {
    // 300 listed files; the central data file has remarks for the 35th on, so
    // the 23rd line written is entry 57.
    e2e::Tree tree;
    e2e::Run run;
    std::string data;
    for (int i = 1; i <= 300; ++i) {
        std::string name = numberedName(i);
        run.files.push_back({"SUB/" + name + ".TXT", "x"});
        // The data-file line has the same form as the short listing line, a padded name, two
        // blanks and the remark, which is why the lambda `line` below builds the same text. Files
        // 1 to 34 get no line, so option F drops them.
        if (i >= 35) data += name + "     TXT  r" + std::to_string(i) + "\r\n";
    }
    run.files.push_back({"NOXEL.DAT", data});
    // The listed files are in SUB while NOXEL.DAT stands in the root of C, so their remarks have
    // to come from the central file and not from the listed directory.
    run.env = {{"MAN", "C:"}};
    run.args = {"-S", "-P", "-F", "SUB\\*.TXT"};
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.status, 0);
    auto line = [](int i) { return numberedName(i) + "     TXT  r" + std::to_string(i) + "\r\n"; };
    EXPECT_EQ(result.out.rfind(line(35), 0), 0u) << result.out.substr(0, 200);
    // The 23rd line written is 34 + 23 = 57, the total is the 300 files found, and entry 58 must
    // follow the prompt directly.
    EXPECT_NE(result.out.find(line(57) + "--More(57/300)--\r\n" + line(58)), std::string::npos);
    EXPECT_NE(result.out.find(line(287) + "--More(287/300)--\r\n" + line(288)), std::string::npos);
    std::string tail = line(299) + line(300);
    // After the eleventh prompt at entry 287 only 13 lines are left, too few for a page, so the
    // output ends with entry 300 and no prompt.
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
}

// If the four header lines counted towards the page, the prompt would already come after the 19th
// entry. It must come after the 23rd, and the trailer follows it.
TEST(ListingRun, PagingWithVolumeHeaderCountsEntryLinesOnly) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = numberedFiles(23);
    run.args = {"-S", "-P", "-N", "-V"};
    run.drives = "C=" + tree.root + "|PAGED";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.status, 0);
    std::string head = crlf({"", " Volume in Drive C is PAGED", " Directory of  C:\\", ""}) + e2e::numberedShortLines(1, 23) +
                       "--More(23/23)--\r\n";
    // ASSERT, because the next line cuts the output at this length, and substr throws when the
    // string is shorter than that.
    ASSERT_EQ(result.out.substr(0, head.size()), head);
    expectTrailer(result.out.substr(head.size()), 23);
}

// The rows and fields that Python's csv module (strict about quotes) reads
// from `bytes` in the given encoding; "error" when it cannot read them.
std::vector<std::vector<std::string>> readAsCsv(const std::string& bytes, const std::string& encoding) {
    // The script gets the encoding as its first argument and opens standard input with newline='',
    // so the csv module sees the CR LF itself. With strict=True a malformed quote raises an error,
    // which ends Python with a non-zero status. Fields are joined with byte 0x1F and rows with
    // 0x1E, which do not occur in the test data, and written as UTF-8 whatever the input encoding
    // was.
    static const char* script =
        "import csv, io, sys\n"
        "text = io.TextIOWrapper(sys.stdin.buffer, encoding=sys.argv[1], newline='')\n"
        "rows = list(csv.reader(text, strict=True))\n"
        "sys.stdout.buffer.write('\\x1e'.join('\\x1f'.join(r) for r in rows).encode('utf-8'))\n";
    // `in` carries the bytes to the reader and `out` brings its answer back; index 0 is the
    // reading end of each.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int none = open("/dev/null", O_WRONLY);
        dup2(none, 2);   // the reader's complaint is the "error" result
        // The originals are closed once they are duplicated. The writing end of `in` matters most:
        // if the child kept a copy, its standard input would never reach the end.
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl("/usr/bin/python3", "python3", "-c", script, encoding.c_str(), static_cast<char*>(nullptr));
        // Reached only when python3 could not be started. _exit leaves the buffers and exit
        // handlers copied from the test process alone, and status 127 turns into the "error"
        // result.
        _exit(127);
    }
    // The parent gives up the ends it does not use. While it held out[1] open, readAll would wait
    // forever for the end of the output.
    close(in[0]);
    close(out[1]);
    ssize_t sent = write(in[1], bytes.data(), bytes.size());   // small: fits the pipe
    // Closing the writing end is what tells the reader that its input is complete; the script
    // reads to the end before it writes anything.
    close(in[1]);
    std::string text = capture::readAll(out[0]);
    close(out[0]);
    int raw = 0;
    // The wait comes after the output has been read, since a child blocked on a full pipe would
    // never exit.
    waitpid(pid, &raw, 0);
    if (sent != static_cast<ssize_t>(bytes.size()) || capture::statusOf(raw) != 0) return {{"error"}};
    std::vector<std::vector<std::string>> rows;
    // Splitting an empty text would give one row with one empty field, so no rows at all is
    // handled on its own.
    if (text.empty()) return rows;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\x1e', start);
        std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> fields;
        std::size_t f = 0;
        for (;;) {
            std::size_t g = row.find('\x1f', f);
            // An empty piece is kept as an empty field, also at the end of a row: "a", the
            // separator and nothing more gives two fields. Entry E with its empty remark depends
            // on this.
            fields.push_back(row.substr(f, g == std::string::npos ? std::string::npos : g - f));
            if (g == std::string::npos) break;
            f = g + 1;
        }
        rows.push_back(fields);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return rows;
}

// Remarks with quotes, commas and double-byte text, and a label with a
// quote, read back by a CSV reader exactly as they stand in the data file.
TEST(ListingRun, CsvIsReadBackByACsvReader) {
    // E.TXT has a line without remark text and must come out with an empty field, while F.TXT has
    // no line and gets the '*'. The Japanese text is in code page 932, where the second byte of a
    // character can be plain ASCII: the '{' and the 'p' here each belong to the character begun by
    // the byte before. The escapes end at those letters because neither is a hexadecimal digit.
    const std::string dataFile = crlf({"NOXEL    DAT  (comment file)", "A        TXT  say \"hi\" now",
                                       "B        TXT  a, b, \"c\"", "C        TXT  \x93\xfa\x96{\x8c\xea \"\x88\xf8\x97p\", ok",
                                       "D        TXT  \"", "E        TXT  "});
    // Written in UTF-8, which is what readAsCsv returns for both encodings, so one table serves
    // both locales.
    const std::vector<std::vector<std::string>> rows = {
        {"A        TXT", "1", "07-09-93 02:05p", "say \"hi\" now"},
        {"B        TXT", "1", "07-09-93 02:05p", "a, b, \"c\""},
        {"C        TXT", "1", "07-09-93 02:05p", "日本語 \"引用\", ok"},
        {"D        TXT", "1", "07-09-93 02:05p", "\""},
        {"E        TXT", "1", "07-09-93 02:05p", ""},
        {"F        TXT", "1", "07-09-93 02:05p", "*"},
    };
    for (const char* locale : {"C", "C.UTF-8"}) {
        for (bool volume : {false, true}) {
            e2e::Tree tree;
            e2e::createFiles(tree.root, {{"NOXEL.DAT", dataFile}});
            for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT"}) {
                e2e::writeFile(tree.path(name), "x");
                e2e::setTime(tree.path(name), 1993, 7, 9, 14, 5);
            }
            e2e::Run run;
            // The pattern keeps NOXEL.DAT itself out of the listing, which leaves the six text
            // files.
            run.args = {volume ? "-OV" : "-O", "*.TXT"};
            run.env = {{"LC_ALL", locale}};
            // The label is given in lower case with a quote in it. The CSV shows it in upper case,
            // so the expected field is MY"DISK, and its quote has to be doubled like one in a
            // remark.
            run.drives = "C=" + tree.root + "|my\"disk";
            auto result = e2e::runNoxel(tree.root, run);
            std::string what = std::string(locale) + (volume ? " -OV" : " -O");
            EXPECT_EQ(result.status, 0) << what;
            // A fresh copy for each pass, because the label is inserted in front of the rows and
            // must not pile up over the four runs.
            std::vector<std::vector<std::string>> expected = rows;
            if (volume) {
                for (auto& row : expected) row.insert(row.begin(), "MY\"DISK");
            }
            // The output encoding follows the locale: code page 932 under C and UTF-8 under
            // C.UTF-8. The reader has to be told which, or the Japanese remark would not decode to
            // the expected text.
            EXPECT_EQ(readAsCsv(result.out, std::string(locale) == "C" ? "cp932" : "utf-8"), expected)
                << what << ":\n"
                << result.out;
        }
    }
    // The reader does catch a quote that is not doubled.
    EXPECT_EQ(readAsCsv("\"say \"hi\" now\"\r\n", "utf-8"), (std::vector<std::vector<std::string>>{{"error"}}));
}

}  // namespace
