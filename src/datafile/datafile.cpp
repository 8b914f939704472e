// Placeholder until the data-file passes are built.
#include "datafile/datafile.h"
bool openOrCreateDataFile() { return false; }
void loadRemarks() {}
void rewriteDataFile() {}
void appendNewEntries() {}
