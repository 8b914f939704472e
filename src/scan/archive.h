// Archive members as entries of their own: the choice by name, the ARC and
// LZH header walks, and the small file routines they share.
#pragma once

#include <string_view>

// Called by the scan for each found name while optExtract is set.
void listArchiveMembers(std::string_view foundName);

void listArcMembers(std::string_view archivePath);
void listLzhMembers(std::string_view archivePath);
