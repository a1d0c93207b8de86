#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <filesystem>
#include <stdexcept>

namespace quenz::testing {

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Returns path, so a fixture can be made where it is named.
inline QString WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// data/config.ini under folder, as the tool finds it beside its executable.
inline QString WriteConfigFile(const QString& folder, const QByteArray& bytes)
{
    if (!QDir(folder).mkpath(QStringLiteral("data")))
        throw std::runtime_error("cannot create " + folder.toStdString() + "/data");
    return WriteBytes(QDir(folder).filePath(QStringLiteral("data/config.ini")), bytes);
}

// Removes a folder and everything in it when it goes out of scope. Qt cannot
// remove names that are no text, so a folder holding one is removed here.
struct RemovedAtEnd {
    std::filesystem::path folder;
    ~RemovedAtEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace quenz::testing
