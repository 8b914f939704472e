// Replacing a file through a copy beside it: host name, permissions, the temporary name.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_fixture.h"
#include "platform/host_run.h"
#include "support/child.h"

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

// Numbered lines of `size` bytes in all, so that a piece out of place shows.
std::string numberedText(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + " of a long copy\r\n";
    text.resize(size);
    return text;
}

// A copy of megabytes (its write-behind asked for at every megabyte) holds
// exactly the bytes written, in order, whatever the pieces they came in and
// wherever the copy ends against the buffers and the megabytes.
TEST_F(Files, ALongCopyHoldsEveryByteInOrder) {
    constexpr std::size_t mib = 1 << 20, buffer = sizeof(DosFile::buffer);
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t piece;   // bytes a write hands over
    };
    const Case cases[] = {
        {"a megabyte exactly", mib, 1000},
        {"a megabyte and a byte", mib + 1, 1000},
        {"past the first megabyte by whole buffers", mib + 7 * buffer, 4096},
        {"a part of a buffer left at the end", 5 * mib + 17, 777},
        {"pieces larger than a buffer", 6 * mib + 3, 3 * buffer + 5},
        {"line by line", 3 * mib + 40000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("NOXEL.DAT", "old\r\n");
        const std::string text = numberedText(c.size);
        DosReplacement rep;
        ASSERT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 0);
        std::size_t at = 0;
        while (at < text.size()) {
            if (c.piece == 0) {   // lines without their end, as the rewrite writes them
                std::size_t end = text.find("\r\n", at);
                if (end == std::string::npos) {
                    ASSERT_EQ(dosWriteText(*f, std::string_view(text).substr(at)), 0);
                    break;
                }
                ASSERT_EQ(dosWriteTextLine(*f, std::string_view(text).substr(at, end - at)), 0);
                at = end + 2;
            } else {
                std::size_t n = std::min(c.piece, text.size() - at);
                ASSERT_EQ(dosWriteText(*f, std::string_view(text).substr(at, n)), 0);
                at += n;
            }
        }
        ASSERT_EQ(dosCommitReplace(rep, *f), 0);
        EXPECT_TRUE(read("NOXEL.DAT") == text) << "the copy differs";
        EXPECT_FALSE(exists("$$DIR$$.$$$"));
    }
}

}  // namespace
