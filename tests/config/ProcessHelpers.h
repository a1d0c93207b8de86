#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace quenz::testing {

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
std::string RunInChild(const std::function<std::string()>& body);

// The uid and gid of "nobody".
uid_t NobodyUid();
gid_t NobodyGid();

} // namespace quenz::testing
