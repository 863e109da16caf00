/*
 * Runs the wrap's queued requests on the track and, once the track's call has returned, counts
 * each one off in the state shared with the wrap.
 */
#include "movie/record/TavRecordTrackWorker.h"

#include "movie/record/TavRecordTrack.h"
#include "movie/record/TavRecordTrackThreadWrap.h"

#include <QThread>

TavRecordTrackWorker::TavRecordTrackWorker(TavRecordTrack* track, TavRecordTrackSync* sync)
    : QObject(nullptr)
    , mTrack(track)
    , mSync(sync) {}

void TavRecordTrackWorker::onFrameTriggered(int frame) {
    if (mTrack)
        mTrack->onFrame(frame);
    done();
}

void TavRecordTrackWorker::onStartRecording() {
    if (mTrack)
        mTrack->start();
    done();
}

void TavRecordTrackWorker::onPauseRecording() {
    if (mTrack)
        mTrack->pause();
    done();
}

void TavRecordTrackWorker::onStopRecording(qint64 frames, qint64 durationMs) {
    if (mTrack)
        mTrack->stop(frames, durationMs);
    done();
}

void TavRecordTrackWorker::quitThread() {
    thread()->quit();
}

// Also reached when there is no track, so the count still falls. Waiters are woken after each
// request, not just the last, and must look at pending again.
void TavRecordTrackWorker::done() {
    if (!mSync)
        return;
    QMutexLocker lock(&mSync->mutex);
    --mSync->pending;
    mSync->idle.wakeAll();
}
