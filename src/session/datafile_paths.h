// Where a run's data file and temporary file are: their name, MAN's central
// directory, and the paths built from them.
#pragma once

#include <string>
#include <string_view>

#include "text/bounded_string.h"
#include "text/path_text.h"

// The name of the temporary file: a copy that replaces the data file is made
// under it beside the data file itself, wherever a link to it leads.
constexpr std::string_view tempFileName = "$$DIR$$.$$$";

// Written by startRun and readDataFileName.
extern BoundedString<12> dataFileName;

// Written by startRun and buildDataFilePaths; paths held whole, because a
// cut one names another file.
extern PathText dataFilePath;
extern PathText tempFilePath;

// Written by readManDirectory only: MAN as it was set.
extern PathText manDirectory;

// Reads NOXEL: the data file's name, upper case, at most 12 bytes.
void readDataFileName();

// Reads MAN unless option C; afterwards optCancelMan says "no central
// directory". A host directory in MAN is taken by its DOS path. Returns dosOk,
// or, for a host directory that lies on no drive, the platform's failure
// (dosErrPathNotFound), with MAN left unread.
int tryReadManDirectory();

// tryReadManDirectory, a failure ending the run with "Path not found".
void readManDirectory();

// MAN's directory ending in a backslash, to which the data file's name is
// joined: one is added unless its last character (by the double-byte rule)
// is one.
std::string manBase();

// The directory whose data file serves the files of `listedDirectory` (a
// DOS directory, empty or ending in a backslash or colon): MAN's, unless
// optCancelMan, else that directory itself.
std::string dataFileDirectory(std::string_view listedDirectory);

// The path of the data file that serves the files of `listedDirectory`: in
// dataFileDirectory, named dataFileName.
std::string dataFilePathFor(std::string_view listedDirectory);

// dataFilePath and tempFilePath for the files of `listedDirectory`.
void buildDataFilePaths(std::string_view listedDirectory);
