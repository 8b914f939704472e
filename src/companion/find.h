// noxel-find: the files whose remark matches a pattern, and the remarks whose
// file is gone. It reads the data files as noxel does (its own NOXEL.DAT, the
// central one named by MAN, the NOXEL name, both name-field forms) and names
// the entries of each directory as the listing does, aliases included; it
// prints each file whose remark matches, or with --orphans the lines that name
// no file, which --delete drops.
#pragma once

// Runs noxel-find on the command line (after dosInitHost); returns the exit
// status as grep's: 0 when something was found, 1 when nothing was, 2 after
// an error.
int runFind(int argc, char** argv);
