// noxel-mv and noxel-cp of ARC and LZH archives (made by real archivers: the
// scan's fixtures): the members' lines go (or are copied) with the archive,
// unless a member's name is another entry's in either directory (a file of
// that name, a member of another archive there), whose remark it is too; an
// overwritten archive's members' lines go; a damaged archive moves without
// them, and the run says so. Every file and data file is compared before and
// after, and noxel -X lists the members at the target with their remarks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "companion/harness.h"

namespace {

using comp::dat;
using comp::L;
using comp::Snapshot;

std::string fixture(const std::string& name) {
    return e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/scan/fixtures/" + name);
}

// MEMBERS.ARC holds MIXED.DOC, README.TXT, TWELVE12.TXT, LOWER.TXT and Z;
// LEVEL1.LZH the same names and NOTES.DOC and a Japanese one.
const std::string arcBytes = fixture("MEMBERS.ARC");
const std::string lzhBytes = fixture("LEVEL1.LZH");

// The lines a data file holds for MEMBERS.ARC and its members, as noxel -XA
// writes them (the archive, then its members in archive order).
std::vector<std::string> arcLines(const std::string& who) {
    return {L("MEMBERS.ARC", "  " + who + " archive"), L("MIXED.DOC", "+ " + who + " mixed"),
            L("README.TXT", "+ " + who + " readme"), L("TWELVE12.TXT", "+ " + who + " twelve"),
            L("LOWER.TXT", "+ " + who + " lower"), L("Z", "+ " + who + " z")};
}

// Those lines without the ones of the given names (NAME.EXT).
std::vector<std::string> without(std::vector<std::string> lines, const std::vector<std::string>& names) {
    for (const auto& n : names) {
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.compare(0, 12, L(n, "")) == 0; }),
                    lines.end());
    }
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    std::string name;
    std::vector<e2e::File> files;
    std::vector<std::string> args;   // "mv" or "cp", then the operands
    std::function<void(Snapshot&)> change;
    std::vector<std::pair<std::string, std::string>> dataAfter;
    std::string errPart = "";        // a note on standard error; empty: none
    std::vector<std::pair<std::string, std::string>> env = {};
    std::string listedIn = "b";      // where noxel -X then lists the members with these remarks
    std::vector<std::string> remarks = {};
    bool everyMember = true;         // every member has a remark there
};

