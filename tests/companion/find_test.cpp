// noxel-find end to end on real trees: the remarks it finds are those noxel
// shows (own and central data files, both name-field forms, aliases of long
// and Japanese names, the last line of a name), in the C and UTF-8 locales,
// every option and grep's exit statuses; and trees as a hostile host leaves
// them: loops, names with newlines, FIFO and device data files, unreadable
// directories, a data file rewritten while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "companion/harness.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "support/pty.h"

namespace {

using comp::dat;
using comp::find;
using comp::J;
using comp::L;

// Shift_JIS texts of the tree.
const std::string sjisInvoice = "\x90\xbf\x8b\x81\x8f\x91";                     // 請求書
// The invoice word stands in the middle of the remark, so a search for it must match past the
// start. The trailing full-width letters are 82 60, 82 61 and 82 62, whose second bytes are the
// ASCII codes of '`', 'a' and 'b'; the cases searching for '`' and for B with -i depend on that.
const std::string sjisRemark = "\x8e\x4f\x8c\x8e\x82\xcc" + sjisInvoice + " \x82\x60\x82\x61\x82\x62";   // 三月の請求書 ＡＢＣ
// Capital letters, so that a lower-case Greek pattern with -i shows whether folding goes beyond
// the Latin ones.
const std::string sjisGreek = "\x83\x9f\x83\xa0";                              // ΑΒ
// Read byte by byte, 83 7c would look like an alternation to an extended expression; the -E case
// takes its pattern from this first character.
const std::string sjisPost = "\x83\x7c\x83\x58\x83\x67";                       // ポスト: '|' is a second byte

// The tree most cases search: a directory with its own data file (every
// name-field form, a name listed twice, entries that noxel never lists), a
// subdirectory with its own, one without, and one that a link leads to.
std::vector<e2e::File> tree() {
    // clang-format off
    return {
        {"a/NOXEL.DAT",
         dat({L("FOO.TXT", "  invoice for March"), L("BAR.TXT", "  paid INVOICE"), J("LOWER.TXT", "  Invoice, dotted"),
              "twice    txt  invoice at first", L("TWICE.TXT", "  replaced later"), L("QUA~K9J5.XLS", "  quarterly invoice"),
              L("SUB", "\\ invoices of the sub"), L("EMPTY.TXT", ""), L("GONE.TXT", "  invoice of a gone file"),
              L("FIFO", "  invoice of a fifo"), L("DANGLING", "  invoice of a dangling link"),
              L("LINKED.TXT", "  invoice through a link"), L("$$DIR$$.$$$", "  invoice of the temporary file"),
              ":invoice colon line", L("GREEK.TXT", "  " + sjisGreek), L("POST.TXT", "  " + sjisPost),
              L("OTHER.TXT", "  other")})},
        {"a/foo.txt", "f"}, {"a/bar.txt", "b"}, {"a/lower.txt", "l"}, {"a/twice.txt", "t"}, {"a/empty.txt", ""},
        {"a/Quarterly report 2024.xlsx", "q"}, {"a/$$DIR$$.$$$", "leftover"}, {"a/greek.txt", ""}, {"a/post.txt", ""},
        {"a/other.txt", ""}, {"a/sub/NOXEL.DAT", dat({L("IN.TXT", "  invoice inside")})}, {"a/sub/in.txt", "i"},
        {"a/bare/x.txt", "no data file here"}, {"elsewhere/NOXEL.DAT", dat({L("FAR.TXT", "  invoice far away")})},
        {"elsewhere/far.txt", ""}, {"j/NOXEL.DAT", dat({L("\x93\xfa~Z4T2.TXT", "  " + sjisRemark)})},
        {"j/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", ""},
    };
    // clang-format on
}

// The tree with its links and FIFO, in a directory of its own.
struct FindTree {
    e2e::Tree t;
    FindTree() {
        // The regular files come first because they bring the directories a and a/sub into being,
        // in which the FIFO and the links are then made.
        e2e::createFiles(t.root, tree());
        // The data file has a matching remark for this name, as it has for the dangling link
        // below, yet neither appears in the expected output: a line counts only if noxel would
        // list the entry.
        mkfifo(t.path("a/fifo").c_str(), 0644);
        EXPECT_EQ(symlink("nowhere", t.path("a/dangling").c_str()), 0);
        // Leads to a regular file, so unlike the dangling link it is reported, under its own name
        // and with its own remark rather than that of foo.txt.
        EXPECT_EQ(symlink("foo.txt", t.path("a/linked.txt").c_str()), 0);
        EXPECT_EQ(symlink("../elsewhere", t.path("a/sub/far").c_str()), 0);
    }
};

// The host name, in UTF-8, of the file that j/NOXEL.DAT knows by its alias. Output gives these
// bytes unchanged in both locales; only the remark is converted.
const std::string japaneseFile = "j/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";

// The first case shows most of the rules at once. Searching a for "invoice" leaves out bar.txt and
// lower.txt (other case), twice.txt (its later line says "replaced later"), GONE.TXT (no such
// file), the FIFO, the dangling link, the temporary name and the colon line. What remains comes in
// byte order of the host names, so "Quarterly" precedes "foo".
TEST(FindMatches, TheRemarksNoxelShowsAreFound) {
    FindTree t;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // Expected output, compared byte for byte. Where it holds a NUL it is built with an
        // explicit length, since a plain literal would end there: 9 bytes of path, the NUL, 12 of
        // remark and the newline make 23.
        std::string out;
        int status = 0;
        // Decides how pattern and remark are read. Under C both are Shift_JIS bytes and the remark
        // is printed as stored; under C.UTF-8 the pattern is UTF-8 and the remark is converted
        // before it is matched and printed.
        std::string locale = "C";
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"a fixed string, case as typed; every form of name field, an alias; the last line of a name counts",
         {"invoice", "a"},
         "a/Quarterly report 2024.xlsx\tquarterly invoice\na/foo.txt\tinvoice for March\n"
         "a/linked.txt\tinvoice through a link\na/sub\tinvoices of the sub\n"},
        {"-i, a directory given with its slash", {"-i", "INVOICE,", "a/"}, "a/lower.txt\tInvoice, dotted\n"},
        {"-r descends, but not through the link to elsewhere", {"-r", "inside", "a"}, "a/sub/in.txt\tinvoice inside\n"},
        {"-l prints the paths", {"-l", "-i", "paid", "a"}, "a/bar.txt\n"},
        {"-0 ends the path with a NUL", {"-0", "paid", "a"}, std::string("a/bar.txt\0paid INVOICE\n", 23)},
        {"-l -0", {"-l", "-0", "-r", "inside", "a"}, std::string("a/sub/in.txt\0", 13)},
        {"-E", {"-E", "^invoice (for|inside)", "-r", "a"},
         "a/foo.txt\tinvoice for March\na/sub/in.txt\tinvoice inside\n"},
        {"an empty pattern: every file a line names, an empty remark too", {"", "a/sub"},
         "a/sub/NOXEL.DAT\t(comment file)\na/sub/in.txt\tinvoice inside\n"},
        {"an empty remark matches only the empty pattern", {"-E", "^$", "a"}, "a/empty.txt\t\n"},
        {"nothing found: status 1", {"no such words", "a"}, "", 1},
        {"no data file: nothing, status 1", {"x", "a/bare"}, "", 1},
        {"the default directory: paths as grep -r gives them", {"-r", "far away"}, "elsewhere/far.txt\tinvoice far away\n"},
        {"a pattern that begins with a dash, after --", {"--", "-x", "a"}, "", 1},
        // Shift_JIS: a match begins at a character.
        {"the C locale: Shift_JIS pattern and remark", {sjisInvoice, "j"}, japaneseFile + "\t" + sjisRemark + "\n"},
        {"the C locale: a UTF-8 pattern is no Shift_JIS text", {"請求書", "j"}, "", 1},
        {"the C locale: a second byte is never matched ('`' of Ａ)", {"`", "j"}, "", 1},
        {"the C locale: -i folds full-width letters", {"-i", "\x82\x81\x82\x82", "j"},
         japaneseFile + "\t" + sjisRemark + "\n"},
        {"the C locale: -i never folds a second byte (b of Ｂ)", {"-i", "B", "j"}, "", 1},
        {"the C locale: -E takes a second byte '|' for a byte of its character", {"-E", "\x83\x7c", "a"},
         "a/post.txt\t" + sjisPost + "\n"},
        {"UTF-8: the remark as the user reads it", {"請求書", "j"}, japaneseFile + "\t三月の請求書 ＡＢＣ\n", 0, "C.UTF-8"},
        {"UTF-8: -i, full-width letters", {"-i", "ａｂｃ", "j"}, japaneseFile + "\t三月の請求書 ＡＢＣ\n", 0, "C.UTF-8"},
        {"UTF-8: -i -E, full-width letters", {"-i", "-E", "ｂ[ｃｘ]$", "j"}, japaneseFile + "\t三月の請求書 ＡＢＣ\n", 0,
         "C.UTF-8"},
        {"UTF-8: full-width letters are not ASCII ones", {"-i", "abc", "j"}, "", 1, "C.UTF-8"},
        {"UTF-8: -i folds no other letters (Greek)", {"-i", "αβ", "a"}, "", 1, "C.UTF-8"},
        {"UTF-8: -i -E folds no other letters either", {"-i", "-E", "αβ", "a"}, "", 1, "C.UTF-8"},
        {"UTF-8: Greek as written", {"ΑΒ", "a"}, "a/greek.txt\tΑΒ\n", 0, "C.UTF-8"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Result o = find(t.t.root, c.args, {{"LC_ALL", c.locale}});
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, c.out);
        // Holds for the cases with status 1 as well: finding nothing is a result, not an error,
        // and is not reported.
        EXPECT_EQ(o.err, "");
    }
}

