#pragma once

#include <stdexcept>
#include <string>

namespace quenz {

// An error of the platform (file, conversion, decoding). Its text, UTF-8, is
// shown to the user as it stands, so it carries the exact wording, not a code.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& text) : std::runtime_error(text), text_(text) {}
    // reason: why, in the user's words, shown on a line of its own after text.
    PlatformError(const std::string& text, const std::string& reason)
        : std::runtime_error(text), text_(text), reason_(reason)
    {
    }

    // Kept apart from what(), which ends at the first NUL a user typed.
    const std::string& text() const { return text_; }
    // Empty when the text says all that is known.
    const std::string& reason() const { return reason_; }

private:
    std::string text_;
    std::string reason_;
};

} // namespace quenz
