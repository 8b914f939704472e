// Opening and creating the data file, end to end: the question and its
// answers, options Y and N, the header line in its forms, and a missing MAN
// directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "datafile/cases.h"
#include "datafile/datafile.h"
#include "support/child.h"

namespace {

using dfcase::b;
using dfcase::lines;

// One row of the creation table: the environment, arguments and typed input of a run, then the
// output and the data file it must leave. The loop below turns each row into an e2e::Case with
// status 0, so a run that ends in an error needs a test of its own.
struct CreateCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    // Written with '/' and in upper case: NOXEL=remarks.txt must create REMARKS.TXT.
    std::string dataPath;      // relative to the root
    // False means that the run must leave no data file, and data must then be empty.
    bool created;
    std::string data;
};

// The starting files hold no NOXEL.DAT, so each row has to settle whether to create one. Rows with
// -SY or -SN expect no question; the "option N" row also types a Y, which must not override the
// option.
TEST(DataFileCreation, QuestionOptionsAndHeaderLine) {
    const std::string listing = lines({"A________TXT__*"});
    const std::string header = lines({"NOXEL____DAT__(comment file)"});
    // clang-format off
    const CreateCase cases[] = {
        {"answer Y", {}, {"-S", "*.TXT"}, "Y",
         "NOXEL.DAT not found. Create? <Y/N>Y\r\n" + listing, "NOXEL.DAT", true, header},
        {"other keys ignored, lower-case y", {}, {"-S", "*.TXT"}, "x\r y",
         "NOXEL.DAT not found. Create? <Y/N>Y\r\n" + listing, "NOXEL.DAT", true, header},
        {"answer N", {}, {"-S", "*.TXT"}, "N",
         "NOXEL.DAT not found. Create? <Y/N>N\r\n" + listing, "NOXEL.DAT", false, ""},
        {"option Y", {}, {"-SY", "*.TXT"}, "", listing, "NOXEL.DAT", true, header},
        {"option N", {}, {"-SN", "*.TXT"}, "Y", listing, "NOXEL.DAT", false, ""},
        {"options Y and J", {}, {"-SYJ", "*.TXT"}, "", listing, "NOXEL.DAT", true,
         lines({"NOXEL.DAT_____(comment file)"})},
        {"option W keeps the header upper case", {}, {"-SYW", "*.TXT"}, "",
         lines({"a________txt__*"}), "NOXEL.DAT", true, header},
        {"NOXEL names the file", {{"NOXEL", "remarks.txt"}}, {"-SY", "*.DOC"}, "",
         lines({"B________DOC__*"}), "REMARKS.TXT", true, lines({"REMARKS__TXT__(comment file)"})},
        {"NOXEL and option J", {{"NOXEL", "remarks.txt"}}, {"-SYJ", "*.DOC"}, "",
         lines({"B________DOC__*"}), "REMARKS.TXT", true, lines({"REMARKS.TXT___(comment file)"})},
        {"MAN directory", {{"MAN", "C:\\NOTES"}}, {"-S", "*.TXT"}, "Y",
         "C:\\NOTES\\NOXEL.DAT not found. Create? <Y/N>Y\r\n" + listing, "NOTES/NOXEL.DAT", true, header},
    };
    // clang-format on
    std::vector<e2e::Case> table;
    for (const auto& c : cases) {
        // Guards the table itself: the conversion below drops data when created is false, so a
        // text given there would go unchecked.
        EXPECT_TRUE(c.created || c.data.empty()) << c.name;
        table.push_back({.name = c.name,
                         .run = {.env = c.env, .args = c.args, .input = c.input},
                         .out = c.out,
                         .status = 0,
                         .data = c.created ? std::optional<std::string>(c.data) : std::nullopt,
                         .noData = !c.created,
                         .dataPath = c.dataPath});
    }
    // The name ending in '/' makes an empty directory, which the MAN row needs because the run
    // does not create directories.
    e2e::runCases({.files = {{"A.TXT", "a"}, {"B.DOC", "b"}, {"NOTES/", ""}}}, table);
}

// An empty file counts as existing: a listing neither asks about it nor gives it a header line.
TEST(DataFileCreation, AnExistingFileIsNeitherAskedForNorChanged) {
    for (const std::string& existing : {std::string(), lines({"A________TXT__old"}) + "\x1A"}) {
        e2e::Run run;
        run.files = {{"A.TXT", "a"}, {"NOXEL.DAT", existing}};
        run.args = {"-S", "*.TXT"};
        // Were the question asked, this key would answer it and the question would show in the
        // output compared below.
        run.input = "N";
        auto o = dfcase::runCase(run);
        EXPECT_EQ(o.out, lines({existing.empty() ? "A________TXT__*" : "A________TXT__old"}));
        EXPECT_EQ(o.status, 0);
        // Compared byte for byte, so the closing Ctrl-Z of the second text must survive too.
        EXPECT_EQ(o.data, existing);
    }
}

