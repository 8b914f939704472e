// The installed tree: `cmake --install` of this build, into a DESTDIR and
// under a prefix of its own, gives the programs, their manual pages and the
// copyright file and nothing else; the installed program is the one that was
// built, and the installed manual pages lint clean.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "session/options.h"
#include "support/capture.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Runs a command (looked up in PATH) with exactly the given environment,
// under the umask given; standard error goes with standard output.
capture::Output runCommand(const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::string& cwd = "", mode_t mask = 022) {
    return capture::run([&] {
        dup2(1, 2);
        umask(mask);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    });
}

const std::string basePath = "PATH=/usr/local/bin:/usr/bin:/bin";

// One install at a time: `cmake --install` writes its manifest into the
// build directory, and the tests of this file run in parallel processes.
struct InstallLock {
    int fd = open(NOXEL_BUILD_DIR "/install-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    InstallLock() {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~InstallLock() {
        if (fd >= 0) close(fd);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
};

// Installs this build under `prefix`, below `destdir` when it is not empty.
capture::Output install(const std::string& destdir, const std::string& prefix, mode_t mask = 022) {
    InstallLock lock;
    std::vector<std::string> env = {basePath, "HOME=/nonexistent"};
    if (!destdir.empty()) env.push_back("DESTDIR=" + destdir);
    return runCommand({NOXEL_CMAKE, "--install", NOXEL_BUILD_DIR, "--prefix", prefix}, env, "", mask);
}

std::vector<std::string> split(const std::string& list, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) end = list.size();
        if (end > start) parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Every file, link and directory below root, as paths relative to it; a
// directory ends in '/'.
std::set<std::string> treeOf(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Lexically: fs::relative would follow a link to what it names.
        std::string relative = entry.path().lexically_relative(root).string();
        paths.insert(entry.is_directory() && !entry.is_symlink() ? relative + "/" : relative);
    }
    return paths;
}

