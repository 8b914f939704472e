// The directory cache: DOS names kept while the run goes on, changes by others seen.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_fixture.h"
#include "platform/host_threads.h"
#include "platform/hostops.h"
#include "support/child.h"

namespace {

TEST_F(Files, ChangesByOthersAreSeen) {
    file("one.txt", "1");
    EXPECT_EQ(lines("ONE.TXT"), "1|");
    usleep(30000);   // past the directory's time stamp granularity
    file("two.txt", "2");
    EXPECT_EQ(lines("TWO.TXT"), "2|");
    unlink(tree.path("one.txt").c_str());
    EXPECT_EQ(dosOpenText(*f, "ONE.TXT"), 2);
}

}  // namespace

namespace {

// What a reading of a directory gave, as one text: status, identity, and
// each entry's host name, DOS name and kind.
std::string readingOf(int status, const DosHostDirectory& dir) {
    std::string out = std::to_string(status) + " " + std::to_string(dir.id.inode) + ":";
    for (const DosDirEntry& e : dir.entries) out += " " + e.hostName + "=" + e.dosName + "/" + std::to_string(e.kind);
    return out;
}

// Directories read ahead on the helpers are handed over as a reading of
// each in its turn gives them: entries, DOS names (aliases of long names),
// kinds, failures (a missing one, a link not followed), whatever the window;
// one set at a time, and none for a few directories.
TEST_F(Files, DirectoriesReadAheadAreAsAReadingGivesThem) {
    std::vector<std::string> dirs;
    for (int i = 0; i < 30; ++i) {
        std::string d = std::string("d").append(std::to_string(i));
        for (int k = 0; k < i % 4 + 1; ++k) file(d + "/long file name " + std::to_string(k) + ".txt", "x");
        file(d + "/plain.txt");
        dir(d + "/sub");
        dirs.push_back(tree.path(d));
    }
    dirs[7] = tree.path("missing");
    ASSERT_EQ(symlink("d1", tree.path("link").c_str()), 0);
    dirs[12] = tree.path("link");
    std::vector<std::string> expected;
    for (const std::string& d : dirs) {
        DosHostDirectory dir;
        int status = dosReadHostDirectoryErrno(d, false, dir);
        expected.push_back(readingOf(status, dir));
    }
    EXPECT_EQ(expected[7].substr(0, 2), std::to_string(ENOENT) + " ");
    for (std::size_t window : {std::size_t(0), std::size_t(1), std::size_t(4)}) {
        SCOPED_TRACE(window);
        bool started = dosStartReadAhead(dirs, window);
        EXPECT_TRUE(started || hostUsableCpus() <= 1);
        EXPECT_FALSE(dosStartReadAhead(dirs, window));   // one set at a time
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            DosHostDirectory dir;
            int status = started ? dosTakeReadAheadErrno(i, dir) : dosReadHostDirectoryErrno(dirs[i], false, dir);
            EXPECT_EQ(readingOf(status, dir), expected[i]) << i;
        }
        dosEndReadAhead();
    }
    // Ended early: the next set starts, and gives its first.
    ASSERT_EQ(dosStartReadAhead(dirs, 2), hostUsableCpus() > 1);
    dosEndReadAhead();
    if (dosStartReadAhead(dirs, 2)) {
        DosHostDirectory dir;
        EXPECT_EQ(readingOf(dosTakeReadAheadErrno(0, dir), dir), expected[0]);
        dosEndReadAhead();
    }
    EXPECT_FALSE(dosStartReadAhead({dirs.begin(), dirs.begin() + 3}, 0));   // too few to gain
}

}  // namespace
