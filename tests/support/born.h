// Files made one after another, each born after the one before it, for the
// cases in which who was in a directory first decides its DOS names.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace born {

// The birth time of an entry (a link itself), in nanoseconds; 0 where the
// file system keeps none.
inline std::int64_t birthOf(const std::string& path) {
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return 0;
    if ((sx.stx_mask & STATX_BTIME) == 0) return 0;
    return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

inline std::uint64_t inodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Creates the files of `files` (as e2e::createFiles) in their order, waiting
// after each until the clock that stamps births has moved on, so that each
// is born after the one before it. False when the file system keeps no
// birth times (or they did not come out in order).
inline bool createInOrder(const std::string& root, const std::vector<e2e::File>& files) {
    std::int64_t last = 0;
    for (const auto& f : files) {
        e2e::createFiles(root, {f});
        std::string path = root + "/" + f.path;
        while (!path.empty() && path.back() == '/') path.pop_back();
        std::int64_t b = birthOf(path);
        if (b == 0 || b <= last) return false;
        last = b;
        // Coarse timestamps move on at the next tick (a few milliseconds).
        usleep(20000);
    }
    return true;
}

}  // namespace born
