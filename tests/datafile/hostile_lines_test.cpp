// Data files as a real host leaves them, end to end: line ends of other
// systems, a Ctrl-Z inside, a line of 300 MB without a line end, a link to an
// endless device; and bytes typed at a prompt or stored in an archive that
// could end a line or the text. Every case compares the data file's bytes and
// every other entry of the tree before and after, and the larger cases the
// run's peak memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datafile/cases.h"
#include "scan/archive_bytes.h"
#include "support/pieces.h"

namespace {

using dfcase::b;
using dfcase::lines;

namespace fs = std::filesystem;

// Every entry of a tree below its root: a file as its size and a hash of its
// bytes (read in pieces, so that a huge file costs no memory), a link as its
// target, a directory as "dir"; the entry `unread` (compared by the caller)
// only as being there.
std::map<std::string, std::string> snapshot(const std::string& root, const std::string& unread = "") {
    std::map<std::string, std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().string().substr(root.size() + 1);
        if (rel == unread) {
            entries[rel] = "there";
        } else if (e.is_symlink()) {
            entries[rel] = "link " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            entries[rel] = "dir";
        } else {
            int fd = open(e.path().c_str(), O_RDONLY);
            std::uint64_t h = 1469598103934665603ull, size = 0;
            static char buf[1 << 16];
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) {
                for (ssize_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
                size += static_cast<std::uint64_t>(n);
            }
            if (fd >= 0) close(fd);
            entries[rel] = std::to_string(size) + " " + std::to_string(h);
        }
    }
    return entries;
}

// Checks that only `changed` differs between two snapshots (nothing added or
// removed elsewhere).
void expectOnlyChanged(std::map<std::string, std::string> before, std::map<std::string, std::string> after,
                       const std::string& changed) {
    before.erase(changed);
    after.erase(changed);
    EXPECT_EQ(before, after);
}

// A case: the data file, the run, and what the run leaves.
struct LineCase {
    std::string name;
    std::string data;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string after;
};

// Runs each case in a fresh tree holding `files` and NOXEL.DAT; only the data
// file may change, and a run that ends well leaves no temporary file.
void runLineCases(const std::vector<LineCase>& cases, const std::vector<e2e::File>& files) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        e2e::writeFile(tree.path("NOXEL.DAT"), c.data);
        auto before = snapshot(tree.root);
        e2e::Run run;
        run.args = c.args;
        run.input = c.input;
        run.measurePeak = true;
        auto r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.after);
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        expectOnlyChanged(before, snapshot(tree.root), "NOXEL.DAT");
    }
}

const std::vector<e2e::File> threeFiles = {{"A.TXT", ""}, {"B.TXT", ""}, {"C.TXT", ""}, {"KEEP.DOC", ""}};

TEST(HostileLines, LineEndsOfThisHostAndOthers) {
    // A lone LF ends a line as CR LF and a lone CR do; what the program writes
    // ends in CR LF; a Ctrl-Z still ends the text.
    const std::string listed = lines({"A________TXT__a", "B________TXT__b", "C________TXT__*"});
    const std::string deleted = lines({"Rem Deleting-- A________TXT", "1 file Noxels deleted."});
    const std::string rest = lines({"B________TXT__b", "KEEP_____DOC__k"});
    // clang-format off
    struct Form { std::string name, data; };
    // clang-format on
    const Form forms[] = {
        {"LF only", b("A________TXT__a\nB________TXT__b\nKEEP_____DOC__k\n")},
        {"CR LF and LF mixed", b("A________TXT__a\r\nB________TXT__b\nKEEP_____DOC__k\r\n")},
        {"lone CR", b("A________TXT__a\rB________TXT__b\rKEEP_____DOC__k\r")},
        {"LF only, no end on the last line", b("A________TXT__a\nB________TXT__b\nKEEP_____DOC__k")},
        {"LF then CR", b("A________TXT__a\n\rB________TXT__b\nKEEP_____DOC__k\n")},
    };
    std::vector<LineCase> cases;
    for (const auto& f : forms) {
        bool emptyLine = f.name == "LF then CR";   // the CR ends an empty line of its own
        std::string kept = emptyLine ? lines({"", "B________TXT__b", "KEEP_____DOC__k"}) : rest;
        cases.push_back({f.name + ": listing", f.data, {"-S", "*.TXT"}, "", listed, f.data});
        cases.push_back({f.name + ": delete", f.data, {"-D", "A.TXT"}, "", deleted, kept});
        // The appended line starts a line of its own, whatever ended the last.
        std::string ended = f.data.back() == 'k' ? f.data + "\r\n" : f.data;
        // clang-format off
        cases.push_back({f.name + ": append", f.data, {"-AS", "*.TXT"}, "", listed + "1 file(s) added.\r\n",
                         ended + lines({"C________TXT__"})});
        // clang-format on
    }
    // A Ctrl-Z still ends the text, wherever it stands.
    // clang-format off
    const std::string ctrlZ = b("A________TXT__a\nB________TXT__b\x1a" "C________TXT__c\nKEEP_____DOC__k\n");
    // clang-format on
    cases.push_back({"Ctrl-Z inside: listing", ctrlZ, {"-S", "*.TXT"}, "", listed, ctrlZ});
    cases.push_back({"Ctrl-Z inside: delete", ctrlZ, {"-D", "A.TXT"}, "", deleted, lines({"B________TXT__b"})});
    runLineCases(cases, threeFiles);
}

