// DOS names of host entries: 8.3 validity, aliases and their seeds, odd names, labels.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/crowded_names.h"
#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_text.h"
#include "support/alias_rule.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

TEST(DosNames, ValidityOf83Names) {
    // clang-format off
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
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(hostIsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNames, AssignedNamesOfADirectory) {
    // Host names in byte order, as a listing gives them, with their DOS names.
    // The aliases are fixed values: data files name files by them, so a change
    // of the alias form would move every remark of a long name.
    // clang-format off
    struct Case { std::string host; std::string dos; };
    // clang-format on
    const std::vector<Case> cases = {
        {".bashrc", "BAS~PDBX"},
        {"Long File Name.text", "LON~VB7T.TEX"},
        {"Makefile", "MAKEFILE"},              // mixed case, no collision: plain
        {"README.TXT", "README.TXT"},          // first of the case collision keeps the plain form
        {"a.b.c.tar.gz", "ABC~VWJC.GZ"},
        {"caf\xe9.txt", "CAF~ZQP0.TXT"},        // not UTF-8: the bad byte would become _
        {"longfilename.txt", "LON~6222.TXT"},
        {"makefile", "MAK~7TDC"},              // collides with Makefile, which comes first
        {"readme.txt", "REA~XFXK.TXT"},
        {"x+y=z", "X_Y~86Y5"},
        {"€uro.txt", "_UR~2FVW.TXT"},           // no CP932 form
        {"日本.txt", "\x93\xfa\x96\x7b.TXT"},     // Japanese keeps its form
        {"日本語のファイル.txt", "\x93\xfa~Z4T2.TXT"},   // basis cut on a character boundary
        {"表.c", "\x95\x5c.C"},
    };
    std::vector<std::string> hosts;
    for (const auto& c : cases) hosts.push_back(c.host);
    ASSERT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    std::vector<std::string> dos = hostAssignDosNames(hosts);
    ASSERT_EQ(dos.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(dos[i], cases[i].dos) << cases[i].host;
    EXPECT_EQ(hostAssignDosNames(hosts), dos);   // deterministic
    for (const auto& d : dos) EXPECT_TRUE(hostIsValidDosName(d)) << d;
}

// ASCII host names with every byte in every place of a name, and names that
// are valid 8.3 names but for one thing.
std::vector<std::string> asciiNamesOfEveryByte() {
    std::vector<std::string> names = {"ab.", ".x", "a..b", "abcdefgh.ijk", "abcdefghi", "abcdefgh.ijkl", "a.bcde",
                                      "ReadMe.Txt", "x.y.z", "~", "a~1.b", "12345678.123", "a.", "a.b.", "A", "z"};
    for (int c = 1; c < 128; ++c) {
        if (c == '/') continue;
        std::string b(1, static_cast<char>(c));
        for (const std::string& n : {b, "a" + b, b + "b.c", "ab" + b + ".c", "abc." + b, "abc.d" + b, "abcdefg" + b,
                                     "abcdefgh" + b, "abcdefg.hi" + b}) {
            names.push_back(n);
        }
    }
    return names;
}

// A plain ASCII host name keeps its upper-case form exactly when that form
// is a valid DOS name, as the general rule (conversion, upper-casing, the
// validity test) decides; every byte in every place of a name.
TEST(DosNames, PlainAsciiNamesKeepTheirFormByTheGeneralRule) {
    std::vector<std::string> names = asciiNamesOfEveryByte();
    int plain = 0;
    for (const std::string& name : names) {
        std::vector<std::string> given = hostAssignDosNames({name});
        ASSERT_EQ(given.size(), 1u);
        std::string upper = hostUpper(name);
        if (hostIsValidDosName(upper)) {
            ++plain;
            EXPECT_EQ(given[0], upper) << name;
        } else {
            EXPECT_NE(given[0].find('~'), std::string::npos) << name << " -> " << given[0];
        }
    }
    EXPECT_GT(plain, 300);   // both kinds are tried
    EXPECT_LT(plain, static_cast<int>(names.size()) - 300);
}

TEST(DosNames, AliasNeverTakesAPlainName) {
    // A file is named exactly like the alias of a long name: the long name
    // takes its alias of the next seed.
    std::vector<std::string> hosts = {"QUA~K9J5.XLS", "Quarterly report 2024.xlsx"};
    ASSERT_EQ(hostAliasForSeed(hosts[1], 0), "QUA~K9J5.XLS");
    std::vector<std::string> dos = hostAssignDosNames(hosts);
    EXPECT_EQ(dos[0], "QUA~K9J5.XLS");
    EXPECT_EQ(dos[1], hostAliasForSeed(hosts[1], 1));
    EXPECT_NE(dos[1], dos[0]);
}

// The DOS names of a directory, by host name.
static std::map<std::string, std::string> namesOf(std::vector<std::string> hosts) {
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> dos = hostAssignDosNames(hosts);
    std::map<std::string, std::string> byHost;
    for (std::size_t i = 0; i < hosts.size(); ++i) byHost[hosts[i]] = dos[i];
    return byHost;
}

TEST(DosNames, AnAliasDependsOnTheHostNameAlone) {
    // Long names of one basis and extension (a series under a counted alias),
    // Japanese names long and short, plain names, and a name whose alias is
    // another's seed-1 alias.
    // clang-format off
    const std::vector<std::string> hosts = {
        "Quarterly report 2024.xlsx", "Quarterly report 2025.xlsx", "Quarterly report 2026.xlsx",
        "Quarterly report 2027.xlsx", "日本語のファイル.txt",            "日本語の別のファイル.txt",
        "日本.txt",                   "README.TXT",                      "readme.txt",
        "long name a.txt",            "long name b.txt",                 "QUA~S9X8.XLS"};
    // clang-format on
    std::map<std::string, std::string> before = namesOf(hosts);
    std::set<std::string> unique;
    for (const auto& [host, dos] : before) unique.insert(dos);
    EXPECT_EQ(unique.size(), hosts.size());
    for (std::size_t gone = 0; gone < hosts.size(); ++gone) {
        std::vector<std::string> others;
        for (std::size_t i = 0; i < hosts.size(); ++i)
            if (i != gone) others.push_back(hosts[i]);
        // Removed, renamed to a name that sorts first or last, re-created.
        for (const std::string& replacement : {std::string(), std::string("AAA renamed.txt"),
                                               std::string("zzz renamed.xlsx"), hosts[gone]}) {
            std::vector<std::string> now = others;
            if (!replacement.empty()) now.push_back(replacement);
            std::map<std::string, std::string> after = namesOf(now);
            for (const auto& host : others) {
                // readme.txt takes the plain name once README.TXT is gone, and
                // the plain QUA~S9X8.XLS holds the 2025 report on its next seed.
                if (host == "readme.txt" && hosts[gone] == "README.TXT" && replacement != hosts[gone]) continue;
                if (host == "Quarterly report 2025.xlsx" && hosts[gone] == "QUA~S9X8.XLS" &&
                    replacement != hosts[gone]) {
                    continue;
                }
                EXPECT_EQ(after[host], before[host]) << host << " after " << hosts[gone] << " became '"
                                                     << replacement << "'";
            }
        }
    }
    EXPECT_EQ(before["Quarterly report 2024.xlsx"], "QUA~K9J5.XLS");
    EXPECT_EQ(before["Quarterly report 2025.xlsx"], hostAliasForSeed("Quarterly report 2025.xlsx", 1));
    EXPECT_EQ(before["日本.txt"], "\x93\xfa\x96\x7b.TXT");
    EXPECT_EQ(before["readme.txt"], "REA~XFXK.TXT");
}

TEST(DosNames, TwoNamesOfOneAliasAreToldApartBySeed) {
    // These two names have the same alias of seed 0 (found by search; about
    // one pair in a million of one basis and extension does). The one there
    // first keeps it, the other takes its seed-1 alias; only this pair's
    // coming and going changes the second one's alias.
    const std::string first = "Quarterly report 128.xlsx", second = "Quarterly report 225.xlsx";
    ASSERT_EQ(hostAliasForSeed(first, 0), "QUA~XXHH.XLS");
    ASSERT_EQ(hostAliasForSeed(second, 0), "QUA~XXHH.XLS");
    std::map<std::string, std::string> both = namesOf({first, second, "Quarterly report 2024.xlsx"});
    EXPECT_EQ(both[first], "QUA~XXHH.XLS");
    EXPECT_EQ(both[second], "QUA~GDS2.XLS");
    EXPECT_EQ(both["Quarterly report 2024.xlsx"], "QUA~K9J5.XLS");
    EXPECT_EQ(namesOf({second})[second], "QUA~XXHH.XLS");
    // This third name's seed-0 alias is the second's seed-1 alias: whichever
    // of the two was there first keeps it, the other wishes for its next.
    const std::string third = "Quarterly report 399349.xlsx";
    ASSERT_EQ(hostAliasForSeed(third, 0), "QUA~GDS2.XLS");
    std::vector<std::string> thirdLast = hostAssignDosNames({first, second, third});
    EXPECT_EQ(thirdLast, (std::vector<std::string>{"QUA~XXHH.XLS", "QUA~GDS2.XLS", hostAliasForSeed(third, 1)}));
    std::vector<std::string> thirdFirst = hostAssignDosNames({third, first, second});
    EXPECT_EQ(thirdFirst, (std::vector<std::string>{"QUA~GDS2.XLS", "QUA~XXHH.XLS", hostAliasForSeed(second, 2)}));
    EXPECT_EQ(hostAssignDosNames({"QUA~GDS2.XLS", first, second})[2], hostAliasForSeed(second, 2));
}

// Entries of one directory with the birth times (0: the file system keeps
// none) and inodes they are told apart by, named in the order given.
struct Born {
    std::string host;
    std::int64_t birth;
    std::uint64_t inode;
};

std::map<std::string, std::string> namesOfBorn(const std::vector<Born>& born) {
    std::vector<HostEntry> entries;
    for (const Born& b : born) {
        HostEntry& e = entries.emplace_back();
        e.hostName = b.host;
        e.order = {b.birth, b.inode};
        e.orderKnown = true;
    }
    hostNameEntries(entries, -1);
    std::map<std::string, std::string> byHost;
    for (const HostEntry& e : entries) byHost[e.hostName] = e.dosName;
    return byHost;
}

// Of entries that want one DOS name, the one that was there first keeps it,
// whatever the byte order of the names (which an adversary chooses): case
// twins, a plain name equal to an alias, a crafted name whose alias is
// another's, the data file's own name, a hidden entry. The crafted names
// are found here from the alias rule written out apart from the program.
TEST(DosNames, TheEntryThereFirstKeepsTheName) {
    const std::string report = "Quarterly report 2024.xlsx";
    const std::string crafted = alias::nameWithAlias("QUA~K9J5.XLS", "Qua", ".xlsx");
    const std::string hidden = alias::nameWithAlias("QUA~K9J5.XLS", ".QUA", ".xlsx");
    ASSERT_EQ(hostAliasForSeed(report, 0), "QUA~K9J5.XLS");
    ASSERT_EQ(hostAliasForSeed(crafted, 0), "QUA~K9J5.XLS") << crafted;
    ASSERT_EQ(hostAliasForSeed(hidden, 0), "QUA~K9J5.XLS") << hidden;
    ASSERT_LT(crafted, report);   // it sorts first: byte order would give it the victim's alias
    struct Case {
        std::string name;
        std::vector<Born> born;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a case twin created later",
         {{"readme.txt", 100, 9}, {"README.TXT", 200, 5}},
         {{"readme.txt", "README.TXT"}, {"README.TXT", hostAliasForSeed("README.TXT", 0)}}},
        {"a case twin created earlier",
         {{"readme.txt", 300, 9}, {"README.TXT", 200, 5}},
         {{"readme.txt", "REA~XFXK.TXT"}, {"README.TXT", "README.TXT"}}},
        {"a plain name equal to an earlier file's alias",
         {{report, 100, 9}, {"QUA~K9J5.XLS", 200, 5}},
         {{report, "QUA~K9J5.XLS"}, {"QUA~K9J5.XLS", hostAliasForSeed("QUA~K9J5.XLS", 0)}}},
        {"a plain name there before the long name",
         {{report, 300, 9}, {"QUA~K9J5.XLS", 200, 5}},
         {{report, hostAliasForSeed(report, 1)}, {"QUA~K9J5.XLS", "QUA~K9J5.XLS"}}},
        {"a crafted name of the same alias, created later",
         {{report, 100, 9}, {crafted, 200, 5}},
         {{report, "QUA~K9J5.XLS"}, {crafted, hostAliasForSeed(crafted, 1)}}},
        {"the same birth time: the lower inode",
         {{report, 100, 9}, {crafted, 100, 5}},
         {{report, hostAliasForSeed(report, 1)}, {crafted, "QUA~K9J5.XLS"}}},
        {"no birth times kept: the lower inode",
         {{report, 0, 4}, {crafted, 0, 5}},
         {{report, "QUA~K9J5.XLS"}, {crafted, hostAliasForSeed(crafted, 1)}}},
        {"a planted data file beside the lower-case one",
         {{"noxel.dat", 100, 9}, {"NOXEL.DAT", 200, 5}},
         {{"noxel.dat", "NOXEL.DAT"}, {"NOXEL.DAT", hostAliasForSeed("NOXEL.DAT", 0)}}},
        {"a hidden name of the same alias, there first, takes no part",
         {{hidden, 100, 4}, {report, 200, 9}},
         {{report, "QUA~K9J5.XLS"}, {hidden, hostAliasForSeed(hidden, 1)}}},
        {"a hidden case twin there first",
         {{".Profile", 100, 4}, {"profile", 200, 9}, {".profile", 50, 3}},
         {{"profile", "PROFILE"}, {".profile", "PRO~0BCQ"}, {".Profile", hostAliasForSeed(".Profile", 0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Born> born = c.born;
        // The order in which the directory hands out its names does not count.
        for (int turn = 0; turn < 2; ++turn) {
            EXPECT_EQ(namesOfBorn(born), c.expected);
            std::reverse(born.begin(), born.end());
        }
    }
}

// An entry's name depends on the entries that were there before it alone:
// in a directory crowded with names that want one name (names crafted from
// the rule with another's alias of seed 0 or 1, case twins, plain names of
// aliases), every entry keeps its name when any entry that came after it is
// removed, and so when any comes; removing an earlier one does move some.
TEST(DosNames, ANameDependsOnTheEntriesThereBeforeItAlone) {
    const std::string report = "Quarterly report 2024.xlsx";
    std::vector<std::string> hosts = {report, "QUA~K9J5.XLS", "readme.txt", "README.TXT", "ReadMe.txt",
                                      "REA~XFXK.TXT", "Quarterly report 128.xlsx", "Quarterly report 225.xlsx",
                                      "Quarterly report 399349.xlsx"};
    for (int seed : {0, 1, 2}) {
        hosts.push_back(alias::nameWithAlias(alias::of(report, seed), "Qua", ".xlsx"));
        hosts.push_back(alias::nameWithAlias(alias::of("readme.txt", seed), "rea", ".txt"));
        hosts.push_back(alias::nameWithAlias(alias::of("README.TXT", seed), "rea", ".txt"));
    }
    std::vector<Born> born;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Births in an order unrelated to byte order, some of them equal.
        born.push_back({hosts[i], static_cast<std::int64_t>((i * 7) % hosts.size() / 2), 100 - i});
    }
    std::map<std::string, std::string> all = namesOfBorn(born);
    std::set<std::string> unique;
    int moved = 0;
    for (const auto& [host, dos] : all) {
        unique.insert(dos);
        std::string upper = hostUpper(host);
        if (dos != (hostIsValidDosName(upper) ? upper : hostAliasForSeed(host, 0))) ++moved;
    }
    EXPECT_EQ(unique.size(), hosts.size());
    EXPECT_GE(moved, 6);   // the directory is crowded indeed
    auto before = [](const Born& a, const Born& b) {
        return a.birth != b.birth ? a.birth < b.birth : a.inode < b.inode;
    };
    int changedByAnEarlierOne = 0;
    for (const Born& gone : born) {
        std::vector<Born> rest;
        for (const Born& b : born) {
            if (b.host != gone.host) rest.push_back(b);
        }
        std::map<std::string, std::string> without = namesOfBorn(rest);
        for (const Born& b : rest) {
            if (before(b, gone)) {
                EXPECT_EQ(without[b.host], all[b.host]) << b.host << " without " << gone.host;
            } else if (without[b.host] != all[b.host]) {
                ++changedByAnEarlierOne;
            }
        }
    }
    EXPECT_GE(changedByAnEarlierOne, 4);
}

TEST(DosNames, ManySimilarNamesStayUnique) {
    // Far more names of one basis and extension than the hash makes likely
    // to be free of collisions: every name still gets an alias of its own.
    std::vector<std::string> hosts;
    for (int i = 0; i < 5000; ++i) hosts.push_back("document number " + std::to_string(10000 + i) + ".txt");
    std::sort(hosts.begin(), hosts.end());
    std::vector<std::string> dos = hostAssignDosNames(hosts);
    std::set<std::string> unique(dos.begin(), dos.end());
    EXPECT_EQ(unique.size(), hosts.size());
    int seedZero = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        EXPECT_TRUE(hostIsValidDosName(dos[i])) << dos[i];
        EXPECT_EQ(dos[i].substr(0, 4), "DOC~");
        if (dos[i] == hostAliasForSeed(hosts[i], 0)) ++seedZero;
    }
    EXPECT_GT(seedZero, 4950);   // collisions are rare
}

TEST(DosNames, AliasDoesNotSplitADoubleByteCharacter) {
    // The basis holds 3 bytes: one ASCII byte and a double-byte character fit,
    // two ASCII bytes and one do not.
    EXPECT_EQ(hostAssignDosNames({"a日本語のファイル.txt"})[0], "A\x93\xfa~7D66.TXT");
    EXPECT_EQ(hostAssignDosNames({"ab日本語のファイル.txt"})[0], "AB~MJSS.TXT");
    EXPECT_EQ(hostAssignDosNames({"a.b日本"})[0], "A~6CY5.B\x93\xfa");   // extension: 1 + 2 bytes fit
}

// The host's converter drops a tag character (U+E0000 to U+E007F) without a
// word; a name holding one has no plain DOS form and gets an alias, as a name
// with any other character that CP932 lacks. The fixture (found by fuzzing)
// is a.txt with U+E0064 after the a.
TEST(DosNames, TagCharacterHasNoCp932Form) {
    std::string name = e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/platform/fixtures/tag-character-name.txt");
    ASSERT_EQ(name, "a\xF3\xA0\x81\xA4.txt");
    std::string out = "left over";
    EXPECT_FALSE(hostUtf8ToCp932(name, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(hostUtf8ToCp932Lossy(name, '_'), "a_.txt");
    EXPECT_EQ(hostAssignDosNames({name}), std::vector<std::string>{"A_~C4V4.TXT"});
    EXPECT_EQ(hostAssignDosNames({"a.txt", name}), (std::vector<std::string>{"A.TXT", "A_~C4V4.TXT"}));
}

// Aliases are what remarks are filed under, so their form is pinned for the
// names that take the rules' odd paths: blanks and leading dots dropped,
// inner dots dropped from the basis, the last extension, bytes that may not
// stand in a name, a double-byte character that does not fit, a lone lead
// byte, undecodable bytes.
TEST(DosNames, AliasFormsOfOddNames) {
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  .. lead.txt", "LEA~06ZX.TXT"},
        {".profile", "PRO~0BCQ"},
        {"....", "_~GC2K"},
        {"a.b.c.d", "ABC~ZV1R.D"},
        {"name.", "NAM~N705"},
        {"no extension at all", "NOE~RPWJ"},
        {"\xe6" "\x97" "\xa5" "\xe6" "\x9c" "\xac" "\xe8" "\xaa" "\x9e" ".\xe3" "\x83" "\x86" "\xe3" "\x82" "\xad" "\xe3" "\x82" "\xb9" "\xe3" "\x83" "\x88" "", "\x93" "\xfa" "~W2JN.\x83" "e"},
        {"ab\xe6" "\x97" "\xa5" ".txt", "AB~ZPV9.TXT"},
        {"x\x81" "", "X_~AC65"},
        {"caf\xc3" "\xa9" ".tar.gz", "CAF~VSP1.GZ"},
        {"1+2=3;[4].*", "1_2~YPGK._"},
        {"\xff" "\xfe" ".\xff" "", "__~P2KK._"},
        {"a .b c", "A~T69F.BC"},
        {"tab\x09" "here.md", "TAB~XHNJ.MD"},
        {"~~~~.~~~~", "~~~~E2Y1.~~~"},
    };
    // clang-format on
    for (const auto& [host, alias] : cases) EXPECT_EQ(hostAliasForSeed(host, 0), alias) << host;
}

// Every DOS name an entry may be given (its plain form, its aliases of each
// seed) is of the entry's class, and the quick lead is that class's: a
// directory read in part keeps the entries of a class whole by it.
TEST(DosNames, EveryNameAnEntryMayGetIsOfItsClass) {
    std::vector<std::string> names = asciiNamesOfEveryByte();
    for (const std::string& n : crowded::names()) names.push_back(n);
    // clang-format off
    for (const std::string& n : {std::string("caf\xe9.txt"), std::string("\xff\xfe.\xff"), std::string("x\x81"),
                                 std::string("a\xF3\xA0\x81\xA4.txt"),   // a tag character, which has no CP932 form
                                 std::string("\xc2\xa5.txt"),              // U+00A5 is a backslash in Shift_JIS
                                 std::string("ab\xe6\x97\xa5.txt"), std::string("a.b\xe6\x97\xa5\xe6\x9c\xac"),
                                 std::string("\xef\xbd\xb1.txt"),         // half-width katakana: one byte
                                 std::string(" \xe6\x97\xa5 x.y"), std::string("~~~~.~~~~"),
                                 std::string("\xc2\xa5x.txt"),             // led by U+00A5, a backslash: '_'
                                 std::string("\xe2\x80\xbex.txt"),        // led by U+203E, which is '~'
                                 std::string("\xffx.txt"), std::string(".\xe6\x97\xa5.x"),
                                 std::string("\xF3\xA0\x81\xA4" "a.txt"),  // led by a tag character
                                 std::string("\xe2\x82\xacuro.t\xe6\x97\xa5"), std::string("\xe6\x97\xa5.\xe6\x9c\xac\xe8\xaa\x9e"),
                                 std::string("\xe6\x97\xa5\xe6\x9c\xac.a\xef\xbd\xb1")}) {
    // clang-format on
        names.push_back(n);
    }
    std::set<HostNameClass> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HostNameClass cls;
        ASSERT_TRUE(hostClassOfEntry(name, cls));
        seen.insert(cls);
        EXPECT_EQ(hostClassOfDosName(hostAssignDosNames({name})[0]), cls);   // its plain form, or its alias
        for (int seed = 0; seed < 16; ++seed) EXPECT_EQ(hostClassOfDosName(hostAliasForSeed(name, seed)), cls);
        int lead = hostLeadOfEntry(name);
        if (lead >= 0) {
            EXPECT_EQ(static_cast<HostNameClass>(lead), cls >> 24);
        }
        if (hostIsPlainAscii(name)) {
            EXPECT_GE(lead, 0);
        }
    }
    EXPECT_GT(seen.size(), 100u);   // the classes tell names apart
}

// A host mask that begins with a plain ASCII byte selects only names whose
// Shift_JIS form begins with that byte: a large directory's read passes over
// the others by their first character.
TEST(DosNames, AHostMaskSelectsOnlyNamesOfItsFirstByte) {
    std::vector<std::string> names = asciiNamesOfEveryByte();
    for (const std::string& n : crowded::names()) names.push_back(n);
    // clang-format off
    for (const char* n : {"\xc2\xa5x.txt", "\xe2\x80\xbex.txt", "\xe2\x80\xbeK9J5.XLS", "\xffx.txt", "\xef\xbd\xb1.txt",
                          "\xF3\xA0\x81\xA4" "a.txt", "\xe2\x82\xacuro"}) {
    // clang-format on
        names.push_back(n);
    }
    const char* masks[] = {"A*", "R*", "F1.TXT", "~*", "_*", "\\*", "Q*", "QUA~K9J5.XLS", "X*", "1*", ".*", " *", "-*",
                           "~K9J5.XLS", "?*", "*X.TXT", "\xb1*"};
    int selected = 0;
    for (const std::string& name : names) {
        for (const char* mask : masks) {
            if (!hostNameMatches(mask, name)) continue;
            ++selected;
            unsigned char first = static_cast<unsigned char>(mask[0]);
            if (first == '*' || first == '?' || first >= 0x80) continue;
            EXPECT_EQ(hostFirstByteAsDos(name), first) << name << " by " << mask;
        }
    }
    EXPECT_GT(selected, 100);
    EXPECT_EQ(hostFirstByteAsDos("\xe2\x80\xbex.txt"), '~');
    EXPECT_GE(hostFirstByteAsDos("\xe6\x97\xa5.txt"), 0x80);   // a double-byte form: no ASCII mask selects it
    EXPECT_EQ(hostFirstByteAsDos("\xffx"), '_');
}

// hostNameEntries gives the entries of a group, named alone, the names the
// whole directory gives them; names that want one name share a group, and
// names that want none of another's do not.
TEST(DosNames, AGroupIsNamedAsInTheWholeDirectory) {
    std::vector<std::string> hosts = crowded::names();
    std::vector<Born> born;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Births in an order unrelated to byte order, some of them equal.
        born.push_back({hosts[i], static_cast<std::int64_t>((i * 7) % hosts.size() / 2), 1000 - i});
    }
    std::map<std::string, std::string> whole = namesOfBorn(born);
    std::vector<std::string_view> views(hosts.begin(), hosts.end());
    HostNameGroups g = hostGroupEntries(views);
    ASSERT_EQ(g.group.size(), hosts.size());
    for (std::uint32_t group = 0; group < g.groups; ++group) {
        std::vector<Born> members;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            if (g.group[i] == group) members.push_back(born[i]);
        }
        ASSERT_FALSE(members.empty());
        for (const auto& [host, dos] : namesOfBorn(members)) EXPECT_EQ(dos, whole[host]) << host << " named in its group";
    }
    auto groupOf = [&](const std::string& host) {
        return g.group[static_cast<std::size_t>(std::find(hosts.begin(), hosts.end(), host) - hosts.begin())];
    };
    for (const std::string& together : {std::string("QUA~K9J5.XLS"), std::string("QUA\xe2\x80\xbeK9J5.XLS"),
                                        hosts[3], hosts[4], std::string("Quarterly report 225.xlsx")}) {
        EXPECT_EQ(groupOf(together), groupOf(crowded::report)) << together;
    }
    EXPECT_EQ(groupOf("README.TXT"), groupOf("readme.txt"));
    EXPECT_EQ(groupOf(alias::of("readme.txt")), groupOf("readme.txt"));   // the twin's fallback
    EXPECT_EQ(groupOf(alias::of("r e.txt")), groupOf("r e.txt"));
    EXPECT_EQ(groupOf(".profile"), groupOf(".Profile"));   // one alias basis, no extension
    EXPECT_NE(groupOf(".profile"), groupOf("profile"));
    EXPECT_EQ(groupOf("long name 1.doc"), groupOf("long name 2.doc"));
    EXPECT_NE(groupOf("F1.TXT"), groupOf("F2.TXT"));
    EXPECT_NE(groupOf("F1.TXT"), groupOf("readme.txt"));
    EXPECT_NE(groupOf("notes 1.md"), groupOf("long name 1.doc"));
    EXPECT_GT(g.groups, 20u);
}

// Masks made of an entry's own DOS name (the name, each column left open,
// the base or the extension left open): a bucket of the entry may match
// every one that matches its name. And a bucket tells apart what it cannot
// hold.
TEST(DosNames, ABucketMayMatchEveryMaskItsNamesMatch) {
    std::vector<std::string> hosts = crowded::names();
    std::vector<std::string> dos = hostAssignDosNames(hosts);
    std::vector<std::string_view> views(hosts.begin(), hosts.end());
    HostNameGroups g = hostGroupEntries(views);
    auto mayMatch = [&g](std::size_t i, const std::string& mask) {
        char columns[11];
        hostLayoutName(hostUpper(mask), true, columns);
        return hostBucketMayMatch(g.keys[g.firstBucket[i]], columns) ||
               (g.secondBucket[i] != HostNameGroups::none && hostBucketMayMatch(g.keys[g.secondBucket[i]], columns));
    };
    int tried = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(hosts[i] + " as " + dos[i]);
        std::size_t dot = dos[i].find('.');
        std::vector<std::string> masks = {dos[i], "*.*", dos[i].substr(0, 1) + "*.*", dos[i].substr(0, dot) + ".*"};
        if (dot != std::string::npos) masks.push_back(txt::cat({"*", std::string_view(dos[i]).substr(dot)}));
        for (std::size_t c = 0; c < dos[i].size(); ++c) {
            if (dos[i][c] != '.') masks.push_back(dos[i].substr(0, c) + "?" + dos[i].substr(c + 1));
        }
        for (const std::string& m : masks) {
            if (!hostDosNameMatches(m, dos[i])) continue;
            ++tried;
            EXPECT_TRUE(mayMatch(i, m)) << m;
        }
    }
    EXPECT_GT(tried, 400);
    // clang-format off
    struct Case { const char* host; const char* mask; bool may; };
    const Case cases[] = {
        {"F1.TXT", "F1.TXT", true}, {"F1.TXT", "F2.TXT", false}, {"F1.TXT", "F?.TXT", true}, {"F1.TXT", "F1.DOC", false},
        {"File report 7.txt", "F000?.TXT", false}, {"File report 7.txt", "FIL~*.TXT", true},
        {"File report 7.txt", "FIL~IIII.TXT", false},   // no I among the hash's characters
        {"File report 7.txt", "FIL~Z?Z?.TXT", true}, {"File report 7.txt", "FIL~*.DOC", false},
        {"File report 7.txt", "FI~*.TXT", false}, {"r e.txt", "RE~????X.TXT", false}, {"r e.txt", "RE~????.TXT", true},
        {"RE~ABCD.TXT", "RE~Z*.TXT", true},   // a plain name of alias form: any alias of its basis may be it
        {"RE~ABCD.TXT", "REA*.TXT", false}, {"file.txt", "FIL~*.TXT", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        HostNameGroups one = hostGroupEntries({c.host});
        char columns[11];
        hostLayoutName(hostUpper(c.mask), true, columns);
        EXPECT_EQ(hostBucketMayMatch(one.keys[one.firstBucket[0]], columns), c.may) << c.host << " " << c.mask;
    }
}

TEST(DosNames, LabelAsReportedBySearch) {
    EXPECT_EQ(hostLabelAsName("volumelabel"), "VOLUMELA.BEL");
    EXPECT_EQ(hostLabelAsName("DISK1"), "DISK1");
    EXPECT_EQ(hostLabelAsName("EXACTLY8"), "EXACTLY8");
    EXPECT_EQ(hostLabelAsName("muchtoolonglabel"), "MUCHTOOL.ONG");
    EXPECT_EQ(hostLabelAsName(""), "");
}

}  // namespace
