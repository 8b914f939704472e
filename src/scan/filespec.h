// The file pattern: directory prefix, completed mask, drive and label, quest pattern.
#pragma once

#include <string>
#include <string_view>

#include "text/bounded_string.h"
#include "text/path_text.h"

// The file pattern itself and the host name it ends with, as the command
// line gives them: filespec and typedHostName (session/options.h); written
// afterwards by normalizeFilespec and makeQuestPattern.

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

// Splits filespec into dirPrefix and mask, completes the mask, sets
// allFilesMask, and with optVolume the drive letter and its label.
void normalizeFilespec();

// The volume label of the drive, empty when it has none.
BoundedString<12> getVolumeLabel(char letter);

// Quest mode: the 12-column pattern of the mask; entryCount := 0.
void makeQuestPattern();
