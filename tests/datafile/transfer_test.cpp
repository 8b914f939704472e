// The companions' data-file routines in-process: which lines name a file and
// which form a file writes, and edits that drop, insert and add lines while
// every other line comes through whole as it was, under a lock that follows
// the file from one edit to the next.
#include "datafile/transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datafile/cases.h"
#include "datafile/datafile.h"
#include "platform/fixture.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "support/writers_lock.h"

namespace {

using dfcase::b;
using dfcase::lines;

// runOptions and dataFileName are globals that the routines under test read. The member
// initializers copy both at construction, before SetUp overwrites them, and TearDown writes the
// copies back, so a test may set an option without changing what later tests see.
struct TransferTest : PlatformTree {
    OptionSet savedOptions = runOptions;
    BoundedString<12> savedName = dataFileName;
    void SetUp() override {
        PlatformTree::SetUp();
        setDefaultOptions(runOptions);
        assign(dataFileName, "NOXEL.DAT");
    }
    void TearDown() override {
        runOptions = savedOptions;
        dataFileName = savedName;
    }
};

TEST_F(TransferTest, TheLinesOfANameAndTheFormOfTheFile) {
    struct Case {
        std::string name;
        std::string data;
        std::vector<std::size_t> indexes;
        bool dotted;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"entry lines of either form and case; colon and short lines never",
         lines({"NOXEL____DAT__(comment file)", "FOO______TXT__one", ":FOO_____TXT__colon", "FOO______TXT",
                "foo.txt_______two", "FOOD_____TXT__other", "FOO______TXT__"}),
         {1, 4, 6}, false},
        {"the first line that tells the forms apart decides: NAME.EXT", lines({"README________x", "BAR.TXT_______y",
                                                                                "FOO______TXT__z"}),
         {2}, true},
        {"a file of names without extension follows option J (off)", lines({"README________x"}), {}, false},
        {"a line longer than the read buffer counts as one", lines({"FOO.TXT_______" + std::string(70000, 'r'),
                                                                   "FOO.TXT_______s"}),
         {0, 1}, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("NOXEL.DAT", c.data);
        NameLines found;
        ASSERT_EQ(findNameLines("C:\\NOXEL.DAT", view(paddedDosName("FOO.TXT")), found), 0);
        EXPECT_TRUE(found.dataFileExists);
        EXPECT_EQ(found.indexes, c.indexes);
        EXPECT_EQ(found.dottedForm, c.dotted);
    }
    NameLines none;
    ASSERT_EQ(findNameLines("C:\\MISSING.DAT", view(paddedDosName("FOO.TXT")), none), 0);
    EXPECT_FALSE(none.dataFileExists);
    EXPECT_TRUE(none.indexes.empty());
}

// Applies an edit as the companions do: under the data file's lock.
int editLocked(const std::string& dataPath, const LineEdit& edit, std::vector<std::size_t>& added) {
    DosLock lock;
    int rc = dosLockExclusive(lock, dataPath);
    if (rc != 0) return rc;
    // The result is held in rc until the lock is released, so a failed edit gives up the lock too.
    // The lock is passed in because the edit may move it to the file that takes the old one's
    // place.
    rc = applyLineEdit(dataPath, "$$DIR$$.$$$", lock, edit, added);
    dosUnlock(lock);
    return rc;
}

TEST_F(TransferTest, EditsKeepEveryOtherLineAsItWas) {
    const std::string longLine = "L" + std::string(200000, 'x');
    const std::string data = "HEAD\r\n:colon\r\nA\r\n\r\nlast without end";
    struct Case {
        std::string name;
        std::string data;
        LineEdit edit;
        std::string after;
        std::vector<std::size_t> added;
    };
    // clang-format off
    std::vector<Case> cases = {
        {"drop, insert after a line, append", data, {{2}, {{0, "X"}, {3, "Y"}}, {"Z"}},
         "HEAD\r\nX\r\n:colon\r\n\r\nY\r\nlast without end\r\nZ\r\n", {1, 4, 6}},
        {"inserted after a dropped line, and after a line past the end", data, {{1}, {{1, "X"}, {99, "W"}}, {}},
         "HEAD\r\nX\r\nA\r\n\r\nlast without end\r\nW\r\n", {1, 5}},
        {"LF line ends are read; every line written ends CR LF", "HEAD\nA\nB\n", {{1}, {}, {"Z"}},
         "HEAD\r\nB\r\nZ\r\n", {2}},
        {"a line longer than the read buffer is kept whole, and dropped whole",
         "HEAD\r\n" + longLine + "\r\nA\r\n" + longLine + "\r\nB\r\n", {{3}, {{0, "X"}}, {}},
         "HEAD\r\nX\r\n" + longLine + "\r\nA\r\nB\r\n", {1}},
    };
    // clang-format on
    // Lines carried from a data file, from column 13 on, however long: after
    // their own line in the file edited, or at the end of another.
    const std::string a = "A___________  a", bLong = "B___________  " + std::string(200000, 'b'), cLine = "C___________  c";
    const std::string source = "HEAD\r\n" + a + "\r\n:colon\r\n" + bLong + "\r\n" + cLine + "\r\n";
    auto carried = [](const std::string& head, const std::string& line) { return head + line.substr(12) + "\r\n"; };
    LineEdit sameFile;
    sameFile.carried = {{1, "N1__________", 1}, {3, "N3__________", 3}};
    sameFile.carriedFrom = "C:\\D\\NOXEL.DAT";
    LineEdit otherFile = sameFile;
    otherFile.carried = {{noLine, "N3__________", 3}, {noLine, "N1__________", 1}, {noLine, "N4__________", 4}};
    otherFile.carriedFrom = "C:\\SRC.DAT";
    file("SRC.DAT", source);
    // clang-format off
    cases.push_back({"carried within the file", source, sameFile,
                     "HEAD\r\n" + a + "\r\n" + carried("N1__________", a) + ":colon\r\n" + bLong + "\r\n" +
                         carried("N3__________", bLong) + cLine + "\r\n",
                     {2, 5}});
    cases.push_back({"carried from another file, in any order", data, otherFile,
                     data + "\r\n" + carried("N3__________", bLong) + carried("N1__________", a) +
                         carried("N4__________", cLine),
                     {5, 6, 7}});
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("D/NOXEL.DAT", c.data);
        chmod(tree.path("D/NOXEL.DAT").c_str(), 0640);
        std::vector<std::size_t> added;
        ASSERT_EQ(editLocked("C:\\D\\NOXEL.DAT", c.edit, added), 0);
        EXPECT_TRUE(read("D/NOXEL.DAT") == c.after) << read("D/NOXEL.DAT").substr(0, 200);
        EXPECT_EQ(added, c.added);
        EXPECT_FALSE(exists("D/$$DIR$$.$$$"));
        struct stat st;
        ASSERT_EQ(stat(tree.path("D/NOXEL.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    // An empty edit does not rewrite the file.
    file("D/NOXEL.DAT", data);
    struct stat before, after;
    ASSERT_EQ(stat(tree.path("D/NOXEL.DAT").c_str(), &before), 0);
    std::vector<std::size_t> added;
    ASSERT_EQ(editLocked("C:\\D\\NOXEL.DAT", LineEdit{}, added), 0);
    ASSERT_EQ(stat(tree.path("D/NOXEL.DAT").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read("D/NOXEL.DAT"), data);
}

TEST_F(TransferTest, TheLockFollowsTheFileThroughEachEdit) {
    // Two edits under one lock: after the first, the lock holds the new file,
    // so a writer that opens the data file now must wait.
    file("D/NOXEL.DAT", lines({"HEAD", "A"}));
    DosLock lock;
    ASSERT_EQ(dosLockExclusive(lock, "C:\\D\\NOXEL.DAT"), 0);
    std::vector<std::size_t> added;
    ASSERT_EQ(applyLineEdit("C:\\D\\NOXEL.DAT", "$$DIR$$.$$$", lock, LineEdit{{}, {}, {"B"}}, added), 0);
    EXPECT_FALSE(wlock::isFree(tree.path("D/NOXEL.DAT")));
    ASSERT_EQ(applyLineEdit("C:\\D\\NOXEL.DAT", "$$DIR$$.$$$", lock, LineEdit{{1}, {}, {}}, added), 0);
    EXPECT_EQ(read("D/NOXEL.DAT"), lines({"HEAD", "B"}));
    EXPECT_FALSE(wlock::isFree(tree.path("D/NOXEL.DAT")));
    dosUnlock(lock);
    EXPECT_TRUE(wlock::isFree(tree.path("D/NOXEL.DAT")));
}

TEST_F(TransferTest, ADataFileThatCannotBeRewrittenIsLeftAsItWas) {
    // Read-only: refused before a copy is made; the lock stays on the file.
    file("D/NOXEL.DAT", lines({"HEAD", "A"}));
    chmod(tree.path("D/NOXEL.DAT").c_str(), 0444);
    DosLock lock;
    ASSERT_EQ(dosLockExclusive(lock, "C:\\D\\NOXEL.DAT"), 0);
    std::vector<std::size_t> added;
    // Done, this edit would give HEAD and B. On refusal neither the file nor added may show a part
    // of it.
    EXPECT_EQ(applyLineEdit("C:\\D\\NOXEL.DAT", "$$DIR$$.$$$", lock, LineEdit{{1}, {}, {"B"}}, added), 5);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(read("D/NOXEL.DAT"), lines({"HEAD", "A"}));
    EXPECT_FALSE(exists("D/$$DIR$$.$$$"));
    // A failed edit leaves the handle open, so releasing it remains the caller's task.
    EXPECT_GE(lock.handle, 0);
    dosUnlock(lock);
    // Not a regular file: the lines of a name are not read from it.
    mkfifo(tree.path("F.DAT").c_str(), 0644);
    NameLines found;
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here, so
    // the refusal has to come without such a wait.
    EXPECT_EQ(findNameLines("C:\\F.DAT", view(paddedDosName("FOO.TXT")), found), 5);
}

TEST_F(TransferTest, ANewDataFileGetsItsHeaderLineInTheFormOfOptionJ) {
    dir("E");
    runOptions.optTagJump = true;
    ASSERT_EQ(createDataFileAt("C:\\E\\NOXEL.DAT"), 0);
    EXPECT_EQ(read("E/NOXEL.DAT"), lines({"NOXEL.DAT_____(comment file)"}));
    // A data file that is there already is kept as it is.
    file("E/NOXEL.DAT", lines({"HEAD", "A"}));
    EXPECT_EQ(createDataFileAt("C:\\E\\NOXEL.DAT"), 0);
    EXPECT_EQ(read("E/NOXEL.DAT"), lines({"HEAD", "A"}));
    EXPECT_EQ(nameFieldFor(view(paddedDosName("FOO.TXT")), true), b("FOO.TXT_____"));
    EXPECT_EQ(nameFieldFor(view(paddedDosName("foo.txt")), false), b("FOO______TXT"));
}

}  // namespace
