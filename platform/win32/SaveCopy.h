#pragma once

#include "platform/win32/FileReservation.h"

#include <string>
#include <vector>

namespace quenz {

// Rolls back what a killed in-place save left: the copy beside the file
// (.<name>.quenz-backup), when no live save holds it open (a save keeps it
// open, sharing no writes or deletion, until it is done) and its journal
// (platform/SaveJournal.h) shows the file as the save left it, goes back
// into the file in place, flushed, and is removed. A copy of a file changed
// since is kept, cut to the old bytes, and named to the user. Returns what
// the user must be told. Throws PlatformError (kStreamWriteErrorText) when
// the old bytes cannot be put back.
std::vector<std::string> RollBackInterruptedSave(FileReservation& file);

} // namespace quenz
