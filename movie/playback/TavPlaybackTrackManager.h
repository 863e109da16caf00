#pragma once

#include "movie/TavMovieExport.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;
class QTimer;
class TavPlaybackCountdownTrack;
class TavPlaybackTrack;
class TavPlaybackVoiceTrack;

/// A recording folder as playback tracks (screen, mouse, voice, countdown, keyboard, in paint
/// order) that are brought to a logic frame and painted into one picture. Also carries a
/// playback engine on the monotonic clock, which nothing in the library starts. GUI thread only.
/// The recorder lends it to the host (TavMultiTrackRecorder::playbackManager()), which may read it,
/// connect to its signals and set the dynamic property "trackDataDir"; the recorder owns it.
class TAVMOVIE_EXPORT TavPlaybackTrackManager : public QObject {
    Q_OBJECT
public:
    enum State { Playing = 0, Paused = 1, Stopped = 2 };
    static constexpr int kDefaultFps = 25;

    TavPlaybackTrackManager(const QString& folder, bool hardwareAcceleration, QObject* parent);
    ~TavPlaybackTrackManager() override;

    bool loadManagerMetadata();
    void setupPlaybackTracks();
    void analyzeTrackFrameCounts();

    int currentFrame() const { return mCurrentFrame; }
    int totalFrames() const { return mTotalFrames; }
    QRect recordArea() const { return mRecordArea; }
    int fps() const { return mFps; }
    double speed() const { return mSpeed; }
    qint64 duration() const { return mDuration; }
    int state() const { return mState; }
    double pixelRatio() const { return mPixelRatio; }
    double devicePixelRatio() const { return mDevicePixelRatio; }
    QString folder() const { return mFolder; }
    /// Why the folder cannot be exported although it loaded: it has no metadata, and so holds no
    /// recording or one that never reached its stop, or its frame index counts more frames than
    /// a recording holds. Empty otherwise.
    QString folderError() const { return mLoadError.isEmpty() ? mFolderError : mLoadError; }
    /// Why the folder's recording is none to load at all: it holds no picture (its screen could
    /// not be captured), or its metadata gives a duration that no recording has (below 0, or
    /// longer than the most frames that a recording holds). Empty otherwise.
    QString loadError() const { return mLoadError; }
    const QList<TavPlaybackTrack*>& tracks() const { return mTracks; }
    TavPlaybackVoiceTrack* voiceTrack() const;
    template <typename T> T* findTrack() const {
        for (TavPlaybackTrack* track : mTracks) {
            if (T* found = qobject_cast<T*>(track))
                return found;
        }
        return nullptr;
    }

    void setExportFrame(int frame);
    void paintTracks(QPainter* painter);
    void renderFrame(int frame, bool withScreen, bool notify);
    void seek(int frame);
    void seekToFrame(int frame, bool force);
    void pause();
    /// Has the screen decode these logic frames ahead, in this order (an export's plan), and
    /// starts the click effects afresh: what an export shows does not depend on what was shown before.
    void prepareFrames(const QVector<int>& logicFrames);
    /// Ends what prepareFrames started.
    void finishFrames();

    /// Starts the playback clock from the current frame; nothing in the library calls it.
    void play();

signals:
    void sigFrameChanged(int frame);
    void sigPlaybackStopped();
    void sigPlaybackStarted();
    void sigPlaybackPaused();
    void sigPlaybackSpeedChanged(double speed);

private:
    void onPlaybackTick();

    QString mFolder;
    QString mFolderError;
    QString mLoadError;
    QList<TavPlaybackTrack*> mTracks;
    TavPlaybackCountdownTrack* mCountdown = nullptr;
    int mState = Stopped;
    QTimer* mClock;
    QRect mRecordArea;
    int mCurrentFrame = 0;
    int mTotalFrames = 0;
    int mFps = kDefaultFps;
    double mSpeed = 1.0;
    qint64 mDuration = 0;
    bool mScreen = true;
    bool mMouse = true;
    bool mKeyboard = false;
    bool mSystemAudio = false;
    bool mMicrophone = false;
    double mPixelRatio = 1.0;
    double mDevicePixelRatio = 1.0;
    qint64 mClockBase = 0;
    int mPausedFrame = -1;
    bool mCountdownVisible = true;
    bool mHardwareAcceleration = false;
    bool mAnalysed = false;
};
