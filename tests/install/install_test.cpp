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

#include "support/capture.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Runs a command (looked up in PATH) with exactly the given environment;
// standard error goes with standard output.
capture::Output runCommand(const std::vector<std::string>& args, const std::vector<std::string>& env,
                           const std::string& cwd = "") {
    return capture::run([&] {
        dup2(1, 2);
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
capture::Output install(const std::string& destdir, const std::string& prefix) {
    InstallLock lock;
    std::vector<std::string> env = {basePath, "HOME=/nonexistent"};
    if (!destdir.empty()) env.push_back("DESTDIR=" + destdir);
    return runCommand({NOXEL_CMAKE, "--install", NOXEL_BUILD_DIR, "--prefix", prefix}, env);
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

// The second names of shared manual pages, installed as links: each LINK.N
// beside PAGE.N.gz, as share/man/manN/LINK.N.gz -> PAGE.N.gz.
struct ManLink {
    std::string path;     // below the prefix
    std::string target;   // what the link says
};
std::vector<ManLink> expectedManLinks() {
    std::vector<ManLink> links;
    for (const auto& word : split(NOXEL_MAN_LINKS, ' ')) {
        std::size_t eq = word.find('=');
        std::string link = word.substr(0, eq), page = word.substr(eq + 1);
        links.push_back({std::string("share/man/man") + link.back() + "/" + link + ".gz", page + ".gz"});
    }
    return links;
}

// What an install under prefix (relative to the tree's root) must hold,
// directories included, and nothing more.
std::set<std::string> expectedTree(const std::string& prefix) {
    std::set<std::string> files;
    for (const auto& program : split(NOXEL_PROGRAMS, ' ')) files.insert(prefix + "/bin/" + program);
    for (const auto& page : expectedManualPages()) files.insert(prefix + "/" + page);
    for (const auto& link : expectedManLinks()) files.insert(prefix + "/" + link.path);
    files.insert(prefix + "/share/doc/noxel/copyright");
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
        EXPECT_EQ(e2e::readFile(dest.path("usr/bin/" + name)), e2e::readFile(built)) << name;
    }
    for (const auto& link : expectedManLinks()) {
        std::string path = dest.path("usr/" + link.path);
        SCOPED_TRACE(link.path);
        ASSERT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path).string(), link.target);
        EXPECT_TRUE(fs::is_regular_file(path));   // it leads to the installed page
    }
    EXPECT_EQ(e2e::readFile(dest.path("usr/share/doc/noxel/copyright")),
              e2e::readFile(NOXEL_SOURCE_DIR "/packaging/copyright"));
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

}  // namespace
