// Placeholder until diagnostics are built.
#include "driver/diagnostics.h"
#include "platform/dos.h"
void stopWithError(std::int16_t code) { if (code > 0) dosExit(code); }
void printUsage() {}