// The limit cuts the shown text and nothing else: the echoed Y comes after the 80 bytes, and the
// file is still created under its full path.
TEST(DataFileCreation, ALongPathCutsThePromptTo80Bytes) {
    // 56 bytes of MAN and \NOXEL.DAT make a path of 66 bytes, so only
    // " not found. Cr" of the question fits.
    const std::string dirs = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";
    // 3 bytes for the drive, six names of 8 and five separators: 3 + 48 + 5 = 56.
    std::string man = "C:\\" + dirs;
    // dirs keeps its '/' because the tree and the data path below use it; man alone takes the DOS
    // form.
    for (char& c : man)
        if (c == '/') c = '\\';
    // The expected cut depends on this length, so a change to dirs has to stop the test here.
    ASSERT_EQ(man.size(), 56u);
    e2e::Run run;
    run.files = {{"A.TXT", "a"}, {dirs + "/", ""}};
    run.env = {{"MAN", man}};
    run.args = {"-S", "*.TXT"};
    run.input = "Y";
    auto o = dfcase::runCase(run, dirs + "/NOXEL.DAT");
    EXPECT_EQ(o.out, man + "\\NOXEL.DAT not found. CrY\r\n" + lines({"A________TXT__*"}));
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.data, lines({"NOXEL____DAT__(comment file)"}));
}

// Option Y skips the question, so the failure comes from creating the file. The run ends before
// any listing line is shown.
TEST(DataFileCreation, AMissingManDirectoryIsPathNotFound) {
    e2e::Run run;
    run.files = {{"A.TXT", "a"}};
    run.env = {{"MAN", "C:\\NOWHERE"}};
    run.args = {"-SY", "*.TXT"};
    auto o = dfcase::runCase(run, "NOWHERE/NOXEL.DAT");
    EXPECT_EQ(o.out, "C:\\NOWHERE\\NOXEL.DAT\r\nPath not found\r\n");
    EXPECT_EQ(o.status, 3);
    EXPECT_FALSE(o.dataExists);
}

// A pass writes only the file it locked: a data file link turned to another
// file between the lock and the opening ends the pass before anything is
// written; the file the lock holds passes.
TEST(DataFileLock, TheFileOpenedMustBeTheFileLocked) {
    // The kept link is the control: it shows that opening through a link is accepted as long as it
    // leads to the locked file.
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "link turned" : "link kept");
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.DAT", "a\r\n"}, {"B.DAT", "b\r\n"}});
        ASSERT_EQ(symlink("A.DAT", tree.path("NOXEL.DAT").c_str()), 0);
        std::string root = tree.root;
        // The codes 120 to 122 tell which preparation step failed; they differ from 0 and 5, the
        // two statuses expected below.
        auto o = child::run([&]() -> int {
            dosInit(0, nullptr);
            DosLock lock;
            if (dosLockExclusive(lock, "NOXEL.DAT") != 0) return 120;
            // Replaces the link and leaves A.DAT alone. It must come after the lock and before the
            // opening, or both would see the same file.
            if (turned && (unlink("NOXEL.DAT") != 0 || symlink("B.DAT", "NOXEL.DAT") != 0)) return 121;
            auto file = std::make_unique<DosFile>();
            if (dosAppendText(*file, "NOXEL.DAT") != 0) return 122;
            // The name passed here is the place shown in the runtime error message.
            stopUnlessLockedFile(*file, lock, "appendNewEntries");
            dosWriteLine("passed");
            dosExit(0);
        }, {}, {"NOXEL_DRIVES=C=" + root, "LC_ALL=C"}, root);
        EXPECT_EQ(o.out, turned ? "Runtime error 005 at appendNewEntries.\r\n" : "passed\r\n");
        EXPECT_EQ(o.status, turned ? 5 : 0);
        EXPECT_EQ(e2e::readFile(tree.path("A.DAT")), "a\r\n");
        // B.DAT was opened for appending when the link was turned, so this shows that the check
        // came before any write.
        EXPECT_EQ(e2e::readFile(tree.path("B.DAT")), "b\r\n");
    }
}

}  // namespace
