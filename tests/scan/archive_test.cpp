// ARC and LZH member walks on hand-made archives: the layouts of the header
// kinds, the stops, the damaged archives that end the run, directories,
// unopenable files, empty and cut archives, unsigned sizes, case, level-2
// headers, oversized headers and names.
#include "scan/archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "scan/filespec.h"
#include "support/text.h"
#include "walk.h"

namespace {

using namespace archive_bytes;
using walk::Row;

using txt::blanks;

// The time expected for ARC members. The helper arc() sets no time, so this must stay equal to the
// stamp an ArcMember has by default, or all ARC rows stop matching.
const std::uint32_t july9 = packed(dosDate(1993, 7, 9), dosTime(17, 30));
// The same for LZH members of levels 0 and 1, which hold DOS times. Level-2 members are built from
// unixTime instead and have their own expected values.
const std::uint32_t july9late = packed(dosDate(1993, 7, 9), dosTime(23, 59));

// The name is given in the 12-column form of the table: 8 for the name, one gap, 3 for the
// extension, with '_' standing for a blank. README.TXT is therefore "README___TXT", and a name
// without extension still needs all 12 columns.
Row member(const std::string& padded, std::uint64_t size, std::uint32_t time) {
    return Row{blanks(padded), 0x02, size, time};
}

// One archive found by the scan as entry `from` (attribute attr) under
// dirPrefix `prefix`; the walk runs from listArchiveMembers as in the scan.
struct ArchiveCase {
    // The cases below fill these fields by position and leave off trailing defaults, so a new
    // field belongs at the end and the order must not change.
    std::string label;
    std::string foundName;
    std::string bytes;
    // Compared only when the expected status is 0. For a run that ends with an error the list is
    // left empty even if a good member came first.
    std::vector<Row> rows;
    // Only the beginning of the output is compared, and only for a nonzero status; with status 0
    // the output must be empty.
    std::string outStart;          // what the run writes first ("" for nothing)
    int status = 0;
    std::string prefix;            // dirPrefix; the archive lies there
    // Also the value entryCount starts with, so members land in the entries after it. With 2047
    // one more fits, with 2048 none.
    int from = 1;
    std::uint8_t attr = 0x20;
    // Changes only the attribute in entryTable, to 0x10 in place of attr. The file on disk remains
    // an ordinary one with valid archive bytes, so an empty list shows that the attribute decided.
    bool asDirectory = false;      // the found entry has the directory bit
    bool missing = false;          // the found name is not there
};

walk::Outcome run(const ArchiveCase& c) {
    std::string hostDir;
    for (char ch : c.prefix) hostDir += ch == '\\' ? '/' : ch;
    std::vector<e2e::File> files;
    if (!c.missing) {
        files.push_back({hostDir + c.foundName, c.bytes});
    }
    return walk::inChild(files, c.from, [&] {
        assign(dirPrefix, c.prefix);
        walk::fillEntries(c.from);
        entryTable[c.from].attr = c.asDirectory ? 0x10 : c.attr;
        listArchiveMembers(c.foundName);
    });
}

// Splits on the expected status: a walk that returns is judged by its silence, its rows and the
// entry count, one that ends the run by its status and the start of its message.
void check(const std::vector<ArchiveCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        walk::Outcome o = run(c);
        EXPECT_EQ(o.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.rows, c.rows);
            // Catches entries counted but not filled, and the reverse. From 2047 with five members
            // in the archive, one row is expected and the count must stop at 2048.
            EXPECT_EQ(o.entryCount, c.from + int(c.rows.size()));
        } else {
            // More text may follow the compared part. Output shorter than outStart gives a shorter
            // substring and so fails the comparison without throwing.
            EXPECT_EQ(o.out.substr(0, c.outStart.size()), c.outStart) << o.out;
        }
    }
}

// The size is the uncompressed size written in the header and need not agree with the data.
// "hello" with size 5120 must be listed as 5120, which shows that the header field is read, not
// the stored length.
ArcMember arc(const std::string& name, const std::string& data, std::uint32_t size) {
    ArcMember m;
    m.name = name;
    m.data = data;
    m.size = size;
    return m;
}

// The members A.TXT to E.TXT, one byte each, of the given time.
std::vector<walk::Row> fiveMembers(std::uint32_t time) {
    std::vector<walk::Row> rows;
    for (char c : std::string("ABCDE")) rows.push_back(member(std::string(1, c) + "________TXT", 1, time));
    return rows;
}

