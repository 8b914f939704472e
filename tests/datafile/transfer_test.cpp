// The companions' data-file routines in-process: which lines name a file and
// which form a file writes, and edits that drop, insert and add lines while
// every other line comes through as it was.
#include "datafile/transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "datafile/cases.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/fixture.h"

namespace {

using dfcase::b;
using dfcase::lines;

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
        std::vector<std::string> tails;
        bool dotted;
    };
    const std::vector<Case> cases = {
        {"entry lines of either form and case; colon and short lines never",
         lines({"NOXEL____DAT__(comment file)", "FOO______TXT__one", ":FOO_____TXT__colon", "FOO______TXT",
                "foo.txt_______two", "FOOD_____TXT__other", "FOO______TXT__"}),
         {1, 4, 6}, {b("__one"), b("__two"), b("__")}, false},
        {"the first line that tells the forms apart decides: NAME.EXT", lines({"README________x", "BAR.TXT_______y",
                                                                                "FOO______TXT__z"}),
         {2}, {b("__z")}, true},
        {"a file of names without extension follows option J (off)", lines({"README________x"}), {}, {}, false},
        {"a line longer than 94 bytes keeps its whole tail", lines({"FOO.TXT_______" + std::string(300, 'r')}),
         {0}, {b("__") + std::string(300, 'r')}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("NOXEL.DAT", c.data);
        NameLines found;
        ASSERT_EQ(findNameLines("C:\\NOXEL.DAT", view(paddedDosName("FOO.TXT")), found), 0);
        EXPECT_TRUE(found.dataFileExists);
        EXPECT_EQ(found.indexes, c.indexes);
        EXPECT_EQ(found.tails, c.tails);
        EXPECT_EQ(found.dottedForm, c.dotted);
    }
    NameLines none;
    ASSERT_EQ(findNameLines("C:\\MISSING.DAT", view(paddedDosName("FOO.TXT")), none), 0);
    EXPECT_FALSE(none.dataFileExists);
    EXPECT_TRUE(none.indexes.empty());
}

TEST_F(TransferTest, EditsKeepEveryOtherLineAsItWas) {
    const std::string data = "HEAD\r\n:colon\r\nA\r\n\r\nlast without end";
    struct Case {
        std::string name;
        LineEdit edit;
        std::string after;
        std::vector<std::size_t> added;
    };
    const std::vector<Case> cases = {
        {"nothing to change: the copy ends its last line", {}, "HEAD\r\n:colon\r\nA\r\n\r\nlast without end\r\n", {}},
        {"drop, insert after a line, append", {{2}, {{0, "X"}, {3, "Y"}}, {"Z"}},
         "HEAD\r\nX\r\n:colon\r\n\r\nY\r\nlast without end\r\nZ\r\n", {1, 4, 6}},
        {"inserted after a dropped line, and after a line past the end", {{1}, {{1, "X"}, {99, "W"}}, {}},
         "HEAD\r\nX\r\nA\r\n\r\nlast without end\r\nW\r\n", {1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file("D/NOXEL.DAT", data);
        chmod(tree.path("D/NOXEL.DAT").c_str(), 0640);
        std::vector<std::size_t> added;
        ASSERT_EQ(applyLineEdit("C:\\D\\NOXEL.DAT", "C:\\D\\$$DIR$$.$$$", c.edit, added), 0);
        EXPECT_EQ(read("D/NOXEL.DAT"), c.after);
        EXPECT_EQ(added, c.added);
        EXPECT_FALSE(exists("D/$$DIR$$.$$$"));
        struct stat st;
        ASSERT_EQ(stat(tree.path("D/NOXEL.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

TEST_F(TransferTest, AMissingDataFileIsMadeOnlyForALineToAdd) {
    dir("E");
    std::vector<std::size_t> added;
    ASSERT_EQ(applyLineEdit("C:\\E\\NOXEL.DAT", "C:\\E\\$$DIR$$.$$$", LineEdit{{3}, {}, {}}, added), 0);
    EXPECT_FALSE(exists("E/NOXEL.DAT"));
    runOptions.optTagJump = true;
    ASSERT_EQ(applyLineEdit("C:\\E\\NOXEL.DAT", "C:\\E\\$$DIR$$.$$$", LineEdit{{}, {{5, "X"}}, {"Y"}}, added), 0);
    EXPECT_EQ(read("E/NOXEL.DAT"), lines({"NOXEL.DAT_____(comment file)", "X", "Y"}));
    EXPECT_EQ(added, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(remarkLineFor(view(paddedDosName("FOO.TXT")), b("__r"), true), b("FOO.TXT_______r"));
    EXPECT_EQ(remarkLineFor(view(paddedDosName("foo.txt")), b("__r"), false), b("FOO______TXT__r"));
}

}  // namespace
