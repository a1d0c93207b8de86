#pragma once

#include <QString>
#include <vector>

namespace quenz::bench {

struct HostileFile {
    const char* name; // what it is, as the figures name it
    QString path;
};

// Writes into the folder at folderPath the files a picture loader must refuse or
// survive within its limits: bombs, huge claims, drawings of outside files
// and pipes, and drawings that take long to render.
std::vector<HostileFile> WriteHostileFiles(const QString& folderPath);

} // namespace quenz::bench
