// DOS error numbers of host failures.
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
#include "platform/host_errors.h"
#include "support/child.h"

namespace {

// Passes host errno values through hostErrorOf with 77 as the second argument and compares each
// result with its DOS number.
TEST(ErrorNumbers, FromErrno) {
    // clang-format off
    struct Case { int err; int dos; };
    // EIO has no DOS number of its own, so the caller's 77 comes back; the other rows must ignore
    // it.
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EACCES, 5}, {EPERM, 5},
        {EISDIR, 5}, {EROFS, 5}, {EEXIST, 5}, {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
        {EBADF, 103}, {EIO, 77},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(hostErrorOf(c.err, 77), c.dos) << c.err;
}

}  // namespace
