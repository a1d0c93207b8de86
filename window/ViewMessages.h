#pragma once

#include "platform/MessageSink.h"
#include "window/SessionView.h"

namespace quenz {

// Messages into a session's view, in the order they were told, for the
// rules that tell their outcome to a sink.
class ViewMessages : public MessageSink {
public:
    ViewMessages(SessionView& view, bool error) : view_(view), error_(error) {}
    void showMessage(const std::string& text) override { view_.messages.push_back({text, error_}); }

private:
    SessionView& view_;
    bool error_;
};

} // namespace quenz
