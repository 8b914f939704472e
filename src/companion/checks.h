// The checks mv and cp make of a source and its target before a transfer.
#pragma once

#include <string>

#include "platform/dos.h"
#include "platform/hostops.h"

namespace companion {

// One source and its target as the checks found them.
struct Transfer {
    std::string from, to;
    DosHostStat source;            // the source itself (a copy without -r: what it leads to)
    DosHostStat sourceFollowed;    // what it leads to
    DosHostStat target;            // the target itself
    DosHostStat targetFollowed;
    bool merge = false;            // a directory copied into one that is there: entry by entry
};

enum CheckOutcome : int {
    checkedGo = 0,        // the transfer is to be made
    checkedDone = 1,      // nothing is to be done (-n, or -i answered no)
    checkedRefused = 2,   // refused, and said
};

// The checks mv and cp make of a source and its target (asking first with
// -i); fills `t` for a transfer that is to be made.
CheckOutcome checkTransfer(const std::string& from, const std::string& to, Transfer& t);

}  // namespace companion