TEST(ArcWalk, MembersAndStops) {
    ArcMember method1 = arc("OLD.TXT", le32(1234) + "abcdefgh", 0);
    method1.method = 1;
    // The 25-byte form: no uncompressed-size field, the data right after the
    // check value. The walk reads 29 bytes all the same and looks for the next
    // header 4 bytes further on, where this archive has one.
    std::string method1Bytes = arcMember(method1);
    method1Bytes.erase(25, 4);
    ArcMember huge = arc("BIG.DAT", "xyz", 0x80000000u);
    huge.packedSize = 0xFFFFFFFFu;
    ArcMember twelve = arc("ABCDEFGH.TXTX", "", 1);
    std::vector<ArcMember> five;
    for (char c : std::string("ABCDE")) five.push_back(arc(std::string(1, c) + ".TXT", "x", 1));

    // clang-format off
    check({
        {"empty file", "X.ARC", "", {}},
        {"end marker only", "X.ARC", arcEnd, {}},
        {"one member", "ONE.ARC", arcArchive({arc("README.TXT", "hello", 5120)}),
         {member("README___TXT", 5120, july9)}},
        {"lower-case name is upper-cased", "ONE.ARC", arcArchive({arc("readme.txt", "hello", 5)}),
         {member("README___TXT", 5, july9)}},
        {"last header with nothing after it", "X.ARC",
         arcArchive({arc("A.TXT", "x", 1), arc("B.TXT", "", 0)}, false), {member("A________TXT", 1, july9)}},
        {"member cut short", "X.ARC", arcArchive({arc("A.TXT", "x", 1), arc("B.TXT", "yy", 2)}, false).substr(0, 50),
         {member("A________TXT", 1, july9)}},
        {"method 1 read as 29 bytes", "X.ARC",
         method1Bytes + "PADS" + arcArchive({arc("NEXT.TXT", "n", 1)}),
         {member("OLD______TXT", 1234, july9), member("NEXT_____TXT", 1, july9)}},
        {"name of 12 bytes without NUL", "X.ARC", arcArchive({twelve}), {member("ABCDEFGH_TXT", 1, july9)}},
        {"empty name", "X.ARC", arcArchive({arc("", "", 3)}), {member("____________", 3, july9)}},
        {"sizes of 2 GiB and more are unsigned", "X.ARC", arcArchive({huge}),
         {member("BIG______DAT", 0x80000000u, july9)}},
        {"other extensions list nothing", "X.ZIP", arcArchive({arc("A.TXT", "x", 1)}), {}},
        {"ARJ lists nothing", "X.ARJ", arcArchive({arc("A.TXT", "x", 1)}), {}},
        {"in a subdirectory", "ONE.ARC", arcArchive({arc("A.TXT", "x", 1)}), {member("A________TXT", 1, july9)},
         "", 0, "SUB\\"},
        // The bytes are an archive, but the scan found a directory.
        {"entry with the directory bit is no archive", "D.ARC", arcArchive({arc("A.TXT", "x", 1)}), {}, "", 0, "",
         1, 0x10, true},
        {"archive that cannot be opened", "GONE.ARC", "", {}, "", 0, "", 1, 0x20, false, true},
        // The table grows as the members need: no entry number is a limit.
        {"entry 2048 with 5 members", "FIVE.ARC", arcArchive(five), fiveMembers(july9), "", 0, "", 2048},
    });
    // clang-format on
}

TEST(ArcWalk, DamagedArchiveEndsTheRun) {
    // Longer than a 29-byte header, so the wrong first byte is what ends the run and not a lack of
    // bytes, which would be a silent stop.
    std::string zip = "PK\x03\x04" + std::string(40, 'z');
    std::string second = arcArchive({arc("A.TXT", "x", 1), arc("B.TXT", "y", 1)});
    // The first member is 29 header bytes and 1 data byte, so offset 30 is where the second header
    // begins. A bad marker there ends the run just as one at the start of the file does.
    second[30] = '\x1B';  // the second header's marker is wrong
    check({
        {"not an archive", "BAD.ARC", zip, {}, "Error in .ARC--BAD.ARC\r\n", 10},
        {"path shown as opened", "BAD.ARC", zip, {}, "Error in .ARC--SUB\\BAD.ARC\r\n", 10, "SUB\\"},
        {"second header damaged", "BAD.ARC", second, {}, "Error in .ARC--BAD.ARC\r\n", 10},
    });
}