// The central file's remarks all contain "central" and the directories' own files do not, so the
// output tells which data file was read. One central line serves whichever searched directory has
// a file of that name.
TEST(FindMatches, TheDataFileThatServesEachDirectoryIsNoxels) {
    FindTree t;
    e2e::createFiles(t.t.root, {{"notes/NOXEL.DAT", dat({L("FOO.TXT", "  central foo"), L("IN.TXT", "  central in"),
                                                         L("FAR.TXT", "  central far")})},
                                {"a/REMARKS.TXT", dat({L("BAR.TXT", "  named by NOXEL")})}});
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        // No status is listed beside it, because the loop derives it: empty output means 1,
        // anything else 0. For the -C case, empty output is the proof that MAN was ignored.
        std::string out;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"MAN as a host directory serves every directory; their own files are not read", {"-r", "central", "a"},
         {{"MAN", t.t.path("notes")}}, "a/foo.txt\tcentral foo\na/sub/in.txt\tcentral in\n"},
        {"MAN as a DOS path", {"-r", "central", "a"}, {{"MAN", "C:\\NOTES"}},
         "a/foo.txt\tcentral foo\na/sub/in.txt\tcentral in\n"},
        {"-C cancels MAN", {"-C", "-r", "central", "a"}, {{"MAN", "C:\\NOTES"}}, ""},
        {"option C in NOXEL- does too", {"-r", "inside", "a"}, {{"MAN", "C:\\NOTES"}, {"NOXEL-", "c"}},
         "a/sub/in.txt\tinvoice inside\n"},
        {"NOXEL names the data file", {"named", "a"}, {{"NOXEL", "remarks.txt"}}, "a/bar.txt\tnamed by NOXEL\n"},
        {"each directory given is searched, in turn", {"central", "elsewhere", "a/sub"}, {{"MAN", "C:\\NOTES"}},
         "elsewhere/far.txt\tcentral far\na/sub/in.txt\tcentral in\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Result o = find(t.t.root, c.args, c.env);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.out.empty() ? 1 : 0) << o.err;
        EXPECT_EQ(o.err, "");
    }
}

