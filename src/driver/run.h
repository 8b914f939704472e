// The run sequence and the run state that the driver itself writes.
//
// The rest of the run's state is declared with its owner, each variable once,
// with the routines that write it: the switches in runOptions and the file
// pattern as typed (session/options.h); the data file's name and paths
// (session/datafile_paths.h); the file pattern's parts (scan/filespec.h); the
// scan's attribute mask and the entry and remark tables (scan/entries.h);
// the walk through one archive (scan/archive.h); the data file as the load
// found it (datafile/datafile.h) and the name index (datafile/name_index.h);
// the country's date and time conventions (listing/datetime.h).
#pragma once

#include "text/bounded_string.h"

// Written by startRun only: NOXEL- as it was set.
extern BoundedString<79> envOptions;

// Puts some memory aside and makes every request for memory that cannot be
// met end the run with "Not enough memory" (status 12), on any thread: the
// first thing the program does, before dosInit; runProgram makes sure of it.
void prepareForWantOfMemory();

// The run up to its passes: start-up, the options, the file pattern, the data
// file's paths, then the scan with an empty remark buffer for each entry (in
// quest mode the quest pattern instead). Every pass starts from what it sets.
void startRun();

// Runs the whole program; returns only with status 0.
int runProgram();
