// Files described as pieces, each repeated, for the tests of lines of
// hundreds of megabytes: such a file is written and compared a piece at a
// time and never held whole.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pieces {

struct Piece {
    std::string bytes;
    std::size_t times = 1;
};

inline void write(const std::string& path, const std::vector<Piece>& pieces) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const auto& p : pieces) {
        for (std::size_t i = 0; i < p.times; ++i) {
            ASSERT_EQ(::write(fd, p.bytes.data(), p.bytes.size()), static_cast<ssize_t>(p.bytes.size()));
        }
    }
    close(fd);
}

// Whether the file holds exactly the pieces, compared as it is read.
inline bool held(const std::string& path, const std::vector<Piece>& pieces) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::string got;
    bool same = true;
    for (const auto& p : pieces) {
        for (std::size_t i = 0; i < p.times && same; ++i) {
            got.resize(p.bytes.size());
            std::size_t done = 0;
            while (done < got.size()) {
                ssize_t n = read(fd, got.data() + done, got.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            same = done == got.size() && got == p.bytes;
        }
    }
    char extra;
    if (same && read(fd, &extra, 1) != 0) same = false;
    close(fd);
    return same;
}

// Peak resident memory allowed to a run, whatever line it reads or carries:
// the programs need a few megabytes, one that held a 300 MB line 300 MB more.
constexpr long peakLimitKb = 32 * 1024;

}  // namespace pieces
