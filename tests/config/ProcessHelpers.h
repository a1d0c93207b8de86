#pragma once

#include "Files.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

namespace quenz::testing {

// The whole content of a file, read without keeping it open.

// Names in a folder, hidden ones included, "." and ".." left out.
QStringList FolderEntries(const QString& folder);

// A second process that does something to a file and then waits, until
// stop() or destruction kills it.
class HoldingChild {
public:
    // action runs in the child; it returns false when it failed.
    explicit HoldingChild(const std::function<bool()>& action);
    ~HoldingChild();
    bool ready() const { return ready_; }
    void stop();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Runs body in a forked child and returns what it wrote into the text it was
// given; "child died" when it ended otherwise than by returning.
QString RunInChild(const std::function<QString()>& body);

// The uid and gid of "nobody".
uid_t NobodyUid();
gid_t NobodyGid();

} // namespace quenz::testing
