// Files known by what they are, whole runs: the data file however the
// directory is reached (a link, a second drive, a hard link), the temporary
// file left by a rewrite that ended early, aliases that stay with their files,
// and an erase that removes exactly the files it listed while the tree changes
// under the question. Every case compares every file of the tree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using txt::crlf;

// Every entry below the root, by relative path: what it is and holds.
using TreeState = std::map<std::string, std::string>;

TreeState snapshot(const std::string& root) {
    TreeState state;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string path = it->path().string().substr(root.size() + 1);
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            state[path] = "link to " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            state[path] = "directory";
        } else {
            state[path] = "file " + std::to_string(st.st_ino) + ": " + e2e::readFile(it->path().string());
        }
    }
    return state;
}

// The state after a run that erased `gone` and gave the data file new bytes
// (its identity changes: the rewrite puts a new file in its place).
TreeState expectedAfter(TreeState state, const std::vector<std::string>& gone, const std::string& dataPath,
                        const std::string& dataBytes) {
    for (const auto& g : gone) EXPECT_EQ(state.erase(g), 1u) << g;
    state[dataPath] = dataBytes;
    return state;
}

// A tree state with the data file's entry given by its bytes alone.
TreeState withDataBytes(TreeState state, const std::string& root, const std::string& dataPath) {
    state[dataPath] = e2e::readFile(root + "/" + dataPath);
    return state;
}

const std::string header = "NOXEL    DAT  (comment file)\r\n";

// -DE '*.*' answered Y where the listed directory is the data file's, named
// another way: the data file stays, and so does a hard link of it.
TEST(FileIdentity, EraseKeepsTheDataFileHoweverItIsReached) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string drives;       // "" for C: alone; ROOT stands for the tree
        std::string cwd;
        std::vector<std::string> args;
        std::string dataPath;
        std::string out;
        std::vector<std::string> gone;
        std::string after;
    } cases[] = {
        {"MAN through a symbolic link to the listed directory", {{"MAN", "C:\\link"}}, "", "d", {"-DE", "*.*"},
         "d/NOXEL.DAT",
         crlf({"Delete all files!.. Are you sure? <Y/N>:Y", "File    Deleting-- A        TXT",
               "File    Deleting-- B        TXT", "Rem Deleting-- NOXEL    DAT", "Rem Deleting-- A        TXT",
               "2 file Noxels deleted."}),
         {"d/A.TXT", "d/B.TXT", "d/$$DIR$$.$$$"}, crlf({"GONE     TXT  not listed", "C        TXT  c"})},
        {"MAN on a second drive letter for the same directory", {{"MAN", "D:\\"}}, "C=ROOT;D=ROOT/d", "",
         {"-DE", "C:\\D\\*.*"}, "d/NOXEL.DAT",
         crlf({"Delete all files!.. Are you sure? <Y/N>:Y", "File    Deleting-- A        TXT",
               "File    Deleting-- B        TXT", "Rem Deleting-- NOXEL    DAT", "Rem Deleting-- A        TXT",
               "2 file Noxels deleted."}),
         {"d/A.TXT", "d/B.TXT", "d/$$DIR$$.$$$"}, crlf({"GONE     TXT  not listed", "C        TXT  c"})},
        {"a path relative to one drive, MAN on the other", {{"MAN", "D:\\"}}, "C=ROOT;D=ROOT/d",
         "d", {"-DE", "C:*.*"}, "d/NOXEL.DAT",
         crlf({"Delete all files!.. Are you sure? <Y/N>:Y", "File    Deleting-- A        TXT",
               "File    Deleting-- B        TXT", "Rem Deleting-- NOXEL    DAT", "Rem Deleting-- A        TXT",
               "2 file Noxels deleted."}),
         {"d/A.TXT", "d/B.TXT", "d/$$DIR$$.$$$"}, crlf({"GONE     TXT  not listed", "C        TXT  c"})},
        {"a hard link of the data file in the listed directory", {{"MAN", "C:\\d"}}, "", "", {"-DE", "C:\\e\\*.*"},
         "d/NOXEL.DAT",
         crlf({"Delete all files!.. Are you sure? <Y/N>:Y", "File    Deleting-- C        TXT",
               "Rem Deleting-- C        TXT", "1 file Noxels deleted."}),
         {"e/C.TXT", "d/$$DIR$$.$$$"}, header + crlf({"A        TXT  a", "GONE     TXT  not listed"})},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"d/NOXEL.DAT", header + crlf({"A        TXT  a", "GONE     TXT  not listed",
                                                                    "C        TXT  c"})},
                                     {"d/A.TXT", "a"},
                                     {"d/B.TXT", "b"},
                                     {"d/$$DIR$$.$$$", "left by a rewrite that ended early"},
                                     {"e/C.TXT", "c"}});
        ASSERT_EQ(symlink("d", tree.path("link").c_str()), 0);
        ASSERT_EQ(link(tree.path("d/NOXEL.DAT").c_str(), tree.path("e/SAME.DAT").c_str()), 0);
        TreeState before = snapshot(tree.root);
        e2e::Run run;
        run.env = c.env;
        run.cwd = c.cwd;
        run.args = c.args;
        run.input = "y";
        for (std::string d = c.drives; !d.empty();) {
            std::size_t at = d.find("ROOT");
            if (at == std::string::npos) {
                run.drives += d;
                break;
            }
            run.drives += d.substr(0, at) + tree.root;
            d = d.substr(at + 4);
        }
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(withDataBytes(snapshot(tree.root), tree.root, c.dataPath),
                  expectedAfter(before, c.gone, c.dataPath, c.after));
    }
}