using pieces::peakLimitKb;
using pieces::Piece;

TEST(HostileLines, AHugeLineIsStreamedInBoundedMemory) {
    // A line of 300 MB without CR in the middle of the data file (ended by a
    // lone LF), and one longer than the read buffer at its end without any
    // line end.
    const std::string x(1 << 20, 'x');
    const std::size_t megabytes = 300;
    const std::string y(100000, 'x');
    // clang-format off
    const std::vector<Piece> data = {
        {b("A________TXT__a\r\n")}, {b("BIG______TXT__")}, {x, megabytes}, {"\n"},
        {b("B________TXT__b\r\n")}, {b("END______TXT__")}, {y},
    };
    // clang-format on
    const std::string shownRemark(80, 'x');
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::vector<Piece> after;   // empty: the data file is unchanged
    };
    // clang-format off
    const Case cases[] = {
        {"listing", {"-S", "*.TXT"}, "",
         lines({"A________TXT__a", "B________TXT__b", "BIG______TXT__" + shownRemark, "END______TXT__" + shownRemark}),
         {}},
        {"delete: both long lines are copied whole", {"-D", "A.TXT"}, "",
         lines({"Rem Deleting-- A________TXT", "1 file Noxels deleted."}),
         {{b("BIG______TXT__")}, {x, megabytes}, {"\r\n"}, {b("B________TXT__b\r\nEND______TXT__")}, {y},
          {"\r\n"}}},
        {"delete a long line", {"-D", "BIG.TXT"}, "",
         lines({"Rem Deleting-- BIG______TXT", "1 file Noxels deleted."}),
         {{b("A________TXT__a\r\nB________TXT__b\r\nEND______TXT__")}, {y}, {"\r\n"}}},
        {"replace a long line, keep the other", {"-RS", "BIG.TXT"}, "new\n",
         b("BIG______TXT__" + shownRemark) + "\r\nEnter=No change @@=Delete this entry\r\n" +
             b("[BIG______TXT]--Current Noxel is :" + shownRemark + "\r\n[BIG______TXT]--Input new Noxel  :") +
             "1 file Noxels replaced.\r\n",
         {{b("A________TXT__a\r\nBIG______TXT__new\r\nB________TXT__b\r\nEND______TXT__")}, {y}, {"\r\n"}}},
        {"append after a last line without end", {"-AS", "*.TXT"}, "",
         lines({"A________TXT__a", "B________TXT__b", "BIG______TXT__" + shownRemark, "C________TXT__*",
                "END______TXT__" + shownRemark, "1 file(s) added."}),
         {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", ""}, {"B.TXT", ""}, {"BIG.TXT", ""}, {"END.TXT", ""}});
        if (c.args[0] == "-AS") e2e::createFiles(tree.root, {{"C.TXT", ""}});
        pieces::write(tree.path("NOXEL.DAT"), data);
        auto before = snapshot(tree.root, "NOXEL.DAT");
        e2e::Run run;
        run.args = c.args;
        run.input = c.input;
        run.measurePeak = true;
        auto r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
        EXPECT_GT(r.peakKb, 0);   // measured
        EXPECT_LT(r.peakKb, peakLimitKb);
        std::vector<Piece> after = c.after;
        if (c.args[0] == "-AS") {
            after = data;
            after.push_back({b("\r\nC________TXT__\r\n")});
        }
        EXPECT_TRUE(pieces::held(tree.path("NOXEL.DAT"), after.empty() ? data : after));
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        EXPECT_EQ(snapshot(tree.root, "NOXEL.DAT"), before);
    }
}

TEST(HostileLines, ADataFileThatIsAnEndlessDeviceIsNeverRead) {
    // A link to /dev/zero is no regular file: it is never read as a text (it
    // has no end), so every run ends, in bounded memory, with the link and
    // every other file as they were.
    // clang-format off
    const std::vector<std::vector<std::string>> runs = {
        {"-SN", "*.TXT"}, {"-DN", "A.TXT"}, {"-AN", "*.TXT"}, {"-RN", "A.TXT"}, {"-QN", "*.TXT"},
    };
    // clang-format on
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}});
        ASSERT_EQ(symlink("/dev/zero", tree.path("NOXEL.DAT").c_str()), 0);
        auto before = snapshot(tree.root);
        e2e::Run run;
        run.args = args;
        run.input = "x\n";
        run.timeLimit = 20;
        run.measurePeak = true;
        auto r = e2e::runNoxel(tree.root, run);
        EXPECT_NE(r.status, 128 + SIGALRM);   // it ended
        EXPECT_NE(r.status, 128 + SIGABRT);
        EXPECT_GT(r.peakKb, 0);   // measured
        EXPECT_LT(r.peakKb, peakLimitKb);
        EXPECT_EQ(snapshot(tree.root), before);
    }
}

