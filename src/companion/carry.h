// The transfers of noxel-mv and noxel-cp with their remarks: one alone, or
// several in a batch.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "companion/checks.h"
#include "platform/dos.h"
#include "platform/hostops.h"

namespace companion {

// Calls the tests' hook after a step of the transfers ("target-written",
// "moved", "source-cleaned").
void stepDone(const char* step);

// A checked transfer made on its own, under the locks of its two data files;
// false when something was not done.
bool transferChecked(const Transfer& t);

// Says what a transfer of an entry (dosMoveHostEntryErrno, dosCopyHostEntryErrno, or
// the same in a batch) that arrived left undone: what stays at the source
// because it changed, a temporary name left, a transfer not known to be on
// disk, a source that could not be removed. Gives 0 when the entry is in
// place as it should be (a temporary name left counts), else `rc`.
int sayWhatTheTransferLeft(const std::string& from, const std::string& to, int rc, const DosMoveState& state,
                           bool hasRemark);

// Moves or copies every source to its target (host paths), in the order
// given: in batches where they can go together, one by one otherwise.
// False when something was not done.
bool transferAll(const std::vector<std::pair<std::string, std::string>>& transfers);

}  // namespace companion
