// Kept directory listings: a directory's entries with their DOS names, read
// whole or in part for what a search or a lookup wants, kept while the
// directory is unchanged. Private to the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_names.h"

// The entries of a directory in host byte order, nullptr (errno set) when it
// cannot be read: a read that fails part way is never taken for the end of
// the directory, and nothing of it is kept. Every listing is kept while its
// directory is unchanged, so a run pays for each once and its entries keep
// the DOS names the run has seen; the result is valid until the next call.
const std::vector<HostEntry>* hostListDirectory(const std::string& hostDir);

// An entry of a directory's kept listing, by views of its names (the host
// name with a NUL after it), valid until the next read of a listing.
struct HostNamed {
    std::string_view hostName;
    std::string_view dosName;
    bool alias = false;          // dosName is not the host name's own plain form
};

// What a search or a lookup wants of a directory: the entries whose DOS name
// may match `dosMask` (a DOS mask, wildcards allowed) or that `hostMask`
// selects by host name (see hostNameMatches); the entries of `hostNames`, in
// any case of ASCII letters; and those hostFindEntry may find for `lookup`.
struct HostWanted {
    std::string_view lookup;
    std::string_view dosMask;
    std::string_view hostMask;
    std::vector<std::string_view> hostNames;
};

// Into `found`, in host byte order: every entry of a directory that `wanted`
// may want (and more), with the DOS names the whole directory gives them, as
// the kept listing has them (see hostListDirectory). A large directory is
// read in part for it: the entries of the classes that may hold what is
// wanted, named by groups. 0, or the errno of a directory that cannot be read.
int hostEntriesFor(const std::string& hostDir, const HostWanted& wanted, std::vector<HostNamed>& found);

// Directories whose size is below `bytes` are read whole (the tests read
// small ones in part with 0); the kept listings are dropped. The limit
// before is returned.
std::int64_t hostReadWholeBelow(std::int64_t bytes);

// The DOS status of a directory that cannot be opened or read (errno `err`):
// 3 when it is not there or may not be read, else the DOS number of the
// failure (100 for a failed read).
int hostDirectoryError(int err);

// Drops the kept listings after the program has added or renamed an entry
// (a directory's times may not change within one clock tick).
void hostForgetListings();