// The manual pages that the sources hold, as installed paths below the
// prefix: man/NAME.N.in becomes share/man/manN/NAME.N.gz.
std::vector<std::string> expectedManualPages() {
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(NOXEL_SOURCE_DIR "/man")) {
        std::string name = entry.path().filename().string();
        if (name.size() < 5 || name.compare(name.size() - 3, 3, ".in") != 0) continue;
        std::string page = name.substr(0, name.size() - 3);
        char section = page.back();
        if (section < '1' || section > '8' || page[page.size() - 2] != '.') continue;
        pages.push_back(std::string("share/man/man") + section + "/" + page + ".gz");
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Where each shell looks for completions, below the prefix.
std::string completionDir(const std::string& shell) {
    if (shell == "bash") return "share/bash-completion/completions";
    if (shell == "zsh") return "share/zsh/vendor-completions";
    return "share/fish/vendor_completions.d";
}

// The second names of programs and of shared manual pages, installed as
// links: each LINK=PROGRAM as bin/LINK -> PROGRAM, each LINK.N=PAGE.N beside
// PAGE.N.gz, as share/man/manN/LINK.N.gz -> PAGE.N.gz.
struct InstalledLink {
    std::string path;     // below the prefix
    std::string target;   // what the link says
};
std::vector<InstalledLink> expectedLinks() {
    std::vector<InstalledLink> links;
    for (const auto& word : split(NOXEL_PROGRAM_LINKS, ' ')) {
        std::size_t eq = word.find('=');
        links.push_back({"bin/" + word.substr(0, eq), word.substr(eq + 1)});
    }
    for (const auto& word : split(NOXEL_MAN_LINKS, ' ')) {
        std::size_t eq = word.find('=');
        std::string link = word.substr(0, eq), page = word.substr(eq + 1);
        links.push_back({std::string("share/man/man") + link.back() + "/" + link + ".gz", page + ".gz"});
    }
    // A second name of a program completes as its program does, in the
    // shells that load a completion by the command's name.
    for (const auto& word : split(NOXEL_PROGRAM_LINKS, ' ')) {
        std::size_t eq = word.find('=');
        std::string link = word.substr(0, eq), program = word.substr(eq + 1);
        links.push_back({completionDir("bash") + "/" + link, program});
        links.push_back({completionDir("fish") + "/" + link + ".fish", program + ".fish"});
    }
    return links;
}

// What an install under prefix (relative to the tree's root) must hold,
// directories included, and nothing more.
std::set<std::string> expectedTree(const std::string& prefix) {
    std::set<std::string> files;
    for (const auto& program : split(NOXEL_PROGRAMS, ' ')) files.insert(prefix + "/bin/" + program);
    for (const auto& page : expectedManualPages()) files.insert(prefix + "/" + page);
    for (const auto& link : expectedLinks()) files.insert(prefix + "/" + link.path);
    files.insert(prefix + "/share/doc/noxel/copyright");
    files.insert(prefix + "/share/doc/noxel/changelog.gz");
    for (const char* shell : {"bash", "zsh", "fish"}) {
        for (const auto& entry : fs::directory_iterator(NOXEL_SOURCE_DIR "/packaging/completions/" + std::string(shell))) {
            files.insert(prefix + "/" + completionDir(shell) + "/" + entry.path().filename().string());
        }
    }
    std::set<std::string> tree = files;
    for (const auto& f : files) {
        for (fs::path p = fs::path(f).parent_path(); !p.empty(); p = p.parent_path()) tree.insert(p.string() + "/");
    }
    return tree;
}

// Whether a program of that name is in the PATH the tests give their commands.
bool onPath(const std::string& name) {
    for (const auto& dir : split(basePath.substr(5), ':')) {
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool executable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

TEST(Install, DestdirAndPrefixHoldTheProgramsManualPagesAndCopyrightOnly) {
    ASSERT_FALSE(expectedManualPages().empty()) << "no manual page in " NOXEL_SOURCE_DIR "/man";
    e2e::Tree dest;
    capture::Output ran = install(dest.root, "/usr");
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(treeOf(dest.root), expectedTree("usr"));
    for (const auto& program : split(NOXEL_PROGRAMS, ' ')) {
        EXPECT_TRUE(executable(dest.path("usr/bin/" + program))) << program;
    }
    // The companions are the programs built, not their test builds.
    for (const char* built : {NOXEL_MV_BINARY, NOXEL_CP_BINARY}) {
        std::string name = fs::path(built).filename().string();
        EXPECT_TRUE(executable(dest.path("usr/bin/" + name))) << name;
        EXPECT_EQ(e2e::readFile(dest.path("usr/bin/" + name)), e2e::readFile(built)) << name;
    }
    for (const auto& link : expectedLinks()) {
        std::string path = dest.path("usr/" + link.path);
        SCOPED_TRACE(link.path);
        ASSERT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path).string(), link.target);
        EXPECT_TRUE(fs::is_regular_file(path));   // it leads to the installed file
    }
    EXPECT_EQ(e2e::readFile(dest.path("usr/share/doc/noxel/copyright")),
              e2e::readFile(NOXEL_SOURCE_DIR "/packaging/copyright"));
    capture::Output changelog = runCommand({"gzip", "-dc", dest.path("usr/share/doc/noxel/changelog.gz")}, {basePath});
    EXPECT_EQ(changelog.status, 0);
    EXPECT_EQ(changelog.out, e2e::readFile(NOXEL_SOURCE_DIR "/packaging/changelog"));
}

// Whatever the installer's umask, every directory the install makes can be
// read and searched by everyone (0755) and every file read (0644, programs
// 0755), so that other users can run the programs and read their pages; a
// directory that was there keeps its mode.
TEST(Install, ModesAreTheSameUnderAnyUmask) {
    for (mode_t mask : {022, 077, 027, 002}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        e2e::Tree dest;
        ASSERT_EQ(mkdir(dest.path("usr").c_str(), 0750), 0);
        capture::Output ran = install(dest.root, "/usr", mask);
        ASSERT_EQ(ran.status, 0) << ran.out;
        std::set<std::string> programs;
        for (const auto& program : split(NOXEL_PROGRAMS, ' ')) programs.insert("usr/bin/" + program);
        for (const auto& entry : fs::recursive_directory_iterator(dest.root)) {
            std::string relative = entry.path().lexically_relative(dest.root).string();
            struct stat st;
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0) << relative;
            mode_t mode = st.st_mode & 07777;
            if (S_ISLNK(st.st_mode)) continue;
            if (relative == "usr") {
                EXPECT_EQ(mode, 0750u) << relative;
            } else if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(mode, 0755u) << relative;
            } else {
                EXPECT_EQ(mode, programs.count(relative) ? 0755u : 0644u) << relative;
            }
        }
    }
}

TEST(Install, PrefixAloneInstallsBelowIt) {
    e2e::Tree dest;
    capture::Output ran = install("", dest.root + "/opt/noxel");
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(treeOf(dest.root), expectedTree("opt/noxel"));
}

