// The file pattern: split into directory prefix and completed mask, and the
// quest pattern made from it.
#include "scan/filespec.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/entries.h"
#include "session/options.h"
#include "support/text.h"

namespace {

std::string str(std::string_view s) { return std::string(s); }

// '_' stands for a blank so that the table shows every column.
using txt::blanks;

struct FilespecTest : ::testing::Test {
    OptionSet saved = runOptions;
    void SetUp() override {
        setDefaultOptions(runOptions);
        runOptions.optVolume = false;
        runOptions.allFilesMask = false;
    }
    void TearDown() override { runOptions = saved; }

    void normalize(const std::string& typed) {
        assign(filespec, typed);
        assign(dirPrefix, "stale");
        normalizeFilespec();
    }
};

TEST_F(FilespecTest, SplitAndCompletion) {
    struct Case {
        std::string typed;
        std::string dirPrefix;
        std::string filespec;
        bool allFiles;
    };
    const Case cases[] = {
        {"", "", "*.*", true},
        {"*.C", "", "*.C", false},
        {"*", "", "*.*", true},
        {".*", "", "*.*", true},
        {".C", "", "*.C", false},
        {"README", "", "README.*", false},
        {"A.", "", "A", false},
        {"X.*", "", "X.*", false},
        // A '*' takes the rest of its field, so these select every name too.
        {"*NOTES*", "", "*NOTES*.*", true},
        {"*ES.*", "", "*ES.*", true},
        {"*.*BAK", "", "*.*BAK", true},
        {"*ES.BAK", "", "*ES.BAK", false},
        {"A*.*", "", "A*.*", false},
        // So does '?' in every column of a field (a field's own width:
        // 8 columns, then 3).
        {"????????.???", "", "????????.???", true},
        {"????????", "", "????????.*", true},
        {"?????????.??????", "", "?????????.??????", true},
        {"??*.?*", "", "??*.?*", true},
        {"???????.???", "", "???????.???", false},
        {"????????.??", "", "????????.??", false},
        {"*.?", "", "*.?", false},
        {"?", "", "?.*", false},
        {".", "", ".", false},
        {"..", "", "..", false},
        {"C:", "C:", "C:*.*", true},
        {"C:README", "C:", "C:README.*", false},
        {"C:\\DOS\\", "C:\\DOS\\", "C:\\DOS\\*.*", true},
        {"\\DOS", "\\", "\\DOS.*", false},
        {"SUB\\..", "SUB\\", "SUB\\..", false},
        {"C:\\A\\.TXT", "C:\\A\\", "C:\\A\\*.TXT", false},
        // '/' separates directories like '\'.
        {"DOCS/*.BAK", "DOCS/", "DOCS/*.BAK", false},
        {"DOCS/", "DOCS/", "DOCS/*.*", true},
        {"C:/A\\B/README", "C:/A\\B/", "C:/A\\B/README.*", false},
        {"A/B.", "A/", "A/B", false},
        // A real backslash after a Japanese directory name whose last byte
        // is 0x5C (\x95\x5C): the split ends at the real one.
        {"\x95\x5C\\*.TXT", "\x95\x5C\\", "\x95\x5C\\*.TXT", false},
        // A trail byte 0x5C is no separator: the name stays whole.
        {"DOC\\\x95\x5C", "DOC\\", "DOC\\\x95\x5C.*", false},
        {"\x95\x5C.TXT", "", "\x95\x5C.TXT", false},
        {"\x95\x5C\x95\x5C", "", "\x95\x5C\x95\x5C.*", false},
        {"A\\\x95\x5C\\B\x95\x5C.C", "A\\\x95\x5C\\", "A\\\x95\x5C\\B\x95\x5C.C", false},
        // A double-byte name: a trailing dot goes, no dot takes any extension.
        {"\x81\x40.", "", "\x81\x40", false},
        {"\x81\x40", "", "\x81\x40.*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        runOptions.allFilesMask = false;
        normalize(c.typed);
        EXPECT_EQ(str(view(dirPrefix)), c.dirPrefix);
        EXPECT_EQ(str(view(filespec)), c.filespec);
        EXPECT_EQ(runOptions.allFilesMask, c.allFiles);
    }
}

TEST_F(FilespecTest, AllFilesMaskIsNeverCleared) {
    runOptions.allFilesMask = true;
    normalize("*.C");
    EXPECT_TRUE(runOptions.allFilesMask);
}

TEST_F(FilespecTest, LongPatternsAreHeldWhole) {
    // A cut pattern would select other files (and a cut prefix another
    // directory): nothing is cut, whatever the length.
    for (std::size_t length : {70u, 77u, 78u, 79u, 80u, 300u}) {
        std::string dir(length, 'D');
        normalize(dir + "\\LONGNAME");
        EXPECT_EQ(str(view(dirPrefix)), dir + "\\");
        EXPECT_EQ(str(view(filespec)), dir + "\\LONGNAME.*");
        normalize(dir + "\\*.BAK");
        EXPECT_EQ(str(view(filespec)), dir + "\\*.BAK");
        EXPECT_FALSE(runOptions.allFilesMask);
        std::string name(length, 'N');
        normalize(name);
        EXPECT_EQ(str(view(filespec)), name + ".*");
        normalize(txt::cat({".", name.substr(1), "."}));
        EXPECT_EQ(str(view(filespec)), "*." + name.substr(1));
    }
}

TEST_F(FilespecTest, QuestPatterns) {
    struct Case {
        std::string typed;
        std::string pattern;
        std::string filespec;  // what is left after the directory part goes
    };
    const Case cases[] = {
        {"C:\\DOC\\*.TXT", "????????_TXT", "*.TXT"},
        {"*.*", "????????_???", "*.*"},
        {"", "????????_???", "*.*"},
        {"AB*.C", "AB??????_C__", "AB*.C"},
        {"README", "README___???", "README.*"},
        // '/' is stripped like '\', and so is a drive without one.
        {"DOCS/*.BAK", "????????_BAK", "*.BAK"},
        {"C:/A\\B/X*.C", "X???????_C__", "X*.C"},
        {"C:*.TXT", "????????_TXT", "*.TXT"},
        {"C:README", "README___???", "README.*"},
        // The strip is double-byte aware: a trail byte 0x5C stays.
        {"\x95\x5C.TXT", "\x95\x5C_______TXT", "\x95\x5C.TXT"},
        {"\x95\x5C\\\x95\x5C*.TXT", "\x95\x5C??????_TXT", "\x95\x5C*.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed: " + c.typed);
        normalize(c.typed);
        for (int i = 0; i < 7; ++i) addEntry();
        makeQuestPattern();
        EXPECT_EQ(str(view(questPattern)), blanks(c.pattern));
        EXPECT_EQ(str(view(filespec)), c.filespec);
        EXPECT_EQ(entryCount, 0);
    }
}

}  // namespace
