/*
 * Defines the virtual destructor out of line, which anchors the class's vtable here.
 */
#include "platform/MessageSink.h"

namespace quenz {

MessageSink::~MessageSink() = default;

} // namespace quenz
