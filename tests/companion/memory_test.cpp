// noxel-mv and noxel-cp carry a remark line of any length in bounded memory:
// a line of 300 MB, and a sparse one of 1 GB, arrive whole in the target's data
// file (and leave the source's) while the run's peak memory stays at a few
// megabytes, as noxel's own is when it reads such a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "companion/harness.h"
#include "support/pieces.h"

namespace {

using comp::dat;
using comp::L;

using pieces::Piece;

// The peak memory of a run of `binary` that carries a remark of a few bytes
// as the cases below carry theirs.
long shortLinePeakKb(const std::string& binary) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"a/BIG.TXT", "big"}, {"b/", ""}, {"a/NOXEL.DAT", dat({L("BIG.TXT", "  short")})}});
    e2e::Run run;
    run.binary = binary;
    run.args = {"a/BIG.TXT", "b/"};
    run.errApart = true;
    run.measurePeak = true;
    e2e::Result o = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_GT(o.peakKb, 0);
    return o.peakKb;
}

TEST(CompanionMemory, ALineOfAnyLengthIsCarriedInBoundedMemory) {
    const std::string header = comp::header + "\r\n";
    const std::string head = L("BIG.TXT", "  ");
    const std::string mb(1 << 20, 'x');
    struct Case {
        std::string name;
        std::string binary;
        std::string to;
        bool sparse;                   // the line is a hole of 1 GB; else 300 MB of x
        std::vector<Piece> source;     // a/NOXEL.DAT afterwards
    };
    const Case cases[] = {
        {"300 MB moved", NOXEL_MV_BINARY, "b/", false, {{header}, {L("OTHER.TXT", "  o") + "\r\n"}}},
        {"1 GB sparse copied", NOXEL_CP_BINARY, "b/", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"a/BIG.TXT", "big"}, {"b/", ""}});
        std::vector<Piece> line = {{head}};
        if (c.sparse) {
            line.push_back({std::string(1 << 20, '\0'), 1024});
        } else {
            line.push_back({mb, 300});
        }
        line.push_back({"\r\n"});
        std::vector<Piece> data = {{header}};
        data.insert(data.end(), line.begin(), line.end());
        data.push_back({L("OTHER.TXT", "  o") + "\r\n"});
        if (c.sparse) {
            // The hole: the line's bytes are never written.
            int fd = open(tree.path("a/NOXEL.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            std::string start = header + head, end = "\r\n" + L("OTHER.TXT", "  o") + "\r\n";
            ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
            ASSERT_EQ(pwrite(fd, end.data(), end.size(), static_cast<off_t>(start.size()) + (off_t(1) << 30)),
                      static_cast<ssize_t>(end.size()));
            close(fd);
        } else {
            pieces::write(tree.path("a/NOXEL.DAT"), data);
        }
        e2e::Run run;
        run.binary = c.binary;
        run.args = {"a/BIG.TXT", c.to};
        run.errApart = true;
        run.measurePeak = true;
        e2e::Result o = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_GT(o.peakKb, 0);   // measured
        // Measured beside the same program carrying a short line, so that
        // what a build adds to every run (a sanitizer's) does not count.
        EXPECT_LT(o.peakKb - shortLinePeakKb(c.binary), pieces::peakLimitKb);
        std::vector<Piece> arrived = {{header}};
        arrived.insert(arrived.end(), line.begin(), line.end());
        EXPECT_TRUE(pieces::held(tree.path("b/NOXEL.DAT"), arrived));
        EXPECT_TRUE(pieces::held(tree.path("a/NOXEL.DAT"), c.source.empty() ? data : c.source));
        EXPECT_EQ(e2e::readFile(tree.path("b/BIG.TXT")), "big");
        EXPECT_EQ(e2e::exists(tree.path("a/BIG.TXT")), c.binary == NOXEL_CP_BINARY);
    }
}

}  // namespace
