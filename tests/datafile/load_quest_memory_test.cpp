// Quest mode when memory runs out: loadRemarks in a child process with the
// platform's allocation limit, which must end the run with error 12.
#include <gtest/gtest.h>

#include <cstdlib>

#include "datafile/cases.h"
#include "datafile/datafile.h"
#include "datafile/format.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/options.h"

namespace {

using dfcase::lines;

// Runs loadRemarks in quest mode with pattern *.* over `data`, allowing
// `allocations` remark buffers (negative: any number); the child reports the
// entry count when the pass returns.
e2e::Result loadInChild(const std::string& data, long allocations) {
    e2e::Tree tree;
    e2e::writeFile(tree.path("NOXEL.DAT"), data);
    capture::Output run = capture::run([&] {
        if (chdir(tree.root.c_str()) != 0) _exit(126);
        setenv("NOXEL_DRIVES", ("C=" + tree.root).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        char name[] = "noxel";
        char* argv[] = {name, nullptr};
        dosInit(1, argv);
        setDefaultOptions(runOptions);
        runOptions.optQuest = true;
        runOptions.optLongStyle = false;
        assign(questPattern, dfcase::b("????????_???"));
        assign(dataFilePath, "NOXEL.DAT");
        clearEntries();
        dosSetAllocationLimit(allocations);
        loadRemarks();
        dosWriteLine(std::to_string(entryCount) + " entries");
        dosExit(0);
    });
    e2e::Result result;
    result.out = run.out;
    result.status = run.status;
    return result;
}

TEST(QuestModeMemory, ABufferThatCannotBeAllocatedIsError12) {
    const std::string data = lines({"A________TXT__a", "B________TXT__b", "C________TXT__c"});
    struct Case {
        long allocations;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {-1, lines({"3 entries"}), 0},
        {3, lines({"3 entries"}), 0},
        {2, lines({"Not enough memory"}), 12},
        {0, lines({"Not enough memory"}), 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allocations);
        auto r = loadInChild(data, c.allocations);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