// A temporary file left by a rewrite that ended early is neither listed nor
// registered, however its directory is reached; it is left as it is.
TEST(FileIdentity, LeftoverTemporaryFileIsNeverAnEntry) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        std::string out;
        int status;
        std::string after;
    } cases[] = {
        {"listing", {}, {"-S"}, crlf({"A        TXT  *", "NOXEL    DAT  (comment file)", "X           \\ *"}), 0, header},
        {"appending", {}, {"-SA"},
         crlf({"A        TXT  *", "NOXEL    DAT  (comment file)", "X           \\ *", "2 file(s) added."}), 0,
         header + crlf({"A        TXT  ", "X           \\ "})},
        {"appending with MAN through a link", {{"MAN", "C:\\x\\up"}}, {"-SA"},
         crlf({"A        TXT  *", "NOXEL    DAT  (comment file)", "X           \\ *", "2 file(s) added."}), 0,
         header + crlf({"A        TXT  ", "X           \\ "})},
        {"appending through the link, MAN the directory itself", {{"MAN", "C:\\"}}, {"-SA", "C:\\X\\UP\\*.*"},
         crlf({".           \\ *", "..          \\ *", "A        TXT  *", "NOXEL    DAT  (comment file)",
               "X           \\ *", "4 file(s) added."}),
         0, header + crlf({".           \\ ", "..          \\ ", "A        TXT  ", "X           \\ "})},
        {"the leftover the only match", {{"MAN", "C:\\x\\up"}}, {"-SA", "$$DIR$$.$$$"}, crlf({"No file(s) found"}),
         11, header},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"NOXEL.DAT", header}, {"A.TXT", "a"}, {"$$DIR$$.$$$", "NOXEL    DAT  (com"},
                                     {"x/", ""}});
        // clang-format on
        ASSERT_EQ(symlink("..", tree.path("x/up").c_str()), 0);
        TreeState before = snapshot(tree.root);
        e2e::Run run;
        run.env = c.env;
        run.args = c.args;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        before["NOXEL.DAT"] = c.after;
        EXPECT_EQ(withDataBytes(snapshot(tree.root), tree.root, "NOXEL.DAT"), before);
    }
}

// The padded form of an alias NAME~HASH.EXT, as the short listing shows it.
std::string padded(const std::string& dosName) {
    std::size_t dot = dosName.find('.');
    std::string name = dosName.substr(0, dot), ext = dot == std::string::npos ? "" : dosName.substr(dot + 1);
    return name + std::string(8 - name.size(), ' ') + " " + ext + std::string(3 - ext.size(), ' ');
}

