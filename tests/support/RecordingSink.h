#pragma once

#include "platform/MessageSink.h"

#include <string>
#include <vector>

namespace quenz::testing {

// Keeps every message instead of showing it.
class RecordingSink : public MessageSink {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }

    // The messages joined by separator, for one comparison.
    std::string joined(std::string_view separator = "|") const
    {
        std::string text;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (i > 0)
                text += separator;
            text += messages[i];
        }
        return text;
    }

    std::vector<std::string> messages;
};

} // namespace quenz::testing
