// Erasing the listed files with option E, end to end: the question for *.*,
// a narrower mask, a read-only file, and the data file and the temporary
// file, which are never erased.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

// One run with option E and the two things it changes: the lines of the data file and the files on
// the disk. They are checked apart because one can change without the other.
struct EraseCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    // Directory the run starts in, relative to the tree. The MAN row starts in SUB to show that
    // SUB/A.TXT is left alone.
    std::string cwd;
    std::string input;
    std::string out;
    int status;
    // The data file to compare: MAN or a directory prefix in the mask moves it away from the root.
    std::string dataPath;
    std::string after;
    std::vector<std::string> gone;       // files erased
    std::vector<std::string> kept;       // files still there
};

// GONE.TXT has a line but no file, so its line must outlive every mask. C.BAK has a file but no
// line, so erasing it gives a File message without a Rem message.
const std::string data = lines({"NOXEL____DAT__(comment file)", "A________TXT__a", "B________BAK__b",
                                "GONE_____TXT__not listed", "SUB_________\\_dir"});

// Erasing comes first and the rewrite second, so all File messages precede the Rem messages. The
// final count is of lines: *.BAK erases two files but reports 1. Answering N stops the erasing
// alone; the lines still go. The old $$DIR$$.$$$ gets no File message, yet it is gone after the
// rewrite, which uses that name for its own copy.
TEST(EraseListedFiles, MasksQuestionAndTheDataFile) {
    // clang-format off
    const std::vector<EraseCase> cases = {
        {"a narrow mask erases without a question", {}, {"-DE", "*.BAK"}, "", "",
         lines({"File____Deleting--_B________BAK", "File____Deleting--_C________BAK", "Rem Deleting--_B________BAK",
                "1 file Noxels deleted."}),
         0, "NOXEL.DAT",
         lines({"NOXEL____DAT__(comment file)", "A________TXT__a", "GONE_____TXT__not listed",
                "SUB_________\\_dir"}),
         {"B.BAK", "C.BAK"}, {"A.TXT", "NOXEL.DAT", "SUB"}},
        {"*.* answered N erases nothing but drops the lines", {}, {"-DE", "*.*"}, "", "n",
         lines({"Delete all files!.. Are you sure? <Y/N>:N", "Rem Deleting--_NOXEL____DAT",
                "Rem Deleting--_A________TXT", "Rem Deleting--_B________BAK", "Rem Deleting--_SUB_________",
                "4 file Noxels deleted."}),
         0, "NOXEL.DAT", lines({"GONE_____TXT__not listed"}), {},
         {"A.TXT", "B.BAK", "C.BAK", "NOXEL.DAT", "SUB"}},
        {"'?' in every column takes every name as *.* does: the question comes", {}, {"-DE", "????????.???"}, "",
         "n",
         lines({"Delete all files!.. Are you sure? <Y/N>:N", "Rem Deleting--_NOXEL____DAT",
                "Rem Deleting--_A________TXT", "Rem Deleting--_B________BAK", "Rem Deleting--_SUB_________",
                "4 file Noxels deleted."}),
         0, "NOXEL.DAT", lines({"GONE_____TXT__not listed"}), {},
         {"A.TXT", "B.BAK", "C.BAK", "NOXEL.DAT", "SUB"}},
        {"*.* answered Y erases every file but the data file and the temporary file", {}, {"-DE", "*.*"}, "", "y",
         lines({"Delete all files!.. Are you sure? <Y/N>:Y", "File____Deleting--_A________TXT",
                "File____Deleting--_B________BAK", "File____Deleting--_C________BAK",
                "Rem Deleting--_NOXEL____DAT", "Rem Deleting--_A________TXT", "Rem Deleting--_B________BAK",
                "Rem Deleting--_SUB_________", "4 file Noxels deleted."}),
         0, "NOXEL.DAT", lines({"GONE_____TXT__not listed"}), {"A.TXT", "B.BAK", "C.BAK", "$$DIR$$.$$$"},
         {"NOXEL.DAT", "SUB"}},
        {"the same through MAN, spelled in lower case, listed from elsewhere", {{"MAN", "c:\\notes"}},
         {"-DE", "C:\\NOTES\\*.*"}, "SUB", "Y",
         lines({"Delete all files!.. Are you sure? <Y/N>:Y", "File____Deleting--_X________TXT",
                "Rem Deleting--_NOXEL____DAT", "Rem Deleting--_X________TXT", "2 file Noxels deleted."}),
         0, "NOTES/NOXEL.DAT", lines({"A________TXT__a", "B________BAK__b", "GONE_____TXT__not listed",
                                      "SUB_________\\_dir"}),
         {"NOTES/X.TXT"}, {"NOTES/NOXEL.DAT", "A.TXT", "SUB/A.TXT"}},
        {"a directory prefix names the files to erase", {}, {"-DE", "C:\\SUB\\*.TXT"}, "", "",
         lines({"File____Deleting--_A________TXT", "Rem Deleting--_A________TXT", "1 file Noxels deleted."}),
         0, "SUB/NOXEL.DAT", "", {"SUB/A.TXT"}, {"A.TXT", "SUB/B.DOC"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, since a run removes files that the next row expects.
        e2e::Tree tree;
        e2e::Run run;
        // clang-format off
        run.files = {{"A.TXT", "a"},          {"B.BAK", "b"},         {"C.BAK", "c"},
                     {"SUB/A.TXT", "sa"},     {"SUB/B.DOC", "sb"},    {"NOTES/X.TXT", "x"},
                     {"$$DIR$$.$$$", "stale"}, {"NOXEL.DAT", data},
                     {"NOTES/NOXEL.DAT", data + lines({"X________TXT__x"})},
                     {"SUB/NOXEL.DAT", lines({"A________TXT__sub a"})}};
        // clang-format on
        run.env = c.env;
        run.args = c.args;
        run.cwd = c.cwd;
        run.input = c.input;
        auto r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, b(c.out));
        EXPECT_EQ(r.status, c.status);
        // In the SUB row the one line is dropped and the file stays empty: the header line is for
        // a file that was empty before the rewrite.
        EXPECT_EQ(e2e::readFile(tree.path(c.dataPath)), c.after);
        // The disk is checked as well as the output, since a message alone does not prove that a
        // file went.
        for (const auto& f : c.gone) EXPECT_FALSE(e2e::exists(tree.path(f))) << f;
        for (const auto& f : c.kept) EXPECT_TRUE(e2e::exists(tree.path(f))) << f;
    }
}

// The files are erased in listing order and the first failure ends the run: A is gone, B is
// refused, C is never reached.
TEST(EraseListedFiles, AReadOnlyFileEndsTheRunAndTheDataFileIsUnchanged) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"NOXEL.DAT", data}};
    // Created here and not by the run, because the mode of B.TXT has to be changed in between.
    e2e::createFiles(tree.root, run.files);
    // On a POSIX host, removing a file depends on the directory's permissions, not the file's, so
    // the refusal has to come from the program, which follows the DOS rule.
    chmod(tree.path("B.TXT").c_str(), 0444);
    // Emptied so that the run gets no files to create over the prepared ones.
    run.files.clear();
    run.args = {"-DE", "*.TXT"};
    auto r = e2e::runNoxel(tree.root, run);
    // The message for B.TXT comes before the attempt, so it appears although the file stays.
    EXPECT_EQ(r.out, lines({"File____Deleting--_A________TXT", "File____Deleting--_B________TXT",
                            "Runtime error 005 at eraseListedFiles."}));
    EXPECT_EQ(r.status, 5);
    // The rewrite had not begun, so the line for A.TXT remains although its file is gone.
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    EXPECT_FALSE(e2e::exists(tree.path("A.TXT")));  // erased before the failure
    EXPECT_TRUE(e2e::exists(tree.path("B.TXT")));
    EXPECT_TRUE(e2e::exists(tree.path("C.TXT")));
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
}

}  // namespace
