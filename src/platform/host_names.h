// DOS names of host entries: valid 8.3 names, the aliases of the others, the
// naming of a directory's entries and which entries' names depend on which. Private to the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether an upper-case Shift_JIS name is a valid 8.3 DOS name.
bool hostIsValidDosName(std::string_view name);

// Whether a single byte may appear in a DOS name (bytes from 0x80 up may).
bool hostIsDosNameChar(unsigned char c);

// DOS names of the entries of one directory, given their host names (without
// "." and ".."), each there before the ones after it; the result is parallel
// to the input. See hostNameEntries.
std::vector<std::string> hostAssignDosNames(const std::vector<std::string>& hostNames);

// The 20-bit hash of a host name (its bytes as the host gives them) for the
// given seed, and the alias it makes: basis~HHHH.EXT.
std::uint32_t hostAliasHash(std::string_view hostName, int seed);
std::string hostAliasForSeed(const std::string& hostName, int seed);

// Which of two entries that want one DOS name was in the directory first:
// the earlier birth time (nanoseconds since 1970; 0 where the file system
// keeps none), then the lower inode.
struct HostBirthOrder {
    std::int64_t birth = 0;
    std::uint64_t inode = 0;
};

// A directory's entries with their DOS names.
struct HostEntry {
    std::string hostName;
    std::string dosName;
    bool alias = false;          // dosName is not the host name's own plain form
    bool orderKnown = false;     // `order` read or given already
    HostBirthOrder order;
};

// Gives the entries of one directory (without "." and ".."; any order) their
// DOS names. Each entry wishes for its plain form, if it has one, then its
// aliases of seeds 0 to 15, then the numbers after the last seed's; of
// entries that wish for one name the one that was there first gets it (a
// hidden entry, whose name begins with a dot, only after every listed one;
// then by HostBirthOrder, then the host name in byte order) and the others
// wish for their next. So an entry's name depends only on the entries that
// were there before it. The order of an entry not known yet is read, only
// for entries that meet at a name, from the directory open as `dirFd` (none
// when it is -1).
void hostNameEntries(std::vector<HostEntry>& entries, int dirFd);

// --- Which entries' DOS names depend on which ----------------------------------------
// Entries want one DOS name only where their wishes meet, and an entry's
// wishes lie in two buckets at most: its plain form's and its aliases'
// (one basis and extension). So the names of some entries can be settled
// without naming the whole directory: those of every entry that shares a
// bucket with them, and so on (their group), are enough.

// The class of a DOS name: its first byte and its three extension columns
// (as hostLayoutName lays them out), in one number. Every name an entry may
// be given (its plain form, each of its aliases) is of one class, the
// entry's, so entries of different classes never want one name, and a mask
// can only match names of the classes whose columns it matches.
using HostNameClass = std::uint32_t;
HostNameClass hostClassOfDosName(std::string_view dosName);

// The class of every DOS name a host name may be given; false for a name
// whose plain form and aliases may be of different classes (a character the
// converter drops without a word), which only the naming of its whole
// directory settles.
bool hostClassOfEntry(std::string_view hostName, HostNameClass& cls);

// The first byte of every DOS name a host name may be given (its class's),
// from its first character that is neither a blank nor a dot; -1 where that
// character is one the converter drops without a word (its class then tells).
int hostLeadOfEntry(std::string_view hostName);

// The first byte of a host name's Shift_JIS form (a character without one is
// '_'), upper-cased, when its first character is a single byte in that form;
// 0x80 or above otherwise. Where it is not a mask's plain first byte, the
// host mask cannot select the name.
unsigned char hostFirstByteAsDos(std::string_view hostName);

// The entries of a directory (those of whole classes) in groups: entries of
// different groups never wish for one name, so hostNameEntries gives the
// entries of any union of groups, named alone, the names it gives them
// among the whole directory. Each entry is a member of one or two buckets
// (`keys`, by number), which hostBucketMayMatch tells apart by mask.
struct HostNameGroups {
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> group;          // per entry, numbered from 0
    std::uint32_t groups = 0;
    std::vector<std::uint32_t> firstBucket;    // per entry
    std::vector<std::uint32_t> secondBucket;   // per entry, `none` for an entry that keeps its plain form
    std::vector<std::string> keys;             // per bucket
};
HostNameGroups hostGroupEntries(const std::vector<std::string_view>& hostNames);

// Whether some name of a bucket (a plain form, or an alias of any number)
// matches a DOS mask laid out in columns.
bool hostBucketMayMatch(std::string_view key, const char mask[11]);