// Long names of one basis and extension, Japanese names long and short and a
// plain name, each with a remark under its DOS name: after every sibling is
// removed, renamed and re-created, every file still shows its own remark, and
// an erase by alias erases the file it names.
TEST(FileIdentity, AliasesStayWithTheirFiles) {
    const struct {
        std::string host;
        std::string dos;
    } files[] = {
        {"Quarterly report 2024.xlsx", "QUA~K9J5.XLS"},
        {"Quarterly report 2025.xlsx", "QUA~S9X8.XLS"},
        {"Quarterly report 2026.xlsx", "QUA~QFSY.XLS"},
        {"Quarterly summary.xlsx", "QUA~KAHP.XLS"},
        {"日本語のファイル.txt", "\x93\xfa~Z4T2.TXT"},
        {"日本語の別のファイル.txt", "\x93\xfa~19QF.TXT"},
        {"日本.txt", "\x93\xfa\x96\x7b.TXT"},
        {"README.TXT", "README.TXT"},
    };
    e2e::Tree tree;
    std::string data = header;
    for (const auto& f : files) {
        e2e::writeFile(tree.path("r/" + f.host), f.host);
        data += padded(f.dos) + "  remark of " + f.host + "\r\n";
    }
    e2e::writeFile(tree.path("r/NOXEL.DAT"), data);
    // Runs the short listing and checks that each present file shows its remark.
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        e2e::Run run;
        run.cwd = "r";
        run.args = {"-S"};
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.status, 0);
        for (const auto& f : files) {
            std::string line = padded(f.dos) + "  remark of " + f.host + "\r\n";
            bool present = e2e::exists(tree.path("r/" + f.host));
            EXPECT_EQ(r.out.find(line) != std::string::npos, present) << f.host << '\n'
                                                                      << r.out;
        }
        // Nothing else carries a remark: renamed files are new.
        std::size_t remarks = 0;
        for (std::size_t at = r.out.find("remark of"); at != std::string::npos; at = r.out.find("remark of", at + 1)) {
            ++remarks;
        }
        std::size_t present = 0;
        for (const auto& f : files) present += e2e::exists(tree.path("r/" + f.host)) ? 1 : 0;
        EXPECT_EQ(remarks, present) << r.out;
    };
    check("as created");
    for (const auto& f : files) {
        std::string path = tree.path("r/" + f.host);
        ASSERT_EQ(unlink(path.c_str()), 0);
        check("without " + f.host);
        e2e::writeFile(path, f.host);
        ASSERT_EQ(rename(path.c_str(), tree.path("r/AAA " + f.host).c_str()), 0);   // sorts first
        check(f.host + " renamed to sort first");
        ASSERT_EQ(rename(tree.path("r/AAA " + f.host).c_str(), tree.path("r/zzz " + f.host).c_str()), 0);
        check(f.host + " renamed to sort last");
        ASSERT_EQ(rename(tree.path("r/zzz " + f.host).c_str(), path.c_str()), 0);
        check(f.host + " back");
    }
    // The day after the 2024 report is gone, its neighbour's alias still
    // erases that neighbour and nothing else.
    ASSERT_EQ(unlink(tree.path("r/Quarterly report 2024.xlsx").c_str()), 0);
    TreeState before = snapshot(tree.root);
    e2e::Run run;
    run.cwd = "r";
    run.args = {"-DE", "QUA~S9X8.XLS"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, crlf({"File    Deleting-- QUA~S9X8 XLS", "Rem Deleting-- QUA~S9X8 XLS", "1 file Noxels deleted."}));
    std::string kept = data;
    std::string dropped = padded("QUA~S9X8.XLS") + "  remark of Quarterly report 2025.xlsx\r\n";
    kept.erase(kept.find(dropped), dropped.size());
    EXPECT_EQ(withDataBytes(snapshot(tree.root), tree.root, "r/NOXEL.DAT"),
              expectedAfter(before, {"r/Quarterly report 2025.xlsx"}, "r/NOXEL.DAT", kept));
}

// Runs noxel on a terminal up to the erase question, changes the tree, answers
// Y and gives what the run showed after the question (CRs dropped) and its
// status.
struct Answered {
    std::string out;
    int status = -1;
};

