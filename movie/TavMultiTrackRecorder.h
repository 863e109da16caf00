#pragma once

#include "movie/TavMovieExport.h"

#include <QObject>
#include <QRect>
#include <QString>

class TavRecordTrackManager;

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

    /// Starts a recording, or resumes a paused one. False, with recordingError, when it cannot.
    bool startRecording();
    void pauseRecording();
    /// Blocks until every track has written its files and "TrackManager.meta" is written.
    void stopRecording();
    void updateRecordArea(const QRect& area);
    void setKeyboardRecordingEnabled(bool enabled);
    void setMouseRecordingEnabled(bool enabled);

    bool isRecording() const;
    bool isPaused() const;
    QString lastError() const;
    /// The manager of the current or last recording; null before the first.
    TavRecordTrackManager* recordManager() const;

signals:
    void recordingStarted();
    void recordingStopped();
    void recordingPaused();
    void recordingResumed();
    void recordingError(const QString& message);

private:
    void fail(const QString& message);

    struct Private;
    Private* d;
};
