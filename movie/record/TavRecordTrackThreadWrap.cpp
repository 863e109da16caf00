/*
 * Runs one track on a thread of its own and passes it start, frame, pause and stop as queued
 * signals to a worker there. Each request raises the shared pending count under the mutex before
 * its signal goes out, and callers wait on the idle condition until the count is zero. A frame
 * that finds a request pending is dropped, while start waits without limit and pause and stop wait
 * for a bounded time.
 */
#include "movie/record/TavRecordTrackThreadWrap.h"

#include "movie/record/TavRecordTrack.h"
#include "movie/record/TavRecordTrackManager.h"
#include "movie/record/TavRecordTrackWorker.h"

#include <QDeadlineTimer>
#include <QDebug>

TavRecordTrackThreadWrap::TavRecordTrackThreadWrap(TavRecordTrack* track, TavRecordTrackManager* manager)
    : QThread(manager)
    , mTrack(track)
    , mSync(new TavRecordTrackSync) {
    // Qt moves only objects without a parent to another thread; the track base passes none.
    if (mTrack)
        mTrack->moveToThread(this);
    mWorker = new TavRecordTrackWorker(mTrack, mSync);
    mWorker->moveToThread(this);
    start(QThread::InheritPriority);
    while (!isRunning())
        QThread::msleep(1);
    // Queued, because the signals are emitted with the mutex held: a direct call would run the
    // track on the caller's thread inside that lock.
    connect(this, &TavRecordTrackThreadWrap::doFrameTriggered, mWorker,
            &TavRecordTrackWorker::onFrameTriggered, Qt::QueuedConnection);
    connect(this, &TavRecordTrackThreadWrap::doStartRecording, mWorker,
            &TavRecordTrackWorker::onStartRecording, Qt::QueuedConnection);
    connect(this, &TavRecordTrackThreadWrap::doPauseRecording, mWorker,
            &TavRecordTrackWorker::onPauseRecording, Qt::QueuedConnection);
    connect(this, &TavRecordTrackThreadWrap::doStopRecording, mWorker, &TavRecordTrackWorker::onStopRecording,
            Qt::QueuedConnection);
}

TavRecordTrackThreadWrap::~TavRecordTrackThreadWrap() {
    {
        QMutexLocker lock(&mSync->mutex);
        QDeadlineTimer deadline(kDestroyWaitMs);
        while (mSync->pending > 0) {
            if (!mSync->idle.wait(&mSync->mutex, deadline)) {
                qWarning() << "[Thread Warning] TavRecordTrackThreadWrap destructor timeout, forcing quit";
                break;
            }
        }
    }
    // Behind every request already queued, so none of them is lost.
    QMetaObject::invokeMethod(mWorker, &TavRecordTrackWorker::quitThread, Qt::QueuedConnection);
    if (!wait(kDestroyWaitMs)) {
        qWarning() << "TavRecordTrackThreadWrap thread did not quit gracefully, terminating";
        terminate();
        wait();
    }
    delete mWorker;
    delete mTrack;
    delete mSync;
}

void TavRecordTrackThreadWrap::run() {
    exec();
}

bool TavRecordTrackThreadWrap::triggerFrame(int frame) {
    QMutexLocker lock(&mSync->mutex);
    // With frame 7 still pending, frame 8 returns false and is never queued, so the clock's thread
    // does not wait for a slow track.
    if (mSync->pending > 0)
        return false;
    ++mSync->pending;
    emit doFrameTriggered(frame);
    return true;
}

void TavRecordTrackThreadWrap::startRecording() {
    QMutexLocker lock(&mSync->mutex);
    while (mSync->pending > 0)
        mSync->idle.wait(&mSync->mutex);
    ++mSync->pending;
    emit doStartRecording();
}

// The caller holds the mutex. Each wake-up that finds requests pending starts a full step again,
// so the whole wait can exceed stepMs.
bool TavRecordTrackThreadWrap::waitSteps(int stepMs) {
    while (mSync->pending > 0) {
        if (!mSync->idle.wait(&mSync->mutex, stepMs))
            return mSync->pending == 0;
    }
    return true;
}

void TavRecordTrackThreadWrap::pauseRecording() {
    QMutexLocker lock(&mSync->mutex);
    if (!waitSteps(kPauseWaitMs))
        qWarning() << "[Thread Warning] TavRecordTrackThreadWrap::pauseRecording timeout, forcing pause";
    ++mSync->pending;
    emit doPauseRecording();
}

void TavRecordTrackThreadWrap::stopRecording(qint64 frames, qint64 durationMs) {
    QMutexLocker lock(&mSync->mutex);
    // The stop is queued even after a timeout, behind the unfinished request: pending may go from
    // 1 to 2, and waitForIdle succeeds only at 0.
    waitSteps(kStopWaitMs);
    ++mSync->pending;
    emit doStopRecording(frames, durationMs);
}

bool TavRecordTrackThreadWrap::waitForIdle(int ms) {
    QMutexLocker lock(&mSync->mutex);
    // One deadline covers all wake-ups here, unlike in waitSteps.
    QDeadlineTimer deadline(ms);
    while (mSync->pending > 0) {
        if (!mSync->idle.wait(&mSync->mutex, deadline) && mSync->pending > 0) {
            qWarning() << "[TavRecordTrackThreadWrap::waitForIdle] Timeout waiting for thread to become idle";
            return false;
        }
    }
    return true;
}
