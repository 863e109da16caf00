#pragma once

#include "movie/TavMovieExport.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QTimer;
class TavRecordKeyboardTrack;
class TavRecordMouseTrack;
class TavRecordTrackThreadWrap;
class TavRecordVoiceTrack;

/// Runs one recording: makes the folder and the switched-on tracks, owns the frame clock, hands
/// out logic frames, pauses, resumes and stops the tracks, and writes "TrackManager.meta" last.
/// Lives on its creator's thread, and so does its clock.
class TAVMOVIE_EXPORT TavRecordTrackManager : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString outputDir;
        int fps = 25;
        bool screen = true;
        bool mouse = true;
        bool keyboard = false;
        bool systemAudio = false;
        bool microphone = false;
    };

    /// Longest wait for each track thread to write its files at stop.
    static constexpr int kStopWaitMs = 5000;

    TavRecordTrackManager(const QRect& area, const Config& config, QObject* parent);
    ~TavRecordTrackManager() override;

    /// Makes the folder and checks that files can be written into it; false with the reason.
    static bool prepareFolder(const QString& folder, QString& error);
    /// The area with its width and height rounded up to even numbers.
    static QRect makeEvenRect(const QRect& area);
    /// The clock's interval: 1000 / fps truncated to whole milliseconds.
    static int clockIntervalMs(int fps);

    void start();
    void pause();
    void stop();
    /// Lets the screen track free its capture objects; the frame index stays until it is written.
    void releaseResources();
    void updateRecordArea(const QRect& area);

    TavRecordKeyboardTrack* keyboardTrack() const;
    TavRecordMouseTrack* mouseTrack() const;
    QList<TavRecordTrackThreadWrap*> threadWraps() const { return mWraps; }
    int frameCount() const { return mFrameCount; }

private slots:
    void onRecordTick();

private:
    void createRecordTracks();
    void saveManagerMetadata(qint64 durationMs);

    QRect mArea;
    Config mConfig;
    QTimer* mClock;
    QList<TavRecordTrackThreadWrap*> mWraps;
    TavRecordVoiceTrack* mVoice = nullptr;
    bool mRecording = false;
    bool mPaused = false;
    int mFrameCount = 0;
    qint64 mStartTime = 0;
    qint64 mPausedTotal = 0;
    qint64 mPauseStart = 0;
};
