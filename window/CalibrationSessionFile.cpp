// The session's verbs on the configuration file: the saves, the restores,
// the saved values and the notes about them, a start-up's recovery.
#include "calibration/Save.h"
#include "calibration/Threshold.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "platform/NativePath.h"
#include "window/CalibrationSession.h"
#include "window/SavedValuesText.h"
#include "window/ViewMessages.h"

namespace quenz {

namespace {

// The shortcut of "使用已保存的值", named alike whatever the keyboard's language.
constexpr std::string_view kUseSavedValuesShortcut = "Ctrl+R";

} // namespace

// Reads the file afresh at each call, so the line tells what the file holds, not what a save meant
// to write. An exception from the read goes through to the caller's guard.
void CalibrationSession::showSavedValues(SessionView& view)
{
    SavedValues saved = ReadSavedValues(configPath_);
    // standingBy comes before interruptedSave, since it drops the notes and the undone save
    // together once the file's values have changed. The span looks into lineNotes_, so the texts
    // are copied into the line below.
    const std::span<const std::string> notes = lineNotes_.standingBy(saved);
    saved.interrupted = lineNotes_.interruptedSave();
    SavedValuesView line;
    line.text = SavedValuesText(saved, notes);
    line.notes.assign(notes.begin(), notes.end());
    line.values = SavedValuesText(saved);
    line.hint = SavedValuesHint(saved, ShownPath(FullPath(configPath_)),
                                std::string(kUseSavedValuesShortcut), notes) +
                '\n' + SavedUnitsHint(picture_->fullSize, state_.bounds());
    // A marker needs both coordinates and no interrupted save to tell of: x0 "400" and y0 "300"
    // are parsed as "400,300", while one alone gives none.
    if (saved.x0 && saved.y0 && saved.interrupted.empty())
        line.marker = ParseCenterText(*saved.x0 + ',' + *saved.y0);
    line.bounds = state_.bounds();
    view.savedValues = std::move(line);
}

SessionView CalibrationSession::saveCenter(const std::string& centerText)
{
    SessionView view;
    guarded(view, [&] {
        ViewMessages messages(view, false);
        UpdateReport report;
        const bool saved =
            RunSave(CheckCenterPoint(centerText, state_.bounds()), configPath_, messages, report);
        // Inside the guard, so a save that throws leaves the earlier notes as they were.
        lineNotes_.noteSaveOutcome(saved, report);
    });
    // Whatever the save did, the line tells what the file holds now, once
    // the box that told it is closed.
    guarded(view, [&] { showSavedValues(view.after()); });
    return view;
}

SessionView CalibrationSession::saveThreshold(const std::string& thresholdText)
{
    SessionView view;
    guarded(view, [&] {
        // An unparsable text throws, to the error report.
        const SaveCheck check = CheckThreshold(thresholdText, decimalSymbol_);
        ViewMessages messages(view, false);
        UpdateReport report;
        const bool saved = RunSave(check, configPath_, messages, report);
        // Only a successful save rewrites the field; after a refused one the user's own text stays
        // there to be corrected.
        if (saved)
            view.after().fields[controls::Role::ThresholdField] =
                check.pairs.front().second; // as written
        // Unlike a center's save, this passes the check and the locale, from which a note about
        // the decimal symbol may be made.
        lineNotes_.noteSaveOutcome(saved, report, check, localeName_);
    });
    guarded(view, [&] { showSavedValues(view.after()); });
    return view;
}

SessionView CalibrationSession::restoreThreshold()
{
    SessionView view;
    guarded(view, [&] {
        ViewMessages messages(view, false);
        // The default comes back through the callback into the field. The file's path is not
        // handed over, so the default still has to be saved.
        RestoreThresholdDefault(
            decimalSymbol_,
            [&view](const std::string& text) {
                view.fields[controls::Role::ThresholdField] = text;
            },
            messages);
    });
    return view;
}

SessionView CalibrationSession::useSavedValues()
{
    SessionView view;
    guarded(view, [&] {
        const SavedValues saved = ReadSavedValues(configPath_);
        if (saved.x0 && saved.y0) {
            const std::string typed = *saved.x0 + ',' + *saved.y0;
            // This replaces the whole view, so it must come before any field is set; a threshold
            // put in earlier would be lost.
            view = centerTyped(typed);
            view.fields[controls::Role::CenterField] = typed;
        }
        // Independent of the center: a file holding only a threshold still fills this field.
        if (saved.aivalue)
            view.fields[controls::Role::ThresholdField] = *saved.aivalue;
    });
    return view;
}

SessionView CalibrationSession::savedFileChanged()
{
    SessionView view;
    guarded(view, [&] { showSavedValues(view); });
    return view;
}

SessionView CalibrationSession::useConfigFile(std::filesystem::path configPath)
{
    configPath_ = std::move(configPath);
    lineNotes_.clear(); // they were about the other file
    return savedFileChanged();
}

SessionView CalibrationSession::recoverInterruptedSave()
{
    SessionView view;
    guarded(view, [&] {
        std::string undone;
        std::vector<std::string> notices = RecoverInterruptedSave(configPath_, undone);
        // Noted before showSavedValues, which takes the notes and the undone save from lineNotes_.
        const std::string told = lineNotes_.noteRecovery(std::move(notices), std::move(undone));
        // Nothing was recovered, so the view stays empty and the line is not touched.
        if (told.empty())
            return;
        showSavedValues(view);
        view.messages.push_back({told, false});
    });
    return view;
}

SessionView CalibrationSession::localeChanged(char32_t decimalSymbol, std::string localeName)
{
    SessionView view;
    // Counts from the next threshold check on; text already in the field is not rewritten.
    decimalSymbol_ = decimalSymbol;
    localeName_ = std::move(localeName);
    view.thresholdRestoreDescription = thresholdRestoreDescription();
    return view;
}

} // namespace quenz
