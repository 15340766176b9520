// Append: adds every record and file of another SDAT to the end of one, renumbering the appended
// file IDs and their bank, wave-archive and player references so that the result is one archive.
// Offsets stay stale until Strip rebuilds the FAT; an appended SDAT must be stripped before it is
// written.
#pragma once

#include "sdat/SDAT.h"

// The other archive is left unchanged; its file objects are copied, each once however many of its
// records share it. Appending an archive to itself does nothing. Numbers wrap at their field's
// width (players at 256, banks and files at 65536).
SDAT& Append(SDAT& sdat, const SDAT& other);
// The same for an archive that is dropped afterwards: its records and file objects move instead
// of being copied, and it is left fit only to be dropped.
SDAT& Append(SDAT& sdat, SDAT&& other);
