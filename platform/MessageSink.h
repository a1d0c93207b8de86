#pragma once

#include <string>

namespace quenz {

// Where the rules report an outcome to the user. The window shows each message
// in a modal box and returns once it is closed; tests record them. Text is UTF-8.
class MessageSink {
public:
    virtual ~MessageSink();
    virtual void showMessage(const std::string& text) = 0;
};

} // namespace quenz
