// The data file's format routines: line kinds, the name-field conversion, the
// header line, the quest-pattern test and the name index.
#include "datafile/format.h"
#include "datafile/name_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scan/entries.h"
#include "support/text.h"
#include "text/dbcs.h"

namespace {

// '_' stands for a blank so that a table shows every column.
using txt::blanks;

// The name-index cases fill the entry table: it is put back afterwards.
struct FormatTest : ::testing::Test {
    std::vector<DirEntry> savedTable = entryTable;
    std::vector<Remark*> savedRemarks = remarkTable;
    int savedCount = entryCount;
    void TearDown() override {
        entryTable = savedTable;
        remarkTable = savedRemarks;
        entryCount = savedCount;
    }
};

TEST_F(FormatTest, LineKinds) {
    struct Case {
        std::string line;
        LineKind kind;
    };
    const Case cases[] = {
        {"", shortLine},
        {blanks("FOO______TXT"), shortLine},
        {blanks("FOO______TXT_"), shortLine},
        {blanks("FOO______TXT__"), entryLine},
        {":", colonLine},
        {blanks(":comment line that is long"), colonLine},
        {blanks("FOO______TXT__remark"), entryLine},
    };
    for (const auto& c : cases) EXPECT_EQ(lineKind(c.line), c.kind) << "[" << c.line << "]";
}

TEST_F(FormatTest, PadNameFieldConvertsOnlyDottedEntryLines) {
    struct Case {
        std::string line;
        std::string padded;
    };
    const Case cases[] = {
        // NAME.EXT field: converted, the rest kept, the length kept.
        {blanks("README.TXT____remark"), blanks("README___TXT__remark")},
        {blanks("readme.txt____x"), blanks("readme___txt__x")},
        {blanks("A.B_________D_remark.with.dots"), blanks("A________B__D_remark.with.dots")},
        {blanks("AUTOEXEC.BAT__"), blanks("AUTOEXEC_BAT__")},
        // Already padded, first dot in column 10 or later: unchanged.
        {blanks("README___TXT__see a.b"), blanks("README___TXT__see a.b")},
        {blanks("NAME_____.X___"), blanks("NAME_____.X___")},
        // The names . and ..: dot in column 1, unchanged.
        {blanks(".____________r"), blanks(".____________r")},
        {blanks("..___________r"), blanks("..___________r")},
        // No dot at all.
        {blanks("README_______remark"), blanks("README_______remark")},
        // Colon lines and short lines are never converted.
        {blanks(":A.B_________remark"), blanks(":A.B_________remark")},
        {blanks("A.B__________"), blanks("A.B__________")},
    };
    for (const auto& c : cases) {
        DataLine out = padNameField(bounded<94>(c.line));
        EXPECT_EQ(std::string(view(out)), c.padded) << "[" << c.line << "]";
    }
}

TEST_F(FormatTest, PadNameFieldIgnoresADotThatIsATrailByte) {
    // 0x81 0x2E is no character, but the dot after a lead byte is its trail
    // byte and must not count as the first dot.
    std::string line = "\x81.ABC.TXT" + blanks("_____r");
    DataLine out = padNameField(bounded<94>(line));
    EXPECT_EQ(std::string(view(out)), "\x81.ABC" + blanks("____TXT__r"));
}

TEST_F(FormatTest, ComparedAndOutputNameFields) {
    struct Case {
        std::string line;
        bool tagJump;
        std::string compared;
        std::string output;
    };
    const Case cases[] = {
        {blanks("readme.txt____x"), false, blanks("README___TXT"), blanks("README___TXT")},
        {blanks("readme___txt__x"), true, blanks("README___TXT"), blanks("README.TXT__")},
        {blanks("README.TXT____x"), true, blanks("README___TXT"), blanks("README.TXT__")},
        {blanks("MAKEFILE______"), true, blanks("MAKEFILE____"), blanks("MAKEFILE____")},
    };
    // Upper case whatever W says: DeleteMode.NameFieldsAreReFormedBetweenTheTwoForms runs -DJW.
    for (const auto& c : cases) {
        NameKey compared = comparedNameField(c.line);
        EXPECT_EQ(std::string(view(compared)), c.compared) << c.line;
        EXPECT_EQ(std::string(view(outputNameField(view(compared), c.tagJump))), c.output) << c.line;
    }
}

TEST_F(FormatTest, UpperNameFieldAgreesWithConvertCase) {
    // Every byte value in every column, once after a lower-case letter and
    // once after a lead byte, and lines shorter than a name field.
    for (int column = 0; column < 12; ++column) {
        for (int value = 0; value < 256; ++value) {
            for (const std::string& base : {std::string("ABCDEFGH TXT"), std::string("abcdefgh\x81txt")}) {
                std::string field = base;
                field[column] = static_cast<char>(value);
                for (std::size_t length : {std::size_t(12), std::size_t(column + 1)}) {
                    std::string line = field.substr(0, length) + (length == 12 ? "  remark" : "");
                    Text expected = convertCase(field.substr(0, length), true);
                    ASSERT_EQ(std::string(view(upperNameField(line))), std::string(view(expected)))
                        << "column " << column << " value " << value << " length " << length;
                }
            }
        }
    }
}

TEST_F(FormatTest, APlainNameFieldIsItsOwnComparedForm) {
    // The passes skip the conversion of a field that plainNameField accepts:
    // for every byte value in every column, an accepted field must be what
    // comparedNameField gives, and the usual fields must be accepted.
    int accepted = 0;
    for (int column = 0; column < 14; ++column) {
        for (int value = 0; value < 256; ++value) {
            // clang-format off
            for (const std::string& base : {blanks("ABCDEFGH_TXT__r"), blanks("\x81" "ABCDEFG_TXT__r")}) {
            // clang-format on
                std::string line = base;
                line[column] = static_cast<char>(value);
                FieldWords words;
                if (!plainNameField(line, words)) continue;
                ++accepted;
                ASSERT_EQ(std::string(view(comparedNameField(line))), line.substr(0, 12))
                    << "column " << column << " value " << value;
                ASSERT_EQ(std::memcmp(&words.head, line.data(), 8), 0);
                ASSERT_EQ(std::memcmp(&words.tail, line.data() + 8, 4), 0);
            }
        }
    }
    EXPECT_GT(accepted, 2 * 14 * 200);
    FieldWords words;
    for (const std::string& refused : {blanks("README.TXT____r"), blanks("readme___txt__r"), blanks("README___txT__r"),
                                       blanks(".PROFILE_____r"), blanks("A_______.TXT__r")}) {
        EXPECT_FALSE(plainNameField(refused, words)) << refused;
    }
    // clang-format off
    for (const std::string& plain : {blanks("README___TXT__r"), blanks("README___.TX__r"), blanks("\x81\x40" "B______TXT__")}) {
    // clang-format on
        EXPECT_TRUE(plainNameField(plain, words)) << plain;
    }
}

// The header line's name is in upper case whatever the name given; W leaves
// it so (AppendNewEntriesInProcess.LinesAndRemarks).
TEST_F(FormatTest, HeaderLine) {
    struct Case {
        std::string dataFile;
        bool tagJump;
        std::string header;
    };
    const Case cases[] = {
        {"NOXEL.DAT", false, blanks("NOXEL____DAT__(comment file)")},
        {"NOXEL.DAT", true, blanks("NOXEL.DAT_____(comment file)")},
        {"REMARKS.TXT", false, blanks("REMARKS__TXT__(comment file)")},
        {"REMARKS.TXT", true, blanks("REMARKS.TXT___(comment file)")},
        {"noxel.dat", false, blanks("NOXEL____DAT__(comment file)")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(view(headerLine(c.dataFile, c.tagJump))), c.header) << c.dataFile;
    }
}

TEST_F(FormatTest, QuestPattern) {
    struct Case {
        std::string line;
        std::string pattern;
        bool matches;
    };
    const std::string anyTxt = blanks("????????_TXT");
    const std::string any = blanks("????????_???");
    const Case cases[] = {
        {blanks("DOC______TXT__r"), anyTxt, true},
        {blanks("doc______txt__r"), anyTxt, true},
        {blanks("DOC______TX___r"), anyTxt, false},
        {blanks("DOC______DAT__r"), anyTxt, false},
        {blanks("NOXEL____DAT__(comment file)"), any, true},
        {blanks(":comment_line"), any, true},
        {blanks(":comments_here"), any, false},    // column 9 is 's'
        {blanks("ABCDEFGH_"), any, true},          // 9 bytes: the rest is '?'
        {blanks("ABCDEFGH"), any, false},          // column 9 lies past the end
        {blanks("DOC______TX"), anyTxt, false},    // column 12 past the end
        {"", blanks("????????????"), true},        // only '?': anything matches
        {"", any, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesQuestPattern(c.line, c.pattern), c.matches) << "[" << c.line << "]";
    }
}

TEST_F(FormatTest, QuestPatternUpperCasesLineBytesOneByOne) {
    // The trail byte 'a' of 0x82 0x61 is upper-cased for the comparison, so a
    // pattern that holds the character as written does not match it.
    // clang-format off
    std::string line = blanks("\x82" "aB______TXT__r");
    EXPECT_FALSE(matchesQuestPattern(line, blanks("\x82" "aB______TXT")));
    EXPECT_TRUE(matchesQuestPattern(line, blanks("\x82" "AB______TXT")));
    // clang-format on
}

// Fills the entry table with the given padded names.
void setEntries(std::initializer_list<std::string> names) {
    clearEntries();
    for (const auto& n : names) assign(addEntry().name, blanks(n));
}

// Every entry number of a name, in the order the index gives them.
std::vector<int> entriesNamed(const std::string& name) {
    std::vector<int> found;
    for (int i = firstEntryNamed(blanks(name)); i != 0; i = nextEntryNamed(i)) found.push_back(i);
    return found;
}

TEST_F(FormatTest, NameIndexGivesEveryEntryOfANameInTableOrder) {
    setEntries({"READ_____ME_", "A________LZH", "READ_____ME_", "B________TXT", "READ_____ME_"});
    buildNameIndex();
    EXPECT_EQ(entriesNamed("READ_____ME_"), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(entriesNamed("B________TXT"), (std::vector<int>{4}));
    EXPECT_EQ(entriesNamed("C________TXT"), (std::vector<int>{}));
    EXPECT_EQ(entriesNamed("read_____me_"), (std::vector<int>{}));  // exact bytes only
    EXPECT_EQ(entriesNamed("READ_____ME"), (std::vector<int>{}));   // a shorter text
    for (std::string name : {"READ_____ME_", "B________TXT", "C________TXT", "read_____me_"}) {
        EXPECT_EQ(firstEntryWithField(fieldWords(blanks(name))), firstEntryNamed(blanks(name))) << name;
    }
}

TEST_F(FormatTest, NameIndexHoldsALargeTableAndIsRebuilt) {
    // More entries than the smallest index has room for: the index grows.
    constexpr int many = 40000;
    auto numbered = [](int i) { return blanks(txt::cat({"F", std::to_string(1000000 + i).substr(1), "__TXT"})); };
    clearEntries();
    for (int i = 1; i <= many; ++i) assign(addEntry().name, numbered(i));
    buildNameIndex();
    for (int i = 1; i <= many; ++i) {
        ASSERT_EQ(firstEntryNamed(view(entryTable[i].name)), i);
        ASSERT_EQ(firstEntryWithField(fieldWords(view(entryTable[i].name))), i);
        ASSERT_EQ(nextEntryNamed(i), 0);
    }
    // Names that no entry has, among them many whose tags share the bitmap.
    for (int i = many + 1; i <= 4 * many; ++i) {
        std::string absent = numbered(i);
        ASSERT_EQ(firstEntryWithField(fieldWords(absent)), 0) << absent;
        ASSERT_EQ(firstEntryNamed(absent), 0) << absent;
    }
    setEntries({"ONLY_____ONE"});
    buildNameIndex();
    EXPECT_EQ(entriesNamed("ONLY_____ONE"), (std::vector<int>{1}));
    EXPECT_EQ(firstEntryNamed(numbered(2)), 0);  // left over from before
}

}  // namespace
