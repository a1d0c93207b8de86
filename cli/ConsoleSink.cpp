/*
 * Writes each message as a line and flushes it, so it is not left waiting in the stream's buffer.
 */
#include "cli/ConsoleSink.h"

#include "platform/Console.h"

namespace quenz {

void ConsoleSink::showMessage(const std::string& text)
{
    WriteConsoleText(stream_, text + '\n');
    std::fflush(stream_);
}

} // namespace quenz
