// The start and the end of the run: the command-line words kept, the thread
// that started the run noted, and no unfinished file left on any way out.
// Private to the platform.
#pragma once

// Keeps the command-line words after the program name for dosCommandWords.
void hostKeepCommandWords(int argc, char** argv);

// Notes the calling thread as the one that started the run: dosExit on any
// other ends the process at once.
void hostNoteMainThread();

// On every way out of the run (exit, break, termination by a signal): removes
// the unfinished copy of a replacement and cuts back a record being appended.
// Safe in a signal handler.
void hostRemoveUnfinishedFiles();

// The two halves of it: a record being appended is cut back, the copy of a
// replacement not put in place is removed. Safe in a signal handler.
void hostCutUnfinishedRecord();
void hostRemoveUnfinishedCopy();
// The copy of a move or copy of the companions not yet in place (a file, a
// link or a whole tree under its temporary name) is removed. Safe in a
// signal handler.
void hostRemoveUnfinishedTransfer();
