// Appending the lines of new entries, end to end: plain and typed remarks,
// the name forms, directories, the rewrite before it, and the end of the old
// text (a Ctrl-Z, a last line without line end).
#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

// One run of the program as a row of a table: the data file's bytes before it, the arguments and
// typed input, then the output and the data file's bytes expected after it. Rows are filled by
// position, so the order of the fields matters and a new one belongs at the end with a default.
// Each test builds such rows and hands them, with the files they share, to runAppendCases. In the
// expected texts, `lines` ends every line it is given, while `b` leaves the end open, which the
// cases about unfinished last lines depend on.
struct AppendCase {
    std::string name;
    // The data file as the run finds it; an empty string is a case of its own, in which the run
    // writes the header line before any entry.
    std::string data;
    std::vector<std::string> args;
    std::string cwd;
    // Answers to the prompts of option I, one line for each new entry; when it runs out, the
    // remaining remarks are empty.
    std::string input;
    std::string out;
    std::string after;
    // Must name the data file of the directory the run works in: the row with cwd "SUB" sets
    // "SUB/NOXEL.DAT".
    std::string dataPath = "NOXEL.DAT";
};

// Starts most of the data files here and registers the data file itself, so a pattern that matches
// NOXEL.DAT does not add a second line for it.
const std::string header = lines({"NOXEL____DAT__(comment file)"});

// Turns each row into an end-to-end case. The data file comes from the row and the other files
// from `files`, so a data file should not be listed in `files` as well.
void runAppendCases(const std::vector<AppendCase>& cases, const std::vector<e2e::File>& files) {
    std::vector<e2e::Case> table;
    for (const auto& c : cases) {
        // Every row expects exit status 0, even one that adds nothing; a run that is meant to fail
        // does not fit this table.
        table.push_back({.name = c.name,
                         .run = {.files = {{c.dataPath, c.data}}, .args = c.args, .input = c.input, .cwd = c.cwd},
                         .out = c.out,
                         .status = 0,
                         .data = c.after,
                         .dataPath = c.dataPath});
    }
    e2e::runCases({.files = files}, table);
}

// The trailing slash makes SUB a directory. It does not match *.TXT, so those rows count three
// entries at most, and SUB is added only where a row names it.
const std::vector<e2e::File> threeFiles = {{"A.TXT", ""}, {"B.TXT", ""}, {"C.TXT", ""}, {"SUB/", ""}};

