// The run sequence when memory runs out: a remark buffer that cannot be had
// stops the run with error 12 before the data file is looked at.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "driver/run.h"
#include "support/capture.h"
#include "support/e2e.h"
#include "support/inject.h"

namespace {

// Runs the whole program in a child, in `root`, with `allocations` successful
// memory requests allowed.
capture::Output runWithAllocations(const std::string& root, long allocations) {
    return capture::run([&] {
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("MAN");
        unsetenv("NOXEL");
        unsetenv("NOXEL-");
        if (chdir(root.c_str()) != 0) _exit(126);
        char name[] = "noxel";
        char option[] = "-SN";
        char* argv[] = {name, option, nullptr};
        dosInit(2, argv);
        dosSetAllocationLimit(allocations);
        dosExit(runProgram());
    });
}

TEST(RunSequence, RemarkBufferThatCannotBeHadStopsWithError12) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
    auto starved = runWithAllocations(tree.root, 2);
    EXPECT_EQ(starved.out, "Not enough memory\r\n");
    EXPECT_EQ(starved.status, 12);
    auto enough = runWithAllocations(tree.root, 3);
    EXPECT_EQ(enough.out, txt::crlf({"A        TXT  *", "B        TXT  *", "C        TXT  *"}));
    EXPECT_EQ(enough.status, 0);
}

}  // namespace

namespace {

// Whether this build runs under AddressSanitizer, which needs far more
// address space than any limit below leaves.
constexpr bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Out of memory is an answer: under an address-space limit stepped from 3 to
// 8 MB, every run over 2048 files (listing, append, typed remarks, delete,
// quest delete, replace, erase, archive members) either ends as it does with
// memory enough, or says "Not enough memory" last with status 12, the data
// file as it was and no temporary file left; or, below what the system's
// loader needs, never starts (status 127, nothing written). Never an abort.
TEST(RunMemory, AnAddressSpaceLimitEndsWithNotEnoughMemory) {
    if (underAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
    std::vector<e2e::File> files;
    std::string registered = "NOXEL    DAT  (comment file)\r\n";
    for (int i = 1000; i < 3048; ++i) {
        std::string number = std::to_string(i);
        files.push_back({txt::cat({"F", number, ".TXT"}), ""});
        registered += txt::cat({"F", number, "    TXT  remark\r\n"});
    }
    const std::string header = "NOXEL    DAT  (comment file)\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string data;    // the data file before
    };
    // clang-format off
    const Case cases[] = {
        {{"-S", "-N"}, registered},       {{"-S", "-A"}, header},          {{"-S", "-I"}, header},
        {{"-D", "F1*.TXT"}, registered},  {{"-QD", "F1*.TXT"}, registered}, {{"-S", "-R", "F1000.TXT"}, registered},
        {{"-DE", "F1000.TXT"}, registered}, {{"-S", "-X"}, registered},
    };
    // clang-format on
    int outOfMemory = 0;
    for (const Case& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        auto runWith = [&](rlim_t limit) {
            e2e::writeFile(tree.path("NOXEL.DAT"), c.data);
            e2e::writeFile(tree.path("F1000.TXT"), "");
            return e2e::runNoxel(tree.root, {.args = c.args,
                                             .input = "one\ntwo\nthree\n",   // then typing ends
                                             .timeLimit = 30,
                                             .addressSpaceLimit = limit,
                                             .errApart = true});
        };
        e2e::Result enough = runWith(rlim_t(64) << 20);
        ASSERT_EQ(enough.status, 0) << c.args[0];
        std::string resultData = e2e::readFile(tree.path("NOXEL.DAT"));
        for (rlim_t kb = 3072; kb <= 8192; kb += 512) {
            SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + " at " + std::to_string(kb) + " kB");
            e2e::Result r = runWith(kb << 10);
            std::string data = e2e::readFile(tree.path("NOXEL.DAT"));
            EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
            if (r.status == 0) {
                EXPECT_EQ(r.out, enough.out);
                EXPECT_EQ(data, resultData);
            } else if (r.status == 12) {
                ++outOfMemory;
                const std::string last = "Not enough memory\r\n";
                EXPECT_EQ(r.out.substr(r.out.size() >= last.size() ? r.out.size() - last.size() : 0), last);
                EXPECT_EQ(data, c.data);
            } else {
                EXPECT_EQ(r.status, 127) << r.out << r.err;   // the loader could not start the program
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(data, c.data);
            }
        }
    }
    EXPECT_GT(outOfMemory, 0);
}