// Runs noxel in an existing tree and checks its output and status.
e2e::Result runIn(const e2e::Tree& tree, std::vector<std::string> args, const std::string& input = "") {
    e2e::Run run;
    run.args = std::move(args);
    run.input = input;
    return e2e::runNoxel(tree.root, run);
}

// Every control byte a user can type into a line: CR and LF end the typed
// line, so they never reach a remark; the others are written as '?'.
const std::string typedControls = std::string("x\x1Ay") + '\0' + "z\x1B[1m\x7F\x01\tw";
const std::string typedShown = "x?y?z?[1m???w";

TEST(HostileLines, NothingTypedEndsALine) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", ""}, {"B.TXT", ""}, {"C.TXT", ""}});
    const std::string keep = lines({"KEEP_____DOC__k"});
    e2e::writeFile(tree.path("NOXEL.DAT"), keep);
    auto before = snapshot(tree.root, "NOXEL.DAT");
    // Appending: a CR ends the typed line, what follows it answers the next
    // question.
    auto r = runIn(tree, {"-IS", "*.TXT"}, typedControls + "\n" + "one\rtwo\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, lines({"A________TXT__*", "B________TXT__*", "C________TXT__*"}) +
                         b("Input new Noxel for[A________TXT]:Input new Noxel for[B________TXT]:") +
                         b("Input new Noxel for[C________TXT]:") + "3 file(s) added.\r\n");
    const std::string appended = keep + lines({"A________TXT__" + typedShown, "B________TXT__one", "C________TXT__two"});
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), appended);
    // Replacing: the typed remark is cleaned the same way, and every line
    // after it is still read.
    r = runIn(tree, {"-RS", "B.TXT"}, "new " + typedControls + "\n");
    EXPECT_EQ(r.status, 0);
    const std::string replaced =
        keep + lines({"A________TXT__" + typedShown, "B________TXT__new " + typedShown, "C________TXT__two"});
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), replaced);
    r = runIn(tree, {"-D", "C.TXT"});
    EXPECT_EQ(r.out, lines({"Rem Deleting-- C________TXT", "1 file Noxels deleted."}));
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")),
              keep + lines({"A________TXT__" + typedShown, "B________TXT__new " + typedShown}));
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
    EXPECT_EQ(snapshot(tree.root, "NOXEL.DAT"), before);
}

TEST(HostileLines, NoArchiveMemberNameEndsALine) {
    // Names stored with CR, LF, Ctrl-Z and ESC in an ARC and in an LZH
    // archive become names with '?' in their place, in the listing and in
    // the appended lines.
    using namespace archive_bytes;
    ArcMember arc;
    arc.name = "X\r\n\x1AY.TXT";
    LzhMember lzh;
    lzh.name = "P\x1B[2J\rQ.DOC";
    lzh.data = "d";
    lzh.size = 1;
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.ARC", arcArchive({arc})}, {"B.LZH", lzh0(lzh) + '\0'}});
    const std::string keep = lines({"KEEP_____DOC__k"});
    e2e::writeFile(tree.path("NOXEL.DAT"), keep);
    auto before = snapshot(tree.root, "NOXEL.DAT");
    auto r = runIn(tree, {"-XAS", "*.*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, lines({"A________ARC__*", "X???Y____TXT+_*", "B________LZH__*", "P?[2J?Q__DOC+_*",
                            "NOXEL____DAT__*", "5 file(s) added."}));
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")),
              keep + lines({"A________ARC__", "X???Y____TXT+_", "B________LZH__", "P?[2J?Q__DOC+_", "NOXEL____DAT__"}));
    // Every line is read back: the members' remarks can be deleted.
    r = runIn(tree, {"-DX", "*.*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), keep);
    EXPECT_EQ(snapshot(tree.root, "NOXEL.DAT"), before);
}

}  // namespace
