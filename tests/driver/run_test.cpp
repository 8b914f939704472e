// Whole runs of the run sequence: where the data file and the temporary file
// go (NOXEL, MAN, option C), the order of the passes, and what is printed
// when no data file is available.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_table.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

// The tree every case starts from: B.TXT at the root, A.TXT in SUB, and the
// empty directory NOTES for MAN to name.
const std::vector<e2e::File> baseTree = {{"B.TXT", "b"}, {"SUB/A.TXT", "a"}, {"NOTES/", ""}};

// Short listings of the root and of SUB with every remark unknown.
const std::string rootListing = crlf({"B        TXT  *", "NOTES       \\ *", "SUB         \\ *"});
const std::string subListing = crlf({".           \\ *", "..          \\ *", "A        TXT  *"});

std::string createPrompt(const std::string& path, char answer) {
    return path + " not found. Create? <Y/N>" + answer + "\r\n";
}

const std::string defaultHeader = "NOXEL    DAT  (comment file)\r\n";

TEST(RunSequence, WhereTheDataFileGoes) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::string cwd;
        std::vector<std::string> args;
        std::string expected;                 // whole output; the answer is Y
        std::string created;                  // host path of the new data file
        std::string header;                   // its one line
    } cases[] = {
        {"no environment, no arguments", {}, "", {"-S"},
         createPrompt("NOXEL.DAT", 'Y') + rootListing, "NOXEL.DAT", defaultHeader},
        {"no environment, in a subdirectory", {}, "SUB", {"-S"},
         createPrompt("NOXEL.DAT", 'Y') + subListing, "SUB/NOXEL.DAT", defaultHeader},
        {"NOXEL in lower case", {{"NOXEL", "remarks.txt"}}, "", {"-S"},
         createPrompt("REMARKS.TXT", 'Y') + rootListing, "REMARKS.TXT", "REMARKS  TXT  (comment file)\r\n"},
        {"NOXEL longer than 12 bytes", {{"NOXEL", "abcdefgh.remarks"}}, "", {"-S"},
         createPrompt("ABCDEFGH.REM", 'Y') + rootListing, "ABCDEFGH.REM", "ABCDEFGH REM  (comment file)\r\n"},
        {"MAN names a directory", {{"MAN", "C:\\NOTES"}}, "", {"-S", "SUB\\"},
         createPrompt("C:\\NOTES\\NOXEL.DAT", 'Y') + subListing, "NOTES/NOXEL.DAT", defaultHeader},
        {"MAN with a trailing backslash", {{"MAN", "C:\\NOTES\\"}}, "", {"-S", "SUB\\"},
         createPrompt("C:\\NOTES\\NOXEL.DAT", 'Y') + subListing, "NOTES/NOXEL.DAT", defaultHeader},
        {"MAN, listing the current directory", {{"MAN", "C:\\NOTES"}}, "SUB", {"-S"},
         createPrompt("C:\\NOTES\\NOXEL.DAT", 'Y') + subListing, "NOTES/NOXEL.DAT", defaultHeader},
        {"MAN names a drive", {{"MAN", "C:"}}, "SUB", {"-S"},
         createPrompt("C:\\NOXEL.DAT", 'Y') + subListing, "NOXEL.DAT", defaultHeader},
        {"MAN and NOXEL", {{"MAN", "C:\\NOTES"}, {"NOXEL", "notes.dat"}}, "", {"-S"},
         createPrompt("C:\\NOTES\\NOTES.DAT", 'Y') + rootListing, "NOTES/NOTES.DAT",
         "NOTES    DAT  (comment file)\r\n"},
        {"MAN empty", {{"MAN", ""}}, "", {"-S", "SUB\\"},
         createPrompt("SUB\\NOXEL.DAT", 'Y') + subListing, "SUB/NOXEL.DAT", defaultHeader},
        {"MAN unset", {}, "", {"-S", "SUB\\"},
         createPrompt("SUB\\NOXEL.DAT", 'Y') + subListing, "SUB/NOXEL.DAT", defaultHeader},
        {"option C", {{"MAN", "C:\\NOTES"}}, "", {"-S", "-C", "SUB\\"},
         createPrompt("SUB\\NOXEL.DAT", 'Y') + subListing, "SUB/NOXEL.DAT", defaultHeader},
        {"option C from NOXEL-", {{"MAN", "C:\\NOTES"}, {"NOXEL-", "C"}}, "", {"-S", "SUB\\"},
         createPrompt("SUB\\NOXEL.DAT", 'Y') + subListing, "SUB/NOXEL.DAT", defaultHeader},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = baseTree;
        run.env = c.env;
        run.cwd = c.cwd;
        run.args = c.args;
        run.input = "Y";
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.what;
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(e2e::readFile(tree.path(c.created)), c.header) << c.what;
        // Exactly one data file was made, and no temporary file is left.
        int dataFiles = 0;
        for (const char* p : {"NOXEL.DAT", "SUB/NOXEL.DAT", "NOTES/NOXEL.DAT", "REMARKS.TXT", "ABCDEFGH.REM",
                              "NOTES/NOTES.DAT"}) {
            dataFiles += e2e::exists(tree.path(p));
        }
        EXPECT_EQ(dataFiles, 1) << c.what;
        for (const char* p : {"$$DIR$$.$$$", "SUB/$$DIR$$.$$$", "NOTES/$$DIR$$.$$$"}) {
            EXPECT_FALSE(e2e::exists(tree.path(p))) << c.what << " " << p;
        }
    }
}

