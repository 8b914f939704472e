// Host paths given whole to the program: a command-line word beginning with
// '/' that names an existing host path is the file pattern in its DOS
// form through the drive map (the longest root first; on no drive a path not
// found), every other such word is options as it always was; MAN given as a
// host directory is used by its DOS path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

using txt::crlf;

// Drive C is one temporary tree, drive E a directory inside it, drive D a
// second tree; a third tree lies on no drive.
struct HostPathRuns : testing::Test {
    e2e::Tree c, d, out;

    void SetUp() override {
        e2e::createFiles(c.root, {{"sub/a.txt", "a"},
                                  {"sub/b.txt", "bb"},
                                  {"sub/c.doc", "c"},
                                  {"Long Directory Name/f.txt", "f"},
                                  {"inner/x/y.txt", "y"},
                                  {"notes/NOXEL.DAT", crlf({"NOXEL    DAT  (comment file)", "A        TXT  remark of a"})},
                                  {"empty/", ""},
                                  {"日本/メモ.txt", "m"},
                                  {"表/k.txt", "k"}});   // CP932 95 5C: a trail byte that looks like a backslash
        e2e::createFiles(d.root, {{"notes.txt", "n"},
                                  {"NOXEL.DAT", crlf({"NOXEL    DAT  (comment file)", "A        TXT  on drive D",
                                                      "NOTES    TXT  on drive D"})}});
        e2e::createFiles(out.root, {{"o.txt", "o"}});
    }

    std::string drives() const { return "C=" + c.root + ";D=" + d.root + ";E=" + c.root + "/inner"; }

    // A text with {C}, {D} and {OUT} standing for the trees' host paths.
    std::string expand(std::string text) const {
        const std::pair<std::string, std::string> names[] = {{"{C}", c.root}, {"{D}", d.root}, {"{OUT}", out.root}};
        for (const auto& [name, value] : names) {
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }

    e2e::Result run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env = {},
                    const std::string& input = "N") {
        e2e::Run r;
        r.drives = drives();
        for (const auto& a : args) r.args.push_back(expand(a));
        for (const auto& [name, value] : env) r.env.emplace_back(name, expand(value));
        r.input = input;
        return e2e::runNoxel(c.root, r);
    }

    std::string usage() { return run({"-h"}).out; }
};

std::string declined(const std::string& dataFile) { return dataFile + " not found. Create? <Y/N>N\r\n"; }

