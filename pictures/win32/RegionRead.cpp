/*
 * Reads one region of a held file through the decoder, on a thread of its own. The thread makes a
 * DecoderRun, waits for it, for a cancel or for the wall-clock limit, stores the region and calls
 * ended. The destructor cancels and joins, so it must not run from within ended, which is called
 * on that same thread.
 */
#include "pictures/win32/RegionRead.h"

#include "pictures/DecodeLimits.h"
#include "pictures/win32/DecoderProcess.h"
#include "pictures/win32/DecoderRun.h"

#include <mutex>
#include <thread>

namespace quenz::win32 {

struct RegionRead::State {
    std::mutex lock;
    std::unique_ptr<DecoderRun> run; // while the decoder runs
    bool cancelled = false;
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::optional<FileRegion> region;
    std::thread thread;
};

RegionRead::RegionRead(std::shared_ptr<const PictureFile> file, FileRect rect, int sampleChannels,
                       std::function<void()> ended)
    : state_(std::make_unique<State>())
{
    // Null for no file or another kind of PictureFile; the thread then has no region to read. The
    // raw pointer stays good because the lambda takes over the share in file.
    const auto* held = dynamic_cast<const HeldFile*>(file.get());
    state_->thread = std::thread([state = state_.get(), file = std::move(file), held, rect,
                                  sampleChannels, ended = std::move(ended)] {
        try {
            if (held) {
                auto run = std::make_unique<DecoderRun>(held->handle(), RegionArguments(rect),
                                                        MostRegionReply(rect));
                DecoderRun* running = run.get();
                {
                    const std::lock_guard hold(state->lock);
                    // Once cancelled, the run stays in the local pointer, whose destructor kills
                    // the decoder.
                    if (!state->cancelled)
                        state->run = std::move(run);
                }
                if (state->run) {
                    HANDLE both[] = {running->process(), state->cancel};
                    constexpr DecodeLimits kLimits;
                    const DWORD woke =
                        WaitForMultipleObjects(2, both, FALSE, DWORD(kLimits.wallClock.count()));
                    if (woke != WAIT_OBJECT_0)
                        running->kill();
                    const std::vector<char> reply = running->reply();
                    // A reply counts only if the decoder ended by itself, not after a cancel or a
                    // timeout.
                    if (woke == WAIT_OBJECT_0)
                        state->region = RegionFromReply(reply, rect, sampleChannels);
                }
            }
        } catch (...) {
            // The decoder missing or not started: no region.
        }
        if (WaitForSingleObject(state->cancel, 0) != WAIT_OBJECT_0)
            ended();
    });
}

RegionRead::~RegionRead()
{
    {
        // The flag stops a run that is not stored yet; the event, which stays set, wakes a wait
        // already begun or about to begin.
        const std::lock_guard hold(state_->lock);
        state_->cancelled = true;
        SetEvent(state_->cancel);
    }
    state_->thread.join();
    state_->run.reset();
    CloseHandle(state_->cancel);
}

std::optional<FileRegion> RegionRead::take()
{
    // Takes no lock, so it must come after ended has been called, when the thread no longer writes
    // the region.
    return std::move(state_->region);
}

} // namespace quenz::win32
