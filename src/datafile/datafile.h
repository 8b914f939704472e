// The remark data file: its opening or creation, and the passes over it.
#pragma once

// True when the data file exists or was just created with its header line.
bool openOrCreateDataFile();

// Reads the remarks into the remark buffers; in quest mode makes the entries.
void loadRemarks();

// Deletes or replaces the remarks of the listed entries (optionally erasing
// the files first), replacing the data file as a whole.
void rewriteDataFile();

// Appends a line for every entry that the data file does not know.
void appendNewEntries();

// Steps of rewriteDataFile: erases the listed files (never the data file or
// the temporary file), and tests the last write to the temporary file,
// ending the run with its error number on failure.
void eraseListedFiles();
void checkTempWrite();
