// The run sequence and the run state that the driver itself writes.
#pragma once

#include <cstdint>

#include "text/bounded_string.h"

extern std::uint8_t searchAttr;              // attribute mask of the scan: 0x31
extern BoundedString<12> dataFileName;
extern BoundedString<79> dataFilePath;
extern BoundedString<79> tempFilePath;
extern BoundedString<80> manDirectory;       // 79 bytes plus one appended backslash
extern BoundedString<79> envOptions;

// Reads NOXEL: the data file's name, upper case, at most 12 bytes.
void readDataFileName();

// Reads MAN unless option C; afterwards optCancelMan says "no central directory".
void readManDirectory();

// Runs the whole program; returns only with status 0.
int runProgram();