TEST(RunSequence, NoEnvironmentAndNoArguments) {
    // NOXEL.DAT in the current directory, every file of "*.*" listed in the
    // long layout; the new data file is not among them (the scan came first).
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"B.TXT", "b"}, {"SUB/A.TXT", "a"}});
    e2e::setTime(tree.path("SUB"), 2000, 2, 29, 12, 0);
    e2e::setTime(tree.path("B.TXT"), 1999, 12, 31, 23, 59);
    e2e::Run run;
    run.input = "y";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.out, createPrompt("NOXEL.DAT", 'Y') + crlf({"B        TXT       1 12-31-99 11:59p *",
                                                                 "SUB          <DIR>   02-29-00 12:00p *"}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), defaultHeader);
    EXPECT_FALSE(e2e::exists(tree.path("SUB/NOXEL.DAT")));
}

TEST(RunSequence, ManEndingInATrailByteBackslashGetsItsBackslash) {
    // 0x95 0x5C is one double-byte character; its second byte is not a
    // separator, so the data file's name follows a backslash: here in a
    // directory that is not there (see ManDirectory for one that is).
    e2e::Run run;
    run.files = baseTree;
    run.env = {{"MAN", "C:\\\x95\x5C"}};
    run.args = {"-S"};
    run.input = "N";
    auto result = e2e::runInFreshTree(run);
    EXPECT_EQ(result.out, "C:\\\x95\x5C\\NOXEL.DAT\r\nPath not found\r\n");
    EXPECT_EQ(result.status, 3);
}

