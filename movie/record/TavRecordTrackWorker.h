#pragma once

#include <QObject>

class TavRecordTrack;
struct TavRecordTrackSync;

/// Lives on a track's thread and runs the requests of its wrap on the track, then marks one
/// request done.
class TavRecordTrackWorker : public QObject {
    Q_OBJECT
public:
    TavRecordTrackWorker(TavRecordTrack* track, TavRecordTrackSync* sync);

    /// Ends the thread's event loop; queued, it runs after every request queued before it.
    void quitThread();

public slots:
    void onFrameTriggered(int frame);
    void onStartRecording();
    void onPauseRecording();
    void onStopRecording(qint64 frames, qint64 durationMs);

private:
    void done();

    TavRecordTrack* mTrack;
    TavRecordTrackSync* mSync;
};
