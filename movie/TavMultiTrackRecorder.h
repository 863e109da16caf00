#pragma once

#include "movie/TavMovieExport.h"

#include <QObject>
#include <QRect>
#include <QString>

class TavPlaybackTrackManager;

/// The recorder: keeps the record area and configuration, runs one record track manager per
/// recording, and reports what happens through its signals, emitted before each call returns.
class TAVMOVIE_EXPORT TavMultiTrackRecorder : public QObject {
    Q_OBJECT
public:
    struct RecordConfig {
        QString outputDir = QStringLiteral("./TavRecordData");
        int fps = 25;
        bool recordScreen = true;
        bool recordMouse = true;
        bool recordMouseActions = true;
        bool recordKeyboard = false;
        bool recordSystemAudio = false;
        bool recordMicrophone = false;
    };

    explicit TavMultiTrackRecorder(QObject* parent = nullptr);
    /// Stops a running recording (its folder is written) before it goes.
    ~TavMultiTrackRecorder() override;

    void setRecordArea(const QRect& area);
    QRect recordArea() const;
    void setRecordConfig(const RecordConfig& config);
    RecordConfig recordConfig() const;

    /// Starts a recording, or resumes a paused one. False, with recordingError, when it cannot:
    /// also while a recording runs, which goes on as it was.
    bool startRecording();
    void pauseRecording();
    /// Blocks until every track has written its files and "TrackManager.meta" is written;
    /// recordingError after recordingStopped when a file could not be written whole. A disk that
    /// fills while recording stops the recording in the same way, by itself.
    ///
    /// Pausing and stopping wait for the microphone's file and serve events meanwhile. A stop that
    /// comes in while a pause waits follows the pause; one that comes in while a stop waits is
    /// that stop, and recordingStopped tells when it is done. Pauses that come in then do nothing,
    /// and starts are refused. The recorder may be deleted inside either wait: the recording is
    /// still written.
    void stopRecording();
    void updateRecordArea(const QRect& area);
    void setKeyboardRecordingEnabled(bool enabled);
    void setMouseRecordingEnabled(bool enabled);

    bool isRecording() const;
    bool isPaused() const;
    /// The text of the latest recordingError.
    QString lastError() const;

    /// Replaces the loaded recording with the folder's. A folder without metadata still loads;
    /// one whose recording holds no picture, or whose metadata gives a duration that no recording
    /// has, is refused: false, with recordingError naming why, and nothing loaded.
    bool loadRecording(const QString& folder);
    /// The loaded recording, or null. Lent: the recorder deletes it when it loads another.
    TavPlaybackTrackManager* playbackManager() const;
    /// Exports the loaded recording at 25 fps to path in format (0 MP4, 1 GIF, 2 APNG, 3 WEBP),
    /// behind a modal progress dialog. False, with recordingError, when it did not finish.
    bool exportToVideo(const QString& path, int format);
    /// Exports a GIF; the number is not used.
    bool exportToGif(const QString& path, int unused);
    /// Exports [trimStartMs, trimEndMs) of the recording at fps, with the sound of the folder
    /// named by the playback manager's "trackDataDir" property; -1 for either exports all of it.
    /// An end past the recording is cut to it; a span that is empty, reversed or starts at or past
    /// the end fails with recordingError, and the file at path stays as it was.
    bool exportToVideoWithTrim(const QString& path, int format, int trimStartMs, int trimEndMs, int unused,
                               int fps);

signals:
    void recordingStarted();
    void recordingStopped();
    void recordingPaused();
    void recordingResumed();
    void recordingError(const QString& message);

private:
    void fail(const QString& message);
    /// The end of a stop once the manager has written the folder.
    void finishStop();

    struct Private;
    Private* d;
};