TEST(Install, InstalledProgramIsTheBuiltOne) {
    e2e::Tree dest;
    capture::Output ran = install(dest.root, "/usr");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::string installed = dest.path("usr/bin/noxel");

    // The usage screen, byte for byte, with the project's version in the banner.
    e2e::Tree work;
    std::vector<std::string> env = {basePath, "LC_ALL=C", "TZ=UTC", "NOXEL_DRIVES=C=" + work.root};
    capture::Output built = runCommand({NOXEL_BINARY, "-H"}, env, work.root);
    capture::Output fromInstall = runCommand({installed, "-H"}, env, work.root);
    EXPECT_EQ(built.status, 1);
    EXPECT_EQ(fromInstall.status, 1);
    EXPECT_EQ(fromInstall.out, built.out);
    EXPECT_NE(fromInstall.out.find("\r\nNOXEL version " NOXEL_VERSION "  "), std::string::npos) << fromInstall.out;

    // A listing with remarks, the same from both.
    e2e::writeFile(work.path("NOXEL.DAT"), txt::crlf({"NOXEL    DAT  (comment file)", "NOTES    TXT  a remark"}));
    e2e::writeFile(work.path("notes.txt"), "x");
    e2e::setTime(work.path("notes.txt"), 2024, 5, 6, 7, 8);
    e2e::setTime(work.path("NOXEL.DAT"), 2024, 5, 6, 7, 9);
    built = runCommand({NOXEL_BINARY}, env, work.root);
    fromInstall = runCommand({installed}, env, work.root);
    EXPECT_EQ(fromInstall.status, 0);
    EXPECT_EQ(fromInstall.out, built.out);
    EXPECT_EQ(fromInstall.out, txt::crlf({"NOTES    TXT       1 05-06-24 07:08a a remark",
                                          "NOXEL    DAT      54 05-06-24 07:09a (comment file)"}));
}

TEST(Install, ManualPagesLintClean) {
    e2e::Tree dest;
    capture::Output ran = install(dest.root, "/usr");
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::vector<std::string> env = {basePath, "LC_ALL=C"};
    if (!onPath("mandoc")) GTEST_SKIP() << "mandoc is not installed (Debian package mandoc)";
    for (const auto& page : expectedManualPages()) {
        std::string path = dest.path("usr/" + page);
        SCOPED_TRACE(page);
        // mandoc reads the compressed page itself; lint reports style too.
        capture::Output lint = runCommand({"mandoc", "-T", "lint", path}, env);
        EXPECT_EQ(lint.status, 0);
        EXPECT_EQ(lint.out, "");
        // The build has put the project's version into the title line.
        capture::Output text = runCommand({"gzip", "-dc", path}, env);
        ASSERT_EQ(text.status, 0);
        EXPECT_NE(text.out.find("\"noxel " NOXEL_VERSION "\""), std::string::npos);
        // groff, which man uses to show it, warns of nothing either.
        if (onPath("groff")) {
            capture::Output groff = runCommand({"sh", "-c", "gzip -dc \"$0\" | groff -t -ww -z -man", path}, env);
            EXPECT_EQ(groff.status, 0);
            EXPECT_EQ(groff.out, "");
        }
        std::smatch left;
        EXPECT_FALSE(std::regex_search(text.out, left, std::regex("@[A-Za-z_][A-Za-z_0-9]*@"))) << left.str();
    }
}

// ---- Shell completions -------------------------------------------------------
// Each shell loads the installed completions from where it looks for them
// (bash-completion and fish from XDG_DATA_DIRS, zsh from its fpath) and is
// asked for the completions of a partial word, by the scripts of
// tests/install/shells/.

// The option letters the program takes (upper case), as its parser says.
std::vector<char> optionLetters() {
    std::vector<char> letters;
    for (int c = 0x21; c < 0x7f; ++c) {
        if (c == '-' || c == '/' || (c >= 'a' && c <= 'z')) continue;   // word starts; letters are upper-cased
        OptionSet options;
        setDefaultOptions(options);
        OptionOutcome outcome;
        applyOption(static_cast<char>(c), outcome, options);
        if (outcome != optionUnknown) letters.push_back(static_cast<char>(c));
    }
    return letters;
}

struct CompletionCase {
    std::string line;                    // the command line, its last word completed
    std::set<std::string> expected;      // the candidates, exactly
    std::set<std::string> among = {};    // or: candidates that must be among them
    std::set<std::string> notAmong = {};
};

