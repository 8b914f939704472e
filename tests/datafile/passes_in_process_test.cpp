// The three passes over the data file run in the test's own process, each
// case on a tree of its own with the run state set as the run sets it: what
// the load leaves in the remark buffers (the registered mark included) and
// in quest mode in the entry table, what the rewrite and the append write
// and say, and the status of the cases that end the run, caught.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datafile/cases.h"
#include "datafile/datafile.h"
#include "driver/run.h"
#include "scan/entries.h"
#include "support/in_process.h"

namespace {

using dfcase::b;
using dfcase::lines;

// A case: the tree's files, its data file NOXEL.DAT, the command line, the
// typed input, and what the run says, the status it ends with
// (inproc::returned when the pass returns) and what it leaves.
struct PassCase {
    std::string name;
    std::string data;
    std::vector<std::string> words;
    std::string input;
    std::string out;
    int status = inproc::returned;
    std::string after;                 // the data file afterwards (load: the entries, see entriesText)
    std::vector<std::string> gone;     // files of the tree that the run removed
};

// Every entry as "NAME|remark", the registered mark shown as "^A".
std::string entriesText() {
    std::string text;
    for (int i = 1; i <= entryCount; ++i) {
        std::string remark(view(*remarkTable[i]));
        if (remark == std::string(1, registeredSentinel)) remark = "^A";
        text += std::string(view(entryTable[i].name)) + "|" + remark + "\n";
    }
    return text;
}

// The run up to the passes, then the data file opened and the remarks
// loaded, as the run does; then `pass`.
void throughLoad(void (*pass)()) {
    startRun();
    if (!openOrCreateDataFile()) return;
    loadRemarks();
    dosEndHelpers();
    if (pass != nullptr) pass();
}

// Runs each case: the files of `files` and the case's data file on a fresh
// tree, then body; compares the output, the status, the data file (or, with
// `entries`, the entry table) and the files gone. A run that ends well
// leaves no temporary file; one that ends early leaves the data file as it
// was.
void runPassCases(const std::vector<PassCase>& cases, const std::vector<e2e::File>& files,
                  const std::function<void()>& body, bool entries = false) {
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        e2e::writeFile(tree.path("NOXEL.DAT"), c.data);
        inproc::Outcome o = inproc::runOnTree(tree.root, c.words, body, c.input);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        if (entries) {
            EXPECT_EQ(entriesText(), c.after);
        } else {
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.status == inproc::returned ? c.after : c.data);
        }
        if (c.status == inproc::returned) {
            EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        }
        for (const std::string& g : c.gone) EXPECT_FALSE(e2e::exists(tree.path(g))) << g;
    }
    dosSetAllocationLimit(-1);
}

const std::vector<e2e::File> fourFiles = {{"FOO.C", ""}, {"README.TXT", ""}, {"ZED.TXT", ""}, {"SUB/", ""}};

TEST(LoadRemarksInProcess, NormalModeFillsTheRemarkBuffers) {
    // The entries of *.*: FOO.C, NOXEL.DAT, README.TXT, SUB, ZED.TXT.
    auto entries = [](const std::string& foo, const std::string& readme, const std::string& zed = "",
                      const std::string& noxel = "") {
        return b("FOO______C__|" + foo + "\nNOXEL____DAT|" + noxel + "\nREADME___TXT|" + readme +
                 "\nSUB_________|\nZED______TXT|" + zed + "\n");
    };
    const std::vector<std::string> all = {"*.*"};
    const std::string remark90 = std::string(80, 'r') + "0123456789";
    // clang-format off
    const std::vector<PassCase> cases = {
        {"the last line of a name wins", lines({"README___TXT__A", "FOO______C____c", "README___TXT__B"}), all,
         "", "", inproc::returned, entries("c", "B")},
        {"a line without remark registers the entry", lines({"FOO______C____", "README___TXT__r"}), all, "", "",
         inproc::returned, entries("^A", "r")},
        {"a line without remark after a remark leaves the mark", lines({"README___TXT__r", "README___TXT__"}), all,
         "", "", inproc::returned, entries("", "^A")},
        {"lower case and NAME.EXT name fields", lines({"readme.txt____dotted", "zed______txt__lower", "foo.c_________x"}),
         all, "", "", inproc::returned, entries("x", "dotted", "lower")},
        {"a remark of 90 bytes keeps its first 80", lines({"README___TXT__" + remark90}), all, "", "",
         inproc::returned, entries("", std::string(80, 'r'))},
        {"colon lines name nothing, lines of 12 and 13 bytes register",
         lines({":README___TXT__colon", "FOO______C__", "README___TXT_", "ZED______TX"}), all, "", "",
         inproc::returned, entries("^A", "^A")},
        {"CR, CR LF and LF end lines, Ctrl-Z the text",
         b("FOO______C____one\rREADME___TXT__two\nNOXEL____DAT__three\r\n\x1AZED______TXT__hidden\r\n"), all, "", "",
         inproc::returned, entries("one", "two", "", "three")},
        {"a last line without line end", b("ZED______TXT__last"), all, "", "", inproc::returned,
         entries("", "", "last")},
        {"only the entries of the pattern are given remarks", lines({"README___TXT__r", "FOO______C____f"}),
         {"*.TXT"}, "", "", inproc::returned, b("README___TXT|r\nZED______TXT|\n")},
    };
    // clang-format on
    runPassCases(cases, fourFiles, [] { throughLoad(nullptr); }, true);
}

