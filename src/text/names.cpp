// Placeholder until the name forms are built.
#include "text/names.h"
PaddedName toPaddedName(std::string_view name, bool) { return bounded<12>(name); }
PaddedName toDisplayName(std::string_view padded, bool) { return bounded<12>(padded); }
