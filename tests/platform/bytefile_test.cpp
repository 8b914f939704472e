// Byte files: reading at any position through the buffer.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_fixture.h"
#include "support/child.h"

namespace {

// Seeks to scattered positions and reads one byte at each, so the buffer has to follow jumps
// backward and forward as well as steady reading.
TEST_F(Files, ByteFiles) {
    std::string bytes;
    // The value is the position times 7 modulo 256. As 7 is odd, 256 neighbouring positions all
    // differ, so a read one byte off shows.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
    file("A.ARC", bytes);
    ASSERT_EQ(dosOpenBytes(*f, "a.arc"), 0);
    std::int64_t size = 0;
    EXPECT_EQ(dosFileSize(*f, size), 0);
    EXPECT_EQ(size, 70000);
    std::uint8_t b = 0;
    for (std::int64_t pos : {0, 1, 69999, 65535, 65536, 3, 40000}) {
        ASSERT_EQ(dosSeek(*f, pos), 0);
        ASSERT_EQ(dosReadByte(*f, b), 0) << pos;
        EXPECT_EQ(b, static_cast<std::uint8_t>(pos * 7)) << pos;
        // No seek comes between, so this read takes the next position; after 69999, the last byte,
        // it must report 100.
        ASSERT_EQ(dosReadByte(*f, b), pos == 69999 ? 100 : 0) << pos;
    }
    dosSeek(*f, 70000);
    EXPECT_EQ(dosReadByte(*f, b), 100);
    dosSeek(*f, 1 << 30);
    EXPECT_EQ(dosReadByte(*f, b), 100);
    dosSeek(*f, 65530);   // reading on across the end of a block
    std::string run;
    // Six bytes, 65530 to 65535, come before position 65536 and six from there on.
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(dosReadByte(*f, b), 0);
        run += static_cast<char>(b);
    }
    EXPECT_EQ(run, bytes.substr(65530, 12));
    EXPECT_EQ(dosCloseFile(*f), 0);
    EXPECT_EQ(dosReadByte(*f, b), 103);
    EXPECT_EQ(dosOpenBytes(*f, "NONE.ARC"), 2);
}

}  // namespace