// Status 2 covers both a command line that is refused before any search and a search that had a
// failure on the way. In the second kind the rest is still searched: with "nowhere" and a/sub
// given, the match in a/sub is printed and the status is 2 all the same.
TEST(FindMatches, UsageErrorsAndStatuses) {
    FindTree t;
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        // Only the beginning of standard error, so a case can stop where the wording is not
        // noxel-find's own, as after "'(': ", or before the rest of the hint that starts with
        // "Try".
        std::string err;
        int status;
        std::string out = "";
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"no pattern", {}, {}, "noxel-find: no PATTERN given\nTry 'noxel-find --help' for more information.\n", 2},
        {"an unknown option", {"-x", "p"}, {}, "noxel-find: invalid option -- 'x'\nTry", 2},
        {"an unknown long option", {"--what", "p"}, {}, "noxel-find: unrecognized option '--what'\nTry", 2},
        {"--delete without --orphans", {"--delete"}, {}, "noxel-find: --delete goes with --orphans\n", 2},
        {"--all-served without --orphans", {"--all-served", "p"}, {}, "noxel-find: --all-served goes with --orphans\n", 2},
        {"a broken expression", {"-E", "(", "a"}, {}, "noxel-find: '(': ", 2},
        {"a directory that is not there, then one found: 2 all the same", {"invoice inside", "nowhere", "a/sub"}, {},
         "noxel-find: cannot read directory 'nowhere': No such file or directory\n", 2,
         "a/sub/in.txt\tinvoice inside\n"},
        {"a file given as a directory", {"x", "a/foo.txt"}, {}, "noxel-find: cannot read directory 'a/foo.txt': Not a directory\n",
         2},
        {"MAN whose directory is not there", {"x", "a"}, {{"MAN", "C:\\NOWHERE"}},
         "noxel-find: data file 'C:\\NOWHERE\\NOXEL.DAT': path not found\n", 2},
        {"MAN on no drive", {"x", "a"}, {{"MAN", "/"}, {"NOXEL_DRIVES", "C=" + t.t.root}},
         "noxel-find: MAN=/ lies on no drive of NOXEL_DRIVES: no central data file\n", 2},
        {"a directory on no drive", {"x", "/"}, {}, "noxel-find: '/' lies on no drive of NOXEL_DRIVES: no data file serves it\n", 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Result o = find(t.t.root, c.args, c.env);
        EXPECT_EQ(o.status, c.status);
        // Cuts the real message to the length of the expected one. A message that is too short
        // still fails, while text after the expected part goes unchecked.
        EXPECT_EQ(o.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(o.out, c.out);
    }
    // A full standard output is an error, said on standard error.
    e2e::Result full = comp::runIntoFullDevice(t.t.root, NOXEL_FIND_BINARY, {"invoice", "a"});
    // The same search succeeds when its output can be written, so the status here comes from the
    // failed write alone.
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "noxel-find: write error: No space left on device\n");
    e2e::Result help = find(t.t.root, {"--help"});
    EXPECT_EQ(help.status, 0);
    // A search for the text at position 0 only, which makes it a test of how the help begins; the
    // lines after the usage line may change freely.
    EXPECT_EQ(help.out.rfind("Usage: noxel-find [-r] [-l] [-0] [-E] [-i] [-C] PATTERN [DIR]...\n", 0), 0u) << help.out;
}

