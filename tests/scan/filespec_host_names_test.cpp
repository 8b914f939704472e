// Files named by their host names, whole runs: a mask selects an entry by its
// DOS name or by its host name (as typed, upper-cased, '*' and '?' in the
// long-name manner), one argument with blanks is one pattern, and an erase by
// such a mask erases exactly what it listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/born.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

// clang-format off
const std::vector<e2e::File> longNamed = {
    {"meeting notes.txt", "n"},        {"meeting agenda.txt", "a"},    {"data.json", "j"},
    {"日本語メモ.txt", "m"},            {"Quarterly report 2024.xlsx", "q"},
    {"Quarterly summary.xlsx", "s"},   {"README.TXT", "r"},            {"notes.md", "d"},
    {"NOXEL.DAT", "NOXEL    DAT  (comment file)\r\nMEE~5NNP TXT  the notes\r\n"},
};
// clang-format on

TEST(HostNameMasks, SelectByHostName) {
    // clang-format off
    const struct {
        std::vector<std::string> args;
        const char* locale;
        std::string out;
        int status;
    } cases[] = {
        {{"-S", "data.json"}, "C", crlf({"DAT~KR5N JSO  *"}), 0},
        {{"-S", "meeting*"}, "C", crlf({"MEE~5NNP TXT  the notes", "MEE~HZ4Q TXT  *"}), 0},
        {{"-S", "Quarterly*.xlsx"}, "C", crlf({"QUA~K9J5 XLS  *", "QUA~KAHP XLS  *"}), 0},
        {{"-S", "quarterly report 2024.xlsx"}, "C", crlf({"QUA~K9J5 XLS  *"}), 0},
        {{"-S", "meeting notes.txt"}, "C", crlf({"MEE~5NNP TXT  the notes"}), 0},
        {{"-S", "meeting ?otes.*"}, "C", crlf({"MEE~5NNP TXT  the notes"}), 0},
        {{"-S", "*es.*"}, "C", crlf({"DAT~KR5N JSO  *", "MEE~5NNP TXT  the notes", "MEE~HZ4Q TXT  *",
                                    "NOTES    MD   *", "NOXEL    DAT  (comment file)", "QUA~K9J5 XLS  *",
                                    "QUA~KAHP XLS  *", "README   TXT  *", "\x93\xfa~E4YF  TXT  *"}),
         0},   // the DOS name's '*' takes the rest of the name: every file
        {{"-S", "日本語メモ.txt"}, "C", crlf({"\x93\xfa~E4YF  TXT  *"}), 0},   // bytes as typed
        {{"-S", "日本語メモ.txt"}, "C.UTF-8", "日~E4YF  TXT  *\n", 0},   // LF on a UTF-8 pipe
        {{"-S", "README"}, "C", crlf({"README   TXT  *"}), 0},             // the DOS name, completed
        {{"-S", "MEE~HZ4Q.TXT"}, "C", crlf({"MEE~HZ4Q TXT  *"}), 0},       // the alias still
        {{"-S", "meeting"}, "C", crlf({"No file(s) found"}), 11},          // no completion for host names
        {{"-S", "meeting notes"}, "C", crlf({"No file(s) found"}), 11},
        {{"-S", "meeting notes.txt", "x"}, "C", "", 5},                    // two patterns
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += "[" + a + "]";
        SCOPED_TRACE(label + " " + c.locale);
        e2e::Run run;
        run.files = longNamed;
        run.args = c.args;
        run.env = {{"LC_ALL", c.locale}};
        e2e::Result r = e2e::runInFreshTree(run);
        EXPECT_EQ(r.status, c.status);
        if (c.status != 5) {
            EXPECT_EQ(r.out, c.out);
        }
    }
}

TEST(HostNameMasks, EraseByHostNameErasesWhatWasListed) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = longNamed;
    run.args = {"-DE", "meeting*"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, crlf({"File    Deleting-- MEE~5NNP TXT", "File    Deleting-- MEE~HZ4Q TXT",
                           "Rem Deleting-- MEE~5NNP TXT", "1 file Noxels deleted."}));
    EXPECT_EQ(r.status, 0);
    for (const auto& f : longNamed) {
        bool erased = f.path.rfind("meeting", 0) == 0;
        EXPECT_EQ(e2e::exists(tree.path(f.path)), !erased) << f.path;
        if (!erased && f.path != "NOXEL.DAT") {
            EXPECT_EQ(e2e::readFile(tree.path(f.path)), f.bytes) << f.path;
        }
    }
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), "NOXEL    DAT  (comment file)\r\n");
}

// A mask whose fields each begin with '*' selects every file by its DOS name,
// so erasing by it asks first, like "*.*"; N spares every file.
TEST(HostNameMasks, EraseByAMaskOfEveryNameAsksFirst) {
    for (const char* mask : {"*es.*", "*notes*"}) {
        SCOPED_TRACE(mask);
        e2e::Tree tree;
        e2e::Run run;
        run.files = longNamed;
        run.args = {"-DE", mask};
        run.input = "N";
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Delete all files!.. Are you sure? <Y/N>:N\r\n", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("File    Deleting--"), std::string::npos) << r.out;
        for (const auto& f : longNamed) {
            EXPECT_TRUE(e2e::exists(tree.path(f.path))) << f.path;
            if (f.path != "NOXEL.DAT") {
                EXPECT_EQ(e2e::readFile(tree.path(f.path)), f.bytes) << f.path;
            }
        }
    }
}