TEST_F(HostPathRuns, HostPathsAreFilePatterns) {
    const std::string subContents = crlf({".           \\ *", "..          \\ *"});
    // clang-format off
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string out;
        int status;
    } cases[] = {
        // A directory named without '/' is its own entry, with '/' its contents.
        {{"-S", "{C}/sub"}, {}, declined("C:\\NOXEL.DAT") + crlf({"SUB         \\ *"}), 0},
        {{"-S", "{C}/sub/"}, {}, declined("C:\\SUB\\NOXEL.DAT") + subContents +
                                     crlf({"A        TXT  *", "B        TXT  *", "C        DOC  *"}), 0},
        {{"{C}/sub/b.txt", "-s"}, {}, declined("C:\\SUB\\NOXEL.DAT") + crlf({"B        TXT  *"}), 0},
        // A pattern in an existing directory, in either case.
        {{"-S", "{C}/sub/*.TXT"}, {}, declined("C:\\SUB\\NOXEL.DAT") + crlf({"A        TXT  *", "B        TXT  *"}), 0},
        {{"-S", "{C}/sub/*.txt"}, {}, declined("C:\\SUB\\NOXEL.DAT") + crlf({"A        TXT  *", "B        TXT  *"}), 0},
        {{"-S", "{C}/sub/nothing.here"}, {}, "No file(s) found\r\n", 11},
        // A long-named directory is reached through its alias.
        {{"-SN", "{C}/Long Directory Name/"}, {}, subContents + crlf({"F        TXT  *"}), 0},
        // The second drive, with its own data file.
        {{"-S", "{D}/notes.txt"}, {}, crlf({"NOTES    TXT  on drive D"}), 0},
        {{"-S", "{D}"}, {}, crlf({"NOTES    TXT  on drive D", "NOXEL    DAT  (comment file)"}), 0},
        // Drive E lies inside C: the longest root holds it.
        {{"-S", "{C}/inner"}, {}, declined("E:\\NOXEL.DAT") + crlf({"X           \\ *"}), 0},
        {{"-S", "{C}/inner/x/"}, {}, declined("E:\\X\\NOXEL.DAT") + subContents + crlf({"Y        TXT  *"}), 0},
        // Double-byte names: Shift_JIS in the C locale, UTF-8 on a UTF-8 locale.
        {{"-S", "{C}/日本/*.txt"}, {}, declined("C:\\\x93\xfa\x96\x7b\\NOXEL.DAT") + crlf({"\x83\x81\x83\x82     TXT  *"}), 0},
        {{"-S", "{C}/日本/*.txt"}, {{"LC_ALL", "C.UTF-8"}}, "C:\\日本\\NOXEL.DAT not found. Create? <Y/N>N\nメモ     TXT  *\n", 0},
        {{"-S", "{C}/表/*.txt"}, {}, declined("C:\\\x95\x5c\\NOXEL.DAT") + crlf({"K        TXT  *"}), 0},
        // On no drive, or with a pattern no DOS path can hold: a path not found.
        {{"-S", "{OUT}"}, {}, "Path not found\r\n", 3},
        {{"-S", "{OUT}/o.txt"}, {}, "Path not found\r\n", 3},
        {{"-S", "{OUT}/*.TXT"}, {}, "Path not found\r\n", 3},
        {{"-S", "{C}/sub/a\\b"}, {}, "Path not found\r\n", 3},
        {{"-S", "{C}/sub/c:*"}, {}, "Path not found\r\n", 3},
    };
    // clang-format on
    for (const auto& k : cases) {
        std::string label;
        for (const auto& a : k.args) label += " [" + a + "]";
        e2e::Result r = run(k.args, k.env);
        EXPECT_EQ(r.out, k.out) << label;
        EXPECT_EQ(r.status, k.status) << label;
    }
    // A host path is one file pattern like any other.
    e2e::Result twice = run({"{C}/sub/", "x.txt"});
    EXPECT_EQ(twice.out, "Wrong parameter\r\n" + usage());
    EXPECT_EQ(twice.status, 5);
}

// A pattern with blanks, in a directory of a host path, selects by host name
// as the same pattern given from the current directory does.
TEST_F(HostPathRuns, PatternWithBlanksInAHostPath) {
    e2e::createFiles(c.root, {{"talks/meeting notes.txt", "1"}, {"talks/meeting plan.txt", "2"}, {"talks/other.txt", "3"}});
    for (const char* mask : {"meeting *", "meeting notes.txt", "Meeting*.TXT"}) {
        e2e::Result relative = run({"-SN", std::string("talks/") + mask});
        e2e::Result absolute = run({"-SN", std::string("{C}/talks/") + mask});
        EXPECT_EQ(absolute.out, relative.out) << mask;
        EXPECT_EQ(absolute.status, 0) << mask << absolute.out;
        EXPECT_EQ(absolute.out.find("OTHER"), std::string::npos) << mask;
    }
}

// The entry of a long-named directory shows the alias the scan gives it.
TEST_F(HostPathRuns, OwnEntryOfALongNamedDirectory) {
    e2e::Result contents = run({"-SN", "{C}/"});
    std::string expectedLine;
    std::size_t start = 0;
    for (std::size_t end = contents.out.find("\r\n"); end != std::string::npos; end = contents.out.find("\r\n", start)) {
        std::string line = contents.out.substr(start, end - start + 2);
        if (line.find('~') != std::string::npos) expectedLine = line;
        start = end + 2;
    }
    ASSERT_FALSE(expectedLine.empty()) << contents.out;
    e2e::Result own = run({"-SN", "{C}/Long Directory Name"});
    EXPECT_EQ(own.out, expectedLine);
    EXPECT_EQ(own.status, 0);
}

