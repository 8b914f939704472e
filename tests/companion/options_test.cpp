// noxel-mv and noxel-cp beside the host's mv and cp: the same job on two
// copies of one tree must leave the same tree (bytes, kinds, modes, owners,
// kept times, links) with the same status and messages, while the remarks
// travel; names in messages quoted as mv quotes them, which a shell reads
// back; a failed write of standard output reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <map>
#include <set>

#include "companion/harness.h"

namespace {

using comp::dat;
using comp::L;
namespace fs = std::filesystem;

// The modification time every entry of a fixture gets: an entry that still
// has it kept its source's time.
constexpr time_t fixtureTime = 981173106;   // 2001-02-03 04:05:06 UTC

// Gives every entry below the root (links themselves) the fixture's times.
void ageTree(const std::string& root) {
    std::vector<std::string> paths;
    for (auto& e : fs::recursive_directory_iterator(root)) paths.push_back(e.path().string());
    paths.push_back(root);
    const struct timespec times[2] = {{fixtureTime, 0}, {fixtureTime, 0}};
    for (const auto& p : paths) utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Every entry below the root but the data files, one line each: its kind
// and bytes or link target, permission bits, owner, whether its time is the
// fixture's, and for a file with other names the first of them. The time of
// a directory in `rewritten` (where a data file was written) is left out.
std::string describe(const std::string& root, const std::set<std::string>& rewritten) {
    std::map<std::string, std::string> lines;
    std::map<std::pair<dev_t, ino_t>, std::string> firstName;
    std::vector<std::string> paths;
    for (auto& e : fs::recursive_directory_iterator(root)) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::string rel = fs::path(path).lexically_relative(root).string();
        if (fs::path(path).filename() == "NOXEL.DAT") continue;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        char meta[96];
        const char* time = st.st_mtime == fixtureTime ? "kept" : "new";
        if (S_ISDIR(st.st_mode) && rewritten.count(rel) != 0) time = "(a data file's)";
        std::snprintf(meta, sizeof meta, " mode %04o owner %u:%u time %s", st.st_mode & 07777, st.st_uid, st.st_gid,
                      time);
        std::string what;
        if (S_ISLNK(st.st_mode)) {
            what = "link to " + fs::read_symlink(path).string();
        } else if (S_ISDIR(st.st_mode)) {
            what = "directory";
        } else {
            what = "file \"" + e2e::readFile(path) + "\"";
            if (st.st_nlink > 1) {
                auto [it, first] = firstName.try_emplace({st.st_dev, st.st_ino}, rel);
                if (!first) what += " (one file with " + it->second + ")";
            }
        }
        lines[rel] = what + meta;
    }
    std::string out;
    for (const auto& [rel, line] : lines) out += rel + ": " + line + "\n";
    return out;
}

// Messages with the program's name as the plain tool's: "noxel-mv" and
// "/bin/mv" both as "mv".
std::string asHostTool(std::string text) {
    for (std::string from : {"noxel-mv", "noxel-cp", "/bin/mv", "/bin/cp"}) {
        std::string to = from.substr(from.size() - 2);
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
}

// The tree of every case: files of several modes and owners, a directory
// with a link and two names of one file, and a data file with remarks.
void makeFixture(const std::string& root) {
    // clang-format off
    e2e::createFiles(root, {{"a/f1", "one"}, {"a/f2", "two"}, {"a/setid", "s"}, {"a/sub/in", "inside"},
                            {"a/sub/deep/x", "x"}, {"b/f1", "old one"}, {"b/empty/", ""}, {"b/sub/mine", "m"},
                            {"b/full/x", "x"}});
    // clang-format on
    chmod((root + "/a/f1").c_str(), 0640);
    chmod((root + "/a/f2").c_str(), 0604);
    chmod((root + "/a/setid").c_str(), 04755);
    chmod((root + "/a/sub").c_str(), 0750);
    ASSERT_EQ(chown((root + "/a/f2").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
    ASSERT_EQ(chown((root + "/a/setid").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
    ASSERT_EQ(chown((root + "/a/sub/in").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
    ASSERT_EQ(symlink("in", (root + "/a/sub/link").c_str()), 0);
    ASSERT_EQ(symlink("f1", (root + "/a/tof1").c_str()), 0);
    ASSERT_EQ(link((root + "/a/sub/in").c_str(), (root + "/a/sub/in2").c_str()), 0);
    ASSERT_EQ(link((root + "/a/f1").c_str(), (root + "/a/h1").c_str()), 0);
    e2e::writeFile(root + "/a/NOXEL.DAT",
                   dat({L("F1", "  remark one"), L("F2", "  remark two"), L("SETID", "  set id"),
                        L("SUB", "\\ the sub"), L("H1", "  linked"), L("TOF1", "  a link")}));
    ageTree(root);
}

// Runs the host's tool (`tool` true) or the companion on the fixture.
e2e::Result runOne(const std::string& root, const std::vector<std::string>& args, const std::string& input, bool tool) {
    e2e::Run run;
    const std::string& word = args.at(0);
    run.binary = tool           ? "/bin/" + word
                 : word == "mv" ? NOXEL_MV_BINARY
                                : NOXEL_CP_BINARY;
    run.args.assign(args.begin() + 1, args.end());
    run.input = input;
    run.errApart = true;
    return e2e::runNoxel(root, run);
}

// Every option beside mv or cp doing the same job on the same tree: the
// trees after, the statuses and the messages agree, and each remark of a
// file that arrived is in the data file of its new place.
TEST(CompanionOptions, EachOptionDoesWhatMvAndCpDo) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string arrivedIn;                 // the data file that must hold the lines below
        std::vector<std::string> arrived;
    } cases[] = {
        {"--verbose", {"mv", "--verbose", "a/f2", "b/"}, "", "b", {L("F2", "  remark two")}},
        {"--interactive answered y", {"mv", "--interactive", "a/f1", "b/"}, "y\n", "b", {L("F1", "  remark one")}},
        {"--interactive answered n", {"mv", "--interactive", "a/f1", "b/"}, "n\n", "", {}},
        {"--no-clobber", {"mv", "--no-clobber", "a/f1", "a/f2", "b/"}, "", "b", {L("F2", "  remark two")}},
        {"--force after -i", {"mv", "-i", "--force", "a/f1", "b/"}, "", "b", {L("F1", "  remark one")}},
        {"-t DIR", {"mv", "-t", "b", "a/f1", "a/f2"}, "", "b", {L("F1", "  remark one"), L("F2", "  remark two")}},
        {"--target-directory=DIR", {"mv", "--target-directory=b/empty", "a/sub"}, "", "b/empty",
         {L("SUB", "\\ the sub")}},
        {"-t DIR that is no directory", {"mv", "-t", "a/f2", "a/f1"}, "", "", {}},
        {"-T: a directory onto an empty one", {"mv", "-T", "a/sub", "b/empty"}, "", "b", {L("EMPTY", "\\ the sub")}},
        {"--no-target-directory: a file onto a file", {"mv", "--no-target-directory", "a/f2", "b/f1"}, "", "b",
         {L("F1", "  remark two")}},
        {"-T: onto a directory that is not empty", {"mv", "-T", "a/sub", "b/full"}, "", "", {}},
        {"-T with three operands", {"mv", "-T", "a/f1", "a/f2", "b/f1"}, "", "", {}},
        {"--recursive", {"cp", "--recursive", "a/sub", "b/empty/"}, "", "b/empty", {L("SUB", "\\ the sub")}},
        {"-rT: into a directory that is there", {"cp", "-rT", "a/sub", "b/sub"}, "", "", {}},
        {"-t and -T together", {"cp", "-T", "-t", "b", "a/f1"}, "", "", {}},
        {"--verbose --no-clobber", {"cp", "--verbose", "--no-clobber", "a/f1", "a/f2", "b"}, "", "b",
         {L("F2", "  remark two")}},
        {"--interactive answered y", {"cp", "--interactive", "a/f2", "b/f1"}, "yes\n", "b", {L("F1", "  remark two")}},
        {"-p", {"cp", "-p", "a/f1", "a/f2", "a/setid", "b/"}, "", "b",
         {L("F1", "  remark one"), L("F2", "  remark two"), L("SETID", "  set id")}},
        {"no -p: the umask's modes, the copier's owner, new times", {"cp", "a/f2", "a/setid", "b/"}, "", "b",
         {L("F2", "  remark two"), L("SETID", "  set id")}},
        {"--preserve", {"cp", "--preserve", "a/f2", "b/empty"}, "", "b/empty", {L("F2", "  remark two")}},
        {"--preserve= (ambiguous)", {"cp", "--preserve=", "a/f2", "b/"}, "", "", {}},
        {"--preserve=timestamps", {"cp", "--preserve=timestamps", "a/f2", "a/setid", "b/"}, "", "b",
         {L("F2", "  remark two")}},
        {"--preserve=mode,ownership over a file", {"cp", "--preserve=mode,ownership", "a/f2", "b/f1"}, "", "b",
         {L("F1", "  remark two")}},
        {"--preserve=bogus", {"cp", "--preserve=bogus", "a/f2", "b/"}, "", "", {}},
        {"-p over a directory copy", {"cp", "-rp", "a/sub", "b/empty/"}, "", "b/empty", {L("SUB", "\\ the sub")}},
        {"-a: a tree with links and two names of one file", {"cp", "-a", "a/sub", "b/empty/"}, "", "b/empty",
         {L("SUB", "\\ the sub")}},
        {"-a: two names of one file given apart", {"cp", "-a", "a/f1", "a/h1", "b/empty"}, "", "b/empty",
         {L("F1", "  remark one"), L("H1", "  linked")}},
        {"--archive: a link given is copied as a link", {"cp", "--archive", "a/tof1", "b/"}, "", "b",
         {L("TOF1", "  a link")}},
        {"no -a: a link given is followed", {"cp", "a/tof1", "b/"}, "", "b", {L("TOF1", "  a link")}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Tree mine, theirs;
        makeFixture(mine.root);
        makeFixture(theirs.root);
        e2e::Result ours = runOne(mine.root, c.args, c.input, false);
        e2e::Result host = runOne(theirs.root, c.args, c.input, true);
        EXPECT_EQ(ours.status, host.status) << ours.err;
        EXPECT_EQ(asHostTool(ours.err), asHostTool(host.err));
        EXPECT_EQ(ours.out, host.out);
        std::set<std::string> rewritten;
        for (auto& e : fs::recursive_directory_iterator(mine.root)) {
            if (e.path().filename() == "NOXEL.DAT") rewritten.insert(e.path().parent_path().lexically_relative(mine.root));
        }
        EXPECT_EQ(describe(mine.root, rewritten), describe(theirs.root, rewritten));
        if (!c.arrivedIn.empty()) {
            std::string data = e2e::readFile(mine.path(c.arrivedIn + "/NOXEL.DAT"));
            for (const auto& line : c.arrived) EXPECT_NE(data.find(line + "\r\n"), std::string::npos) << data;
        }
    }
}

// Names in messages are quoted as mv and cp quote them, in -v output and in
// errors, under the C locale (every byte from 0x80 escaped) and under UTF-8
// (characters as they are); a shell reads each one back as the name.
TEST(CompanionMessages, NamesAreQuotedAsMvQuotesThemAndAShellReadsThemBack) {
    const struct {
        std::string name;
        const char* locale;
        std::string quoted;       // the name
        std::string quotedDest;   // "dest/" and the name
        bool asMv;                // mv quotes it so too; false where mv leaves a quote open
    } cases[] = {
        {"it's.txt", "C", R"("it's.txt")", R"("dest/it's.txt")", true},
        {"two\nlines.txt", "C", R"('two'$'\n''lines.txt')", R"('dest/two'$'\n''lines.txt')", true},
        {"tab\there", "C", R"('tab'$'\t''here')", R"('dest/tab'$'\t''here')", true},
        {"a b", "C", R"('a b')", R"('dest/a b')", true},
        {"it's $HOME", "C", R"('it'\''s $HOME')", R"('dest/it'\''s $HOME')", true},
        {"q\"uote`x`", "C", R"('q"uote`x`')", R"('dest/q"uote`x`')", true},
        {"\x1b[31mred", "C", R"(''$'\033''[31mred')", R"('dest/'$'\033''[31mred')", true},
        {"a\n\nb'", "C", R"('a'$'\n\n''b'\''')", R"('dest/a'$'\n\n''b'\''')", true},
        {"back\\slash", "C", R"('back\slash')", R"('dest/back\slash')", true},
        {"日本.txt", "C", R"(''$'\346\227\245\346\234\254''.txt')", R"('dest/'$'\346\227\245\346\234\254''.txt')",
         true},
        {"日本.txt", "C.UTF-8", R"('日本.txt')", R"('dest/日本.txt')", true},
        {"it's 日本", "C.UTF-8", R"("it's 日本")", R"("dest/it's 日本")", true},
        {"\xff\xfe", "C.UTF-8", R"(''$'\377\376')", R"('dest/'$'\377\376')", true},
        {"it's\xff", "C.UTF-8", R"('it'\''s'$'\377')", R"('dest/it'\''s'$'\377')", false},
        {"it's 日本", "C", R"('it'\''s '$'\346\227\245\346\234\254')",
         R"('dest/it'\''s '$'\346\227\245\346\234\254')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quotedDest);
        for (std::string word : {"mv", "cp"}) {
            e2e::Tree mine, theirs;
            for (const auto* t : {&mine, &theirs}) e2e::createFiles(t->root, {{c.name, "n"}, {"dest/", ""}});
            auto run = [&](const e2e::Tree& t, std::vector<std::string> args, bool tool) {
                e2e::Run r;
                r.binary = tool           ? "/bin/" + word
                           : word == "mv" ? NOXEL_MV_BINARY
                                          : NOXEL_CP_BINARY;
                r.args = std::move(args);
                r.env = {{"LC_ALL", c.locale}};
                r.errApart = true;
                return e2e::runNoxel(t.root, r);
            };
            // An error names it, then -v names it as it is and as it arrives.
            e2e::Result missing = run(mine, {"dest/" + c.name, "dest/y"}, false);
            EXPECT_EQ(missing.err, "noxel-" + word + ": cannot stat " + c.quotedDest + ": No such file or directory\n");
            e2e::Result ours = run(mine, {"-v", c.name, "dest/"}, false);
            std::string renamed = word == "mv" ? "renamed " : "";
            EXPECT_EQ(ours.out, renamed + c.quoted + " -> " + c.quotedDest + "\n") << word;
            if (c.asMv) {
                e2e::Result hostMissing = run(theirs, {"dest/" + c.name, "dest/y"}, true);
                EXPECT_EQ(asHostTool(missing.err), asHostTool(hostMissing.err)) << word;
                e2e::Result host = run(theirs, {"-v", c.name, "dest/"}, true);
                EXPECT_EQ(ours.out, host.out) << word;
            }
            // bash reads the two names of the line back as they are.
            e2e::Run back;
            back.binary = "/bin/bash";
            back.args = {"-c", R"(line=${1%$'\n'}; line=${line#renamed }; eval "printf '%s\0' ${line%% -> *} ${line#* -> }")",
                         "bash", ours.out};
            EXPECT_EQ(e2e::runNoxel(mine.root, back).out, c.name + '\0' + "dest/" + c.name + '\0') << word;
        }
    }
}

// A failed write of standard output (a full disk, /dev/full) is an error
// with a message and status 1, as for cp and mv; what was to be done is done.
TEST(CompanionOutput, AFailedWriteOfStandardOutputIsAnError) {
    const struct {
        std::vector<std::string> args;   // first word: "mv" or "cp"
        bool copied;                     // b/f2 is there afterwards
    } cases[] = {
        {{"cp", "--help"}, false},
        {{"mv", "--help"}, false},
        {{"cp", "--version"}, false},
        {{"cp", "-v", "a/f2", "b/"}, true},
        {{"mv", "--verbose", "a/f2", "b/"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.at(0) + " " + c.args.at(1));
        e2e::Tree mine, theirs;
        makeFixture(mine.root);
        makeFixture(theirs.root);
        std::vector<std::string> args(c.args.begin() + 1, c.args.end());
        e2e::Result ours = comp::runIntoFullDevice(mine.root, c.args[0] == "mv" ? NOXEL_MV_BINARY : NOXEL_CP_BINARY, args);
        e2e::Result host = comp::runIntoFullDevice(theirs.root, "/bin/" + c.args[0], args);
        EXPECT_EQ(ours.status, 1);
        EXPECT_EQ(ours.err, "noxel-" + c.args[0] + ": write error: No space left on device\n");
        EXPECT_EQ(asHostTool(ours.err), asHostTool(host.err));
        EXPECT_EQ(e2e::exists(mine.path("b/f2")), c.copied);
    }
}

}  // namespace
