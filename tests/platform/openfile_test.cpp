// Opening files under DOS paths: existing and new names, FIFOs, read-only files.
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
#include "support/child.h"

namespace {

TEST_F(Files, OpeningExistingAndNewNames) {
    file("Notes.txt", "host\r\n");
    file("日本.txt", "jp\r\n");
    dir("sub");
    EXPECT_EQ(lines("NOTES.TXT"), "host|");           // the existing host entry, not a new file
    EXPECT_EQ(lines("\x93\xfa\x96\x7b.TXT"), "jp|");
    EXPECT_EQ(dosCreateText(*f, "\x93\xfa\x96\x7b.TXT"), 5);   // taken: never emptied
    EXPECT_EQ(read("日本.txt"), "jp\r\n");
    EXPECT_FALSE(exists("\x93\xfa\x96\x7b.TXT"));
    ASSERT_EQ(dosCreateText(*f, "\x95\x5c.DAT"), 0);  // new: host name in UTF-8
    dosCloseFile(*f);
    EXPECT_TRUE(exists("表.DAT"));
    // clang-format off
    struct Case { const char* path; int rc; };
    const Case cases[] = {
        {"MISSING.TXT", 2}, {"NODIR\\X.TXT", 3}, {"SUB", 5}, {"SUB\\", 5}, {"Q:\\X", 3}, {".", 5},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(dosOpenText(*f, c.path), c.rc) << c.path;
    EXPECT_EQ(dosCreateText(*f, "SUB"), 5);
    EXPECT_EQ(dosCreateText(*f, "A*.TXT"), 3);
    EXPECT_EQ(dosCreateText(*f, "NODIR\\X.TXT"), 3);
}

TEST_F(Files, AFifoNeverHangsTheOpening) {
    ASSERT_EQ(mkfifo(tree.path("NOXEL.DAT").c_str(), 0644), 0);
    EXPECT_EQ(dosOpenText(*f, "NOXEL.DAT"), 5);         // no regular file: never read as a text
    EXPECT_EQ(dosAppendText(*f, "NOXEL.DAT"), 5);       // no reader: refused
    ASSERT_EQ(symlink("/dev/zero", tree.path("ZERO.DAT").c_str()), 0);
    EXPECT_EQ(dosOpenText(*f, "ZERO.DAT"), 5);          // an endless text
    EXPECT_EQ(dosOpenBytes(*f, "ZERO.DAT"), 0);         // bytes are read by position, never to an end
    dosCloseFile(*f);
}

TEST_F(Files, ReadOnlyFileIsNotWritten) {
    // Judged by the owner's write bit, so that it holds for root as well.
    file("RO.TXT", "x");
    file("$$DIR$$.$$$", "y");
    chmod(tree.path("RO.TXT").c_str(), 0444);
    EXPECT_EQ(dosCreateText(*f, "RO.TXT"), 5);
    EXPECT_EQ(dosAppendText(*f, "RO.TXT"), 5);
    DosReplacement rep;
    EXPECT_EQ(dosBeginReplace(rep, *f, "RO.TXT", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("$$DIR$$.$$$"), "y");   // refused before anything is touched
    EXPECT_EQ(read("RO.TXT"), "x");
    EXPECT_EQ(lines("RO.TXT"), "x|");
}

}  // namespace
