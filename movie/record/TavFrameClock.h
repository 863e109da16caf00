#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/// The frame clock of a recording. It calls its tick on a thread of its own, so that whatever
/// keeps the caller's thread busy (an export, a message box, a slow slot of the host) neither
/// delays a frame nor loses one. Tick k stands for the k-th interval since the start: a tick that
/// comes late is made up at once, so the count of ticks keeps time with the clock on the wall.
class TavFrameClock {
public:
    using Tick = std::function<void()>;

    /// tick runs on the clock's thread, one call at a time; it must not call stop().
    explicit TavFrameClock(Tick tick);
    /// Stops the clock and ends its thread.
    ~TavFrameClock();
    TavFrameClock(const TavFrameClock&) = delete;
    TavFrameClock& operator=(const TavFrameClock&) = delete;

    /// Ticks every intervalMs (at least 1) from now on; the first tick comes one interval after
    /// this call. A running clock starts its count of intervals anew.
    void start(int intervalMs);
    /// Returns once no tick runs and none will come until the next start.
    void stop();
    bool isActive() const;

private:
    using Clock = std::chrono::steady_clock;

    void run();

    const Tick mTick;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mActive = false;  ///< guarded by mMutex
    bool mTicking = false; ///< guarded by mMutex: a tick runs now
    bool mQuit = false;    ///< guarded by mMutex
    Clock::duration mInterval{};
    Clock::time_point mNext;
    std::thread mThread;
};
