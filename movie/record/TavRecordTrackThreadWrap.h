#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class TavRecordTrack;
class TavRecordTrackManager;
class TavRecordTrackWorker;

/// What a wrap and its worker share: the requests queued for the track and not yet run. The
/// track is idle only when none is left.
struct TavRecordTrackSync {
    QMutex mutex;
    QWaitCondition idle;
    int pending = 0; ///< guarded by mutex
};

/// The thread of one record track. The manager's calls become queued requests that the track
/// runs one at a time, in order, on this thread. A frame that finds the track busy is refused;
/// start, pause and stop wait for the track first, each by its own rule.
class TavRecordTrackThreadWrap : public QThread {
    Q_OBJECT
public:
    static constexpr int kPauseWaitMs = 100;
    static constexpr int kStopWaitMs = 100;
    static constexpr int kDestroyWaitMs = 3000;

    /// Takes ownership of track and moves it to the new thread, which runs once this returns.
    TavRecordTrackThreadWrap(TavRecordTrack* track, TavRecordTrackManager* manager);
    ~TavRecordTrackThreadWrap() override;

    /// Hands the frame to the track. Never waits: a busy track loses the frame, and the clock keeps time.
    bool triggerFrame(int frame);
    /// Waits without limit until the track is idle, then queues its start.
    void startRecording();
    /// Waits up to 100 ms at a time for the track; after a wait in vain it queues the pause anyway.
    void pauseRecording();
    /// As pauseRecording, without the warning.
    void stopRecording(qint64 frames, qint64 durationMs);
    /// True once every queued request has run, false when ms went by first.
    bool waitForIdle(int ms);

    TavRecordTrack* track() const { return mTrack; }

signals:
    void doFrameTriggered(int frame);
    void doStartRecording();
    void doPauseRecording();
    void doStopRecording(qint64 frames, qint64 durationMs);

protected:
    void run() override;

private:
    /// With the mutex held: waits in steps of stepMs; false when a step went by with the track busy.
    bool waitSteps(int stepMs);

    TavRecordTrack* mTrack;
    TavRecordTrackWorker* mWorker;
    TavRecordTrackSync* mSync;
};