// A word beginning with '/' that names nothing on the host is options, byte
// for byte as the same word beginning with '-'.
TEST_F(HostPathRuns, OtherSlashWordsAreOptions) {
    // A root-level name made only of option letters that is surely not there.
    std::mt19937 random(std::random_device{}());
    const std::string letters = "CFJNOSTWX";
    std::string missing;
    struct stat st;
    do {
        missing = "/noxel-";
        for (int i = 0; i < 6; ++i) missing += letters[random() % letters.size()];
    } while (lstat(missing.c_str(), &st) == 0);
    std::vector<std::string> words = {missing, "/", "/.", "/..", "/S/F", "{C}/nothere/x", "{C}/sub/a.txt/", "/-x", "/ceda"};
    for (const std::string& word : words) {
        std::string host = expand(word);
        std::string dir = host.substr(0, host.rfind('/') + 1);
        bool there = host.size() > 1 && lstat(host.c_str(), &st) == 0 && word != "/." && word != "/..";
        if (there || (dir.size() > 1 && lstat(dir.c_str(), &st) == 0)) continue;   // there on this host
        std::string dashed = "-" + host.substr(1);
        e2e::Result asSlash = run({word, "-S"});
        // A dashed word that begins with "--" is a long option: /-x stays the
        // letters - and X, which --x is not.
        if (dashed.rfind("--", 0) != 0) {
            e2e::Result asDash = run({dashed, "-S"});
            EXPECT_EQ(asSlash.out, asDash.out) << word;
            EXPECT_EQ(asSlash.status, asDash.status) << word;
        }
        if (word == missing || word == "/" || word == "/-x") {
            EXPECT_EQ(asSlash.status, 0) << word << asSlash.out;
        }
    }
}

// A root-level directory whose name is made only of option letters is listed
// when it is there: the path wins.
TEST_F(HostPathRuns, ExistingPathOfOptionLettersIsListed) {
    std::mt19937 random(std::random_device{}());
    const std::string letters = "ACDEFIJLNOPSTWXY";
    std::string dir;
    for (int tries = 0;; ++tries) {
        dir = "/noxel-";
        for (int i = 0; i < 6; ++i) dir += letters[random() % letters.size()];
        if (mkdir(dir.c_str(), 0755) == 0) break;
        if (errno != EEXIST || tries > 20) GTEST_SKIP() << "cannot make a directory at the host root";
    }
    struct Removed {
        std::string path;
        ~Removed() { e2e::removeTree(path); }
    } removed{dir};
    e2e::writeFile(dir + "/one.txt", "1");
    for (const std::string& word : {dir, dir + "/", dir + "/*.txt"}) {
        e2e::Run r;
        r.drives = drives() + ";F=" + dir;
        r.args = {"-S", word};
        r.input = "N";
        e2e::Result listed = e2e::runNoxel(c.root, r);
        EXPECT_EQ(listed.out, declined("F:\\NOXEL.DAT") + crlf({"ONE      TXT  *"})) << word;
        EXPECT_EQ(listed.status, 0) << word;
    }
    // On no drive it is a path not found, not options.
    e2e::Result unmapped = run({"-S", dir});
    EXPECT_EQ(unmapped.out, "Path not found\r\n");
    EXPECT_EQ(unmapped.status, 3);
}

// Behind a directory the user may not search, whether a path is there cannot
// be told: it is a path not found, never options.
TEST_F(HostPathRuns, PathBehindALockedDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    e2e::createFiles(c.root, {{"locked/inside/z.txt", "z"}});
    chmod(c.path("locked").c_str(), 0700);
    for (const char* word : {"{C}/locked/inside/", "{C}/locked/inside/*.TXT", "{C}/locked/ceda"}) {
        e2e::Run r;
        r.drives = drives();
        r.args = {"-S", expand(word)};
        r.unprivileged = true;
        e2e::Result result = e2e::runNoxel(c.root, r);
        EXPECT_EQ(result.out, "Path not found\r\n") << word;
        EXPECT_EQ(result.status, 3) << word;
    }
}

