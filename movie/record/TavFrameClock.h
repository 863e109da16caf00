#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/// The time base of a recording and its frame clock, in one. Recorded time runs on the monotonic
/// clock from the first start, paused stretches left out; logic frame k is due when recorded time
/// reaches k / fps, to the nanosecond. The wall clock plays no part: a clock set back or forward,
/// or one that syncs after boot, changes nothing.
///
/// Ticks run on a thread of its own, so that whatever keeps the caller's thread busy (an export, a
/// message box, a slow slot of the host) neither delays a frame nor loses one; a tick that comes
/// an interval or more late is the latest due frame's, and the frames it passed over show what
/// came before them (a picture taken now is not what the screen showed at their times). Frame 0 runs in start
/// itself, on the caller's thread: a recording holds its start however soon it stops. What the ticks have not
/// reached by a pause or a stop (the process was stopped, or its thread was not given the processor) is
/// counted there.
class TavFrameClock {
public:
    using Clock = std::chrono::steady_clock;
    /// Called with the number of the frame that is due, one call at a time; it must not call the
    /// clock back.
    using Tick = std::function<void(std::int64_t frame)>;
    /// The monotonic clock read; Clock::now but where a test steps the time itself.
    using Now = std::function<Clock::time_point()>;

    explicit TavFrameClock(Tick tick, Now now = &Clock::now);
    /// Stops the clock and ends its thread.
    ~TavFrameClock();
    TavFrameClock(const TavFrameClock&) = delete;
    TavFrameClock& operator=(const TavFrameClock&) = delete;

    /// Starts recorded time at 0 and the frames at 0, at fps frames a second (at least 1), and runs
    /// frame 0 before it returns. A clock that ran before starts anew.
    void start(int fps);
    /// Recorded time stands. Returns once no tick runs and none will come until resume.
    void pause();
    /// Recorded time goes on from where the pause left it; the next frame comes at its own time.
    void resume();
    /// Ends recorded time. Returns once no tick runs and none will come until the next start.
    void stop();
    bool isActive() const;
    /// Where the last start or resume lies on the monotonic clock: the time of the first frame of
    /// the stretch of recording that runs now.
    Clock::time_point startedAt() const;

    /// Recorded time so far, in nanoseconds: up to now while running, up to the pause or stop.
    std::int64_t recordedNs() const;
    /// The frames that recorded time holds: those ticked and those due that were not ticked.
    /// Each a tick's number, 0 to frames() - 1.
    std::int64_t frames() const;

    /// When frame k is due, in ns of recorded time: k / fps, rounded down to the nanosecond.
    static std::int64_t frameTimeNs(std::int64_t frame, int fps);
    /// The frames due by a recorded time of ns nanoseconds: those k with frameTimeNs(k) <= ns,
    /// that is 1 + ns * fps / 10^9 rounded down, and 0 before the start. So n frames fill
    /// between n - 1 and n intervals of recorded time.
    static std::int64_t framesDue(std::int64_t ns, int fps);

private:
    enum class State { Stopped, Running, Paused };

    void run();
    /// Under the mutex: recorded time at the clock's reading now.
    std::int64_t recordedAt(Clock::time_point now) const;
    /// Under the mutex: counts the frames due now that no tick reached.
    void countDue();
    /// Under the mutex: leaves Running for state once no tick runs.
    void halt(std::unique_lock<std::mutex>& lock, State state);

    const Tick mTick;
    const Now mNow;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    // Guarded by mMutex.
    State mState = State::Stopped;
    bool mTicking = false; ///< a tick runs now
    bool mQuit = false;
    int mFps = 1;
    Clock::time_point mOrigin;    ///< where recorded time 0 lies, moved on by every pause
    Clock::time_point mHaltedAt;  ///< the pause or stop
    Clock::time_point mStartedAt; ///< the start or resume
    std::int64_t mNext = 0;       ///< the next frame to tick; frames 0 .. mNext - 1 are counted
    std::thread mThread;
};
