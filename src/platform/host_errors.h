// DOS error numbers of errno values. Private to the platform.
#pragma once

// The DOS error number of an errno value; `fallback` for those without one.
// A host call that failed for want of memory (ENOMEM) is answered as a
// failed allocation is: the program's new-handler, where it has one, ends
// the run.
int hostErrorOf(int err, int fallback);