// The candidates that the shell gives for the last word of line, run in a
// tree of its own with the install on PATH; empty with the reason in failure.
std::set<std::string> completions(const std::string& shell, const std::string& dest, const std::string& line,
                                  std::string& failure) {
    e2e::Tree work;
    e2e::createFiles(work.root, {{"notes one.txt", ""}, {"notes2.txt", ""}, {"docs/"}});
    std::vector<std::string> env = {"PATH=" + dest + "/usr/bin:/usr/local/bin:/usr/bin:/bin",
                                    "XDG_DATA_DIRS=" + dest + "/usr/share", "HOME=/nonexistent", "LC_ALL=C.UTF-8",
                                    "TERM=dumb"};
    std::string scripts = NOXEL_SOURCE_DIR "/tests/install/shells/";
    capture::Output ran;
    if (shell == "bash") {
        ran = runCommand({"bash", "--norc", "--noprofile", scripts + "complete.bash", line}, env, work.root);
    } else if (shell == "zsh") {
        ran = runCommand({"zsh", "-f", scripts + "complete.zsh", dest + "/usr/" + completionDir("zsh"), line}, env,
                         work.root);
    } else {
        ran = runCommand({"fish", "--no-config", "-c", "set -p fish_complete_path $XDG_DATA_DIRS/fish/vendor_completions.d; "
                                                       "complete -C $argv[1]",
                          line},
                         env, work.root);
    }
    std::set<std::string> candidates;
    if (ran.status != 0) {
        failure = shell + " exited " + std::to_string(ran.status) + ": " + ran.out;
        return candidates;
    }
    for (const auto& candidate : split(ran.out, '\n')) {
        candidates.insert(candidate.substr(0, candidate.find('\t')));   // fish: the description after a tab
    }
    return candidates;
}

void checkCompletions(const std::string& shell) {
    if (!onPath(shell)) GTEST_SKIP() << shell << " is not installed";
    if (shell == "bash" && access("/usr/share/bash-completion/bash_completion", R_OK) != 0) {
        GTEST_SKIP() << "bash-completion is not installed";
    }
    e2e::Tree dest;
    capture::Output ran = install(dest.root, "/usr");
    ASSERT_EQ(ran.status, 0) << ran.out;

    // Every option letter after -, and after the letters already in the
    // word; bash writes those the shell treats specially escaped, fish and
    // zsh insert them so themselves.
    std::set<std::string> afterDash, afterV;
    for (char c : optionLetters()) {
        std::string letter(1, c);
        if (shell == "bash" && std::string("*?\\!").find(c) != std::string::npos) letter = "\\" + letter;
        afterDash.insert("-" + letter);
        if (shell != "fish" || c != 'V') afterV.insert("-V" + letter);   // fish offers no letter twice
    }
    ASSERT_GT(afterDash.size(), 20u);
    bool escapes = shell == "zsh";   // zsh's candidates come as they are inserted
    std::set<std::string> files = {escapes ? "notes\\ one.txt" : "notes one.txt", "notes2.txt"};
    const std::set<std::string> common = {"-i", "-n", "-f", "-v", "-C", "--help"};
    std::set<std::string> copyOnly = {"-r", "-R"};
    std::vector<CompletionCase> cases = {
        {"noxel -", afterDash},
        {"noxel -V", afterV},
        {"noxel no", files},
        {"noxel d", {shell == "fish" ? "docs/" : "docs"}},   // bash and zsh add the / as they insert it
        {"noxel-mv no", files},
        {"noxel-mv -", {}, common, copyOnly},
        {"noxel-cp -", {}, copyOnly},
        {"noxel-find -", {}, {"-r", "-l", "-E", "-i", "-C", "--orphans", "--delete", "--all-served", "--help"}},
    };
    // A mask is quoted, so that noxel gets it whole; fish closes the quote
    // of a mask begun with one, and shows the mask as it will stand.
    if (shell == "fish") {
        cases.push_back({"noxel '*.TX", {"*.TX"}});
    } else {
        cases.push_back({"noxel *.TX", {"'*.TX'"}});
        cases.push_back({"noxel 'no*", {"'no*'"}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(shell + ": " + c.line);
        std::string failure;
        std::set<std::string> got = completions(shell, dest.root, c.line, failure);
        ASSERT_EQ(failure, "");
        if (c.among.empty() && c.notAmong.empty()) {
            EXPECT_EQ(got, c.expected);
        }
        for (const auto& wanted : c.among) EXPECT_EQ(got.count(wanted), 1u) << wanted;
        for (const auto& unwanted : c.notAmong) EXPECT_EQ(got.count(unwanted), 0u) << unwanted;
    }
}

TEST(Completion, Bash) { checkCompletions("bash"); }
TEST(Completion, Zsh) { checkCompletions("zsh"); }
TEST(Completion, Fish) { checkCompletions("fish"); }

}  // namespace
