#pragma once

#include "movie/record/TavDiskReserve.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

class QTimer;
class TavRecordKeyboardTrack;
class TavRecordMouseTrack;
class TavRecordScreenTrack;
class TavRecordTrackThreadWrap;
class TavRecordVoiceTrack;

/// Runs one recording: makes the folder and the switched-on tracks, owns the frame clock, hands
/// out logic frames, pauses, resumes and stops the tracks, and writes "TrackManager.meta" last.
/// Lives on its creator's thread, and so does its clock.
class TavRecordTrackManager : public QObject {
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
    /// The free space that a recording leaves on its disk for the files written at stop. A
    /// recording does not start with less, and stops by itself when its disk falls below it or
    /// its screen video ended for want of it.
    static constexpr qint64 kDiskReserveBytes = TavDiskReserve::kBytes;
    /// How often the free space is looked at while recording.
    static constexpr int kSpaceCheckMs = 500;

    TavRecordTrackManager(const QRect& area, const Config& config, QObject* parent);
    ~TavRecordTrackManager() override;

    /// Makes the folder and checks that files can be written into it and that its disk has
    /// kDiskReserveBytes free, and the room held for the metadata; false with the reason.
    static bool prepareFolder(const QString& folder, QString& error);
    /// The area with its width and height rounded up to even numbers.
    static QRect makeEvenRect(const QRect& area);
    /// The clock's interval: 1000 / fps truncated to whole milliseconds.
    static int clockIntervalMs(int fps);

    /// start, pause and stop may serve events while the sound settles (pause and stop wait for the
    /// microphone's file). A start or pause that comes in meanwhile is ignored, a stop is served
    /// once the running call has returned.
    void start();
    void pause();
    void stop();
    /// True while a pause or stop of this manager waits and serves events.
    bool isBusy() const { return mDepth > 0; }
    /// Deletes the manager; while it is busy, it stops the recording and deletes itself once the
    /// running call has returned. Either way the folder of a running recording is written.
    void deleteWhenIdle();
    /// Lets the screen track free its capture objects; the frame index stays until it is written.
    void releaseResources();
    void updateRecordArea(const QRect& area);

    TavRecordKeyboardTrack* keyboardTrack() const;
    TavRecordMouseTrack* mouseTrack() const;
    QList<TavRecordTrackThreadWrap*> threadWraps() const { return mWraps; }
    int frameCount() const { return mFrameCount; }
    /// What went wrong with the last recording: the disk filled, or a file of the folder was not
    /// written whole at stop. Empty when the folder is whole.
    QString fault() const { return mFault; }

signals:
    /// The disk fell below kDiskReserveBytes and the recording was stopped, its files written.
    void sigStoppedForSpace(const QString& message);

private slots:
    void onRecordTick();
    void onSpaceCheck();

private:
    void createRecordTracks();
    TavRecordScreenTrack* screenTrack() const;
    /// The work of stop, inside a call that counts as busy.
    void stopTracks();
    /// What was asked for while a call was busy, once it has returned; may delete the manager.
    void afterCall();
    bool saveManagerMetadata(qint64 durationMs);
    /// The files that stop wrote that are missing or not whole.
    QStringList incompleteFiles() const;

    QRect mArea;
    Config mConfig;
    QTimer* mClock;
    QTimer* mSpaceCheck;
    TavDiskReserve mStopReserve;
    QString mFault;
    QList<TavRecordTrackThreadWrap*> mWraps;
    TavRecordVoiceTrack* mVoice = nullptr;
    bool mRecording = false;
    bool mPaused = false;
    bool mStopping = false;
    int mDepth = 0;
    bool mStopAsked = false;
    bool mDeleteAsked = false;
    int mFrameCount = 0;
    qint64 mStartTime = 0;
    qint64 mPausedTotal = 0;
    qint64 mPauseStart = 0;
};
