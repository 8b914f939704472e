// The run sequence and the run state that the driver itself writes.
//
// The rest of the run's state is declared with its owner, each variable once,
// with the routines that write it: the switches in runOptions
// (driver/options.h); the file pattern and its parts (scan/filespec.h); the
// entry and remark tables (scan/entries.h); the walk through one archive
// (scan/archive.h); the data file as the load found it (datafile/datafile.h)
// and the name index (datafile/name_index.h); the country's date and time
// conventions (listing/datetime.h).
#pragma once

#include <cstdint>
#include <string>

#include "text/bounded_string.h"
#include "text/path_text.h"

// Written by runProgram only: the attribute mask of the scan, 0x31.
extern std::uint8_t searchAttr;

// Written by runProgram and readDataFileName.
extern BoundedString<12> dataFileName;

// Written by runProgram (buildDataFilePaths); paths held whole, because a cut
// one names another file.
extern PathText dataFilePath;
extern PathText tempFilePath;

// Written by readManDirectory only: MAN as it was set.
extern PathText manDirectory;

// Written by runProgram only: NOXEL- as it was set.
extern BoundedString<79> envOptions;

// Reads NOXEL: the data file's name, upper case, at most 12 bytes.
void readDataFileName();

// Reads MAN unless option C; afterwards optCancelMan says "no central directory".
void readManDirectory();

// MAN's directory ending in a backslash, to which the data file's name is
// joined: one is added unless its last character (by the double-byte rule)
// is one.
std::string manBase();

// Puts some memory aside and makes every request for memory that cannot be
// met end the run with "Not enough memory" (status 12), on any thread: the
// first thing the program does, before dosInit; runProgram makes sure of it.
void prepareForWantOfMemory();

// Runs the whole program; returns only with status 0.
int runProgram();