TEST(LoadRemarksInProcess, QuestModeMakesAnEntryOfEachLine) {
    const std::string data = lines({"NOXEL____DAT__(comment file)", "DOC______TXT__first", "doc.txt_______second",
                                    ":comment_line", "B________DAT__bee", "DOC______TXT__"});
    // clang-format off
    const std::vector<PassCase> cases = {
        {"*.TXT: both name forms, in file order", data, {"-Q", "*.TXT"}, "", "", inproc::returned,
         b("DOC______TXT|first\nDOC______TXT|second\nDOC______TXT|^A\n")},
        {"*.*: the header and a colon line with a blank in column 9", data, {"-Q", "*.*"}, "", "", inproc::returned,
         b("NOXEL____DAT|(comment file)\nDOC______TXT|first\nDOC______TXT|second\n:COMMENT_LIN|^A\n"
           "B________DAT|bee\nDOC______TXT|^A\n")},
        {"nothing matches", data, {"-Q", "*.BAK"}, "", "", inproc::returned, ""},
    };
    // clang-format on
    runPassCases(cases, {}, [] { throughLoad(nullptr); }, true);
}

TEST(LoadRemarksInProcess, AQuestWithoutMemoryEndsTheRun) {
    // The first entry of a quest cannot be had: "Not enough memory", status 12.
    // clang-format off
    const std::vector<PassCase> cases = {
        {"no memory for the first entry", lines({"DOC______TXT__first"}), {"-Q", "*.TXT"}, "",
         lines({"Not enough memory"}), 12, ""},
    };
    // clang-format on
    runPassCases(cases, {}, [] {
        startRun();
        if (!openOrCreateDataFile()) return;
        dosSetAllocationLimit(0);
        loadRemarks();
    }, true);
}

TEST(LoadRemarksInProcess, TheLoadNotesTheFileAndItsEndMark) {
    const std::string text = lines({"README___TXT__r"});
    for (const std::string& tail : {std::string(), std::string("\x1A") + "after"}) {
        SCOPED_TRACE(tail.size());
        e2e::Tree tree;
        e2e::createFiles(tree.root, fourFiles);
        e2e::writeFile(tree.path("NOXEL.DAT"), text + tail);
        inproc::Outcome o = inproc::runOnTree(tree.root, {"*.TXT"}, [] { throughLoad(nullptr); });
        EXPECT_EQ(o.status, inproc::returned);
        EXPECT_EQ(loadedDataFile.size, std::int64_t(text.size() + tail.size()));
        EXPECT_EQ(loadedDataFileMark, tail.empty() ? -1 : std::int64_t(text.size()));
    }
}

const std::vector<e2e::File> threeFiles = {{"README.TXT", ""}, {"ZED.TXT", ""}, {"KEEP.DOC", ""}};

TEST(RewriteDataFileInProcess, DeleteAndReplace) {
    const std::string data = lines({"NOXEL____DAT__(comment file)", "README___TXT__one", "KEEP_____DOC__kept",
                                    "readme.txt____two", "ZED______TXT__"});
    const std::string prompt = "Enter=No change @@=Delete this entry\r\n";
    auto dialogue = [](const std::string& name, const std::string& current) {
        return b("[" + name + "]--Current Noxel is :" + current) + "\r\n" + b("[" + name + "]--Input new Noxel  :");
    };
    // clang-format off
    const std::vector<PassCase> cases = {
        {"delete: every line of the listed names", data, {"-D", "*.TXT"}, "",
         lines({"Rem Deleting-- README___TXT", "Rem Deleting-- README___TXT", "Rem Deleting-- ZED______TXT",
                "3 file Noxels deleted."}),
         inproc::returned, lines({"NOXEL____DAT__(comment file)", "KEEP_____DOC__kept"})},
        {"delete with J: the kept lines in NAME.EXT form", data, {"-DJ", "*.BAK"}, "", lines({"No Rems deleted."}),
         inproc::returned,
         lines({"NOXEL.DAT_____(comment file)", "README.TXT____one", "KEEP.DOC______kept", "README.TXT____two",
                "ZED.TXT_______"})},
        {"replace: new text, Enter, @@", data, {"-R", "*.TXT"}, "new\n\n@@\n",
         prompt + dialogue("README___TXT", "one") + dialogue("README___TXT", "two") + "Not replaced\r\n" +
             dialogue("ZED______TXT", "") + "Deleted\r\n" + lines({"1 file Noxels replaced.", "1 Noxels deleted."}),
         inproc::returned,
         lines({"NOXEL____DAT__(comment file)", "README___TXT__new", "KEEP_____DOC__kept", "README___TXT__two"})},
        {"quest delete of *.* answered N: Canceled, status 4", data, {"-QD", "*.*"}, "N",
         lines({"Delete all entries!.. Are you sure? <Y/N>:N", "Canceled"}), 4, ""},
        {"erase: the listed files go with their lines", data, {"-DE", "Z*.TXT"}, "",
         lines({"File____Deleting-- ZED______TXT", "Rem Deleting-- ZED______TXT", "1 file Noxels deleted."}),
         inproc::returned,
         lines({"NOXEL____DAT__(comment file)", "README___TXT__one", "KEEP_____DOC__kept", "README___TXT__two"}),
         {"ZED.TXT"}},
    };
    // clang-format on
    runPassCases(cases, {{"README.TXT", ""}, {"ZED.TXT", ""}, {"KEEP.DOC", ""}, {"OLD.BAK", ""}},
                 [] { throughLoad(rewriteDataFile); });
}

