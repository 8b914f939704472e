// The fixture of the file tests: a tree on drive C, an open-file record, and helpers to read and replace files.
#pragma once

#include <memory>
#include <string>

#include "platform/fixture.h"

struct Files : PlatformTree {
    std::unique_ptr<DosFile> f = std::make_unique<DosFile>();

    // Every line of a text file, its pieces joined, each followed by '|'.
    // Every piece but a line's last fills the whole buffer.
    std::string lines(const std::string& path) {
        std::string out;
        DosTextLine line;
        EXPECT_EQ(dosOpenText(*f, path), 0);
        while (dosReadTextLine(*f, line)) {
            out += line.bytes;
            while (line.continues) {
                EXPECT_EQ(line.bytes.size(), sizeof(DosFile::buffer));
                EXPECT_TRUE(dosReadTextPiece(*f, line));
                out += line.bytes;
            }
            out += "|";
        }
        EXPECT_EQ(f->error, 0);
        EXPECT_FALSE(dosReadTextLine(*f, line));   // stays at the end
        dosCloseFile(*f);
        return out;
    }
};

// Replaces a file through a copy beside it, written with `bytes`.
inline int replaceWith(DosFile& f, const std::string& target, const std::string& bytes) {
    DosReplacement rep;
    int rc = dosBeginReplace(rep, f, target, "$$DIR$$.$$$");
    if (rc != 0) return rc;
    rc = dosWriteText(f, bytes);
    if (rc != 0) return rc;
    return dosCommitReplace(rep, f);
}
