#pragma once

#include "platform/PlatformError.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace quenz {

// A decode on a thread of its own, so that the window's thread goes on
// painting in its own loop meanwhile and may give up on it: the way both
// windows decode a JPEG.
template <typename Result> class CancellableDecode {
public:
    using Work = std::function<Result(const std::atomic<bool>& cancel)>;

    // Starts work at once; finished runs on the worker when work has returned
    // or thrown, to wake the waiting loop.
    CancellableDecode(Work work, std::function<void()> finished)
        : worker_([this, work = std::move(work), finished = std::move(finished)] {
              try {
                  result_.emplace(work(cancel_));
              } catch (...) {
                  failure_ = std::current_exception();
              }
              finished();
          })
    {
    }
    CancellableDecode(const CancellableDecode&) = delete;
    CancellableDecode& operator=(const CancellableDecode&) = delete;
    ~CancellableDecode()
    {
        cancel_ = true;
        if (worker_.joinable())
            worker_.join();
    }

    // Cancels the work unless it has finished, waits for its thread, and
    // gives what it decoded or throws what it threw; a cancelled decode throws
    // "Invalid stream format".
    Result take()
    {
        cancel_ = true;
        worker_.join();
        if (failure_)
            std::rethrow_exception(failure_);
        if (!result_)
            throw PlatformError("Invalid stream format");
        return std::move(*result_);
    }

private:
    std::atomic<bool> cancel_{false};
    std::optional<Result> result_;
    std::exception_ptr failure_;
    std::thread worker_; // last: it starts once the rest exists
};

} // namespace quenz
