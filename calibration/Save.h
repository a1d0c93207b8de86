#pragma once

#include "config/ConfigFile.h"

#include <QChar>
#include <QString>
#include <vector>

namespace quenz {

// A value checked for saving: either the message that refuses it, or the key
// lines it writes and the message that reports them saved. Checking apart from
// writing lets a caller check several values before it writes any.
struct SaveCheck {
    QString refusal; // empty when the value passed
    std::vector<KeyValue> pairs;
    QString savedMessage;

    bool passed() const { return refusal.isEmpty(); }
};

// The checks of SaveCenterPoint and SaveThreshold. CheckThreshold throws
// PlatformError with the conversion error when the text is no number.
SaveCheck CheckCenterPoint(const QString& text);
SaveCheck CheckThreshold(const QString& text, QChar decimalSymbol);

// Shows the refusal, or writes the key lines in one all-or-nothing update and
// shows the saved message. True when the lines were written.
bool RunSave(const SaveCheck& check, const std::filesystem::path& configPath, MessageSink& sink);

} // namespace quenz