TEST(RunSequence, OverLongValues) {
    // MAN is used whole, however long (a cut path names another directory);
    // the question shows 80 bytes at most; NOXEL keeps 12 bytes, whole
    // characters only.
    const std::string d75(75, 'D');
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<e2e::File> files;
        std::string expected;
        int status;
    } cases[] = {
        // 82 bytes, a directory that is not there (its first 79 bytes are).
        {"MAN of 82 bytes, missing directory", {{"MAN", "C:\\" + d75 + "DDDX"}}, {{d75 + "D/", ""}},
         crlf({"C:\\" + d75 + "DDDX\\NOXEL.DAT", "Path not found"}), 3},
        // Byte 79 of MAN is a backslash: the directory EXTRA below it is missing.
        {"MAN beyond a backslash at byte 79, missing directory", {{"MAN", "C:\\" + d75 + "\\EXTRA"}},
         {{d75 + "/", ""}}, crlf({"C:\\" + d75 + "\\EXTRA\\NOXEL.DAT", "Path not found"}), 3},
        // The directory present: the question is cut to 80 bytes.
        {"MAN beyond a backslash at byte 79", {{"MAN", "C:\\" + d75 + "\\EXTRA"}}, {{d75 + "/EXTRA/", ""}},
         "C:\\" + d75 + "\\E" + "N\r\n" + crlf({"B        TXT  *", "DDD~7TXF    \\ *", "NOTES       \\ *",
                                          "SUB         \\ *"}),
         0},
        // NOXEL: upper-cased around the double-byte character, whose trail byte
        // 'a' stays as it is, then cut to 12 bytes.
        {"NOXEL with a double-byte character", {{"NOXEL", "\x82" "ab.dat"}}, {},
         createPrompt("\x82" "aB.DAT", 'N') + rootListing, 0},
        {"NOXEL cut before a double-byte character that does not fit", {{"NOXEL", "abcdefghijk\x82" "a.dat"}}, {},
         createPrompt("ABCDEFGHIJK", 'N') + rootListing, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Run run;
        run.files = baseTree;
        run.files.insert(run.files.end(), c.files.begin(), c.files.end());
        run.env = c.env;
        run.args = {"-S"};
        run.input = "N";
        auto result = e2e::runInFreshTree(run);
        EXPECT_EQ(result.out, c.expected) << c.what;
        EXPECT_EQ(result.status, c.status) << c.what;
    }
}

TEST(RunSequence, ManNamingAMissingDirectoryStopsBeforeTheListing) {
    e2e::Run run;
    run.files = baseTree;
    run.env = {{"MAN", "C:\\NOWHERE"}};
    run.args = {"-V"};
    auto result = e2e::runInFreshTree(run);
    EXPECT_EQ(result.out, crlf({"C:\\NOWHERE\\NOXEL.DAT", "Path not found"}));
    EXPECT_EQ(result.status, 3);
}

TEST(RunSequence, RemarksComeFromTheCentralDataFileWhicheverDirectoryIsListed) {
    // SUB holds a data file of its own, listed like any file; while MAN is set
    // its lines are not looked at.
    const std::string subWithRemarks =
        crlf({".           \\ *", "..          \\ *", "A        TXT  in sub", "NOXEL    DAT  *"});
    const struct {
        std::string cwd;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"", {"-S", "SUB\\"}, subWithRemarks},
        {"SUB", {"-S"}, subWithRemarks},
        {"SUB", {"-S", "C:\\"}, crlf({"B        TXT  at root", "NOTES       \\ *", "SUB         \\ *"})},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = baseTree;
        run.files.push_back({"NOTES/NOXEL.DAT", "A        TXT  in sub\r\nB        TXT  at root\r\n"});
        run.files.push_back({"SUB/NOXEL.DAT", "A        TXT  local\r\n"});
        run.env = {{"MAN", "C:\\NOTES"}};
        run.cwd = c.cwd;
        run.args = c.args;
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.cwd;
        EXPECT_EQ(result.status, 0);
    }
}

