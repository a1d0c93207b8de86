#include "config/SavedValues.h"

#include "platform/LineFile.h"
#include "platform/OsErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {

namespace {

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int OpenForReading(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO put where the file should be must not hang the window.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(path.c_str(), kFlags | O_NOATIME);
    // O_NOATIME is the owner's privilege only.
    return fd < 0 && errno == EPERM ? ::open(path.c_str(), kFlags) : fd;
}

// Reads rather than maps: another program may shorten the file meanwhile.
bool ReadAll(int fd, QByteArray& bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.append(buffer, got);
    }
}

// The value of a line that holds the key: what follows the first "=",
// without the blanks and tabs around it.
QString ValueOf(QByteArrayView line, TextEncoding encoding, const QByteArray& charset)
{
    const QString text = DecodeText(line, encoding, charset);
    const qsizetype equals = text.indexOf(u'=');
    QStringView value = QStringView(text).sliced(equals + 1);
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!value.isEmpty() && isBlank(value.front())) {
        value = value.sliced(1);
    }
    while (!value.isEmpty() && isBlank(value.back())) {
        value.chop(1);
    }
    return value.toString();
}

} // namespace

KeyReading ReadKeys(const std::filesystem::path& path, std::span<const QString> keys,
                    const QByteArray& charset)
{
    KeyReading reading;
    reading.values.resize(keys.size());
    const Descriptor fd(OpenForReading(path));
    struct stat status {};
    if (fd.get() < 0) {
        const int error = errno;
        reading.state =
            error == ENOENT || error == ENOTDIR ? ReadState::Missing : ReadState::Unreadable;
        reading.error = OsErrorText(error);
        return reading;
    }
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reading.state = ReadState::Unreadable;
        reading.error = OsErrorText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return reading;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    if (!ReadAll(fd.get(), bytes)) {
        reading.state = ReadState::Unreadable;
        reading.error = OsErrorText(errno);
        return reading;
    }
    reading.state = ReadState::Read;

    const TextEncoding encoding = DetectEncoding(bytes);
    const QByteArray set = charset.isEmpty() ? LocaleCharset() : charset;
    std::vector<QByteArray> encodedKeys;
    encodedKeys.reserve(keys.size());
    for (const QString& key : keys) {
        encodedKeys.push_back(EncodeText(key, encoding, set));
    }
    std::size_t unread = keys.size();
    LineCursor cursor(bytes, encoding);
    LineSpan line;
    while (unread > 0 && cursor.next(line)) {
        const QByteArrayView text = QByteArrayView(bytes).sliced(line.begin, line.end - line.begin);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!reading.values[i] && LineHoldsKey(text, encodedKeys[i], encoding)) {
                reading.values[i] = ValueOf(text, encoding, set);
                --unread;
            }
        }
    }
    return reading;
}

SavedValues ReadSavedValues(const std::filesystem::path& path, const QByteArray& charset)
{
    static const QString kKeys[] = {QStringLiteral("x0"), QStringLiteral("y0"),
                                    QStringLiteral("aivalue")};
    KeyReading reading = ReadKeys(path, kKeys, charset);
    return {reading.state, std::move(reading.values[0]), std::move(reading.values[1]),
            std::move(reading.values[2]), std::move(reading.error)};
}

} // namespace quenz
