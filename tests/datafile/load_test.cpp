// Loading remarks, end to end through the short listing: which line wins,
// the sentinel, the name-field forms, the 80-byte remark, colon and short
// lines; and quest mode.
#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

// One row of the tables below. The same data string serves as the NOXEL.DAT that the run reads and
// as the contents expected afterwards, so a row can't describe a run that rewrites the file.
struct LoadCase {
    std::string name;
    std::string data;        // the data file
    std::vector<std::string> args;
    std::string out;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A reading pass changes nothing: the data file is compared with itself.
void runLoadCases(const std::vector<LoadCase>& cases, const std::vector<e2e::File>& files) {
    std::vector<e2e::Case> table;
    for (const auto& c : cases) {
        // Exit status 0 is fixed here for every row, so a run expected to fail doesn't fit these
        // tables.
        table.push_back({.name = c.name,
                         .run = {.files = {{"NOXEL.DAT", c.data}}, .args = c.args},
                         .out = c.out,
                         .status = 0,
                         .data = c.data});
    }
    e2e::runCases({.files = files}, table);
}

// In the expected listings "*" stands for a file no line matched, and an empty string for a file
// whose line matched but carries no remark.
TEST(LoadRemarks, NormalMode) {
    const std::vector<e2e::File> files = {{"FOO.C", ""}, {"README.TXT", ""}, {"ZED.TXT", ""}};
    const std::vector<std::string> args = {"-S", "*.*"};
    // The listing holds FOO.C, NOXEL.DAT, README.TXT and ZED.TXT, in that order.
    auto listing = [](std::string foo, std::string readme, std::string zed = "*",
                      std::string noxel = "*") {
        // The data file is listed among the others, so its row is needed even in cases that don't
        // mention it.
        return lines({"FOO______C____" + foo, "NOXEL____DAT__" + noxel, "README___TXT__" + readme,
                      "ZED______TXT__" + zed});
    };
    // The last ten bytes are digits, so a remark cut too late would show them after the 80 r's.
    const std::string remark90 = repeat('r', 80) + "0123456789";
    // Lengths count from the start of the line, with the remark after 14 bytes: 14 + 106 x's make
    // the 120-byte line. FOO.C registers from 12 bytes, name field complete, but not from the 10
    // left when its trailing blanks are trimmed.
    const std::vector<LoadCase> cases = {
        {"the last line of a name wins",
         lines({"README___TXT__A", "FOO______C____c", "README___TXT__B"}), args, listing("c", "B")},
        {"a 14-byte line registers with an empty remark",
         lines({"FOO______C____", "README___TXT__r"}), args, listing("", "r")},
        {"a 14-byte line after a remark leaves the sentinel",
         lines({"README___TXT__r", "README___TXT__"}), args, listing("*", "")},
        {"lower case and NAME.EXT name fields",
         lines({"readme.txt____lower dotted", "zed______txt__lower", "foo.c_________x"}), args,
         listing("x", "lower dotted", "lower")},
        {"the header line names the data file", lines({"NOXEL____DAT__(comment file)"}), args,
         listing("*", "*", "*", "(comment file)")},
        {"a remark of 90 bytes shows its first 80", lines({"README___TXT__" + remark90}), args,
         listing("*", repeat('r', 80))},
        {"the line after a 120-byte line is read normally",
         lines({"FOO______C____" + repeat('x', 106), "README___TXT__next"}), args,
         listing(repeat('x', 80), "next")},
        {"colon lines match nothing, short lines of 12 or 13 bytes do",
         lines({":README___TXT__colon", "FOO______C__", "README___TXT_", "ZED______TX", ""}), args,
         listing("", "", "*")},
        {"a trimmed 14-byte line (10 bytes) registers nothing", lines({"FOO______C"}), args,
         listing("*", "*")},
        {"CR LF, a lone CR and Ctrl-Z end lines and text",
         b("FOO______C____one\rREADME___TXT__two\r\n\x1AZED______TXT__hidden\r\n"), args,
         listing("one", "two")},
        {"a last line without line end", b("README___TXT__last"), args, listing("*", "last")},
    };
    runLoadCases(cases, files);
}

TEST(LoadRemarks, EveryEntryOfAFullDirectoryGetsItsRemark) {
    std::vector<e2e::File> files;
    std::string data, expected;
    for (int i = 0; i < 2048; ++i) {
        // Adding 10000 and dropping the first digit keeps leading zeros: 7 becomes 10007, then
        // 0007. Equal widths make name order and number order agree.
        std::string n = std::to_string(10000 + i).substr(1);  // 0000 .. 2047
        files.push_back({"F" + n + ".TXT", ""});
        // Each line goes in front of the earlier ones, so the file runs from 2047 down to 0 while
        // the listing is expected from 0 up. Remarks assigned by position instead of by name would
        // fail.
        data = b("F" + n + "____TXT__remark " + n) + "\r\n" + data;  // reversed order
        expected += b("F" + n + "____TXT__remark " + n) + "\r\n";
    }
    runLoadCases({{"2048 entries", data, {"-S", "*.TXT"}, expected}}, files);
}

// No directory files are supplied, so the entries come from the lines of the data file. Repeated
// names therefore stay separate, each with its own remark: DOC.TXT appears three times, where
// normal mode would keep the last.
TEST(LoadRemarks, QuestMode) {
    const std::string data = lines({
        "NOXEL____DAT__(comment file)",
        "DOC______TXT__first",
        "doc.txt_______second",
        ":comment_line",
        ":comments here",
        "B________DAT__bee",
        "SHORT____TX",
        "DOC______TXT__",
    });
    // clang-format off
    const std::vector<LoadCase> cases = {
        {"*.TXT: padded and NAME.EXT lines, in file order, each with its remark", data,
         {"-Q", "*.TXT"}, lines({"DOC______TXT__first", "DOC______TXT__second", "DOC______TXT__"})},
        {"*.*: the header and a colon line with a blank in column 9", data, {"-Q", "*.*"},
         lines({"NOXEL____DAT__(comment file)", "DOC______TXT__first", "DOC______TXT__second",
                ":COMMENT_LIN__", "B________DAT__bee", "SHORT____TX__", "DOC______TXT__"})},
        {"B*.*", data, {"-Q", "B*.*"}, lines({"B________DAT__bee"})},
    };
    // clang-format on
    runLoadCases(cases, {});
}

// Column 9 must be present and blank: the 9-byte line is listed under *.*, the 8-byte one isn't.
// Beyond it, a missing column satisfies a wildcard but no fixed letter, so "TX" passes *.TX? and
// fails *.TXT. A short name field is printed unpadded, followed by two blanks.
TEST(LoadRemarks, QuestModeColumnsPastTheLineEndMatchOnlyWildcards) {
    const std::string data = lines({"SHORT____TX", "SHORT____T", "SHORT____", "SHORT___", "SHORTER"});
    const std::vector<LoadCase> cases = {
        {"*.TX?", data, {"-Q", "*.TX?"}, lines({"SHORT____TX__"})},
        {"*.T*", data, {"-Q", "*.T*"}, lines({"SHORT____TX__", "SHORT____T__"})},
        {"*.*", data, {"-Q", "*.*"}, lines({"SHORT____TX__", "SHORT____T__", "SHORT______"})},
        {"*.TXT", data, {"-Q", "*.TXT"}, ""},
    };
    runLoadCases(cases, {});
}

TEST(LoadRemarks, QuestModeTestsEveryFixedColumnOfAPlainField) {
    // Fields in compared form as they stand: each column the pattern fixes
    // must hold its byte exactly, all eight bits of it; a '?' column takes
    // any byte.
    // clang-format off
    const std::string data = lines({
        "AB_CD____TXT__1",
        "AB_CE____TXT__2",
        "\xc1" "B_CD____TXT__3",
        "AB_CD____TXU__4",
    });
    const std::vector<LoadCase> cases = {
        {"AB?CD.TXT", data, {"-Q", "AB?CD.TXT"}, lines({"AB_CD____TXT__1"})},
        {"?B?CD.TX?", data, {"-Q", "?B?CD.TX?"}, lines({"AB_CD____TXT__1", "\xc1" "B_CD____TXT__3", "AB_CD____TXU__4"})},
    };
    // clang-format on
    runLoadCases(cases, {});
}

// The table grows with the matching lines: every one is an entry.
TEST(LoadRemarks, QuestModeListsEveryMatchingLine) {
    // 3000 entries exceed the 2048 of the full directory test. Every line is already in listing
    // form, so the expected output equals the data file byte for byte, and the number in each
    // remark exposes a lost or swapped entry.
    std::string data, expected;
    for (int i = 0; i < 3000; ++i) {
        std::string line = b(txt::cat({"F", std::to_string(10000 + i), "___TXT__", std::to_string(i)}));
        data += line + "\r\n";
        expected += line + "\r\n";
    }
    runLoadCases({{"3000 matching lines", data, {"-Q", "*.TXT"}, expected}}, {});
}

}  // namespace
