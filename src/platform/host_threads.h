// Helper threads: the crew kept for the run, the CPUs the run may use and the
// start of a helper thread. Private to the platform.
#pragma once

#include <pthread.h>

// Helpers that take part in the work the main thread hands out. A piece of
// work is a routine that takes its items by a shared counter until none is
// left, so that whoever runs it does it whole and a helper the host is slow
// to wake delays no one. A search starts the crew before it reads a large
// directory, so that the time the host takes to start the threads passes
// while the directory is read and named; the data file's parts use the same
// helpers.

// Starts helpers up to `threads` - 1 in all (none for `threads` of 1; never
// more than 15). Those started stay for the run.
void hostStartCrew(unsigned threads);

// How many helpers the crew has.
unsigned hostCrewSize();

// Runs `work(context)` on this thread and on every helper free to take part
// in it; returns once each of them has left it. Without helpers, or inside
// as many pieces as can be open at once, it runs here alone. A piece may hand
// out another from its routine on the thread that handed it out; a helper
// free for work takes the piece handed out first.
void hostCrewRun(void (*work)(void*), void* context);

// hostCrewRun in two steps, so that this thread may do other work while the
// helpers begin: hostCrewPost hands the piece to the helpers (a ticket, or
// -1 when none can take it), hostCrewFinish then runs it here too and waits
// for the helpers that took part. Every post is finished, by the thread that
// posted it.
int hostCrewPost(void (*work)(void*), void* context);
void hostCrewFinish(int ticket, void (*work)(void*), void* context);

// Ends the helpers (the tests, or a run that wants its threads back).
void hostStopCrew();

// Tells the helpers to end, without waiting for them: they end while the run
// goes on (and are joined by the next start or stop), so that neither this
// thread nor the end of the process waits for a host that is slow to wake
// them.
void hostReleaseCrew();

// The CPUs this process may run on (its affinity; at least 1). Every part
// of the platform that starts threads asks this.
int hostUsableCpus();

// Starts a helper thread running run(arg); false when none can be had. It
// starts with every signal blocked, so that the program's handlers (which
// remove unfinished files) run on the main thread only, and with a small
// stack, as the platform's helpers need little: one size for all of them,
// so that a helper reuses the stack of one that has ended.
bool hostStartThread(pthread_t& thread, void* (*run)(void*), void* arg);
