#pragma once

#include "calibration/Save.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// The notes the saved-values line puts before the values: why the last save
// was refused, what a save or the start-up told the user once. They stay
// until the next successful save or until what the file holds changes.
class LineNotes {
public:
    // Replaces the notes up.
    void note(std::vector<std::string> notes);
    // What a start-up rollback of an interrupted save told: noted, and
    // returned as one box text, a notice a line; empty when it told nothing.
    // undone: why a rollback that is due could not run (RecoverInterruptedSave).
    std::string noteRecovery(std::vector<std::string> notices, std::string undone = {});
    // Why the file still holds what a killed save half wrote; empty once a
    // save went through or the file holds other values.
    const std::string& interruptedSave() const { return undone_; }
    // After a save: what went wrong, or what the save told on its way. A
    // refusal without a reason (a key missing) leaves the notes up.
    void noteSaveOutcome(bool saved, const UpdateReport& report);
    // The same for the save of check's values in the locale named: a value
    // written with another decimal symbol than the one it replaced is said
    // after the save's notices.
    void noteSaveOutcome(bool saved, const UpdateReport& report, const SaveCheck& check,
                         std::string_view locale);
    // The file's values as just read: the notes that still stand by them.
    std::span<const std::string> standingBy(const SavedValues& saved);
    void clear();

private:
    std::vector<std::string> notes_;
    std::string undone_;
    // What the file held when the notes went up; empty until the line next
    // reads it.
    std::optional<SavedValues> notedValues_;
};

} // namespace quenz
