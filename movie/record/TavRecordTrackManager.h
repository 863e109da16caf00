#pragma once

#include "movie/record/TavDiskReserve.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class QTimer;
class TavFrameClock;
class TavRecordKeyboardTrack;
class TavRecordMouseTrack;
class TavRecordScreenTrack;
class TavRecordTrackThreadWrap;
class TavRecordVoiceTrack;

/// Runs one recording: makes the folder and the switched-on tracks, owns the frame clock, hands
/// out logic frames, pauses, resumes and stops the tracks, and writes "TrackManager.meta" last.
/// Lives on its creator's thread; its clock ticks on a thread of its own and hands the frames
/// straight to the track threads, so that a busy creator's thread costs the recording no frame.
class TavRecordTrackManager : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString outputDir;
        /// The folder as prepareFolder() opened it; opened from outputDir when not given.
        TavFolder folder;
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

    /// The longest path, in bytes, that the system opens (Linux: PATH_MAX less its final NUL).
    static constexpr int kLongestPath = 4095;

    /// Checks that every file of a recording with this configuration has a path that the system
    /// takes, makes the folder, checks that files can be written into it and that its disk has
    /// kDiskReserveBytes free and the room held for the metadata, and clears what an earlier
    /// recording there left for a load to mistake for the new one's
    /// (TavRecordFolder::clearEarlierRecording); false with the reason, which names the path and
    /// the system's words. A refused start removes the folders that it made.
    static bool prepareFolder(const Config& config, QString& error, TavFolder* opened = nullptr);
    /// The files that a recording with this configuration writes, inside its folder, each in the
    /// longest form that its name takes.
    static QStringList recordingFiles(const Config& config);
    /// The area with its width and height rounded up to even numbers.
    static QRect makeEvenRect(const QRect& area);

    /// Pause and stop may serve events while the sound settles (they wait for the microphone's
    /// file). A start or pause that comes in meanwhile is ignored. A stop that comes in meanwhile,
    /// inside a pause or inside another stop, ends the recording there and then: it returns with
    /// the folder written, and the call that it came in during finds nothing left to do.
    void start();
    void pause();
    void stop();
    /// True while a pause or stop of this manager waits and serves events.
    bool isBusy() const { return mDepth > 0; }
    /// Deletes the manager; the folder of a running recording is written before this returns.
    /// While the manager is busy, it deletes itself once the running call has returned.
    void deleteWhenIdle();
    /// Lets the screen track free its capture objects; the frame index stays until it is written.
    void releaseResources();
    void updateRecordArea(const QRect& area);

    TavRecordKeyboardTrack* keyboardTrack() const;
    TavRecordMouseTrack* mouseTrack() const;
    QList<TavRecordTrackThreadWrap*> threadWraps() const { return mWraps; }
    int frameCount() const { return mFrameCount; }
    bool isRecording() const { return mRecording; }
    /// What went wrong with the last recording: the disk filled, or a file of the folder was not
    /// written whole at stop. Empty when the folder is whole.
    QString fault() const { return mFault; }

signals:
    /// The recording stopped by itself, its files written: the disk fell below kDiskReserveBytes,
    /// or it reached the most frames that a recording holds (TavFrameIndexFile::kMaxEntries).
    void sigStoppedByItself(const QString& message);

private slots:
    void onSpaceCheck();

private:
    void createRecordTracks();
    /// A tick of the clock, on the clock's thread (frame 0 on this one, as the clock starts).
    void onRecordTick(std::int64_t frame);
    /// After a pause or stop of the clock: the frames of the recorded time, ticked or not.
    void countClockFrames();
    /// The clock has handed out the most frames that a recording holds.
    void onFrameLimit();
    /// Stops the tracks, keeps message as the fault and tells it; may delete the manager.
    void stopByItself(const QString& message);
    TavRecordScreenTrack* screenTrack() const;
    /// The work of stop, inside a call that counts as busy. A stop that comes in while this one
    /// waits for the sound (at its start or at its end) does the rest of it.
    void stopTracks();
    /// A deletion asked for while a call was busy, once the outermost call has returned.
    void afterCall();
    bool saveManagerMetadata(qint64 durationMs);
    /// The files that stop wrote that are missing or not whole.
    QStringList incompleteFiles() const;

    QRect mArea;
    /// The area's size as asked for, before it was made even.
    QSize mAskedSize;
    /// The ratios of the screen that the recording starts on: those the video is captured at,
    /// whatever the monitors do later.
    double mPixelRatio = 1.0;
    double mDevicePixelRatio = 1.0;
    Config mConfig;
    TavFrameClock* mClock;
    QTimer* mSpaceCheck;
    /// The recording folder, held from construction to the end: every file is made through it.
    TavFolder mFiles;
    TavDiskReserve mStopReserve;
    QString mFault;
    QList<TavRecordTrackThreadWrap*> mWraps;
    TavRecordVoiceTrack* mVoice = nullptr;
    bool mRecording = false;
    bool mPaused = false;
    bool mStopping = false;
    bool mTracksStopped = false; ///< by the stop that runs now
    qint64 mStopDuration = 0;
    int mDepth = 0;
    bool mDeleteAsked = false;
    /// Written by the clock's thread while it runs, read by the creator's.
    std::atomic<int> mFrameCount{0};
    /// Set by the clock's thread once it has asked for the stop at the frame limit.
    std::atomic<bool> mFrameLimitTold{false};
};
