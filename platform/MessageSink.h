#pragma once

#include <QString>

namespace quenz {

// Where the rules report an outcome to the user. The window shows each message
// in a modal box and returns once it is closed; tests record them.
class MessageSink {
public:
    virtual ~MessageSink();
    virtual void showMessage(const QString& text) = 0;
};

} // namespace quenz
