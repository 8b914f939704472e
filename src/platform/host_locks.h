// Writers' locks of files and the standard output held back while one is held. Private to the platform.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Takes the writers' lock of a file open for writing if no one holds it;
// false otherwise.
bool hostLockNow(int fd);

// Lets go of the file a lock holds and makes it hold the file open as `fd`,
// whose lock has just been taken (hostLockNow).
void hostMoveLock(DosLock& lock, int fd, std::uint64_t device, std::uint64_t inode);

// Standard output is held back while the run holds a writers' lock (one call
// with true for each lock taken, one with false for each let go): up to a
// megabyte of it waits until the last lock is let go, so that no writer waits
// for a reader of its output who is slow to read it (a pager, a stopped
// terminal) while other runs wait for the lock.
void hostHoldOutput(bool hold);
