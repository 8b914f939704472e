// The one way a run ends in error: the message of the code (with the usage
// screen for some codes) on standard output, then the code as exit status.
#pragma once

#include <cstdint>

// Returns at once for a code of 0 or below; never returns otherwise.
void stopWithError(std::int16_t code);

// The 20-line usage screen, paged by optPause and pauseLines.
void printUsage();