// A pattern without wildcards that is exactly the host name of an entry
// selects that entry alone, beside a case twin (README.TXT holds the plain
// name, being there first, readme.txt its alias), by the host-path spelling,
// and on UTF-8 beside a name of the same Shift_JIS form: erasing, listing.
// A pattern that is no host name as typed still selects by both forms.
TEST(HostNameMasks, ANameTypedWholeSelectsThatFileAlone) {
    const std::string fullwidth = "x\xef\xbd\x9e.txt", wave = "x\xe3\x80\x9c.txt";   // x～.txt, x〜.txt: X\x81\x60.TXT
    const std::string dat = crlf({"NOXEL    DAT  (comment file)", "README   TXT  upper's remark",
                                  "REA~XFXK TXT  lower's remark"});
    const std::vector<e2e::File> twins = {{"README.TXT", "upper"}, {"readme.txt", "lower"}};   // in this order
    // clang-format off
    const std::vector<e2e::File> others = {{"NOXEL.DAT", dat}, {fullwidth, "full"}, {wave, "wave"}, {"docs/", ""},
                                           {"DOCS.TXT", "d"}};
    // clang-format on
    std::vector<e2e::File> files = others;
    files.insert(files.end(), twins.begin(), twins.end());
    struct Case {
        std::string name;
        std::vector<std::string> args;   // "ROOT/" stands for the tree's host path
        const char* locale;
        std::string out;                 // empty: not compared
        std::vector<std::string> gone;   // the files erased
        std::string datAfter;            // empty: the data file unchanged
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"the first twin typed whole", {"-DE", "README.TXT"}, "C",
         crlf({"File    Deleting-- README   TXT", "Rem Deleting-- README   TXT", "1 file Noxels deleted."}),
         {"README.TXT"}, crlf({"NOXEL    DAT  (comment file)", "REA~XFXK TXT  lower's remark"})},
        {"the second twin typed whole", {"-DE", "readme.txt"}, "C",
         crlf({"File    Deleting-- REA~XFXK TXT", "Rem Deleting-- REA~XFXK TXT", "1 file Noxels deleted."}),
         {"readme.txt"}, crlf({"NOXEL    DAT  (comment file)", "README   TXT  upper's remark"})},
        {"the host-path spelling", {"-DE", "ROOT/README.TXT"}, "C",
         crlf({"File    Deleting-- README   TXT", "Rem Deleting-- README   TXT", "1 file Noxels deleted."}),
         {"README.TXT"}, crlf({"NOXEL    DAT  (comment file)", "REA~XFXK TXT  lower's remark"})},
        {"the host-path spelling of the second twin", {"-DE", "ROOT/readme.txt"}, "C", "", {"readme.txt"},
         crlf({"NOXEL    DAT  (comment file)", "README   TXT  upper's remark"})},
        {"one of two names of one Shift_JIS form, on UTF-8", {"-DE", fullwidth}, "C.UTF-8", "", {fullwidth}, ""},
        {"the other of them", {"-DE", wave}, "C.UTF-8", "", {wave}, ""},
        {"the other of them by its path", {"-DE", "ROOT/" + wave}, "C.UTF-8", "", {wave}, ""},
        {"a directory typed whole lists itself alone", {"-S", "docs"}, "C", crlf({"DOCS        \\ *"}), {}, ""},
        {"not as typed: both forms still select", {"-S", "Readme.txt"}, "C",
         crlf({"README   TXT  upper's remark", "REA~XFXK TXT  lower's remark"}), {}, ""},
        {"not as typed, the DOS name completed", {"-S", "DOCS"}, "C",
         crlf({"DOCS        \\ *", "DOCS     TXT  *"}), {}, ""},
        {"a wildcard selects by both forms", {"-S", "README.*"}, "C",
         crlf({"README   TXT  upper's remark", "REA~XFXK TXT  lower's remark"}), {}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, others);
        if (!born::createInOrder(tree.root, twins)) GTEST_SKIP() << "this file system keeps no birth times";
        e2e::Run run;
        for (std::string a : c.args) {
            if (a.rfind("ROOT/", 0) == 0) a = tree.root + a.substr(4);
            run.args.push_back(a);
        }
        run.env = {{"LC_ALL", c.locale}};
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.status, 0);
        if (!c.out.empty()) {
            EXPECT_EQ(r.out, c.out);
        }
        if (c.args[0] == "-DE") {   // one file erased, no more
            EXPECT_EQ(r.out.find("File    Deleting--"), r.out.rfind("File    Deleting--")) << r.out;
        }
        for (const auto& f : files) {
            if (f.path == "NOXEL.DAT" || f.path.back() == '/') continue;
            bool erased = std::find(c.gone.begin(), c.gone.end(), f.path) != c.gone.end();
            EXPECT_EQ(e2e::exists(tree.path(f.path)), !erased) << f.path;
        }
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.datAfter.empty() ? dat : c.datAfter);
    }
}

}  // namespace
