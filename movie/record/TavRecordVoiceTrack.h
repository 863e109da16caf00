#pragma once

#include "movie/record/TavRecordTrack.h"

#include <QAudioRecorder>
#include <QStringList>

#include <chrono>

class TavRecordTrackManager;

/// Records the sound of a recording into its "Voice" folder: the microphone through Qt's audio
/// recorder and what the computer plays through the system audio recorder, each as one WAV
/// segment per stretch of recording, merged into one file per source at stop. Runs on the
/// manager's thread and ignores logic frames.
class TavRecordVoiceTrack : public TavRecordTrack {
    Q_OBJECT
public:
    /// Longest wait for the audio recorder to finish a segment file.
    static constexpr int kSegmentWaitMs = 3000;

    TavRecordVoiceTrack(const QRect& area, const TavFolder& folder, TavRecordTrackManager* manager);
    ~TavRecordVoiceTrack() override;

    void setSystemAudioEnabled(bool enabled);
    void setMicrophoneEnabled(bool enabled);

    void start() override;
    /// Where the stretch of recording that start or resume began lies on the recording's clock:
    /// the sound captured before it is left out, and its first frame put at that time.
    void setTimeOrigin(std::chrono::steady_clock::time_point origin);
    void pause() override;
    void stop(qint64 frames, qint64 durationMs) override;
    /// The names of this track's segment files still in its folder: after a stop, those whose
    /// sound could not be joined into the track's files.
    QStringList leftoverSegments() const;

public slots:
    void onSystemAudioStateChanged(QMediaRecorder::State state);
    void onMicrophoneStateChanged(QMediaRecorder::State state);
    void onSystemAudioError(QMediaRecorder::Error error);
    void onMicrophoneError(QMediaRecorder::Error error);

private:
    void createRecorders();
    void destroyRecorders();
    void resume();
    void openMicrophoneSegment(bool atStart);
    /// Runs the event loop, for a bounded time, until the recorder has finished the segment file.
    /// Ends early when the recorder goes away meanwhile (a stop of this track served inside it).
    void waitForSegment(const QString& segment);
    /// Waits for the segment that a pause finished, if it is not whole yet; also inside that wait.
    void settleSegment();

    struct Private;
    Private* d;
};
