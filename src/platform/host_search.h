// The stats of a search's entries, shared with the crew. Private to the platform.
#pragma once

#include <cstddef>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_listings.h"

// The result for one entry of the directory open as `dirFd`, from the stat
// that follows links (or the entry's own when the link leads nowhere: a
// dangling link), with the entry's own identity; all but its packed time,
// which is made from `modified`. 0; ENOENT for an entry gone since the
// directory was read; or the errno of a stat that failed.
int hostResultFor(std::string_view dosName, std::string_view hostName, int dirFd, const DosFileId& dirId,
                  DosSearchResult& r, std::time_t& modified);

// Appends to `out` the search results of `entries` of the directory open as
// `dirFd` (DOS name, attributes, size, time, identity), in their order; an
// entry gone since the directory was read is left out, and a link that
// leads nowhere comes out as a dangling link. The stats are shared with the
// crew (started for `threads` threads in all when none runs yet); the
// results are the same. Each result's `place` is its entry's index in
// `entries`. `meanwhile.run(meanwhile.context)`, when given, runs on this
// thread while the helpers begin the stats, before this thread takes its
// share. 0, or the errno of a stat that failed otherwise (then nothing is
// appended).
struct HostWhileStating {
    void (*run)(void*) = nullptr;
    void* context = nullptr;
};
int hostResultsFor(const std::vector<HostNamed>& entries, int dirFd, const DosFileId& dirId, unsigned threads,
                   std::vector<DosSearchResult>& out, HostWhileStating meanwhile = {});

// The threads a search of `count` entries stats them on: 1 for a small
// search or a run that may use one CPU, else a few.
unsigned hostSearchThreads(std::size_t count);