TEST(RewriteDataFileInProcess, ATemporaryFileThatCannotBeMadeEndsTheRunAndKeepsTheData) {
    // A directory holds the temporary file's name: the copy cannot be made,
    // which ends the run with the host's "access denied" as DOS says it.
    const std::string data = lines({"README___TXT__one", "KEEP_____DOC__kept"});
    // clang-format off
    const std::vector<PassCase> cases = {
        {"delete", data, {"-D", "README.TXT"}, "", lines({"Runtime error 005 at rewriteDataFile."}), 5, ""},
        {"replace, after the answer", data, {"-R", "README.TXT"}, "new\n",
         "Enter=No change @@=Delete this entry\r\n" + b("[README___TXT]--Current Noxel is :one") + "\r\n" +
             b("[README___TXT]--Input new Noxel  :") + lines({"Runtime error 005 at rewriteDataFile."}),
         5, ""},
    };
    // clang-format on
    std::vector<e2e::File> files = threeFiles;
    files.push_back({"$$DIR$$.$$$/", ""});
    runPassCases(cases, files, [] { throughLoad(rewriteDataFile); });
}

TEST(AppendNewEntriesInProcess, LinesAndRemarks) {
    const std::string header = lines({"NOXEL____DAT__(comment file)"});
    // clang-format off
    const std::vector<PassCase> cases = {
        {"new files in table order, registered ones not again", header + lines({"ZED______TXT__z"}), {"-A", "*.*"},
         "", lines({"3 file(s) added."}), inproc::returned,
         header + lines({"ZED______TXT__z", "FOO______C____", "README___TXT__", "SUB_________\\_"})},
        {"J writes NAME.EXT", header, {"-AJ", "*.TXT"}, "", lines({"2 file(s) added."}), inproc::returned,
         header + lines({"README.TXT____", "ZED.TXT_______"})},
        // The header line stays in upper case whatever W says.
        {"W writes lower case, not the header line of a new data file", "", {"-AW", "FOO.C"}, "",
         lines({"1 file(s) added."}), inproc::returned,
         lines({"NOXEL____DAT__(comment file)", "foo______c____"})},
        {"typed remarks", header, {"-I", "*.TXT"}, "hello\n\n",
         b("Input new Noxel for[README___TXT]:Input new Noxel for[ZED______TXT]:") + lines({"2 file(s) added."}),
         inproc::returned, header + lines({"README___TXT__hello", "ZED______TXT__"})},
        {"a final Ctrl-Z goes", header + "\x1A", {"-A", "FOO.C"}, "", lines({"1 file(s) added."}),
         inproc::returned, header + lines({"FOO______C____"})},
        {"a last line without line end is ended first", b("ZED______TXT__z"), {"-A", "FOO.C"}, "",
         lines({"1 file(s) added."}), inproc::returned, lines({"ZED______TXT__z", "FOO______C____"})},
    };
    // clang-format on
    runPassCases(cases, fourFiles, [] { throughLoad(appendNewEntries); });
}

TEST(AppendNewEntriesInProcess, TypedRemarksGoToTheRemarkBuffersToo) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, fourFiles);
    e2e::writeFile(tree.path("NOXEL.DAT"), lines({"ZED______TXT__z"}));
    inproc::Outcome o =
        inproc::runOnTree(tree.root, {"-I", "*.TXT"}, [] { throughLoad(appendNewEntries); }, "typed\n");
    EXPECT_EQ(o.status, inproc::returned);
    EXPECT_EQ(entriesText(), b("README___TXT|typed\nZED______TXT|z\n"));
}

}  // namespace
