// The data file the micro-benchmarks read: a temporary directory mapped as
// drive C holding T.DAT, lines of the usual shape (about 55 to 58 bytes, CR
// LF), one line in 500 naming a listed file F0000 to F2047 by its first byte
// F, the others files elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host_drives.h"

struct DataFileFixture {
    std::string dir;
    std::int64_t bytes = 0;

    // A file of `lines` lines, or of at least `minimumBytes` bytes when given.
    explicit DataFileFixture(int lines, std::size_t minimumBytes = 0) {
        char pattern[] = "/tmp/noxel-bench-XXXXXX";
        dir = mkdtemp(pattern);
        hostSetUpDrives(("C=" + dir).c_str(), dir);
        std::string text;
        char line[96];
        for (int i = 0; minimumBytes > 0 ? text.size() < minimumBytes : i < lines; ++i) {
            int n = i % 500 == 0 ? std::snprintf(line, sizeof line, "F%04d    TXT  remark of listed file %d\r\n", i / 500 % 2048, i)
                                 : std::snprintf(line, sizeof line, "X%07d DOC  remark of a file in another directory %d\r\n", i, i);
            text.append(line, std::size_t(n));
        }
        std::FILE* f = std::fopen((dir + "/T.DAT").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        bytes = std::int64_t(text.size());
    }
    ~DataFileFixture() {
        std::remove((dir + "/T.DAT").c_str());
        std::remove((dir + "/OUT.DAT").c_str());
        std::remove(dir.c_str());
    }
};