// In the listing a * marks an entry that had no line before the run. The count covers lines
// appended, not stars: in SUB, three entries carry a star but 2 are added, because the new header
// line already registers NOXEL.DAT. Registration ignores case and name form, so "c.txt" in the
// data file keeps C.TXT from being added. Option J changes only the stored line, option W the
// listing too.
TEST(AppendNewEntries, PlainLines) {
    // clang-format off
    const std::vector<AppendCase> cases = {
        {"three new files in table order", header, {"-AS", "*.TXT"}, "", "",
         lines({"A________TXT__*", "B________TXT__*", "C________TXT__*", "3 file(s) added."}),
         header + lines({"A________TXT__", "B________TXT__", "C________TXT__"})},
        {"registered files, with a remark or without, are not added again",
         header + lines({"B________TXT__", "c.txt_________see"}), {"-AS", "*.TXT"}, "", "",
         lines({"A________TXT__*", "B________TXT__", "C________TXT__see", "1 file(s) added."}),
         header + lines({"B________TXT__", "c.txt_________see", "A________TXT__"})},
        {"nothing new", header + lines({"A________TXT__a", "B________TXT__b", "C________TXT__c"}),
         {"-AS", "*.TXT"}, "", "", lines({"A________TXT__a", "B________TXT__b", "C________TXT__c", "0 file(s) added."}),
         header + lines({"A________TXT__a", "B________TXT__b", "C________TXT__c"})},
        {"option J writes NAME.EXT", header, {"-AJS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), header + lines({"A.TXT_________"})},
        {"option W writes lower case", header, {"-AWS", "A.TXT"}, "", "",
         lines({"a________txt__*", "1 file(s) added."}), header + lines({"a________txt__"})},
        {"a directory gets dirMark", header, {"-AS", "SUB"}, "", "",
         lines({"SUB_________\\_*", "1 file(s) added."}), header + lines({"SUB_________\\_"})},
        {"the backslash option blanks dirMark", header, {"-A\\S", "SUB"}, "", "",
         lines({"SUB___________*", "1 file(s) added."}), header + lines({"SUB___________"})},
        // The empty data file gets its header line first, which registers it.
        {"in a subdirectory . and .. are added too", "", {"-AS", "*.*"}, "SUB", "",
         lines({".___________\\_*", "..__________\\_*", "NOXEL____DAT__*", "2 file(s) added."}),
         lines({"NOXEL____DAT__(comment file)", ".___________\\_", "..__________\\_"}), "SUB/NOXEL.DAT"},
        {"D then A: dropped lines are not added again",
         header + lines({"A________TXT__a", "B________TXT__b"}), {"-DA", "*.TXT"}, "", "",
         lines({"Rem Deleting--_A________TXT", "Rem Deleting--_B________TXT", "2 file Noxels deleted.",
                "1 file(s) added."}),
         header + lines({"C________TXT__"})},
        {"quest mode adds nothing", header + lines({"Q________TXT__q"}), {"-QA", "*.TXT"}, "", "",
         lines({"Q________TXT__q", "0 file(s) added."}), header + lines({"Q________TXT__q"})},
    };
    // clang-format on
    runAppendCases(cases, threeFiles);
}

// The prompts come after the whole listing and run together, since piped answers are not echoed;
// hence `b` for them. A remark is stored up to 80 bytes, so an answer of 100 loses its last 20. In
// the Ctrl-Z row each new line has 14 + 80 bytes and its line end, so three exceed the 128 bytes
// searched for an end mark, yet all must follow one another. "\x1A" and "end" are separate
// literals because the e would otherwise be read as another hex digit.
TEST(AppendNewEntries, TypedRemarks) {
    const std::string r100(100, 'r');
    // clang-format off
    const std::vector<AppendCase> cases = {
        {"typed remarks, an empty answer, a 100-byte answer", header, {"-IS", "*.TXT"}, "", "hello\n\n" + r100 + "\n",
         lines({"A________TXT__*", "B________TXT__*", "C________TXT__*"}) + b("Input new Noxel for[A________TXT]:Input new Noxel for[B________TXT]:Input new Noxel for[C________TXT]:") +
             lines({"3 file(s) added."}),
         header + lines({"A________TXT__hello", "B________TXT__", "C________TXT__" + r100.substr(0, 80)})},
        {"the prompt follows option ., the line option J", header, {"-IJ.S", "B.TXT"}, "", "typed text\n",
         lines({"B.TXT_________*"}) + b("Input new Noxel for[B.TXT_______]:") + lines({"1 file(s) added."}),
         header + lines({"B.TXT_________typed text"})},
        // The end mark goes with the first line; the lines typed after it
        // follow it, however long they grow.
        {"typed remarks after a final Ctrl-Z", header + "\x1A" "end", {"-IS", "*.TXT"}, "",
         r100 + "\n" + r100 + "\n" + r100 + "\n",
         lines({"A________TXT__*", "B________TXT__*", "C________TXT__*"}) + b("Input new Noxel for[A________TXT]:Input new Noxel for[B________TXT]:Input new Noxel for[C________TXT]:") +
             lines({"3 file(s) added."}),
         header + lines({"A________TXT__" + r100.substr(0, 80), "B________TXT__" + r100.substr(0, 80),
                         "C________TXT__" + r100.substr(0, 80)})},
        {"end of input gives empty remarks", header, {"-IS", "A.TXT"}, "", "",
         lines({"A________TXT__*"}) + b("Input new Noxel for[A________TXT]:") + lines({"1 file(s) added."}),
         header + lines({"A________TXT__"})},
    };
    // clang-format on
    runAppendCases(cases, threeFiles);
}

// A Ctrl-Z near the end is removed, with whatever follows it, even when no line is added. A
// missing line end is supplied only when a line follows; otherwise the new name would run on from
// the old remark. A lone CR already counts as a line end, so nothing is put after it.
TEST(AppendNewEntries, TheEndOfTheOldText) {
    const std::string newA = lines({"A________TXT__"});
    // clang-format off
    const std::vector<AppendCase> cases = {
        {"a final Ctrl-Z goes, nothing added", header + lines({"B________TXT__"}) + "\x1A", {"-AS", "B.TXT"}, "",
         "", lines({"B________TXT__", "0 file(s) added."}), header + lines({"B________TXT__"})},
        {"a final Ctrl-Z goes, a line added", header + "\x1A", {"-AS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), header + newA},
        {"a last line without line end is ended first", b("X________TXT__x"), {"-AS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), lines({"X________TXT__x"}) + newA},
        {"the same before a Ctrl-Z", b("X________TXT__x\x1A" "old"), {"-AS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), lines({"X________TXT__x"}) + newA},
        {"a last line ended by a lone CR is left alone", b("X________TXT__x\r"), {"-AS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), b("X________TXT__x\r") + newA},
        {"a last line without line end, nothing added, is left alone", b("B________TXT__b"), {"-AS", "B.TXT"}, "",
         "", lines({"B________TXT__b", "0 file(s) added."}), b("B________TXT__b")},
        {"an empty data file gets its header line first", "", {"-AS", "A.TXT"}, "", "",
         lines({"A________TXT__*", "1 file(s) added."}), lines({"NOXEL____DAT__(comment file)"}) + newA},
        {"option J: the header line, in NAME.EXT form, registers the data file", "", {"-AJS", "*.*"}, "", "",
         lines({"A________TXT__*", "B________TXT__*", "NOXEL____DAT__*", "2 file(s) added."}),
         lines({"NOXEL.DAT_____(comment file)", "A.TXT_________", "B.TXT_________"})},
    };
    // clang-format on
    runAppendCases(cases, {{"A.TXT", ""}, {"B.TXT", ""}});
}

// The mark and its 200 bytes make a tail of 201, so the Ctrl-Z lies outside the last 128 bytes.
// The tail must come through byte for byte, merely shifted by the length of the new line.
TEST(AppendNewEntries, ACtrlZFarFromTheEndIsKeptAndTheLineGoesBeforeIt) {
    // Only a Ctrl-Z among the last 128 bytes is cut off; before one further
    // from the end the line goes where the readers find it.
    const std::string tail = "\x1A" + std::string(200, 'z');
    // clang-format off
    runAppendCases({{"Ctrl-Z 200 bytes before the end", header + tail, {"-AS", "A.TXT"}, "", "",
                     lines({"A________TXT__*", "1 file(s) added."}), header + lines({"A________TXT__"}) + tail}},
                   {{"A.TXT", ""}});
    // clang-format on
}

}  // namespace