TEST(RunSequence, TemporaryFileGoesBesideTheDataFile) {
    // A directory named like the temporary file makes its creation fail, so
    // the rewrite pass fails exactly when it writes the temporary file there.
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        std::string dataFile;
        std::string blocker;
        bool fails;
    } cases[] = {
        {"beside the listed files", {}, "SUB/NOXEL.DAT", "SUB/$$DIR$$.$$$/", true},
        {"not in the current directory", {}, "SUB/NOXEL.DAT", "$$DIR$$.$$$/", false},
        {"in the MAN directory", {{"MAN", "C:\\NOTES"}}, "NOTES/NOXEL.DAT", "NOTES/$$DIR$$.$$$/", true},
        {"not beside the listed files under MAN", {{"MAN", "C:\\NOTES"}}, "NOTES/NOXEL.DAT",
         "SUB/$$DIR$$.$$$/", false},
    };
    // clang-format on
    const std::string data = "A        TXT  old\r\nZZ       TXT  keep\r\n";
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = baseTree;
        run.files.push_back({c.dataFile, data});
        run.files.push_back({c.blocker, ""});
        run.env = c.env;
        run.args = {"-D", "SUB\\A.TXT"};
        auto result = e2e::runNoxel(tree.root, run);
        if (c.fails) {
            EXPECT_NE(result.status, 0) << c.what;
            EXPECT_NE(result.out.find("Runtime error "), std::string::npos) << c.what << '\n'
                                                                            << result.out;
            EXPECT_EQ(e2e::readFile(tree.path(c.dataFile)), data) << c.what;
        } else {
            EXPECT_EQ(result.out, crlf({"Rem Deleting-- A        TXT", "1 file Noxels deleted."})) << c.what;
            EXPECT_EQ(result.status, 0) << c.what;
            EXPECT_EQ(e2e::readFile(tree.path(c.dataFile)), "ZZ       TXT  keep\r\n") << c.what;
        }
    }
}

TEST(RunSequence, WithoutADataFile) {
    // clang-format off
    const e2e::Case cases[] = {
        {.name = "declined", .run = {.args = {"-S"}, .input = "N"},
         .out = createPrompt("NOXEL.DAT", 'N') + rootListing, .noData = true},
        {.name = "option N", .run = {.args = {"-S", "-N"}}, .out = rootListing, .noData = true},
        {.name = "end of input answers N", .run = {.args = {"-S"}},
         .out = createPrompt("NOXEL.DAT", 'N') + rootListing, .noData = true},
        {.name = "option D lists when there is no data file", .run = {.args = {"-S", "-D", "-N"}},
         .out = rootListing, .noData = true},
        {.name = "options D and A list when there is no data file", .run = {.args = {"-S", "-DA", "-N"}},
         .out = rootListing, .noData = true},
        {.name = "option R lists when there is no data file", .run = {.args = {"-S", "-R", "-N"}},
         .out = rootListing, .noData = true},
    };
    // clang-format on
    e2e::runCases({.files = baseTree}, cases);
}

TEST(RunSequence, DeclinedCreationStillPrintsHeaderListingAndTrailer) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = baseTree;
    run.args = {"-S", "-V"};
    run.input = "n";
    run.drives = "C=" + tree.root + "|MYDISK";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.status, 0);
    std::string head = createPrompt("NOXEL.DAT", 'N') +
                       crlf({"", " Volume in Drive C is MYDISK", " Directory of  C:\\", ""}) + rootListing;
    ASSERT_EQ(result.out.substr(0, head.size()), head) << result.out;
    std::string trailer = result.out.substr(head.size());
    EXPECT_EQ(trailer.substr(0, 15), "     3 File(s) ") << trailer;
    EXPECT_EQ(trailer.substr(trailer.size() - 13), " bytes free\r\n") << trailer;
}

TEST(RunSequence, OptionVWithCsvPrintsNoTrailer) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"B.TXT", "b"}};
    run.args = {"-V", "-O", "-N"};
    run.drives = "C=" + tree.root + "|MYDISK";
    e2e::createFiles(tree.root, run.files);
    e2e::setTime(tree.path("B.TXT"), 2003, 1, 2, 0, 30);
    run.files.clear();
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.out, crlf({"\"MYDISK\",\"B        TXT\",\"1\",\"01-02-03 12:30a\",\"*\""}));
    EXPECT_EQ(result.status, 0);
}

