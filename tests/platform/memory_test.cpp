// Memory requests and the seam that makes them fail.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/child.h"
#include "support/pty.h"

namespace {

TEST(Memory, AllocationLimitSeam) {
    // The limit counts requests, not bytes: two of 81 bytes succeed, the third gets null.
    dosSetAllocationLimit(2);
    void* a = dosAllocate(81);
    void* b = dosAllocate(81);
    void* c = dosAllocate(81);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(dosAllocate(1), nullptr);
    // -1 lifts the limit, which is process-wide and would otherwise fail later allocations too.
    dosSetAllocationLimit(-1);
    void* d = dosAllocate(81);
    EXPECT_NE(d, nullptr);
    // Blocks go back through std::free; c is null and needs none.
    std::free(d);
    std::free(a);
    std::free(b);
}

}  // namespace
