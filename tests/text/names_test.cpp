// The padded and display forms of file names.
#include "text/names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text.h"

namespace {

// Checks the way from a file name to its listed form: toPaddedName spreads the name over 12
// columns, and toDisplayName turns such a text into one with the wanted dot and case. The columns
// are 8 for the name, one between, and 3 for the extension. The fixture puts the global runOptions
// into a known state before each test and restores it afterwards.
std::string str(const PaddedName& n) { return std::string(view(n)); }

// '_' stands for a space so that the table shows every column.
using txt::blanks;

TEST(NameForm, PaddedAndDisplayForms) {
    struct Case {
        std::string name;
        bool expandStar;
        std::string padded;
        std::string dotted;
    };
    const Case cases[] = {
        {"AUTOEXEC.BAT", false, "AUTOEXEC_BAT", "AUTOEXEC.BAT"},
        {"A.B", false, "A________B__", "A.B_________"},
        {"README", false, "README______", "README______"},
        {".PROFILE", false, ".PROFILE____", ".PROFILE____"},
        {"A.", false, "A___________", "A___________"},
        {"A.B.C", false, "A________B.C", "A.B.C_______"},
        {"*.C", false, "*________C__", "*.C_________"},
        {"*.C", true, "????????_C__", "????????.C__"},
        {"AB*.*", true, "AB??????_???", "AB??????.???"},
        {"*.*", true, "????????_???", "????????.???"},
        {"A*B.C*D", true, "A???????_C??", "A???????.C??"},
        {"A.B_________XX", false, "A________B__", "A.B_________"},
        {"ABCDEFGHIJ.C", false, "ABCDEFGHIC__", "ABCDEFGH.C__"},
        {"LONGFILENAME", false, "LONGFILENAME", "LONGFILE.AME"},
        {"", false, "____________", "____________"},
        // Leading blanks, long extensions, double-byte names, wildcards.
        {"_ABC", false, "_ABC________", "ABC_________"},          // a leading space cuts nothing
        {"ARCHIVE.LZHX", false, "ARCHIVE__LZH", "ARCHIVE.LZH_"},  // a long extension keeps 3 bytes
        {"A.TOOLONGEXT", false, "A________TOO", "A.TOO_______"},
        {"\x95\x5C.TXT", false, "\x95\x5C_______TXT", "\x95\x5C.TXT______"},
        {"\x81.X.Y", false, "\x81.X______Y__", "\x81.X.Y_______"},     // the trail-byte dot is no dot
        {"*", true, "????????____", "????????____"},
        {"A*.B*", false, "A*_______B*_", "A*.B*_______"},
        {"ABC.*", true, "ABC______???", "ABC.???_____"},
    };
    for (const Case& k : cases) {
        std::string name = blanks(k.name);
        PaddedName padded = toPaddedName(name, k.expandStar);
        ASSERT_EQ(padded.length, 12) << k.name;
        EXPECT_EQ(str(padded), blanks(k.padded)) << k.name;
        EXPECT_EQ(str(toDisplayName(view(padded), false, true)), blanks(k.padded)) << k.name;
        EXPECT_EQ(str(toDisplayName(view(padded), true, true)), blanks(k.dotted)) << k.name;
    }
}

TEST(NameForm, LowerCaseDisplay) {
    struct Case {
        std::string padded;
        bool dotted;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"AUTOEXEC_BAT", true, "autoexec.bat"},
        {"AUTOEXEC_BAT", false, "autoexec_bat"},
        {"AB??????_???", true, "ab??????.???"},
        {"\x82" "A______X", false, "\x82" "A______x"},      // trail byte untouched
    };
    // clang-format on
    for (const Case& k : cases) {
        EXPECT_EQ(str(toDisplayName(blanks(k.padded), k.dotted, false)), blanks(k.expected)) << k.padded;
    }
}

TEST(NameForm, DisplayOfShortTexts) {
    // Texts shorter than 9 bytes get no dot at byte 9.
    EXPECT_EQ(str(toDisplayName("AB", true, true)), blanks("AB__________"));
    EXPECT_EQ(str(toDisplayName("A.B", true, true)), blanks("A.B_________"));
    EXPECT_EQ(str(toDisplayName("ab", false, true)), "AB");
    // Upper case applies to a lower-case padded text.
    EXPECT_EQ(str(toDisplayName(blanks("readme___txt"), true, true)), blanks("README.TXT__"));
}

}  // namespace
