#pragma once

#include <QString>
#include <stdexcept>

namespace quenz {

// An error of the platform (file, conversion, decoding). Its text is shown to
// the user as it stands, so it carries the exact wording, not a code.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& text);

    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

} // namespace quenz
