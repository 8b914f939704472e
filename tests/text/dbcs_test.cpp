// Shift_JIS text operations: lead bytes, trail bytes that look like ASCII,
// case, tails and appending.
#include "text/dbcs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the Shift_JIS text helpers by running them over byte strings and comparing each result
// with a hand-written value. Positions are 1-based byte counts, and a search that finds nothing
// gives 0. The rule behind many cases is that a lead byte takes the next byte with it, so a
// backslash, dot or letter in second place is not matched or changed. The tests share no state and
// can run in any order.
std::string str(const Text& t) { return std::string(view(t)); }

TEST(Dbcs, LeadByteRanges) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(isLeadByte(static_cast<unsigned char>(b)), expected) << std::hex << b;
    }
    // The borders, spelled out.
    for (int b : {0x80, 0xA0, 0xDF, 0xFD, 0xFF}) EXPECT_FALSE(isLeadByte(static_cast<unsigned char>(b)));
    for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(isLeadByte(static_cast<unsigned char>(b)));
}

TEST(Dbcs, FindCharSkipsTrailBytes) {
    struct Case {
        char c;
        std::string text;
        int expected;
    };
    // A hit counts bytes, not characters: in E0 2E FC 2E 2E the two pairs take bytes 1 to 4, so
    // the dot found is byte 5.
    const Case cases[] = {
        {'\\', "\x95\x5C\\", 3},          // 0x5C as trail byte, then a real backslash
        {'\\', "\x95\x5C", 0},            // only a trail byte
        {'\\', "A\\B\\C", 2},             // the first occurrence
        {'.', "", 0},
        {'.', "ABC", 0},
        {'.', ".", 1},
        {'.', "\x81.", 0},                // '.' is the trail byte of 0x81
        {'.', "\x81.\x2E", 3},
        {'A', "\x81", 0},                 // a lone lead byte at the end
        {'.', "\xA1.", 2},                // katakana is single-byte
        {'.', "\x80.", 2},                // 0x80 is single-byte
        {'.', "\xFD.", 2},
        {'.', "\xE0\x2E\xFC\x2E.", 5},
        {' ', "A\x82 B", 0},              // trail byte 0x20 skipped
        {' ', "A\x82  B", 4},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(findCharDbcs(k.c, k.text), k.expected) << k.text;
    }
}

TEST(Dbcs, ConvertCase) {
    struct Case {
        std::string text;
        bool toUpper;
        std::string expected;
    };
    // clang-format off
    const Case cases[] = {
        {"abc.Txt", true, "ABC.TXT"},
        {"ABC.tXT", false, "abc.txt"},
        {"", true, ""},
        {"\x82" "a" "a", true, "\x82" "a" "A"},          // trail byte 'a' unchanged
        {"\x82" "A" "A", false, "\x82" "A" "a"},
        {"\xA1\xB1\xDF", true, "\xA1\xB1\xDF"},          // katakana in both directions
        {"\xA1\xB1\xDF", false, "\xA1\xB1\xDF"},
        {"\x80" "a", true, "\x80" "A"},                 // 0x80 is no lead byte
        {"\xFD" "a", true, "\xFD" "A"},
        {"a\xE0", true, "A\xE0"},                       // lone lead byte at the end
        {"@[`{z", true, "@[`{Z"},
        {"@[`{Z", false, "@[`{z"},
    };
    // clang-format on
    for (const Case& k : cases) {
        Text result = convertCase(k.text, k.toUpper);
        EXPECT_EQ(str(result), k.expected) << k.text;
    }
    // A 255-byte text keeps its length.
    std::string longText(255, 'q');
    EXPECT_EQ(convertCase(longText, true).length, 255);
}

TEST(Dbcs, AsciiCaseAndDriveNumber) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        // The ranges are tested on the int b, not on c, since a plain char may be negative from
        // 0x80 up.
        char up = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : c;
        char low = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
        EXPECT_EQ(toUpperAscii(c), up) << b;
        EXPECT_EQ(toLowerAscii(c), low) << b;
    }
    // The number is the character code minus 64, so 'C' (67) gives 3. '?' (63) gives -1, which is
    // 255 in 8 bits; a nonzero result therefore does not prove that the character was a letter.
    EXPECT_EQ(driveNumber('A'), 1);
    EXPECT_EQ(driveNumber('C'), 3);
    EXPECT_EQ(driveNumber('Z'), 26);
    EXPECT_EQ(driveNumber('@'), 0);
    EXPECT_EQ(driveNumber('?'), 255);     // 8-bit arithmetic, no check
}