// As with arc(), the listed size is independent of the data. The level is not chosen here but by
// passing the result to lzh0, lzh1 or lzh2.
LzhMember lzh(const std::string& name, const std::string& data, std::uint32_t size) {
    LzhMember m;
    m.name = name;
    m.data = data;
    m.size = size;
    return m;
}

TEST(LzhWalk, LevelZeroMembersAndStops) {
    LzhMember first = lzh("FIRST.TXT", "abc", 3);
    first.extra = std::string(29, 'e');       // header size byte 60
    std::string sixty = lzh0(first);
    LzhMember big = lzh("BIG.DAT", "x", 0xFFFFFFFFu);
    std::string bigBytes = lzh0(big);
    bigBytes.replace(7, 4, le32(0xFFFFFF00u));  // a step far beyond the end
    LzhMember h255 = lzh("WIDE.TXT", "w", 1);
    h255.extra = std::string(255 - 30, 'e');  // 30 header bytes after the first two, before it
    LzhMember h254 = lzh("WIDE.TXT", "w", 1);
    h254.extra = std::string(254 - 30, 'e');
    LzhMember dir = lzh("DOCS\\", "", 0);
    dir.method = "-lhd-";
    std::string five;
    for (char c : std::string("ABCDE")) five += lzh0(lzh(std::string(1, c) + ".TXT", "x", 1));

    // clang-format off
    check({
        {"empty file", "X.LZH", "", {}},
        {"end byte only", "X.LZH", std::string(1, '\0'), {}},
        {"directory parts stripped", "X.LZH",
         lzh0(lzh("A\\B\\README.TXT", "r", 5120)) + lzh0(lzh("C/NOTES.DOC", "n", 7)) + '\0',
         {member("README___TXT", 5120, july9late), member("NOTES____DOC", 7, july9late)}},
        {"file ends after the last data", "X.LZH", lzh0(lzh("A.TXT", "aaaa", 4)) + lzh0(lzh("B.TXT", "bb", 2)),
         {member("A________TXT", 4, july9late), member("B________TXT", 2, july9late)}},
        {"name of 12 bytes", "X.LZH", lzh0(lzh("ABCDEFGH.TXT", "", 0)) + '\0', {member("ABCDEFGH_TXT", 0, july9late)}},
        {"lower case upper-cased", "X.LZH", lzh0(lzh("dir/readme.txt", "", 1)) + '\0',
         {member("README___TXT", 1, july9late)}},
        {"trail byte 0x5C is no separator", "X.LZH", lzh0(lzh("DIR\\\x95\x5C\x8E\xA6.txt", "", 2)) + '\0',
         {member("\x95\x5C\x8E\xA6_____TXT", 2, july9late)}},
        {"last member shorter than the header before it", "X.LZH", sixty + lzh0(lzh("B", "", 0)) + '\0',
         {member("FIRST____TXT", 3, july9late), member("B___________", 0, july9late)}},
        {"short last member, no end byte", "X.LZH", sixty + lzh0(lzh("B", "b", 1)),
         {member("FIRST____TXT", 3, july9late), member("B___________", 1, july9late)}},
        {"last member as long as the header before it", "X.LZH",
         sixty + lzh0(lzh("B", std::string(40, 'b'), 40)) + '\0',
         {member("FIRST____TXT", 3, july9late), member("B___________", 40, july9late)}},
        {"next header's size does not fit", "X.LZH", sixty + "\x30" + std::string(30, 'q'),
         {member("FIRST____TXT", 3, july9late)}},
        {"first byte below 23", "X.LZH", "\x10" + std::string(40, 'q'), {}},
        {"first byte beyond the end", "X.LZH", "\xF0" + std::string(20, 'q'), {}},
        {"header size 255 read whole", "X.LZH", lzh0(h255) + lzh0(lzh("NEXT.TXT", "n", 1)) + '\0',
         {member("WIDE_____TXT", 1, july9late), member("NEXT_____TXT", 1, july9late)}},
        {"header size 254 read whole", "X.LZH", lzh0(h254) + lzh0(lzh("NEXT.TXT", "n", 1)) + '\0',
         {member("WIDE_____TXT", 1, july9late), member("NEXT_____TXT", 1, july9late)}},
        {"name longer than 80 bytes collected whole", "X.LZH",
         lzh0(lzh(std::string(90, 'D') + "/README.TXT", "", 9)) + '\0', {member("README___TXT", 9, july9late)}},
        {"sizes unsigned, a huge step stops", "X.LZH", bigBytes + '\0', {member("BIG______DAT", 0xFFFFFFFFu, july9late)}},
        {"directory entries are no members", "X.LZH", lzh0(dir) + lzh0(lzh("DOCS\\A.TXT", "a", 1)) + '\0',
         {member("A________TXT", 1, july9late)}},
        {"entry with the directory bit is no archive", "D.LZH", lzh0(lzh("A.TXT", "x", 1)) + '\0', {}, "", 0, "",
         1, 0x10, true},
        {"archive that cannot be opened", "GONE.LZH", "", {}, "", 0, "", 1, 0x20, false, true},
        {"entry 2048 with 5 members", "FIVE.LZH", five + '\0', fiveMembers(july9late), "", 0, "", 2048},
    });
    // clang-format on
}

