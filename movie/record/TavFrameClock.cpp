#include "movie/record/TavFrameClock.h"

#include <algorithm>

TavFrameClock::TavFrameClock(Tick tick)
    : mTick(std::move(tick))
    , mThread([this] { run(); }) {}

TavFrameClock::~TavFrameClock() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
        mActive = false;
    }
    mWake.notify_all();
    mThread.join();
}

void TavFrameClock::start(int intervalMs) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mInterval = std::chrono::milliseconds(std::max(intervalMs, 1));
        mNext = Clock::now() + mInterval;
        mActive = true;
    }
    mWake.notify_all();
}

void TavFrameClock::stop() {
    std::unique_lock<std::mutex> lock(mMutex);
    mActive = false;
    mWake.notify_all();
    mWake.wait(lock, [this] { return !mTicking; });
}

bool TavFrameClock::isActive() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mActive;
}

void TavFrameClock::run() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mQuit) {
        if (!mActive) {
            mWake.wait(lock);
            continue;
        }
        // Woken early by start, stop or the end: look at the state again.
        if (mWake.wait_until(lock, mNext) != std::cv_status::timeout || !mActive || Clock::now() < mNext)
            continue;
        mNext += mInterval;
        mTicking = true;
        lock.unlock();
        mTick();
        lock.lock();
        mTicking = false;
        mWake.notify_all();
    }
}