TEST(CompanionArchiveMembers, AnArchivesMemberLinesGoWithIt) {
    const std::vector<std::string> allArc = {"MIXED.DOC", "README.TXT", "TWELVE12.TXT", "LOWER.TXT", "Z"};
    // clang-format off
    const std::vector<Case> cases = {
        {"a move carries the archive's and its members' lines",
         {{"a/MEMBERS.ARC", arcBytes}, {"a/NOXEL.DAT", dat(arcLines("a's"))}, {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat({})}, {"b/NOXEL.DAT", dat(arcLines("a's"))}},
         "", {}, "b", {"a's mixed", "a's readme", "a's twelve", "a's lower", "a's z"}},
        {"a copy copies them",
         {{"a/MEMBERS.ARC", arcBytes}, {"a/NOXEL.DAT", dat(arcLines("a's"))}, {"b/NOXEL.DAT", dat({})}},
         {"cp", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::copy(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"b/NOXEL.DAT", dat(arcLines("a's"))}},
         "", {}, "b", {"a's mixed", "a's readme", "a's twelve", "a's lower", "a's z"}},
        {"an LZH archive's members, into a data file made for them",
         {{"a/LEVEL1.LZH", lzhBytes}, {"a/NOXEL.DAT", dat({L("NOTES.DOC", "+ notes"), L("LEVEL1.LZH", "  lzh"),
                                                           L("Z", "+ z of the lzh")})}, {"b/", ""}},
         {"mv", "a/LEVEL1.LZH", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/LEVEL1.LZH", "b/LEVEL1.LZH"); },
         {{"a/NOXEL.DAT", dat({})},
          {"b/NOXEL.DAT", dat({L("LEVEL1.LZH", "  lzh"), L("NOTES.DOC", "+ notes"), L("Z", "+ z of the lzh")})}},
         "", {}, "b", {"notes", "z of the lzh"}, false},
        {"a member named like a file that stays: its line is copied, not moved",
         {{"a/MEMBERS.ARC", arcBytes}, {"a/README.TXT", "r"}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat({L("README.TXT", "+ a's readme")})}, {"b/NOXEL.DAT", dat(arcLines("a's"))}}},
        {"a member named like a file at the target: its line stays, the file takes no remark",
         {{"a/MEMBERS.ARC", arcBytes}, {"b/README.TXT", "r"}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat({L("README.TXT", "+ a's readme")})},
          {"b/NOXEL.DAT", dat(without(arcLines("a's"), {"README.TXT"}))}}},
        {"members shared with another archive at the source are copied, not moved",
         {{"a/MEMBERS.ARC", arcBytes}, {"a/LEVEL1.LZH", lzhBytes}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat(without(arcLines("a's"), {"MEMBERS.ARC"}))}, {"b/NOXEL.DAT", dat(arcLines("a's"))}}},
        {"members shared with an archive at the target, which has its own lines, stay",
         {{"a/MEMBERS.ARC", arcBytes}, {"b/LEVEL1.LZH", lzhBytes}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat({L("LOWER.TXT", "+ b's lower")})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat(without(arcLines("a's"), {"MEMBERS.ARC"}))},
          {"b/NOXEL.DAT", dat({L("LOWER.TXT", "+ b's lower"), L("MEMBERS.ARC", "  a's archive")})}}},
        {"an overwritten archive's members' lines go, the arriving ones come",
         {{"a/MEMBERS.ARC", arcBytes}, {"b/MEMBERS.ARC", arcBytes}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat(joined({L("KEEP.TXT", "  b's keep")}, without(arcLines("b's"), {"Z"})))}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat({})}, {"b/NOXEL.DAT", dat(joined({L("KEEP.TXT", "  b's keep")}, arcLines("a's")))}},
         "", {}, "b", {"a's mixed", "a's readme", "a's twelve", "a's lower", "a's z"}},
        {"one central data file: the members' lines serve the archive where it goes",
         {{"a/MEMBERS.ARC", arcBytes}, {"b/", ""}, {"notes/NOXEL.DAT", dat(arcLines("a's"))}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {}, "", {{"MAN", "C:\\NOTES"}}, "b", {"a's mixed", "a's readme", "a's twelve", "a's lower", "a's z"}},
        {"a damaged archive moves with its own line; the run says its members' lines stay",
         {{"a/MEMBERS.ARC", "not an archive at all, 29 bytes and more"}, {"a/NOXEL.DAT", dat(arcLines("a's"))},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/MEMBERS.ARC", "b/"},
         [](Snapshot& s) { comp::rename(s, "a/MEMBERS.ARC", "b/MEMBERS.ARC"); },
         {{"a/NOXEL.DAT", dat(without(arcLines("a's"), {"MEMBERS.ARC"}))},
          {"b/NOXEL.DAT", dat({L("MEMBERS.ARC", "  a's archive")})}},
         "noxel-mv: 'a/MEMBERS.ARC' cannot be read as an archive: the remarks of its members, if it has any, stay "
         "in 'C:\\A\\NOXEL.DAT'\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, c.files);
        e2e::Result o = comp::runComparing(tree.root, c.args, c.change, c.dataAfter, c.env);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, c.errPart);
        if (c.remarks.empty()) continue;
        // noxel lists each member at the target with its remark, none with '*'.
        e2e::Run list;
        list.cwd = c.listedIn;
        list.args = {"-XS"};
        list.env = c.env;
        std::string out = e2e::runNoxel(tree.root, list).out;
        for (const auto& remark : c.remarks) EXPECT_NE(out.find("+ " + remark + "\r\n"), std::string::npos) << out;
        if (c.everyMember) {
            EXPECT_EQ(out.find("+ *"), std::string::npos) << out;
        }
    }
}

}  // namespace