TEST(LzhWalk, LevelOneAndTwoHeaders) {
    LzhMember inExtension = lzh("", "notes", 5);
    inExtension.extensions = {extension(0x02, "docs\xFF"), extension(0x01, "Notes.doc")};
    LzhMember renamed = lzh("old.txt", "", 1);
    renamed.extensions = {extension(0x01, "new.txt")};
    LzhMember dir1 = lzh("", "", 0);
    dir1.method = "-lhd-";
    dir1.extensions = {extension(0x02, "docs\xFF")};

    LzhMember two = lzh("readme.txt", "data", 4);
    two.unixTime = 1700000000;  // 2023-11-14 22:13:20 UTC
    // clang-format off
    two.extensions = {extension(0x02, "a\xFF" "b\xFF"), extension(0x54, le32(1))};
    // clang-format on
    LzhMember twoNoDir = lzh("B.TXT", "", 0x90000000u);
    twoNoDir.unixTime = 951782399;  // 2000-02-28 23:59:59 UTC
    LzhMember dir2 = lzh("", "", 0);
    dir2.method = "-lhd-";
    dir2.extensions = {extension(0x02, "docs\xFF")};
    LzhMember longName2 = lzh(std::string(300, 'p') + "/Z.TXT", "", 1);

    // Long headers before a short last member.
    LzhMember wide1 = lzh(std::string(60, 'd') + "/W.TXT", "ww", 2);
    LzhMember wide2 = lzh(std::string(200, 'd') + "/W.TXT", "ww", 2);
    // A level-3 header as its writers make it: word size 4, method, sizes,
    // Unix time, attribute, level, check sum, OS, header size, no extensions.
    std::string level3 = le16(4) + "-lh0-" + le32(1) + le32(1) + le32(1700000000) + '\x20' + '\x03' + le16(0) +
                         'U' + le32(32) + le32(0) + "x";
    std::string unknownSmall = lzh0(lzh("A.TXT", "", 0));
    unknownSmall[0] = '\x10';
    unknownSmall[20] = '\x07';

    const std::uint32_t nov14 = packed(dosDate(2023, 11, 14), dosTime(22, 13, 20));
    const std::uint32_t feb28 = packed(dosDate(2000, 2, 28), dosTime(23, 59, 58));
    // clang-format off
    check({
        {"level 1: name from the extended header", "X.LZH", lzh1(inExtension) + lzh1(renamed) + '\0',
         {member("NOTES____DOC", 5, july9late), member("NEW______TXT", 1, july9late)}},
        {"level 1: directory entry skipped", "X.LZH", lzh1(dir1) + lzh1(inExtension) + '\0',
         {member("NOTES____DOC", 5, july9late)}},
        {"level 2: name, directory, Unix time", "X.LZH", lzh2(two) + lzh2(twoNoDir) + '\0',
         {member("README___TXT", 4, nov14), member("B________TXT", 0x90000000u, feb28)}},
        {"level 2: directory entry skipped", "X.LZH", lzh2(dir2) + lzh2(two) + '\0', {member("README___TXT", 4, nov14)}},
        {"level 2: long name in the extension collected whole", "X.LZH", lzh2(longName2) + '\0',
         {member("Z________TXT", 1, 0x00210000u)}},
        {"levels mixed", "X.LZH", lzh0(lzh("A.TXT", "", 1)) + lzh1(renamed) + lzh2(two) + '\0',
         {member("A________TXT", 1, july9late), member("NEW______TXT", 1, july9late), member("README___TXT", 4, nov14)}},
        // A last member shorter than the header before it is listed at every level.
        {"level 1: short last member", "X.LZH", lzh1(wide1) + lzh1(lzh("B", "", 0)) + '\0',
         {member("W________TXT", 2, july9late), member("B___________", 0, july9late)}},
        {"level 1: short last member, no end byte", "X.LZH", lzh1(wide1) + lzh1(lzh("B", "b", 1)),
         {member("W________TXT", 2, july9late), member("B___________", 1, july9late)}},
        {"level 2: short last member", "X.LZH", lzh2(wide2) + lzh2(lzh("B", "", 0)) + '\0',
         {member("W________TXT", 2, 0x00210000u), member("B___________", 0, 0x00210000u)}},
        {"level 2 then a short level-0 member", "X.LZH", lzh2(wide2) + lzh0(lzh("B", "", 0)),
         {member("W________TXT", 2, 0x00210000u), member("B___________", 0, july9late)}},
        // Level 3 begins with a 16-bit word size of 4: a first byte below 23.
        {"level 3: no members, no message", "X.LZH", level3 + '\0', {}},
        {"level 3 after a member", "X.LZH", lzh0(lzh("A.TXT", "", 1)) + level3 + '\0',
         {member("A________TXT", 1, july9late)}},
        {"unknown level, first byte below 23", "X.LZH", unknownSmall + '\0', {}},
    });
    // clang-format on
}

