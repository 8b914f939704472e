// The entry table's records: what storeEntry keeps of a search result, and
// the remark buffers.
#include "scan/entries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Entries, StoreEntryKeepsThePaddedNameAndTheSearchFields) {
    struct Case {
        std::string found;
        std::string padded;
    };
    const Case cases[] = {
        {"AUTOEXEC.BAT", "AUTOEXEC BAT"},
        {".", ".           "},
        {"..", "..          "},
        {"README", "README      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        DosSearchResult found;
        assign(found.name, c.found);
        found.attr = 0x21;
        found.size = 5000000000ull;   // wider than 32 bits: kept as reported
        found.time = 0x1AE97020u;
        clearEntries();
        for (int i = 0; i < 3; ++i) addEntry();
        storeEntry(found);
        const DirEntry& e = entryTable[3];
        EXPECT_EQ(std::string(view(e.name)), c.padded);
        EXPECT_EQ(e.attr, 0x21);
        EXPECT_EQ(e.size, 5000000000ull);
        EXPECT_EQ(e.time, 0x1AE97020u);
    }
    clearEntries();
}

// Kept to the end, as the program keeps its buffers: they live until exit.
Remark* keptBuffers[4];

TEST(Entries, NewRemarkBuffersAreEmptyAndSeparate) {
    Remark* a = keptBuffers[0] = newRemarkBuffer();
    Remark* b = keptBuffers[1] = newRemarkBuffer();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(isEmpty(*a));
    assign(*a, "text");
    EXPECT_TRUE(isEmpty(*b));
}

TEST(Entries, NewRemarkBufferFailsWhenMemoryIsExhausted) {
    dosSetAllocationLimit(1);
    Remark* first = keptBuffers[2] = newRemarkBuffer();
    Remark* second = keptBuffers[3] = newRemarkBuffer();
    dosSetAllocationLimit(-1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

}  // namespace