// --- A hostile host ------------------------------------------------------------------

TEST(FindHostile, LoopsAreNeverWalkedTwice) {
    FindTree t;
    EXPECT_EQ(symlink("..", t.t.path("a/sub/up").c_str()), 0);   // a loop through a link: never followed
    e2e::Result o = find(t.t.root, {"-r", "-l", "invoice", "a"});
    EXPECT_EQ(o.status, 0) << o.err;
    // Had the link been followed, the files of a would come a second time under a/sub/up.
    EXPECT_EQ(o.out, "a/Quarterly report 2024.xlsx\na/foo.txt\na/linked.txt\na/sub\na/sub/in.txt\n");
    // A loop of bind mounts is met as the same directory again.
    if (geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
    // A bind mount needs an existing directory to sit on.
    mkdir(t.t.path("a/sub/again").c_str(), 0755);
    // To the walk this is a real directory, not a link, so the rule of not following links does
    // not stop it; the loop has to be recognised by the directory being one already entered.
    if (mount(t.t.path("a").c_str(), t.t.path("a/sub/again").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here";
    }
    o = find(t.t.root, {"-r", "-l", "inside", "a"});
    // The mount belongs to the system and not to this process, so it goes as soon as the run is
    // over, ahead of the checks. MNT_DETACH takes it out of the tree even if something still uses
    // it.
    umount2(t.t.path("a/sub/again").c_str(), MNT_DETACH);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "a/sub/in.txt\n");
    // A loop only warns and leaves the status at 0, unlike a directory that cannot be read, which
    // makes it 2.
    EXPECT_EQ(o.err, "noxel-find: warning: 'a/sub/again': recursive directory loop\n");
}

TEST(FindHostile, NamesWithNewlinesAreQuotedOnATerminalAndRawElsewhere) {
    e2e::Tree t;
    std::string name = "new\nline.txt";
    e2e::createFiles(t.root, {{"d/" + name, ""}, {"d/it's.txt", ""}});
    // Both names take aliases: noxel names them so.
    e2e::Result listed = comp::companion(t.root, NOXEL_BINARY, {"-YA", "d/"});
    // The rest of the test edits the data file this run writes, so it stops here if the run
    // failed.
    ASSERT_EQ(listed.status, 0) << listed.out;
    std::string data = e2e::readFile(t.path("d/NOXEL.DAT"));
    // Each line that ends in two spaces, an empty remark, is given the text "found", which spares
    // the test from knowing the aliases. The replacement no longer contains the searched bytes, so
    // looking again from the same position moves on to the next line.
    std::size_t at = 0;
    while ((at = data.find("  \r\n", at)) != std::string::npos) data.replace(at, 4, "  found\r\n");
    e2e::writeFile(t.path("d/NOXEL.DAT"), data);

    e2e::Result piped = find(t.root, {"found", "d"});
    EXPECT_EQ(piped.out, "d/it's.txt\tfound\nd/" + name + "\tfound\n");
    e2e::Result nul = find(t.root, {"-l", "-0", "found", "d"});
    // The length 13 covers the 10 bytes of "d/it's.txt", its NUL and the "d/" of the next path.
    // With -l and -0 the NUL is the only separator, which is what keeps a name with a newline in
    // one piece.
    EXPECT_EQ(nul.out, std::string("d/it's.txt\0d/", 13) + name + std::string(1, '\0'));

    // Runs the program on a pseudo-terminal, since quoting depends on whether standard output is a
    // terminal; the two runs before it had none and got raw names.
    pty::Child child = pty::runProgram({NOXEL_FIND_BINARY, "found", "d"},
                                       {{"LC_ALL=C", "NOXEL_DRIVES=C=" + t.root, "PATH=/usr/bin:/bin"}, true}, t.root);
    std::string shown = pty::readUntil(child, "line.txt'");
    EXPECT_EQ(pty::wait(child), 0);
    EXPECT_NE(shown.find("\"d/it's.txt\"\tfound"), std::string::npos) << shown;
    // Three adjoining quoted pieces that a shell joins into one word: 'd/new', then $'\n' for the
    // newline, then 'line.txt'. The doubled backslash puts a backslash and an n in the expected
    // text, not a line break.
    EXPECT_NE(shown.find("'d/new'$'\\n''line.txt'\tfound"), std::string::npos) << shown;
}

TEST(FindHostile, DataFilesThatAreNoRegularFilesAreSkippedAndTheSearchGoesOn) {
    struct Case {
        std::string name;
        std::function<void(const std::string&)> make;   // makes the entry at the data file's name
    };
    // Not const, because a further case is added below when the test runs as root.
    std::vector<Case> cases = {
        {"a FIFO (with a writer, it would never end)", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
        {"a link to a device", [](const std::string& p) { EXPECT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
        {"a dangling link", [](const std::string& p) { EXPECT_EQ(symlink("nowhere.dat", p.c_str()), 0); }},
    };
    // Only root can give a link to another user.
    if (geteuid() == 0) {
        // clang-format off
        cases.push_back({"a link another user planted", [](const std::string& p) {
                             // A valid data file with a remark for x.txt, which exists. If the
                             // link were followed, a/x.txt would be in the output, so its absence
                             // shows the link was refused for its owner and not for want of a
                             // match.
                             e2e::writeFile(p + ".real", dat({L("X.TXT", "  found by a planted link")}));
                             EXPECT_EQ(symlink("NOXEL.DAT.real", p.c_str()), 0);
                             // lchown changes the owner of the link itself; chown would follow it
                             // and change the data file behind it.
                             EXPECT_EQ(lchown(p.c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
                         }});
        // clang-format on
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree t;
        // Directory b is given after a and is in order, so its match shows that the search went
        // past the bad entry.
        e2e::createFiles(t.root, {{"a/x.txt", ""}, {"b/NOXEL.DAT", dat({L("Y.TXT", "  found in b")})}, {"b/y.txt", ""}});
        c.make(t.path("a/NOXEL.DAT"));
        // A writer that holds a FIFO open would make a read of it wait forever.
        int writer = open(t.path("a/NOXEL.DAT").c_str(), O_RDWR | O_NONBLOCK);
        e2e::Result o = find(t.root, {"found", "a", "b"});
        // Closed only after the run, so that the FIFO has a writer for as long as noxel-find could
        // be reading it. The open fails for the directory and the dangling link, which leaves
        // nothing to close.
        if (writer >= 0) close(writer);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "b/y.txt\tfound in b\n");
        // The dangling link gets this message too: an entry that leads nowhere is not treated like
        // a directory without a data file, which is passed over silently.
        EXPECT_EQ(o.err, "noxel-find: data file 'a/NOXEL.DAT' is no readable regular file; not searched\n");
    }
}

TEST(FindHostile, AnUnreadableDirectoryIsNamedAndTheSearchGoesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as the user nobody";
    e2e::Tree t;
    e2e::createFiles(t.root, {{"top/closed/NOXEL.DAT", dat({L("X.TXT", "  found but hidden")})},
                              {"top/closed/x.txt", ""},
                              {"top/open/NOXEL.DAT", dat({L("Y.TXT", "  found")})},
                              {"top/open/y.txt", ""}});
    // The test runs as root and owns the directory, so mode 0700 shuts out the user nobody, as
    // whom the search runs. Root itself would not be held back by the mode.
    chmod(t.path("top/closed").c_str(), 0700);
    e2e::Run run;
    run.binary = NOXEL_FIND_BINARY;
    run.args = {"-r", "found", "top"};
    run.unprivileged = true;
    // Keeps standard error out of the output, so that both can be compared exactly.
    run.errApart = true;
    e2e::Result o = e2e::runNoxel(t.root, run);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "top/open/y.txt\tfound\n");
    EXPECT_EQ(o.err, "noxel-find: cannot read directory 'top/closed': Permission denied\n");
}

// A directory of many subdirectories, which are read ahead of the walk on
// helper threads: every file is found in the walk's order, with the DOS
// names the listing gives (aliases of Japanese names, converted on several
// threads at once), a subdirectory's own subdirectory after it, and the one
// that cannot be read named where it stands; run after run alike.
TEST(FindHostile, ManyDirectoriesReadAtOnceAreSearchedInTheirOrder) {
    const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";
    const std::string japaneseAlias = "\x93\xfa~Z4T2.TXT";
    std::vector<std::string> dirs = {"Long directory name", "\xe6\x97\xa5\xe6\x9c\xac"};   // 日本
    // Makes d10 to d33; with two digits throughout, byte order is also numeric order.
    for (int i = 0; i < 24; ++i) dirs.push_back(txt::cat({"d", std::to_string(10 + i)}));
    // "Long directory name" comes first and the Japanese name last, since 'L' is below 'd' and
    // 0xe6 above both. The numbers below are given after sorting, so Long directory name gets 100,
    // d10 gets 101 and the Japanese one 125.
    std::sort(dirs.begin(), dirs.end());   // the walk's order: bytes of the host names
    bool closed = geteuid() == 0;          // as root, one is made unreadable to the user nobody
    e2e::Tree t;
    std::vector<e2e::File> files;
    std::vector<std::string> central;      // the same remarks in one central data file
    std::string own, centralOut, err;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        // The number makes each f file's name unique across the tree, so a line of the central
        // data file can match in one directory only.
        std::string d = "w/" + dirs[i] + "/", n = std::to_string(100 + i);
        std::vector<std::string> lines = {L("F" + n + ".TXT", "  found " + n), L(japaneseAlias, "  found japanese " + n)};
        files.push_back({d + "f" + n + ".txt", ""});
        files.push_back({d + japanese, ""});
        files.push_back({d + "NOXEL.DAT", dat(lines)});
        // The directory and its files are still created, as they were added above; only the
        // expected output and the central data file go without them.
        if (closed && dirs[i] == "d17") {
            err = "noxel-find: cannot read directory 'w/d17': Permission denied\n";
            continue;
        }
        own += d + "f" + n + ".txt\tfound " + n + "\n" + d + japanese + "\tfound japanese " + n + "\n";
        centralOut += d + "f" + n + ".txt\tfound " + n + "\n";
        // Only the numbered line goes into the central file. The Japanese alias is the same in
        // every directory, so a single line for it would match in all of them; centralOut leaves
        // those files out accordingly.
        central.push_back(lines[0]);
        // One directory with a level below it. Its inner file is expected after both files of d12
        // and before those of d13, so a directory's own files come before its subdirectories,
        // whatever the names. The central file has no line for G.TXT, so centralOut does not
        // mention it.
        if (dirs[i] == "d12") {
            files.push_back({d + "inner/NOXEL.DAT", dat({L("G.TXT", "  found inner")})});
            files.push_back({d + "inner/g.txt", ""});
            own += d + "inner/g.txt\tfound inner\n";
        }
    }
    e2e::createFiles(t.root, files);
    e2e::createFiles(t.root, {{"notes/NOXEL.DAT", dat(central)}});
    // Done after the files inside have been written.
    if (closed) chmod(t.path("w/d17").c_str(), 0700);
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"their own data files", {}, own},
        {"a central data file", {{"MAN", t.path("notes")}}, centralOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated because the timing of the helper threads differs between runs, and the order
        // must not depend on it.
        for (int run = 0; run < 5; ++run) {
            e2e::Run r;
            r.binary = NOXEL_FIND_BINARY;
            r.args = {"-r", "found", "w"};
            r.env = c.env;
            r.unprivileged = closed;
            r.errApart = true;
            r.timeLimit = 60;
            e2e::Result o = e2e::runNoxel(t.root, r);
            // The closed directory makes the status 2 although the other directories gave matches.
            EXPECT_EQ(o.status, closed ? 2 : 0);
            EXPECT_EQ(o.out, c.out);
            EXPECT_EQ(o.err, err);
        }
    }
}

// A data file replaced and grown while it is read, large enough to be read in
// parts: every run ends, and no file is reported twice.
TEST(FindHostile, ADataFileChangingWhileItIsReadGivesNoLineTwice) {
    e2e::Tree t;
    std::vector<e2e::File> files;
    std::string lines = comp::header + "\r\n";
    for (int i = 0; i < 200; ++i) files.push_back({txt::cat({"d/F", std::to_string(1000 + i), ".TXT"}), ""});
    // The 200 names repeat, so i = 0, 200, 400 and so on all describe F1000.TXT: 600 lines for
    // each file, about 5 MB in all. A reader that reported by line instead of by file would print
    // names repeatedly.
    for (int i = 0; i < 120000; ++i) {
        lines += L(txt::cat({"F", std::to_string(1000 + i % 200), ".TXT"}), txt::cat({"  found remark number ", std::to_string(i)}));
        lines += "\r\n";
    }
    files.push_back({"d/NOXEL.DAT", lines});
    e2e::createFiles(t.root, files);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Even rounds put the full text in place and odd rounds its first third, so the size goes
        // up and down between reads.
        for (int round = 0; !stop; ++round) {
            std::string next = t.path("d/next.tmp");
            e2e::writeFile(next, round % 2 == 0 ? lines : lines.substr(0, lines.size() / 3));
            // Replaces the data file in one step. A run that already has the old file open goes on
            // reading that one, while a later open gets the new one.
            rename(next.c_str(), t.path("d/NOXEL.DAT").c_str());
            int fd = open(t.path("d/NOXEL.DAT").c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0) {
                // A further line for a name that already has hundreds, so a reader that catches
                // the growing end meets F1000.TXT again.
                std::string more = L("F1000.TXT", "  found appended") + "\r\n";
                for (int k = 0; k < 50; ++k) (void)!write(fd, more.data(), more.size());
                (void)!ftruncate(fd, static_cast<off_t>(lines.size() / 2));
                close(fd);
            }
        }
    });
    for (int run = 0; run < 20; ++run) {
        e2e::Result o = find(t.root, {"-l", "found", "d"});
        // Both outcomes are accepted, since what a run sees depends on the moment it reads; an
        // error status is not.
        ASSERT_TRUE(o.status == 0 || o.status == 1) << o.status << " " << o.err;
        std::set<std::string> seen;
        std::size_t start = 0;
        for (std::size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1) {
            // insert reports false in its second member when the path was already there, which is
            // how a repeated line of output is caught.
            EXPECT_TRUE(seen.insert(o.out.substr(start, end - start)).second) << "twice: " << o.out.substr(start, end - start);
        }
    }
    // The writer looks at this flag once per round, so it must be set before the join, which would
    // otherwise wait forever.
    stop = true;
    writer.join();
}

// --- Pieces -----------------------------------------------------------------------------

// On a terminal a path is shown as it is unless a shell would take something
// in it for syntax, or it holds what cannot be shown (the C locale here).
TEST(FindQuoting, APathIsQuotedOnlyWhereItNeedsIt) {
    // Position matters as well as the character: '~' and '#' inside a word mean nothing to a
    // shell, so "a~b#c" stays bare, while a leading '~' is quoted. A name with a single quote goes
    // into double quotes, because single quotes cannot contain one. The empty name becomes '' so
    // that it remains a word.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain/path_1.txt", "plain/path_1.txt"},
        {"a~b#c", "a~b#c"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "\"it's\""},
        {"~user", "'~user'"},
        {"$HOME", "'$HOME'"},
        {"new\nline", "'new'$'\\n''line'"},
    };
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dosShownHostName(name), shown);
    }
}

}  // namespace