// A name longer than 12 bytes once its directory part is gone is listed
// under the alias that a host file of that name gets (see the names tests).
TEST(LzhWalk, LongNamesAreListedUnderTheirAliases) {
    // clang-format off
    check({
        {"16-byte name", "X.LZH", lzh0(lzh("LONGFILENAME.TXT", "", 0)) + '\0', {member("LON~1VFE_TXT", 0, july9late)}},
        {"13-byte name after its directory", "X.LZH", lzh0(lzh("DIR\\ABCDEFGHI.TXT", "", 0)) + '\0',
         {member("ABC~55X8_TXT", 0, july9late)}},
        {"level 2: 13-byte name in the extension, case kept for the alias", "X.LZH",
         lzh2(lzh("dir/abcdefghi.txt", "", 0)) + '\0', {member("ABC~0TNY_TXT", 0, 0x00210000u)}},
        {"long name after a good member", "X.LZH",
         lzh0(lzh("OK.TXT", "", 0)) + lzh0(lzh("LONGFILENAME.TXT", std::string(30, 'x'), 30)) + '\0',
         {member("OK_______TXT", 0, july9late), member("LON~1VFE_TXT", 30, july9late)}},
        {"a name of 12 bytes is no alias", "X.LZH", lzh0(lzh("ABCDEFGH.TXT", "", 0)) + '\0',
         {member("ABCDEFGH_TXT", 0, july9late)}},
    });
    // clang-format on
}

// A header that the end of the file cuts short is damage: the run ends as
// for a read past the end (error 100), before anything is listed. A header
// size that cannot fit at all ends the walk quietly (see MembersAndStops).
TEST(LzhWalk, AHeaderCutShortEndsTheRun) {
    LzhMember two = lzh("readme.txt", "data", 4);
    two.unixTime = 1700000000;
    // clang-format off
    two.extensions = {extension(0x02, "a\xFF" "b\xFF"), extension(0x54, le32(1))};
    // clang-format on
    std::string cut2 = lzh2(two);
    cut2.resize(cut2.size() - 10);
    std::string cut0 = lzh0(lzh("A", "", 0)) + lzh0(lzh("SECOND.TXT", "s", 1));
    cut0.resize(lzh0(lzh("A", "", 0)).size() + 33);   // its size byte still fits, its h + 2 bytes do not
    LzhMember withExtension = lzh("", "notes", 5);
    withExtension.extensions = {extension(0x01, "Notes.doc")};
    std::string cut1 = lzh1(withExtension);
    cut1.resize(cut1.size() - 8);   // inside its extended header
    std::string unknownCut = lzh0(lzh("LEVEL7.TXT", "", 0));
    unknownCut[20] = '\x07';
    unknownCut.resize(unknownCut.size() - 1);
    const std::string error = "Runtime error 100 at listLzhMembers.\r\n";
    check({
        {"level 0, after a member", "X.LZH", cut0, {}, error, 100},
        {"level 1, in its extended header", "X.LZH", cut1, {}, error, 100},
        {"level 2", "X.LZH", lzh2(lzh("B.TXT", "", 0)) + cut2, {}, error, 100},
        {"an unknown level", "X.LZH", lzh0(lzh("A.TXT", "", 1)) + unknownCut, {}, error, 100},
    });
}

