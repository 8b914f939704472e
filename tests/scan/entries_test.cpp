// The entry table's records: what storeEntry keeps of a search result, and
// the remark buffers, the attribute bits and the mark column they give.
#include "scan/entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "session/options.h"
#include "text/bounded_string.h"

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

TEST(MarkerColumn, DirectoryBeforeArchiveMember) {
    const struct {
        std::uint8_t attr;
        const char* expected;
    } cases[] = {{0x10, "\\ "}, {0x02, "+ "}, {0x12, "\\ "}, {0x11, "\\ "}, {0x20, "  "}, {0x00, "  "}, {0x01, "  "}, {0x03, "+ "}};
    setDefaultOptions(runOptions);
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(view(markerColumn(c.attr))), c.expected) << std::hex << int(c.attr);
    }
}

TEST(AttrBits, AllBitsAndNoHighBits) {
    // The bits as DOS numbers them, the scan's mask and the members' attribute.
    const std::uint8_t named[][2] = {
        {dosAttrReadOnly, 0x01},
        {dosAttrHidden, 0x02},
        {dosAttrSystem, 0x04},
        {dosAttrVolumeLabel, 0x08},
        {dosAttrDirectory, 0x10},
        {dosAttrArchive, 0x20},
        {scanAttributes, 0x31},
        {attrArchiveMember, 0x02},
    };
    for (const auto& n : named) EXPECT_EQ(n[0], n[1]);
    EXPECT_TRUE(hasAllAttrBits(0x31, 0x11));
    EXPECT_FALSE(hasAllAttrBits(0x21, 0x11));
    EXPECT_TRUE(hasAllAttrBits(0x00, 0x00));
    EXPECT_TRUE(hasNoHighAttrBits(0x1F));
    EXPECT_FALSE(hasNoHighAttrBits(0x20));
    EXPECT_FALSE(hasNoHighAttrBits(0x40));
    EXPECT_FALSE(hasNoHighAttrBits(0x80));
}

}  // namespace
