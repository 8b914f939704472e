// Directories read in part, as large ones are: every search and lookup finds
// the entries, with the DOS names, that the whole directory gives, whatever
// was read of it before; names crafted to take a selected entry's name from
// outside the selection are read with it.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/crowded_names.h"
#include "platform/fixture.h"
#include "platform/host_drives.h"
#include "platform/host_listings.h"
#include "platform/host_names.h"
#include "platform/host_paths.h"
#include "support/born.h"

namespace {

struct Search {
    std::string mask;              // below D:
    std::string hostMask;          // as typed
    std::string wholeName;
};

struct PartRead : PlatformTree {
    std::int64_t limitBefore = 0;

    void SetUp() override {
        PlatformTree::SetUp();
        limitBefore = hostReadWholeBelow(0);
    }
    void TearDown() override { hostReadWholeBelow(limitBefore); }

    // Every result of a search, hidden entries included: DOS name and host name.
    std::vector<std::string> found(const Search& s) {
        std::vector<std::string> out;
        DosSearchResult r;
        for (int rc = dosFindFirst("D\\" + s.mask, 0x37, r, s.hostMask, s.wholeName); rc == 0; rc = dosFindNext(r)) {
            out.push_back(std::string(view(r.name)) + " " + r.host.hostName);
        }
        return out;
    }

    // The entry a lookup finds: host name and DOS name.
    std::string lookedUp(const std::string& component) {
        HostEntry e = hostFindEntry(tree.path("d"), component);
        return e.hostName + " " + e.dosName;
    }

    void readWhole() { hostReadWholeBelow(std::int64_t(1) << 40); }
    void readInPart() { hostReadWholeBelow(0); }
};

// The colliders first (each born before the name it takes from), then the rest.
const std::string hostOnly = "abc.d.e";   // selected by the host mask ABC.D* alone
const std::string abcCollider = alias::nameWithAlias(alias::of(hostOnly), "abc x", ".e");

void makeCrowdedDirectory(const std::string& root) {
    std::vector<e2e::File> first;
    for (const std::string& n : {abcCollider, hostOnly, std::string("QUA~K9J5.XLS"), crowded::report,
                                 alias::of("r e.txt"), std::string("r e.txt"), std::string("AB.TXT"),
                                 alias::of("ab.txt"), std::string("ab.txt"),
                                 std::string("\xe2\x80\xbex.txt"),    // led by U+203E, which is '~'
                                 std::string("\xc2\xa5x.t.txt")}) {    // led by U+00A5, a backslash: '_'
        first.push_back({"d/" + n, n});
    }
    born::createInOrder(root, first);   // where no birth is kept, the inodes come in this order
    for (const std::string& n : crowded::names()) {
        if (!e2e::exists(root + "/d/" + n)) e2e::writeFile(root + "/d/" + n, n);
    }
    e2e::fs::create_directories(root + "/d/Quarterly reports");
    ASSERT_EQ(symlink("nowhere", (root + "/d/link to nowhere.lnk").c_str()), 0);
}

TEST_F(PartRead, SearchesFindWhatTheWholeDirectoryNames) {
    makeCrowdedDirectory(tree.root);
    readWhole();
    const std::vector<std::string> all = found({"*.*", "", ""});
    ASSERT_GT(all.size(), 60u);
    // Each of the crafted takings happened: they are what a part must not miss.
    auto has = [&all](const std::string& line) { return std::find(all.begin(), all.end(), line) != all.end(); };
    ASSERT_TRUE(has("QUA~K9J5.XLS QUA~K9J5.XLS"));
    ASSERT_TRUE(has(alias::of(crowded::report, 1) + " " + crowded::report));
    ASSERT_TRUE(has(alias::of(hostOnly, 1) + " " + hostOnly)) << abcCollider;
    ASSERT_TRUE(has(alias::of("r e.txt") + " " + alias::of("r e.txt")));
    ASSERT_TRUE(has(alias::of("ab.txt", 1) + " ab.txt"));
    // clang-format off
    const Search searches[] = {
        {"*.*", "", ""}, {"QUA~K9J5.XLS", "", ""}, {alias::of(crowded::report, 1), "", ""}, {"QUA*.*", "", ""},
        {"Q*.XLS", "", ""}, {"*.XLS", "", ""}, {"QUARTERL.*", "QUARTERLY*", ""}, {"REA~XFXK.TXT", "", ""},
        {"README.TXT", "README.TXT", ""}, {"README.TXT", "README.TXT", "readme.txt"}, {"RE~*.TXT", "", ""},
        {alias::of("r e.txt"), "", ""}, {"R*.*", "", ""}, {"AB*.*", "", ""}, {alias::of("ab.txt", 1), "", ""},
        {"AB~*.TXT", "", ""}, {"*.TXT", "", ""}, {"?EA*.*", "", ""}, {"F1.TXT", "", ""}, {"F1*.*", "", ""},
        {"PRO*.*", "", ""}, {"ABC.D*", "ABC.D*", ""},   // the host mask selects abc.d.e, whose class the DOS mask misses
        {alias::of(hostOnly, 1), "", ""}, {"A.B*", "A.B*", ""}, {"\x93\xfa*.*", "", ""}, {"*", "", ""}, {"LON~*.DOC", "", ""},
        {"N*.MD", "", ""}, {"ZZZ.*", "", ""}, {"LIN~*.LNK", "", ""}, {"QUA~*", "", ""},
        // Host masks that select names of classes the DOS mask misses, led by
        // a plain byte or by a character whose form is one ASCII byte.
        {"ZZZ.*", "ABC.D*", ""}, {"ZZZ.*", "~X.*", ""}, {"ZZZ.*", "\\X.T*", ""}, {"_X.T*", "_X.T*", ""},
    };
    // clang-format on
    int nonEmpty = 0;
    for (const Search& s : searches) {
        SCOPED_TRACE(s.mask + " / " + s.hostMask + " / " + s.wholeName);
        readWhole();
        std::vector<std::string> whole = found(s);
        readInPart();
        EXPECT_EQ(found(s), whole);
        // And after every other search of the table has read its part.
        for (const Search& other : searches) found(other);
        EXPECT_EQ(found(s), whole);
        nonEmpty += !whole.empty();
    }
    EXPECT_GE(nonEmpty, 27);
}

TEST_F(PartRead, LookupsFindWhatTheWholeDirectoryNames) {
    makeCrowdedDirectory(tree.root);
    readWhole();
    std::vector<std::string> components;
    for (const std::string& line : found({"*.*", "", ""})) {
        components.push_back(line.substr(0, line.find(' ')));   // the DOS name
        components.push_back(line.substr(line.find(' ') + 1));  // the host name
    }
    components.push_back("readme.TXT");   // a host name in another case
    components.push_back("NOXEL.DAT");    // none
    for (const std::string& c : components) {
        SCOPED_TRACE(c);
        readWhole();
        std::string whole = lookedUp(c);
        readInPart();
        EXPECT_EQ(lookedUp(c), whole);
    }
    // The path of an entry, component by component.
    readInPart();
    EXPECT_EQ(std::string(view(dosExpandPath("D\\" + alias::of("ab.txt", 1)))), "C:\\D\\" + alias::of("ab.txt", 1));
    EXPECT_EQ(hostDosNamesBelow(tree.root, {"d", "ab.txt"}), (std::vector<std::string>{"D", alias::of("ab.txt", 1)}));
}

}  // namespace
