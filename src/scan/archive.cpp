// Placeholder until archive members are built.
#include "scan/archive.h"
void listArchiveMembers(std::string_view) {}
void listArcMembers(std::string_view) {}
void listLzhMembers(std::string_view) {}
