// The bytes of a file copied by noxel-cp (and by noxel-mv across file
// systems): every byte arrives and the source's holes stay holes, so a
// sparse file takes no more room than it did; where the host refuses one way
// of copying (the kernel's copy, hole seeking) the next way gives the same
// copy; a copy that fails says why and leaves neither a target nor a
// temporary file behind. The refusals and faults are made by strace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "companion/harness.h"
#include "support/inject.h"

namespace {

using comp::companion;

// A piece of data at an offset; a file is its size with holes wherever no
// piece lies.
struct Piece {
    off_t at;
    std::string bytes;
};

struct Layout {
    std::string name;
    off_t size;
    std::vector<Piece> data;
};

constexpr off_t mib = off_t(1) << 20;

// Bytes that differ from place to place, so that a piece copied to the wrong
// offset shows.
std::string varied(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4093) & 0xFF);
    return s;
}

void makeFile(const std::string& path, const Layout& layout) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, layout.size), 0);
    for (const auto& p : layout.data) {
        ASSERT_EQ(pwrite(fd, p.bytes.data(), p.bytes.size(), p.at), static_cast<ssize_t>(p.bytes.size()));
    }
    close(fd);
}

long long blocksOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_blocks) : -1;
}

// The temporary copies left in a directory.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".noxel-", 0) == 0) names.push_back(name);
    }
    return names;
}

// clang-format off
const std::vector<Layout> layouts = {
    {"empty", 0, {}},
    {"only a hole", 24 * mib, {}},
    {"data first, then a hole to the end", 24 * mib, {{0, varied(100000, 1)}}},
    {"a hole first, then data to the last byte", 24 * mib, {{24 * mib - 5, "tail!"}}},
    {"islands between holes at odd offsets", 40 * mib,
     {{3, "a"}, {8 * mib + 17, varied(70000, 2)}, {20 * mib, varied(size_t(mib), 3)}, {33 * mib - 1, "zz"}}},
    {"dense, many buffers long", 3 * mib + 7, {{0, varied(size_t(3 * mib + 7), 4)}}},
};
// clang-format on

TEST(CompanionCopyBytes, EveryByteArrivesAndHolesStayHoles) {
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        e2e::Tree tree;
        makeFile(tree.path("a/f.bin"), layout);
        std::string bytes = e2e::readFile(tree.path("a/f.bin"));
        long long blocks = blocksOf(tree.path("a/f.bin"));
        e2e::createFiles(tree.root, {{"b/", ""}});
        e2e::Result o = companion(tree.root, NOXEL_CP_BINARY, {"a/f.bin", "b/"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(e2e::readFile(tree.path("b/f.bin")) == bytes);
        EXPECT_LE(blocksOf(tree.path("b/f.bin")), blocks);

        // A move to another file system copies the same way.
        comp::Mount other(tree.path("mnt"), "16m");
        if (!other.mounted) continue;
        o = companion(tree.root, NOXEL_MV_BINARY, {"b/f.bin", "mnt/"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_FALSE(e2e::exists(tree.path("b/f.bin")));
        EXPECT_TRUE(e2e::readFile(tree.path("mnt/f.bin")) == bytes);
        EXPECT_LE(blocksOf(tree.path("mnt/f.bin")), blocks);
    }
}

// noxel-cp of a/f.bin to b/, under strace with the given injections (none:
// not under strace); `onSource`: only the calls on the source's descriptor
// fail (the loader's own reads stay whole). `sizeLimit` caps every file the
// run writes.
e2e::Result copyUnder(const std::string& root, const std::vector<std::string>& injections, bool onSource = false,
                      rlim_t sizeLimit = 0) {
    e2e::Run run;
    run.errApart = true;
    run.fileSizeLimit = sizeLimit;
    run.binary = NOXEL_CP_BINARY;
    run.args = {"a/f.bin", "b/"};
    if (injections.empty()) return e2e::runNoxel(root, run);
    std::vector<std::string> words;
    if (onSource) words.insert(words.end(), {"-P", root + "/a/f.bin"});
    for (const auto& i : injections) words.insert(words.end(), {"-e", "inject=" + i});
    std::string report = e2e::scratchFile();
    e2e::Result r = e2e::runNoxel(root, inject::traced(run, words, report));
    unlink(report.c_str());
    return r;
}

TEST(CompanionCopyBytes, WhereTheHostRefusesAWayTheNextGivesTheSameCopy) {
    SKIP_UNLESS_INJECTING();
    struct Refusal {
        std::string name;
        std::vector<std::string> injections;
        bool holesKept;
    };
    const std::vector<Refusal> refusals = {
        {"no kernel copy between these file systems", {"copy_file_range:error=EXDEV"}, true},
        {"no kernel copy on this host", {"copy_file_range:error=ENOSYS"}, true},
        {"the kernel's copy refused after its first piece", {"copy_file_range:error=EOPNOTSUPP:when=2+"}, true},
        {"no hole seeking", {"lseek:error=EINVAL"}, false},
        {"neither", {"lseek:error=EINVAL", "copy_file_range:error=EINVAL"}, false},
    };
    const Layout& layout = layouts[4];
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        e2e::Tree tree;
        makeFile(tree.path("a/f.bin"), layout);
        e2e::createFiles(tree.root, {{"b/", ""}});
        std::string bytes = e2e::readFile(tree.path("a/f.bin"));
        e2e::Result o = copyUnder(tree.root, r.injections);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(e2e::readFile(tree.path("b/f.bin")) == bytes);
        if (r.holesKept) {
            EXPECT_LE(blocksOf(tree.path("b/f.bin")), blocksOf(tree.path("a/f.bin")));
        }
        EXPECT_EQ(leftovers(tree.path("b")), std::vector<std::string>{});
    }
}

TEST(CompanionCopyBytes, AFailingCopySaysWhyAndLeavesNothing) {
    struct Fault {
        std::string name;
        std::vector<std::string> injections;
        std::string errPart;
        bool onSource = false;
        rlim_t sizeLimit = 0;
    };
    // clang-format off
    const std::vector<Fault> faults = {
        {"the disk fills in the kernel's copy", {"copy_file_range:error=ENOSPC:when=2"}, "No space left on device"},
        {"a write fails in the buffer's copy", {"copy_file_range:error=EXDEV", "pwrite64:error=EIO"},
         "Input/output error"},
        {"a read fails in the buffer's copy", {"copy_file_range:error=EXDEV", "pread64:error=EIO"},
         "Input/output error", true},
        {"the hole at the end cannot be made", {"ftruncate:error=EFBIG"}, "File too large"},
        {"a file-size limit below the source's data", {}, "File too large", false, rlim_t(21 * mib)},
        {"the same limit in the buffer's copy", {"copy_file_range:error=EXDEV"}, "File too large", false,
         rlim_t(21 * mib)},
    };
    // clang-format on
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        if (!f.injections.empty() && !inject::available()) continue;   // needs strace
        e2e::Tree tree;
        makeFile(tree.path("a/f.bin"), layouts[4]);
        e2e::createFiles(tree.root, {{"b/", ""}});
        comp::Snapshot before = comp::snapshot(tree.root);
        e2e::Result o = copyUnder(tree.root, f.injections, f.onSource, f.sizeLimit);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("to 'b/f.bin': " + f.errPart), std::string::npos) << o.err;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
    }
}

}  // namespace