TEST(LzhWalk, DamagedArchiveEndsTheRun) {
    LzhMember level3 = lzh("A.TXT", "", 0);
    std::string level3Bytes = lzh0(level3);
    level3Bytes[20] = '\x03';
    std::string overrun = lzh0(lzh("A.TXT", std::string(60, 'd'), 60));
    overrun[21] = char(50);  // the name would run past its header
    std::string badExtBytes = lzh2(lzh("B.TXT", "", 0));
    badExtBytes[24] = '\x02';                   // the first extension announced as 2 bytes
    LzhMember past = lzh("", std::string(40, 'd'), 40);
    past.extensions = {extension(0x01, "P.TXT")};
    std::string pastBytes = lzh1(past);
    pastBytes.replace(7, 4, le32(2));           // the step ends inside the extension
    // clang-format off
    check({
        {"path shown as opened", "X.LZH", level3Bytes + '\0', {}, "Error in .LZH--A\\X.LZH\r\n", 10, "A\\"},
        {"unknown header level", "X.LZH", level3Bytes + '\0', {}, "Error in .LZH--X.LZH\r\n", 10},
        {"name runs past its header", "X.LZH", overrun + '\0', {}, "Error in .LZH--X.LZH\r\n", 10},
        {"level 2: extension size below 3", "X.LZH", badExtBytes + std::string(40, '\0'), {},
         "Error in .LZH--X.LZH\r\n", 10},
        {"level 1: extension beyond the member", "X.LZH", pastBytes + '\0', {}, "Error in .LZH--X.LZH\r\n", 10},
    });
    // clang-format on
}

TEST(ArchiveRoutines, LittleEndianNumbersAreUnsigned) {
    // Both 32-bit values have the top bit set, so reading through a signed type would show. From
    // offset 4 the bytes 34 12 00 80 give 0x80001234, and the 16-bit read takes just the first
    // two.
    const std::uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80};
    EXPECT_EQ(readLe32(bytes, 0), 0xFFFFFFFFu);
    EXPECT_EQ(readLe32(bytes, 4), 0x80001234u);
    EXPECT_EQ(readLe16(bytes, 4), 0x1234);
}

TEST(ArchiveRoutines, ArcNameAndTime) {
    std::string header = arcMember(arc("README.TXT", "", 0));
    // Points into header, which must outlive it.
    const auto* h = reinterpret_cast<const std::uint8_t*>(header.data());
    EXPECT_EQ(arcMemberName(h), "README.TXT");
    EXPECT_EQ(arcMemberTime(h), july9);
    // 13 letters leave no NUL in the field, so the reader must stop by count, after 12.
    std::string full = arcMember(arc("ABCDEFGHIJKLM", "", 0));
    EXPECT_EQ(arcMemberName(reinterpret_cast<const std::uint8_t*>(full.data())), "ABCDEFGHIJKL");
}

TEST(ArchiveRoutines, LzhNameStripping) {
    struct Case {
        std::string collected;
        std::string name;
    };
    const Case cases[] = {
        {"A\\B\\README.TXT", "README.TXT"},
        {"C/NOTES.DOC", "NOTES.DOC"},
        {"A/B\\C.D", "C.D"},        // backslash first, then slash
        {"A\\B/C.D", "C.D"},
        {"\x95\x5C.TXT", "\x95\x5C.TXT"},
        {"X\\\x95\x5C", "\x95\x5C"},
        {"\x95/\\Y", "Y"},           // a lead byte takes the byte after it, whatever it is
        {"dir/", ""},
        {"", ""},
        {"DIR\\LONGFILENAME.TXT", "LON~1VFE.TXT"},   // too long: its alias
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collected);
        EXPECT_EQ(std::string(lzhMemberName(c.collected)), c.name);
    }
}

}  // namespace
