#pragma once

#include "calibration/CenterPoint.h"
#include "config/ConfigFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// A value checked for saving: either the message that refuses it, or the key
// lines it writes and the message that reports them saved. Checking apart from
// writing lets a caller check several values before it writes any.
struct SaveCheck {
    std::string refusal; // empty when the value passed
    std::vector<KeyValue> pairs;
    std::string savedMessage;

    bool passed() const { return refusal.empty(); }
};

// The center field's text as x0 and y0, refused outside bounds; the threshold
// field's text rounded as aivalue. CheckThreshold throws PlatformError with the
// conversion error when the text is no number.
SaveCheck CheckCenterPoint(std::string_view text, CenterBounds bounds = {});
SaveCheck CheckThreshold(std::string_view text, char32_t decimalSymbol);

struct UpdateOptions;

// Shows the refusal, or writes the key lines in one all-or-nothing update and
// shows the saved message. True when the lines were written (or, with
// options.skipUnchanged, already read so).
bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink);
bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink,
             UpdateReport& report);
bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink,
             UpdateReport& report, const UpdateOptions& options);

} // namespace quenz
