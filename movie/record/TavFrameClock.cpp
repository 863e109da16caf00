#include "movie/record/TavFrameClock.h"

#include <algorithm>

namespace {
constexpr std::int64_t kNsPerSecond = 1000000000;
} // namespace

TavFrameClock::TavFrameClock(Tick tick, Now now)
    : mTick(std::move(tick))
    , mNow(std::move(now))
    , mThread([this] { run(); }) {}

TavFrameClock::~TavFrameClock() {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        halt(lock, State::Stopped);
        mQuit = true;
    }
    mWake.notify_all();
    mThread.join();
}

std::int64_t TavFrameClock::frameTimeNs(std::int64_t frame, int fps) {
    const std::int64_t rate = std::max(fps, 1);
    // k * 10^9 / fps without the product overflowing: whole seconds apart from the rest.
    return frame / rate * kNsPerSecond + frame % rate * kNsPerSecond / rate;
}

std::int64_t TavFrameClock::framesDue(std::int64_t ns, int fps) {
    if (ns < 0)
        return 0;
    const std::int64_t rate = std::max(fps, 1);
    std::int64_t frames = 1 + ns / kNsPerSecond * rate + ns % kNsPerSecond * rate / kNsPerSecond;
    // The estimate is off by at most one either way from the frames whose time has come.
    while (frameTimeNs(frames, fps) <= ns)
        ++frames;
    while (frames > 0 && frameTimeNs(frames - 1, fps) > ns)
        --frames;
    return frames;
}

std::int64_t TavFrameClock::recordedAt(Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - mOrigin).count();
}

void TavFrameClock::countDue() {
    mNext = std::max(mNext, framesDue(recordedAt(mHaltedAt), mFps));
}

void TavFrameClock::halt(std::unique_lock<std::mutex>& lock, State state) {
    if (mState != State::Running) {
        if (mState != State::Stopped)
            mState = state;
        return;
    }
    mState = state;
    mWake.notify_all();
    mWake.wait(lock, [this] { return !mTicking; });
    mHaltedAt = mNow();
    countDue();
}

void TavFrameClock::start(int fps) {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        halt(lock, State::Stopped);
        mFps = std::max(fps, 1);
        mOrigin = mNow();
        mStartedAt = mOrigin;
        mNext = 1;
        mState = State::Running;
        // Frame 0 is this call's: the thread waits for it as for any tick.
        mTicking = true;
    }
    mTick(0);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTicking = false;
    }
    mWake.notify_all();
}

void TavFrameClock::pause() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mState == State::Running)
        halt(lock, State::Paused);
}

void TavFrameClock::resume() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState != State::Paused)
            return;
        mStartedAt = mNow();
        mOrigin += mStartedAt - mHaltedAt;
        mState = State::Running;
    }
    mWake.notify_all();
}

void TavFrameClock::stop() {
    std::unique_lock<std::mutex> lock(mMutex);
    halt(lock, State::Stopped);
}

bool TavFrameClock::isActive() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mState == State::Running;
}

TavFrameClock::Clock::time_point TavFrameClock::startedAt() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStartedAt;
}

std::int64_t TavFrameClock::recordedNs() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return recordedAt(mState == State::Running ? mNow() : mHaltedAt);
}

std::int64_t TavFrameClock::frames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mNext;
}

void TavFrameClock::run() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mQuit) {
        if (mState != State::Running || mTicking) {
            mWake.wait(lock);
            continue;
        }
        const Clock::time_point due = mOrigin + std::chrono::nanoseconds(frameTimeNs(mNext, mFps));
        const Clock::time_point now = mNow();
        if (now < due) {
            // Woken early by a pause, stop or the end: the state is looked at again.
            mWake.wait_for(lock, due - now);
            continue;
        }
        // A thread that wakes an interval or more late (the process was stopped, the thread found
        // no processor) takes the picture of now: it is the latest due frame's. The frames whose
        // times it missed show the picture before them, as the tracks fill them in.
        const std::int64_t frame = std::max(mNext, framesDue(recordedAt(now), mFps) - 1);
        mNext = frame + 1;
        mTicking = true;
        lock.unlock();
        mTick(frame);
        lock.lock();
        mTicking = false;
        mWake.notify_all();
    }
}
