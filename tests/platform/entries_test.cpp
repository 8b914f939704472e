// Entries under DOS paths: deleting.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/child.h"
#include "platform/files_fixture.h"

namespace {

// Deletes through DOS paths and checks both the returned error number and the host tree: 5 for a
// directory or read-only file, 2 for a missing file, 3 for a missing directory.
TEST_F(Files, Delete) {
    file("a.txt", "a");
    file("b.txt", "b");
    file("ro.txt", "r");
    // unlink goes by the directory's permissions, not the file's mode, so the refusal needs a
    // check of its own.
    chmod(tree.path("ro.txt").c_str(), 0444);
    dir("sub");
    EXPECT_EQ(dosDeleteFile("SUB"), 5);
    EXPECT_EQ(dosDeleteFile("RO.TXT"), 5);
    EXPECT_TRUE(exists("ro.txt"));
    EXPECT_EQ(dosDeleteFile("NONE.TXT"), 2);
    EXPECT_EQ(dosDeleteFile("NODIR\\A.TXT"), 3);
    EXPECT_EQ(dosDeleteFile("a.txt"), 0);
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(dosDeleteFile("B.TXT"), 0);
    EXPECT_FALSE(exists("b.txt"));
}

}  // namespace