// A deep host path is taken whole, however long its DOS form: the data file
// goes where the path leads, never into a directory of a cut path.
TEST_F(HostPathRuns, LongDosFormsAreKeptWhole) {
    auto deep = [](int levels) {
        std::string host, dos = "C:";
        for (int i = 0; i < levels; ++i) {
            host += "/d123456" + std::to_string(i);
            dos += "\\D123456" + std::to_string(i);
        }
        return std::make_pair(host, dos);
    };
    // The question is cut to 80 bytes, as every question is.
    auto question = [](const std::string& dataFile, char answer) {
        return (dataFile + " not found. Create? <Y/N>").substr(0, 80) + answer + "\r\n";
    };
    e2e::createFiles(c.root, {{deep(10).first.substr(1) + "/", ""}});
    const std::string dots = crlf({".           \\ *", "..          \\ *"});
    e2e::Result listed = run({"-S", "{C}" + deep(9).first + "/"}, {}, "Y");
    EXPECT_EQ(listed.out, question(deep(9).second + "\\NOXEL.DAT", 'Y') + dots + crlf({"D1234569    \\ *"}));
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(e2e::readFile(c.path(deep(9).first.substr(1) + "/NOXEL.DAT")), crlf({"NOXEL    DAT  (comment file)"}));
    // MAN as deep: the data file is created there.
    e2e::Result man = run({"-S", "sub/a.txt"}, {{"MAN", "{C}" + deep(10).first}}, "Y");
    EXPECT_EQ(man.out, question(deep(10).second + "\\NOXEL.DAT", 'Y') + crlf({"A        TXT  *"}));
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(e2e::readFile(c.path(deep(10).first.substr(1) + "/NOXEL.DAT")), crlf({"NOXEL    DAT  (comment file)"}));
    // Nothing was made anywhere else.
    EXPECT_FALSE(e2e::exists(c.path("NOXEL.DAT")));
    EXPECT_FALSE(e2e::exists(c.path("sub/NOXEL.DAT")));
}

TEST_F(HostPathRuns, ManAsAHostPath) {
    const struct {
        const char* what;
        std::string man;
        std::string input;
        std::string out;
        int status;
    } cases[] = {
        {"a directory", "{C}/notes", "", crlf({"A        TXT  remark of a"}), 0},
        {"a directory with '/'", "{C}/notes/", "", crlf({"A        TXT  remark of a"}), 0},
        {"a drive root", "{D}", "", crlf({"A        TXT  on drive D"}), 0},
        {"the longest root", "{C}/inner/x", "N", declined("E:\\X\\NOXEL.DAT") + crlf({"A        TXT  *"}), 0},
        {"ending in a trail byte 0x5C", "{C}/表", "N", declined("C:\\\x95\x5c\\NOXEL.DAT") + crlf({"A        TXT  *"}), 0},
        {"on no drive", "{OUT}", "", "Path not found\r\n", 3},
        // Not a directory there: as a DOS path, as it always was.
        {"a missing directory", "{C}/nothere", "", "{C}/nothere\\NOXEL.DAT\r\nPath not found\r\n", 3},
        {"a file", "{C}/sub/a.txt", "", "{C}/sub/a.txt\\NOXEL.DAT\r\nPath not found\r\n", 3},
    };
    for (const auto& k : cases) {
        e2e::Result r = run({"-S", "sub/a.txt"}, {{"MAN", k.man}}, k.input);
        EXPECT_EQ(r.out, expand(k.out)) << k.what;
        EXPECT_EQ(r.status, k.status) << k.what;
    }
    // The data file is created where MAN points.
    e2e::Result created = run({"-S", "sub/a.txt"}, {{"MAN", "{C}/empty"}}, "Y");
    EXPECT_EQ(created.out, "C:\\EMPTY\\NOXEL.DAT not found. Create? <Y/N>Y\r\n" + crlf({"A        TXT  *"}));
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(e2e::readFile(c.path("empty/NOXEL.DAT")), crlf({"NOXEL    DAT  (comment file)"}));
    EXPECT_FALSE(e2e::exists(c.path("NOXEL.DAT")));
    EXPECT_FALSE(e2e::exists(c.path("sub/NOXEL.DAT")));
    // Option C still sets MAN aside.
    e2e::Result cancelled = run({"-S", "-C", "sub/a.txt"}, {{"MAN", "{C}/notes"}});
    EXPECT_EQ(cancelled.out, declined("SUB/NOXEL.DAT") + crlf({"A        TXT  *"}));
}

}  // namespace
