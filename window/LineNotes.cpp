/*
 * Keeps the notes shown with the saved values for as long as the file holds the values they were
 * made about. Saves and recoveries put notes in; the first standingBy afterwards remembers the
 * values it is given, and a later call with different ones drops everything.
 */
#include "window/LineNotes.h"

#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "window/SavedValuesText.h"

namespace quenz {

namespace {

// Leaves out interrupted, which the session fills in only after standingBy.
bool SameValues(const SavedValues& a, const SavedValues& b)
{
    return a.state == b.state && a.x0 == b.x0 && a.y0 == b.y0 && a.aivalue == b.aivalue &&
           a.error == b.error && a.cut == b.cut;
}

} // namespace

void LineNotes::note(std::vector<std::string> notes)
{
    notes_ = std::move(notes);
    // The next reading of the file becomes the new basis for comparison.
    notedValues_.reset();
}

std::string LineNotes::noteRecovery(std::vector<std::string> notices, std::string undone)
{
    std::string text;
    const auto add = [&text](std::string_view line) {
        if (!text.empty())
            text += '\n';
        text += line;
    };
    for (const std::string& notice : notices)
        add(notice);
    if (!undone.empty())
        add(Format(kHalfWrittenNotice, {undone}));
    // Runs for an undone save alone too, so that old notes and their values go.
    if (!notices.empty() || !undone.empty())
        note(std::move(notices));
    undone_ = std::move(undone);
    return text;
}

void LineNotes::noteSaveOutcome(bool saved, const UpdateReport& report)
{
    noteSaveOutcome(saved, report, SaveCheck{}, {});
}

void LineNotes::noteSaveOutcome(bool saved, const UpdateReport& report, const SaveCheck& check,
                                std::string_view locale)
{
    // The save's notices were shown through the sink already.
    std::vector<std::string> notes = report.notices;
    if (!saved && !report.reason.empty())
        notes.push_back(RefusedSaveNote(report.reason));
    if (saved) {
        if (std::string symbol = DecimalSymbolNote(check, report, locale); !symbol.empty())
            notes.push_back(std::move(symbol));
    }
    // A failed save with nothing to tell leaves the earlier notes standing; a successful one
    // replaces them, even with none.
    if (saved || !notes.empty())
        note(std::move(notes));
    if (saved)
        undone_.clear(); // the save rolled the file back first
}

std::span<const std::string> LineNotes::standingBy(const SavedValues& saved)
{
    if (!notes_.empty() || !undone_.empty()) {
        if (!notedValues_)
            notedValues_ = saved;
        else if (!SameValues(*notedValues_, saved))
            clear();
    }
    return notes_;
}

void LineNotes::clear()
{
    notes_.clear();
    undone_.clear();
    notedValues_.reset();
}

} // namespace quenz
