// Placeholder until the file pattern handling is built.
#include "scan/filespec.h"
BoundedString<79> filespec;
BoundedString<79> dirPrefix;
BoundedString<1> driveLetter;
BoundedString<12> volumeLabel;
BoundedString<12> questPattern;
void normalizeFilespec() {}
BoundedString<12> getVolumeLabel(char) { return {}; }
void makeQuestPattern() {}
