#pragma once

#include "platform/MessageSink.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace quenz {

// text in the character set of the user's locale. Where that set cannot hold
// every character (the C locale holds no Chinese), the text goes out as UTF-8,
// the encoding of nearly every terminal, rather than losing characters.
QByteArray ConsoleBytes(const QString& text);

// Prints every message on a stream, one line each, as the window would show
// it in a box.
class ConsoleSink : public MessageSink {
public:
    explicit ConsoleSink(std::FILE* stream) : stream_(stream) {}
    void showMessage(const QString& text) override;

private:
    std::FILE* stream_;
};

} // namespace quenz