// Just above what the loader needs, the first requests of the run fail one by
// one (the C library's, the directory's stream, the tables): stepped in 8 kB
// from the first limit the program starts under, a listing and an append over
// 2048 files each end as with memory enough or with "Not enough memory" last
// (status 12), the data file as it was. Never an abort, never a runtime error.
TEST(RunMemory, EachLimitJustAboveTheLoadersIsAnswered) {
    if (underAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
    std::vector<e2e::File> files;
    for (int i = 1000; i < 3048; ++i) files.push_back({txt::cat({"F", std::to_string(i), ".TXT"}), ""});
    const std::string header = "NOXEL    DAT  (comment file)\r\n";
    for (const char* option : {"-N", "-A"}) {
        SCOPED_TRACE(option);
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        auto runWith = [&](rlim_t limit) {
            e2e::writeFile(tree.path("NOXEL.DAT"), header);
            // clang-format off
            return e2e::runNoxel(tree.root, {.args = {"-S", option}, .timeLimit = 30, .addressSpaceLimit = limit,
                                             .errApart = true});
            // clang-format on
        };
        e2e::Result enough = runWith(rlim_t(64) << 20);
        ASSERT_EQ(enough.status, 0);
        std::string resultData = e2e::readFile(tree.path("NOXEL.DAT"));
        rlim_t kb = 2048;
        while (kb < 32768 && runWith(kb << 10).status == 127) kb += 64;
        ASSERT_LT(kb, 32768u) << "the program never started";
        int answered = 0;
        const rlim_t from = kb - 64;   // the last 127 before it too
        for (kb = from; kb < from + 1536; kb += 8) {
            SCOPED_TRACE(std::to_string(kb) + " kB");
            e2e::Result r = runWith(kb << 10);
            std::string data = e2e::readFile(tree.path("NOXEL.DAT"));
            if (r.status == 127) {
                EXPECT_EQ(r.out, "");   // the loader could not start the program
                EXPECT_EQ(data, header);
                continue;
            }
            ++answered;
            if (r.status == 0) {
                EXPECT_EQ(r.out, enough.out);
                EXPECT_EQ(data, resultData);
            } else {
                EXPECT_EQ(r.status, 12) << r.out << r.err;
                const std::string last = "Not enough memory\r\n";
                EXPECT_EQ(r.out.substr(r.out.size() >= last.size() ? r.out.size() - last.size() : 0), last);
                EXPECT_EQ(data, header);
            }
        }
        EXPECT_GT(answered, 0);
    }
}

// A host call that fails for want of memory (the kernel's, or the C library's
// buffer for a directory stream) is the same answer, never a runtime error.
TEST(RunMemory, AHostCallWithoutMemoryEndsWithNotEnoughMemory) {
    if (!inject::available()) GTEST_SKIP() << "strace cannot trace here";
    e2e::Tree tree;
    const std::string data = "NOXEL    DAT  (comment file)\r\nA        TXT  a\r\n";
    e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", data}});
    for (const char* option : {"-N", "-A"}) {
        SCOPED_TRACE(option);
        inject::Outcome o = inject::runWith(tree.root, {.args = {"-S", option}},
                                            {.syscall = "getdents64", .error = "ENOMEM", .path = tree.root});
        ASSERT_TRUE(o.injected);
        EXPECT_EQ(o.result.out, "Not enough memory\r\n");
        EXPECT_EQ(o.result.status, 12);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
    }
}

}  // namespace
