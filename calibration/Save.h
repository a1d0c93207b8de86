#pragma once

#include "calibration/CenterPoint.h"
#include "config/ConfigFile.h"

#include <optional>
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

// Told once when a save wrote a value with another decimal symbol than the
// value it replaced: the consuming program reads the file in its own locale,
// and may have read the old one right. %1 the locale, %2 the symbol written,
// %3 the one the file had.
inline constexpr std::string_view kOtherDecimalSymbolNote =
    "注意：按区域设置 %1 用小数点“%2”保存，文件原来用“%3”";

// The decimal symbol of a number as a value holds it ("0.95", ",5"): the
// character after its sign and leading digits, when a digit follows it.
std::optional<char32_t> DecimalSymbolOf(std::string_view value);

// The note for check's values written over what report found before them,
// in the locale named; empty when no value changed its symbol (a value
// without one changes none).
std::string DecimalSymbolNote(const SaveCheck& check, const UpdateReport& report,
                              std::string_view locale);

} // namespace quenz