Answered answerAfter(const e2e::Tree& tree, const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env, const std::function<void()>& change) {
    std::vector<std::string> argv = {NOXEL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    pty::Environment environment;
    environment.clear = true;
    environment.variables = {"PATH=/usr/bin:/bin", "HOME=" + tree.root, "LC_ALL=C", "TZ=UTC",
                             "NOXEL_DRIVES=C=" + tree.root};
    environment.variables.insert(environment.variables.end(), env.begin(), env.end());
    pty::Child child = pty::runProgram(argv, environment, cwd.empty() ? tree.root : tree.path(cwd));
    std::string shown = pty::readUntil(child, "Are you sure? <Y/N>:");
    EXPECT_NE(shown.find("Delete all files!.. Are you sure? <Y/N>:"), std::string::npos) << shown;
    change();
    pty::writeKeys(child, "y");
    Answered a;
    a.status = pty::wait(child);
    a.out = pty::readAvailable(child);
    std::erase(a.out, '\r');
    return a;
}

// The tree changes while the erase question waits: only the files listed are
// erased, as the host files they were, in the directory that was read.
TEST(FileIdentity, EraseRemovesWhatWasListed) {
    // clang-format off
    const struct {
        const char* name;
        std::vector<e2e::File> files;
        std::vector<std::string> args;
        std::string cwd;
        std::vector<std::string> env;
        std::function<void(const e2e::Tree&)> change;
        std::string out;                 // after the question
        std::vector<std::string> gone;   // of the tree as changed
        std::string dataPath;
        std::string after;
    } cases[] = {
        {"a file created while the question waits is not erased",
         {{"NOXEL.DAT", header}, {"longname_b.txt", "b"}, {"longname_c.txt", "c"}},
         {"-DE", "*.*"}, "", {},
         [](const e2e::Tree& t) { e2e::writeFile(t.path("longname_a.txt"), "a, never listed"); },
         "Y\nFile    Deleting-- LON~09MH TXT\nFile    Deleting-- LON~85MK TXT\nRem Deleting-- NOXEL    DAT\n"
         "1 file Noxels deleted.\n",
         {"longname_b.txt", "longname_c.txt"}, "NOXEL.DAT", ""},
        {"a listed file replaced by another is kept",
         {{"NOXEL.DAT", header + crlf({"A        TXT  a", "B        TXT  b"})}, {"A.TXT", "a"}, {"B.TXT", "b"}},
         {"-DE", "*.*"}, "", {},
         [](const e2e::Tree& t) {
             e2e::writeFile(t.path("B.new"), "a new B");
             rename(t.path("B.new").c_str(), t.path("B.TXT").c_str());
         },
         "Y\nFile    Deleting-- A        TXT\nFile    Keeping--  B        TXT (changed since listed)\n"
         "Rem Deleting-- NOXEL    DAT\nRem Deleting-- A        TXT\nRem Deleting-- B        TXT\n"
         "3 file Noxels deleted.\n",
         {"A.TXT"}, "NOXEL.DAT", ""},
        {"a listed file removed meanwhile is passed over",
         {{"NOXEL.DAT", header}, {"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}},
         {"-DE", "*.*"}, "", {},
         [](const e2e::Tree& t) { unlink(t.path("B.TXT").c_str()); },
         "Y\nFile    Deleting-- A        TXT\nFile    Keeping--  B        TXT (changed since listed)\n"
         "File    Deleting-- C        TXT\nRem Deleting-- NOXEL    DAT\n1 file Noxels deleted.\n",
         {"A.TXT", "C.TXT"}, "NOXEL.DAT", ""},
        {"the listed directory moved away and another put in its place",
         {{"NOTES/NOXEL.DAT", header + crlf({"A        TXT  a"})}, {"SUB/A.TXT", "listed"}},
         {"-DE", "C:\\SUB\\*.*"}, "", {"MAN=C:\\NOTES"},
         [](const e2e::Tree& t) {
             rename(t.path("SUB").c_str(), t.path("OLD").c_str());
             e2e::writeFile(t.path("SUB/A.TXT"), "not listed");
         },
         "Y\nFile    Deleting-- A        TXT\nRem Deleting-- A        TXT\n1 file Noxels deleted.\n",
         {"OLD/A.TXT"}, "NOTES/NOXEL.DAT", header},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, c.files);
        TreeState changed;
        Answered a = answerAfter(tree, c.args, c.cwd, c.env, [&] {
            c.change(tree);
            changed = snapshot(tree.root);
        });
        EXPECT_EQ(a.out, c.out);
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(withDataBytes(snapshot(tree.root), tree.root, c.dataPath),
                  expectedAfter(changed, c.gone, c.dataPath, c.after));
    }
}

}  // namespace