TEST(Dbcs, TailFrom) {
    struct Case {
        std::string text;
        int p;
        std::string expected;
        bool nonEmpty;
    };
    // With 14 bytes, position 15 is just past the end and gives an empty tail; one more byte makes
    // that byte the tail.
    const Case cases[] = {
        {std::string(14, 'x'), 15, "", false},
        {"", 15, "", false},
        {std::string(14, 'x') + "R", 15, "R", true},
        {"AB remark", 4, "remark", true},
        {"AB", 1, "AB", true},
        {"AB", 3, "", false},
    };
    for (const Case& k : cases) {
        Text tail = tailFrom(k.text, k.p);
        EXPECT_EQ(str(tail), k.expected) << k.text << " " << k.p;
        EXPECT_EQ(!isEmpty(tail), k.nonEmpty) << k.text << " " << k.p;
    }
    EXPECT_EQ(str(tailFrom("ABC", 2)), "BC");
}

TEST(Dbcs, LastChar) {
    EXPECT_EQ(lastChar(""), '\0');
    EXPECT_EQ(lastChar("A:"), ':');
    // A backslash returned here may be the second half of a character, so it does not prove that a
    // path ends in a separator.
    EXPECT_EQ(lastChar("\x95\x5C"), '\\');      // a byte, not a character
}

TEST(Dbcs, StripThrough) {
    struct Case {
        char c;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {'\\', "A\\B\\C.LZH", "C.LZH"},
        {'\\', "A\\", ""},
        {'\\', "NOSLASH", "NOSLASH"},
        {'\\', "\x95\x5C.TXT", "\x95\x5C.TXT"},          // only a trail byte
        {'\\', "DIR\\\x95\x5C.TXT", "\x95\x5C.TXT"},
        {'/', "A/B/C", "C"},
        {'\\', "", ""},
    };
    for (const Case& k : cases) {
        // stripThrough edits its argument in place, so each case gets its own copy.
        BoundedString<79> text = bounded<79>(k.text);
        stripThrough(k.c, text);
        EXPECT_EQ(std::string(view(text)), k.expected) << k.text;
    }
}

TEST(Dbcs, AppendTextCutsToCapacity) {
    BoundedString<12> target = bounded<12>("ABCDEFGHIJK");
    // 11 bytes plus 2 blanks would make 13, so just the first blank fits; the next append finds
    // the text full and changes nothing.
    appendText(target, "  ");
    EXPECT_EQ(target.length, 12);
    EXPECT_EQ(std::string(view(target)), "ABCDEFGHIJK ");
    appendText(target, "X");
    EXPECT_EQ(std::string(view(target)), "ABCDEFGHIJK ");

    BoundedString<79> path = bounded<79>("C:\\");
    appendText(path, "DIR");
    appendText(path, "");
    EXPECT_EQ(std::string(view(path)), "C:\\DIR");

    Text wide;
    appendText(wide, std::string(300, 'w'));
    EXPECT_EQ(wide.length, 255);
}

// A cut never splits a double-byte character; a trail byte 0x5C or a lead
// byte that ends the text itself (no cut) is left as it is.
TEST(Dbcs, CutAtCharKeepsWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    };
    const Case cases[] = {
        {"ab\x82\xA0", 4, "ab\x82\xA0"},      // fits whole
        {"abc\x82\xA0", 4, "abc"},             // across the cut: left out
        {"abcd\x82\xA0", 4, "abcd"},
        {"\x95\x5C\x95\x5C", 3, "\x95\x5C"},   // the trail byte 0x5C counts as the character's
        {"ab\x82", 3, "ab\x82"},                // no cut: as it is
        {"\xA0\xA1x", 2, "\xA0\xA1"},           // single-byte katakana
        {"\x82\xA0", 1, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(cutAtChar(c.text, c.limit)), c.kept) << c.text << " " << c.limit;
}

}  // namespace
