// The file pattern: directory prefix, completed mask, drive and label, quest pattern.
#pragma once

#include <string>
#include <string_view>

#include "text/bounded_string.h"
#include "text/path_text.h"

// The file pattern, held whole: a cut pattern would select other files.
// Written by runProgram and parseCommandLine (driver), then by
// normalizeFilespec and makeQuestPattern.
extern PathText filespec;

// Written by normalizeFilespec only.
extern PathText dirPrefix;
extern BoundedString<1> driveLetter;
extern BoundedString<12> volumeLabel;

// Written by makeQuestPattern only.
extern BoundedString<12> questPattern;

// The mask as typed (upper case), before its completion: the scan also
// selects the entries whose host names it matches. Written by
// normalizeFilespec only.
extern std::string typedMask;

// The name the file pattern ends with in host bytes, as typed (its case and
// its UTF-8 kept): a pattern without wildcards that is exactly the host name
// of an entry selects that entry alone. Empty when the pattern has no host
// form of its own. Written by parseCommandLine (driver) only.
extern std::string typedHostName;

// Splits filespec into dirPrefix and mask, completes the mask, sets
// allFilesMask, and with optVolume the drive letter and its label.
void normalizeFilespec();

// The volume label of the drive, empty when it has none.
BoundedString<12> getVolumeLabel(char letter);

// Quest mode: the 12-column pattern of the mask; entryCount := 0.
void makeQuestPattern();