TEST(RunSequence, DeleteModeSkipsTheListing) {
    // With option A the append pass follows the rewrite; it adds only entries
    // that had no line when the remarks were loaded.
    std::vector<e2e::File> files = baseTree;
    files.push_back({"SUB/C.TXT", "c"});
    files.push_back({"SUB/D.DOC", "d"});
    files.push_back({"SUB/NOXEL.DAT", "A        TXT  old\r\nZZ       TXT  keep\r\n"});
    const e2e::Case cases[] = {
        {.run = {.args = {"-D", "A.TXT"}},
         .out = crlf({"Rem Deleting-- A        TXT", "1 file Noxels deleted."}),
         .data = "ZZ       TXT  keep\r\n"},
        {.run = {.args = {"-D", "-A", "*.TXT"}},
         .out = crlf({"Rem Deleting-- A        TXT", "1 file Noxels deleted.", "1 file(s) added."}),
         .data = "ZZ       TXT  keep\r\nC        TXT  \r\n"},
        {.run = {.args = {"-D", "*.DOC"}},
         .out = crlf({"No Rems deleted."}),
         .data = "A        TXT  old\r\nZZ       TXT  keep\r\n"},
    };
    e2e::runCases({.files = files, .cwd = "SUB"}, cases, "SUB/NOXEL.DAT");
}

TEST(RunSequence, PassesRunInOrderListingRewriteAppend) {
    // Options R and A: the listing with the loaded remarks, the replace
    // dialogue, then the new lines.
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", "A        TXT  old\r\n"}};
    run.args = {"-S", "-R", "-A"};
    run.input = "new\r\n";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.out, crlf({"A        TXT  old",
                                "B        TXT  *",
                                "NOXEL    DAT  *",
                                "Enter=No change @@=Delete this entry",
                                "[A        TXT]--Current Noxel is :old",
                                "[A        TXT]--Input new Noxel  :1 file Noxels replaced.",
                                "2 file(s) added."}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")),
              "A        TXT  new\r\nB        TXT  \r\nNOXEL    DAT  \r\n");
}

TEST(RunSequence, QuestModeNeitherScansNorPrintsTheTrailer) {
    // No file matches *.TXT in the directory; the entries come from the data
    // file, and option V is switched off by option Q.
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"NOXEL.DAT", "NOXEL    DAT  (comment file)\r\nA        TXT  alpha\r\nB        DOC  beta\r\n"}};
    run.args = {"-Q", "-V", "*.TXT"};
    run.drives = "C=" + tree.root + "|MYDISK";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.out, crlf({"A        TXT  alpha"}));
    EXPECT_EQ(result.status, 0);
}

TEST(RunSequence, NothingMatchingStopsBeforeTheDataFileIsOpened) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = baseTree;
    run.args = {"*.XYZ"};
    run.input = "Y";
    auto result = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(result.out, crlf({"No file(s) found"}));
    EXPECT_EQ(result.status, 11);
    EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT")));
}

TEST(RunSequence, DefaultOptionsComeBeforeTheCommandLine) {
    const struct {
        const char* envOptions;
        std::vector<std::string> args;
        std::string expected;
        int status;
    } cases[] = {
        {"S", {"-N"}, crlf({"B        TXT  *"}), 0},
        {"-S-N", {}, crlf({"B        TXT  *"}), 0},
        // -! cancels NOXEL-; its later characters still apply.
        {"S", {"-!N"}, crlf({"B        TXT       1 01-02-03 12:30a *"}), 0},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"B.TXT", "b"}});
        e2e::setTime(tree.path("B.TXT"), 2003, 1, 2, 0, 30);
        e2e::Run run;
        run.env = {{"NOXEL-", c.envOptions}};
        run.args = c.args;
        auto result = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(result.out, c.expected) << c.envOptions;
        EXPECT_EQ(result.status, c.status) << c.envOptions;
    }
}

}  // namespace
