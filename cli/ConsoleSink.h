#pragma once

#include "platform/MessageSink.h"

#include <cstdio>

namespace quenz {

// Prints every message on a stream, one line each, as the window would show
// it in a box: in the locale's character set, or UTF-8 where that set cannot
// hold every character (see platform/Console.h).
class ConsoleSink : public MessageSink {
public:
    explicit ConsoleSink(std::FILE* stream) : stream_(stream) {}
    void showMessage(const std::string& text) override;

private:
    std::FILE* stream_;
};

} // namespace quenz
