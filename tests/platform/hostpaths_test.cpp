// Host paths in their DOS form through the drive map: entries, directories
// and patterns, the longest root first, links on the way and at the end,
// ".." parts, relative paths, and the paths that have no DOS form.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/fixture.h"
#include "platform/host_listings.h"
#include "platform/host_names.h"
#include "platform/hostops.h"

namespace {

struct HostPaths : PlatformTree {
    // The DOS form of a host path given relative to the tree ("@" stands for
    // the tree's root), or "error N".
    std::string dosForm(const std::string& hostPath) {
        std::string path = hostPath;
        for (std::size_t at = path.find('@'); at != std::string::npos; at = path.find('@')) {
            path.replace(at, 1, tree.root);
        }
        std::string dos;
        int rc = dosHostToDosPath(path, dos);
        if (rc != 0) return "error " + std::to_string(rc) + (dos.empty() ? "" : " with " + dos);
        return dos;
    }
};

TEST_F(HostPaths, FormsThroughTheDriveMap) {
    file("c/sub/a.txt");
    file("c/sub/Mixed Case.Txt");
    file("c/README.TXT");
    dir("c/inner/x");
    file("d/notes.txt");
    file("outside/o.txt");
    dir("real-d");
    ASSERT_EQ(symlink((tree.root + "/outside").c_str(), tree.path("c/out-link").c_str()), 0);
    ASSERT_EQ(symlink((tree.root + "/real-d").c_str(), tree.path("d-link").c_str()), 0);
    ASSERT_EQ(symlink("sub/a.txt", tree.path("c/a-link").c_str()), 0);
    // E lies inside C; F is given through a link to its directory.
    useDrives("C=" + tree.path("c") + ";D=" + tree.path("d") + ";E=" + tree.path("c/inner") + ";F=" +
                  tree.path("d-link"),
              "c");
    // clang-format off
    struct Case { const char* host; const char* dos; };
    // clang-format on
    const Case cases[] = {
        // An entry by its own path, a directory ending in '/' by its contents.
        {"@/c/sub", "C:\\SUB"},
        {"@/c/sub/", "C:\\SUB\\"},
        {"@/c/sub/a.txt", "C:\\SUB\\A.TXT"},
        {"@/c/README.TXT", "C:\\README.TXT"},
        {"@/c//sub/./a.txt", "C:\\SUB\\A.TXT"},
        // A drive root is the root directory, with or without '/'.
        {"@/c", "C:\\"},
        {"@/c/", "C:\\"},
        {"@/d/notes.txt", "D:\\NOTES.TXT"},
        // A pattern, or a name not there, in an existing directory.
        {"@/c/sub/*.txt", "C:\\SUB\\*.TXT"},
        {"@/c/sub/missing", "C:\\SUB\\MISSING"},
        {"@/c/*", "C:\\*"},
        // "." and ".." stay entries of the directory.
        {"@/c/sub/.", "C:\\SUB\\."},
        {"@/c/sub/..", "C:\\SUB\\.."},
        // The longest root first.
        {"@/c/inner", "E:\\"},
        {"@/c/inner/x", "E:\\X"},
        {"@/c/inner/x/", "E:\\X\\"},
        // ".." is left to the host.
        {"@/c/sub/../sub/a.txt", "C:\\SUB\\A.TXT"},
        {"@/c/inner/../README.TXT", "C:\\README.TXT"},
        // A link inside a drive keeps its place there, also when it leads
        // out; a link as the last part is the link's own entry.
        {"@/c/out-link/o.txt", "C:\\OUT-LINK\\O.TXT"},
        {"@/c/a-link", "C:\\A-LINK"},
        // A drive root given through a link holds what lies below its real path.
        {"@/d-link/", "F:\\"},
        {"@/real-d/", "F:\\"},
        // Nothing there: neither the path nor its directory.
        {"@/c/nothere/a.txt", "error 2"},
        {"@/c/sub/a.txt/", "error 2"},
        {"@/c/sub/a.txt/x", "error 2"},
        {"", "error 2"},
        // There, but on no drive.
        {"@/outside/o.txt", "error 3"},
        {"@/outside/*.txt", "error 3"},
        {"@", "error 3"},
        // A last part that names nothing is kept as it is, blanks and all,
        // unless it could not stand in a DOS path.
        {"@/c/sub/two words*", "C:\\SUB\\TWO WORDS*"},
        {"@/c/sub/a\\b", "error 3"},
        {"@/c/sub/c:x", "error 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(dosForm(c.host), c.dos) << c.host;
}

// Components are named as a listing of their directory names them: a host
// name that is no 8.3 name gets the alias the scan shows for it.
TEST_F(HostPaths, LongNamesGetTheScansAliases) {
    file("Project Plans/Meeting Notes.txt");
    file("Project Plans/b.txt");
    useDrives("C=" + tree.root, "");
    std::string alias;
    for (const HostEntry& e : *hostListDirectory(tree.root)) {
        if (e.hostName == "Project Plans") alias = e.dosName;
    }
    std::string member;
    for (const HostEntry& e : *hostListDirectory(tree.path("Project Plans"))) {
        if (e.hostName == "Meeting Notes.txt") member = e.dosName;
    }
    ASSERT_FALSE(alias.empty());
    ASSERT_NE(alias, "PROJECT PLANS");
    EXPECT_EQ(dosForm("@/Project Plans"), "C:\\" + alias);
    EXPECT_EQ(dosForm("@/Project Plans/"), "C:\\" + alias + "\\");
    EXPECT_EQ(dosForm("@/Project Plans/Meeting Notes.txt"), "C:\\" + alias + "\\" + member);
    EXPECT_EQ(dosForm("@/Project Plans/*.TXT"), "C:\\" + alias + "\\*.TXT");
}

// A relative host path starts at the host's current directory.
// Found by fuzzing: a target of "" (or "/" on a drive) has no entry name, and
// its place was read from beyond the directory's names.
TEST_F(HostPaths, APathOfNoEntryIsNoPlace) {
    file("a.txt");
    char* home = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(tree.root.c_str()), 0);
    DosPlace place;
    EXPECT_EQ(dosPlaceHostPathErrno("a.txt", "", DosArrival{}, place), 0);
    EXPECT_EQ(place.name, "A.TXT");
    EXPECT_EQ(dosPlaceHostPathErrno("", "", DosArrival{}, place), ENOENT);
    useDrives("C=/", "");
    EXPECT_EQ(dosPlaceHostPathErrno("/", "", DosArrival{}, place), EBUSY);
    EXPECT_EQ(chdir(home), 0);
    std::free(home);
}

TEST_F(HostPaths, RelativePaths) {
    file("sub/a.txt");
    useDrives("C=" + tree.root, "sub");
    std::string saved = e2e::fs::current_path().string();
    ASSERT_EQ(chdir(tree.path("sub").c_str()), 0);
    EXPECT_EQ(dosForm("a.txt"), "C:\\SUB\\A.TXT");
    EXPECT_EQ(dosForm("./*.txt"), "C:\\SUB\\*.TXT");
    EXPECT_EQ(dosForm("../sub/"), "C:\\SUB\\");
    EXPECT_EQ(dosForm("missing/x"), "error 2");
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

}  // namespace
