// The run sequence and the run state that the driver itself writes.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"
#include "text/path_text.h"

extern std::uint8_t searchAttr;              // attribute mask of the scan: 0x31
extern BoundedString<12> dataFileName;
extern PathText dataFilePath;                // paths held whole: a cut one names another file
extern PathText tempFilePath;
extern PathText manDirectory;                // MAN, plus one appended backslash
extern BoundedString<79> envOptions;

// Reads NOXEL: the data file's name, upper case, at most 12 bytes.
void readDataFileName();

// Reads MAN unless option C; afterwards optCancelMan says "no central directory".
void readManDirectory();

// Runs the whole program; returns only with status 0.
int runProgram();
