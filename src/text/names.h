// The two forms of a file name: the 12-column padded form in which names are
// stored and compared, and the display form in which they are shown and
// written into the data file.
#pragma once

#include <string_view>

#include "text/bounded_string.h"

using PaddedName = BoundedString<12>;

// Padded form of a name written NAME.EXT; expandStar turns '*' and the rest of
// its field into '?' (quest patterns only).
PaddedName toPaddedName(std::string_view name, bool expandStar);

// Display form of a padded name: upper case or lower case as upperCase says
// (the run's optUpperCase, or upper case for the data file); dotted gives
// NAME.EXT filled with blanks to 12 columns.
PaddedName toDisplayName(std::string_view padded, bool dotted, bool upperCase);
