// Replacing a file through a copy beside it: host name, permissions, the temporary name.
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

TEST_F(Files, ReplaceKeepsHostNameAndPermissions) {
    file("sub/Remarks.Dat", "old\r\n");
    chmod(tree.path("sub/Remarks.Dat").c_str(), 0600);
    file("sub/$$DIR$$.$$$", "left from before\r\n");
    chmod(tree.path("sub/$$DIR$$.$$$").c_str(), 0644);
    EXPECT_EQ(replaceWith(*f, "SUB\\REMARKS.DAT", "new\r\n"), 0);
    EXPECT_EQ(read("sub/Remarks.Dat"), "new\r\n");
    EXPECT_FALSE(exists("sub/$$DIR$$.$$$"));
    EXPECT_FALSE(exists("sub/REMARKS.DAT"));
    struct stat st;
    ASSERT_EQ(stat(tree.path("sub/Remarks.Dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (geteuid() == 0) {   // run by root, a user's file stays that user's
        ASSERT_EQ(chown(tree.path("sub/Remarks.Dat").c_str(), 4321, 4322), 0);
        EXPECT_EQ(replaceWith(*f, "SUB\\REMARKS.DAT", "newer\r\n"), 0);
        ASSERT_EQ(stat(tree.path("sub/Remarks.Dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Only an existing file is replaced.
    EXPECT_EQ(replaceWith(*f, "SUB\\NOXEL.DAT", "first\r\n"), 2);
    EXPECT_FALSE(exists("sub/NOXEL.DAT"));
}

// The copy has the target's exact mode from its creation on, whatever the
// umask, and a copy that is not committed is gone at once.
TEST_F(Files, ReplacementCopyHasTheTargetsModeFromTheStart) {
    mode_t oldMask = umask(077);
    for (mode_t mode : {0600, 0640, 0664, 0666, 0604}) {
        file("NOXEL.DAT", "secret\r\n");
        chmod(tree.path("NOXEL.DAT").c_str(), mode);
        DosReplacement rep;
        ASSERT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 0) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(fstat(f->handle, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(dosWriteText(*f, "copy\r\n"), 0);
        ASSERT_EQ(dosCommitReplace(rep, *f), 0);
        ASSERT_EQ(stat(tree.path("NOXEL.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(read("NOXEL.DAT"), "copy\r\n");
    }
    umask(oldMask);
    DosReplacement rep;
    EXPECT_EQ(dosBeginReplace(rep, *f, "NODIR\\NOXEL.DAT", "$$DIR$$.$$$"), 3);
    ASSERT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 0);
    EXPECT_TRUE(exists("$$DIR$$.$$$"));
    hostRemoveUnfinishedFiles();
    EXPECT_FALSE(exists("$$DIR$$.$$$"));
    dosCloseFile(*f);
    EXPECT_EQ(read("NOXEL.DAT"), "copy\r\n");
}

// The temporary name never stands for the target itself: not when it is the
// target's own name, not when it is another name of the same file.
TEST_F(Files, TheTemporaryFileIsNeverTheTarget) {
    file("$$DIR$$.$$$", "data\r\n");
    DosReplacement rep;
    EXPECT_EQ(dosCheckReplaceable("$$DIR$$.$$$", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(dosBeginReplace(rep, *f, "$$DIR$$.$$$", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("$$DIR$$.$$$"), "data\r\n");
    unlink(tree.path("$$DIR$$.$$$").c_str());
    file("NOXEL.DAT", "data\r\n");
    ASSERT_EQ(link(tree.path("NOXEL.DAT").c_str(), tree.path("$$DIR$$.$$$").c_str()), 0);
    EXPECT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("NOXEL.DAT"), "data\r\n");
    EXPECT_TRUE(exists("$$DIR$$.$$$"));
}

}  // namespace
