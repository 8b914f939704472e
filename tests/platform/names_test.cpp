// DOS names of host entries: the 8.3 test, plain forms, aliases, case
// collisions, Japanese and undecodable names, labels.
#include <gtest/gtest.h>

#include <string>
#include <algorithm>
#include <set>
#include <vector>

#include "platform/host.h"
#include "support/e2e.h"

namespace {

TEST(DosNames, ValidityOf83Names) {
    struct Case { std::string name; bool valid; };
    const Case cases[] = {
        {"README.TXT", true}, {"A", true}, {"ABCDEFGH.IJK", true}, {"$$DIR$$.$$$", true},
        {"A-B_C!#.{}~", true}, {"\x93\xfa\x96\x7b.TXT", true},   // 日本.TXT (trail byte 0x7B)
        {"\x95\x5c.TXT", true},                                      // 表: trail byte 0x5C
        {"\x95|", true},                                             // trail byte '|'
        {"ABCDEFGHI", false}, {"ABC.DEFG", false}, {"A.B.C", false}, {".PROFILE", false},
        {"ABC.", false}, {"", false}, {"A B", false}, {"A+B", false}, {"A;B", false},
        {"A[1]", false}, {"readme.txt", false}, {"A*", false}, {"A?", false},
        {"ABCDEFG\x93\xfa", false},                                  // 9 bytes
        {"ABC\x93", false},                                          // lead byte without trail
        {std::string("A\x01"), false}, {"A\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNames, AssignedNamesOfADirectory) {
    // Host names in byte order, as a listing gives them, with their DOS names.
    struct Case { std::string host; std::string dos; };
    const std::vector<Case> cases = {
        {".bashrc", "BASHRC~1"},
        {"Long File Name.text", "LONGFI~1.TEX"},
        {"Makefile", "MAKEFILE"},              // mixed case, no collision: plain
        {"README.TXT", "README.TXT"},          // first of the case collision keeps the plain form
        {"a.b.c.tar.gz", "ABCTAR~1.GZ"},
        {"caf\xe9.txt", "CAF_~1.TXT"},          // not UTF-8: the bad byte becomes _
        {"longfilename.txt", "LONGFI~1.TXT"},   // another extension: another series
        {"makefile", "MAKEFI~1"},              // collides with Makefile, which comes first
        {"readme.txt", "README~1.TXT"},
        {"x+y=z", "X_Y_Z~1"},
        {"€uro.txt", "_URO~1.TXT"},             // no CP932 form
        {"日本.txt", "\x93\xfa\x96\x7b.TXT"},     // Japanese keeps its form
        {"日本語のファイル.txt", "\x93\xfa\x96\x7b\x8c\xea~1.TXT"},   // basis cut on a character boundary
        {"表.c", "\x95\x5c.C"},
    };
    std::vector<std::string> hosts;
    for (const auto& c : cases) hosts.push_back(c.host);
    ASSERT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    std::vector<std::string> dos = assignDosNames(hosts);
    ASSERT_EQ(dos.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(dos[i], cases[i].dos) << cases[i].host;
    EXPECT_EQ(assignDosNames(hosts), dos);   // deterministic
}

TEST(DosNames, AliasNeverTakesAPlainName) {
    // LONGNA~1.TXT exists under that very name: the long name must get ~2.
    std::vector<std::string> hosts = {"LONGNA~1.TXT", "longname.txt.bak.txt"};
    std::vector<std::string> dos = assignDosNames(hosts);
    EXPECT_EQ(dos[0], "LONGNA~1.TXT");
    EXPECT_EQ(dos[1], "LONGNA~2.TXT");
}

TEST(DosNames, ManySimilarNamesStayUniqueAndShortenTheBasis) {
    std::vector<std::string> hosts;
    for (int i = 0; i < 120; ++i) hosts.push_back("document number " + std::to_string(1000 + i) + ".txt");
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> dos = assignDosNames(hosts);
    std::set<std::string> unique(dos.begin(), dos.end());
    EXPECT_EQ(unique.size(), hosts.size());
    for (const auto& d : dos) EXPECT_TRUE(isValidDosName(d)) << d;
    EXPECT_EQ(dos[0], "DOCUME~1.TXT");
    EXPECT_EQ(dos[9], "DOCUM~10.TXT");
    EXPECT_EQ(dos[99], "DOCU~100.TXT");
}

TEST(DosNames, AliasDoesNotSplitADoubleByteCharacter) {
    // Five ASCII bytes and then a double-byte character: the basis stops at 5.
    std::vector<std::string> dos = assignDosNames({"abcde日本語.txt"});
    EXPECT_EQ(dos[0], "ABCDE~1.TXT");
    std::vector<std::string> ext = assignDosNames({"a.b日本"});   // extension: 1 + 2 bytes fit
    EXPECT_EQ(ext[0], "A~1.B\x93\xfa");
}

// The host's converter drops a tag character (U+E0000 to U+E007F) without a
// word; a name holding one has no plain DOS form and gets an alias, as a name
// with any other character that CP932 lacks. The fixture (found by fuzzing)
// is a.txt with U+E0064 after the a.
TEST(DosNames, TagCharacterHasNoCp932Form) {
    std::string name = e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/platform/fixtures/tag-character-name.txt");
    ASSERT_EQ(name, "a\xF3\xA0\x81\xA4.txt");
    std::string out = "left over";
    EXPECT_FALSE(utf8ToCp932(name, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(utf8ToCp932Lossy(name, '_'), "a_.txt");
    EXPECT_EQ(assignDosNames({name}), std::vector<std::string>{"A_~1.TXT"});
    EXPECT_EQ(assignDosNames({"a.txt", name}), (std::vector<std::string>{"A.TXT", "A_~1.TXT"}));
}

TEST(DosNames, LabelAsReportedBySearch) {
    EXPECT_EQ(labelAsName("volumelabel"), "VOLUMELA.BEL");
    EXPECT_EQ(labelAsName("DISK1"), "DISK1");
    EXPECT_EQ(labelAsName("EXACTLY8"), "EXACTLY8");
    EXPECT_EQ(labelAsName("muchtoolonglabel"), "MUCHTOOL.ONG");
    EXPECT_EQ(labelAsName(""), "");
}

TEST(Conversion, StrictAndLossy) {
    std::string out;
    EXPECT_TRUE(utf8ToCp932("日本.txt", out));
    EXPECT_EQ(out, "\x93\xfa\x96\x7b.txt");
    EXPECT_FALSE(utf8ToCp932("caf\xe9", out));
    EXPECT_FALSE(utf8ToCp932("€", out));
    EXPECT_EQ(utf8ToCp932Lossy("a€b\xff日", '?'), "a?b?\x93\xfa");
    EXPECT_TRUE(cp932ToUtf8("\x95\x5c", out));
    EXPECT_EQ(out, "表");
    EXPECT_EQ(cp932ToUtf8Lossy("A\x81", nullptr), "A?");          // a lead byte at the end
    unsigned char pending = 0;
    EXPECT_EQ(cp932ToUtf8Lossy("A\x93", &pending), "A");
    EXPECT_EQ(pending, 0x93);
    EXPECT_EQ(cp932ToUtf8Lossy("\xfa!", &pending), "日!");
    EXPECT_EQ(cp932ToUtf8Lossy("\x81 A\xb1\xff", nullptr), "? Aｱ?");   // bad pair, katakana, bad byte
}

// Console output is converted one write at a time, a lead byte at the end of
// one write carried into the next: the text must show the same wherever it
// was cut. The fixture (found by fuzzing) is a bad pair whose second byte is
// no ASCII byte (and a katakana of its own when taken alone).
TEST(Conversion, LossyTextShowsTheSameWhereverItIsCut) {
    std::string text = e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/platform/fixtures/bad-pair-in-pieces.txt");
    ASSERT_EQ(text, "\x81\xd7(");
    std::string whole = cp932ToUtf8Lossy(text, nullptr);
    EXPECT_EQ(whole, "?(");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        unsigned char pending = 0;
        std::string pieces = cp932ToUtf8Lossy(text.substr(0, cut), &pending);
        pieces += cp932ToUtf8Lossy(text.substr(cut), &pending);
        if (pending != 0) pieces += '?';
        EXPECT_EQ(pieces, whole);
    }
}

}  // namespace
