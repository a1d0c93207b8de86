#pragma once

#include "platform/MessageSink.h"

#include <QString>
#include <QStringList>

namespace quenz::testing {

// Keeps every message instead of showing it.
class RecordingSink : public MessageSink {
public:
    void showMessage(const QString& text) override { messages << text; }
    QStringList messages;
};

} // namespace quenz::testing
