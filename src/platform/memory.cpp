// Memory requests of the program: a block, or nullptr when the request cannot
// be met; a block may be made larger (moved), and a block held for a while
// only (the lines a part of a quest keeps) given back. A test can make
// requests fail after a count.
#include <cstdlib>

#include "platform/dos.h"

static long allocationsLeft = -1;   // negative: no limit

void* dosAllocate(std::size_t bytes) {
    if (allocationsLeft == 0) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr && allocationsLeft > 0) --allocationsLeft;
    return block;
}

void* dosReallocate(void* block, std::size_t bytes) {
    if (allocationsLeft == 0) return nullptr;
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved != nullptr && allocationsLeft > 0) --allocationsLeft;
    return moved;
}

void dosRelease(void* block) { std::free(block); }

void dosSetAllocationLimit(long count) { allocationsLeft = count < 0 ? -1 : count; }
