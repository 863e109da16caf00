/*
 * Loads a recording folder into a list of tracks and drives them frame by frame, for live playback
 * or for export. The constructor reads the metadata, then builds the tracks that it enables; the
 * list's order is also the paint order. In playback a timer works out the frame that is due from a
 * clock base and moves the tracks to it, while the voice track gets positions in milliseconds from
 * seeks. Seek, play and the tick can each rewrite that base. Export calls prepareFrames, then
 * setExportFrame and paintTracks for each frame, then finishFrames, without the clock.
 */
#include "movie/playback/TavPlaybackTrackManager.h"

#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/playback/TavPlaybackCountdownTrack.h"
#include "movie/playback/TavPlaybackKeyboardTrack.h"
#include "movie/playback/TavPlaybackMouseTrack.h"
#include "movie/playback/TavPlaybackScreenTrack.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
// A seek during playback of at most this many frames leaves the clock base and the audio position
// alone, unless it is forced.
constexpr int kSeekSlackFrames = 2;
constexpr double kSkipScreenSpeed = 1.5;
constexpr int kClockIntervalMs = 10;
/// "TrackManager.meta" is a few hundred bytes; a larger file is not read whole.
constexpr qint64 kMaxMetaBytes = 1 << 20;
int gTickCounter = 0;

/// Playback keeps time on the monotonic clock, as the recording did.
qint64 monotonicMs() {
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}
} // namespace

TavPlaybackTrackManager::TavPlaybackTrackManager(const QString& folder, bool hardwareAcceleration,
                                                 QObject* parent)
    : QObject(parent)
    , mFolder(folder)
    , mClock(new QTimer)
    , mHardwareAcceleration(hardwareAcceleration) {
    mClock->setInterval(kClockIntervalMs);
    connect(mClock, &QTimer::timeout, this, &TavPlaybackTrackManager::onPlaybackTick);
    loadManagerMetadata();
    setupPlaybackTracks();
}

TavPlaybackTrackManager::~TavPlaybackTrackManager() {
    if (mState == Playing)
        mClock->stop();
    for (TavPlaybackTrack* track : mTracks) {
        if (auto* screen = qobject_cast<TavPlaybackScreenTrack*>(track))
            screen->release();
        else if (auto* voice = qobject_cast<TavPlaybackVoiceTrack*>(track))
            voice->resetPlayers();
    }
    mClock->stop();
    mState = Stopped;
    // The countdown track is also in mTracks, which owns it, so this pointer is just cleared and
    // qDeleteAll frees the object once.
    mCountdown = nullptr;
    qDeleteAll(mTracks);
    mTracks.clear();
    delete mClock;
}

// Returns false before changing any setting when the file cannot be opened or parsed, so the
// tracks are then built from the members' initial values. mFolderError is set when the folder
// holds an interrupted recording or has no metadata file; a file that does not parse brings just a
// log line.
bool TavPlaybackTrackManager::loadManagerMetadata() {
    const QString path = TavRecordFolder::join(mFolder, TavRecordFolder::kMetaFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot open manager metadata:" << path;
        // The metadata is written last, at the stop: without it the tracks' files, whatever
        // they hold, are not a whole recording.
        if (TavRecordFolder::holdsInterruptedRecording(mFolder))
            mFolderError =
                QStringLiteral("%1 holds an interrupted recording: it has no %2, which a recording "
                               "writes when it stops")
                    .arg(mFolder, TavRecordFolder::kMetaFile);
        else if (!file.exists())
            mFolderError = QStringLiteral("%1 holds no recording: it has no %2")
                               .arg(mFolder, TavRecordFolder::kMetaFile);
        return false;
    }
    TavRecordMeta meta;
    if (file.size() > kMaxMetaBytes || !TavRecordMeta::fromBytes(file.readAll(), meta)) {
        qWarning() << "Invalid manager metadata format";
        return false;
    }
    mRecordArea = meta.recordArea;
    // A rate of 0 or less cannot time anything: the default stands in.
    mFps = meta.fps > 0 ? meta.fps : kDefaultFps;
    const auto ratio = [](double value) { return std::isfinite(value) && value > 0 ? value : 1.0; };
    mPixelRatio = ratio(meta.pixelRatio);
    mDevicePixelRatio = ratio(meta.devicePixelRatio);
    if (!meta.hasDuration)
        qWarning()
            << "[TavPlaybackTrackManager::loadManagerMetadata] No recording duration found in metadata";
    mDuration = meta.hasDuration ? meta.duration : 0;
    // A duration that no recording has would spread its frames over nothing or over years.
    const qint64 longest = TavRecordMeta::longestDurationMs(mFps);
    // A refused duration is reported in mLoadError, but loading goes on; with 0 in its place,
    // seekToFrame sends the audio to position 0.
    if (mDuration < 0 || mDuration > longest) {
        mLoadError =
            QStringLiteral("%1 gives a duration of %2 ms, which no recording has: a recording "
                           "at %3 fps lasts from 0 to %4 ms")
                .arg(path, QString::number(mDuration), QString::number(mFps), QString::number(longest));
        qWarning().noquote() << mLoadError;
        mDuration = 0;
    }
    mScreen = meta.screenTrack;
    mMouse = meta.mouseTrack;
    mKeyboard = meta.keyboardTrack;
    mSystemAudio = meta.systemAudio;
    mMicrophone = meta.microphoneAudio;
    return true;
}

// The order of the steps matters. Tracks are painted in list order, so the screen lies at the
// bottom and the keyboard on top. The frame count comes from the screen track and is needed by the
// keyboard track, which is why analyzeTrackFrameCounts runs between them, after the countdown that
// it also sets up.
void TavPlaybackTrackManager::setupPlaybackTracks() {
    if (mScreen) {
        const QString path = TavRecordFolder::join(mFolder, TavRecordFolder::kScreenFolder);
        if (QDir(path).exists()) {
            auto* screen = new TavPlaybackScreenTrack(mDevicePixelRatio, path, mHardwareAcceleration);
            if (!screen->errorText().isEmpty()) {
                qCritical().noquote() << "Screen track creation failed:" << screen->errorText();
                // A frame index longer than any recording is no damage to play around.
                if (screen->indexTooLong())
                    mFolderError = screen->errorText();
                // An earlier complaint about the duration is kept; the first reason stands.
                if (screen->holdsNoPicture() && mLoadError.isEmpty())
                    mLoadError = screen->errorText();
                delete screen;
            } else {
                mTracks.append(screen);
            }
        } else {
            qWarning() << "[TavPlaybackTrackManager::setupPlaybackTracks] Screen track enabled but directory "
                          "not found:"
                       << path;
        }
    }
    if (mMouse) {
        const QString path = TavRecordFolder::join(mFolder, TavRecordFolder::kMouseFolder);
        if (QDir(path).exists()) {
            auto* mouse = new TavPlaybackMouseTrack(path);
            mouse->setPixelRatio(mPixelRatio);
            mouse->setRecordArea(mRecordArea.size());
            mTracks.append(mouse);
        } else {
            qWarning() << "[TavPlaybackTrackManager::setupPlaybackTracks] Mouse track enabled but directory "
                          "not found:"
                       << path;
        }
    }
    if (mSystemAudio || mMicrophone) {
        const QString path = TavRecordFolder::join(mFolder, TavRecordFolder::kVoiceFolder);
        if (QDir(path).exists()) {
            auto* voice = new TavPlaybackVoiceTrack(path, mSystemAudio, mMicrophone);
            voice->setSystemAudioEnabled(mSystemAudio);
            voice->setMicrophoneEnabled(mMicrophone);
            mTracks.append(voice);
        } else {
            qWarning() << "[TavPlaybackTrackManager::setupPlaybackTracks] Voice track enabled but directory "
                          "not found:"
                       << path;
        }
    }
    mCountdown = new TavPlaybackCountdownTrack(mFolder);
    mCountdown->setVisible(mCountdownVisible);
    mCountdown->setPixelRatio(mPixelRatio);
    mTracks.append(mCountdown);
    analyzeTrackFrameCounts();
    if (mKeyboard) {
        auto* keyboard = new TavPlaybackKeyboardTrack(
            TavRecordFolder::join(mFolder, TavRecordFolder::kKeyboardFolder), mTotalFrames, mPixelRatio);
        if (!keyboard->errorText().isEmpty()) {
            qCritical() << "[TavPlaybackTrackManager::setupPlaybackTracks] Keyboard track creation failed:"
                        << keyboard->errorText();
            delete keyboard;
        } else {
            mTracks.append(keyboard);
        }
    }
}

// Each path ends with at least 1 frame, so frame 0 passes the range checks of seekToFrame and
// setExportFrame even without a screen track. A second call returns at once.
void TavPlaybackTrackManager::analyzeTrackFrameCounts() {
    if (mAnalysed)
        return;
    if (!mScreen) {
        qWarning() << "[TavPlaybackTrackManager::analyzeTrackFrameCounts] Screen track disabled, cannot "
                      "determine frame count";
        mTotalFrames = 1;
    } else if (auto* screen = findTrack<TavPlaybackScreenTrack>()) {
        mTotalFrames = screen->logicFrameCount();
        if (mTotalFrames <= 0) {
            qWarning() << "[TavPlaybackTrackManager::analyzeTrackFrameCounts] Screen track has no logic "
                          "frames, using fallback";
            mTotalFrames = 1;
        }
    } else {
        qCritical()
            << "[TavPlaybackTrackManager::analyzeTrackFrameCounts] No screen track found in tracks list";
        mTotalFrames = 1;
    }
    if (mCountdown) {
        mCountdown->setTotalFrames(mTotalFrames);
        mCountdown->setFps(mFps);
        mCountdown->setVideoRect(mRecordArea);
    }
    mAnalysed = true;
}

TavPlaybackVoiceTrack* TavPlaybackTrackManager::voiceTrack() const {
    return findTrack<TavPlaybackVoiceTrack>();
}

// Moves the tracks without touching the clock or emitting a signal, and skips the voice track. A
// frame out of range is ignored, and the tracks then keep their former frame.
void TavPlaybackTrackManager::setExportFrame(int frame) {
    if (frame < 0 || frame >= mTotalFrames)
        return;
    mCurrentFrame = frame;
    for (TavPlaybackTrack* track : mTracks) {
        if (!qobject_cast<TavPlaybackVoiceTrack*>(track))
            track->setFrame(frame);
    }
}

void TavPlaybackTrackManager::paintTracks(QPainter* painter) {
    if (!painter)
        return;
    for (TavPlaybackTrack* track : mTracks) {
        if (track->isVisible())
            track->paint(painter);
    }
}

// With withScreen false the screen track keeps its last picture while the others move on, which
// saves a decode.
void TavPlaybackTrackManager::renderFrame(int frame, bool withScreen, bool notify) {
    for (TavPlaybackTrack* track : mTracks) {
        if (qobject_cast<TavPlaybackVoiceTrack*>(track))
            continue;
        if (qobject_cast<TavPlaybackScreenTrack*>(track) && !withScreen)
            continue;
        track->setFrame(frame);
    }
    if (notify)
        emit sigFrameChanged(frame);
}

void TavPlaybackTrackManager::seek(int frame) {
    seekToFrame(frame, false);
}

void TavPlaybackTrackManager::seekToFrame(int frame, bool force) {
    if (frame < 0 || frame >= mTotalFrames)
        return;
    int distance = std::abs(frame - mCurrentFrame);
    if (mState == Paused && mPausedFrame >= 0)
        distance = std::abs(frame - mPausedFrame);
    mCurrentFrame = frame;
    const bool far = force || distance > kSeekSlackFrames;
    // Backdates the clock so that the frame is due right now. Frame 60 at 30 fps and speed 2 puts
    // the base 1000 ms back, from which the tick computes 30 * 1000 * 2 / 1000 = 60 again.
    if (far && mState == Playing)
        mClockBase = monotonicMs() - qint64(double(frame) / mFps * 1000 / mSpeed);
    // The share of the frames becomes the same share of the duration: frame 150 of 300 in 10000 ms
    // gives 5000 ms.
    const qint64 audio =
        mDuration > 0 && mTotalFrames > 0 ? qint64(double(frame) / mTotalFrames * mDuration) : 0;
    if (far || mState == Paused) {
        for (TavPlaybackTrack* track : mTracks) {
            if (auto* voice = qobject_cast<TavPlaybackVoiceTrack*>(track))
                voice->setPosition(audio);
        }
    }
    renderFrame(frame, true, true);
}

void TavPlaybackTrackManager::pause() {
    if (mState != Playing)
        return;
    mClock->stop();
    mState = Paused;
    if (mCountdown)
        mCountdown->setPlaying(false);
    mPausedFrame = mCurrentFrame;
    for (TavPlaybackTrack* track : mTracks) {
        if (auto* voice = qobject_cast<TavPlaybackVoiceTrack*>(track))
            voice->pausePlayers();
    }
    if (auto* mouse = findTrack<TavPlaybackMouseTrack>())
        mouse->resetEffects();
    emit sigPlaybackPaused();
}

// Resumes from mCurrentFrame, which is the frame of the pause, of the last seek or, after the end,
// 0. The base is computed afresh, so time spent paused does not count.
void TavPlaybackTrackManager::play() {
    if (mState == Playing)
        return;
    mState = Playing;
    mClockBase = monotonicMs() - qint64(double(mCurrentFrame) / mFps * 1000 / mSpeed);
    if (mCountdown)
        mCountdown->setPlaying(true);
    mClock->start();
}

void TavPlaybackTrackManager::onPlaybackTick() {
    if (mState != Playing)
        return;
    const qint64 now = monotonicMs();
    const qint64 elapsed = now - mClockBase;
    qint64 target = std::max<qint64>(0, qint64(double(qint64(mFps) * elapsed) * mSpeed / 1000.0));
    target = std::min<qint64>(target, mTotalFrames - 1);
    // A late tick advances by one frame and moves the base instead of jumping. With frame 10 shown
    // and 14 due, it shows 11 and makes 11 the frame due now, so playback slows down rather than
    // leave out logic frames.
    if (target - mCurrentFrame > 1) {
        target = mCurrentFrame + 1;
        mClockBase = now - qint64(double(target) / mFps / mSpeed * 1000.0);
    }
    // Many ticks change nothing: at 30 fps and speed 1 a frame lasts about 33 ms, while the timer
    // fires every 10.
    if (target != mCurrentFrame) {
        ++gTickCounter;
        // The cast drops the fraction: speed 1.6 gives 1 and skips nothing, speed 2 moves the
        // screen on every second change, and 3.9 on every third.
        const int divisor = mSpeed > kSkipScreenSpeed ? std::max(1, int(mSpeed)) : 1;
        mCurrentFrame = int(target);
        renderFrame(int(target), gTickCounter % divisor == 0, true);
    }
    // The last frame gets its full time too. With 300 frames at 30 fps and speed 1 it is due at
    // about 9967 ms, and playback ends at 10000 ms.
    if (mCurrentFrame >= mTotalFrames - 1 && elapsed >= mTotalFrames * 1000.0 / (mFps * mSpeed)) {
        mClock->stop();
        mState = Stopped;
        if (mCountdown)
            mCountdown->setPlaying(false);
        for (TavPlaybackTrack* track : mTracks) {
            if (auto* voice = qobject_cast<TavPlaybackVoiceTrack*>(track))
                voice->pausePlayers();
        }
        // Has to come before setFrame(0), or the mouse track would still remember the clicks it
        // handled up to the end.
        if (auto* mouse = findTrack<TavPlaybackMouseTrack>())
            mouse->resetEffects();
        mCurrentFrame = 0;
        for (TavPlaybackTrack* track : mTracks) {
            if (auto* voice = qobject_cast<TavPlaybackVoiceTrack*>(track)) {
                voice->setPosition(0);
            } else if (auto* screen = qobject_cast<TavPlaybackScreenTrack*>(track)) {
                // The screen returns to the start with a fresh decoder; when none can be opened,
                // its last picture stays.
                if (screen->reinitDecoder())
                    screen->setFrame(0);
            } else {
                track->setFrame(0);
            }
        }
        emit sigFrameChanged(0);
        if (auto* keyboard = findTrack<TavPlaybackKeyboardTrack>())
            keyboard->reset();
        emit sigPlaybackStopped();
    }
}

// Call this before the setExportFrame calls of an export, with the frames in the order in which
// they will be set. Clearing the mouse effects keeps leftovers of earlier frames out of the first
// picture.
void TavPlaybackTrackManager::prepareFrames(const QVector<int>& logicFrames) {
    if (auto* mouse = findTrack<TavPlaybackMouseTrack>())
        mouse->resetEffects();
    if (auto* screen = findTrack<TavPlaybackScreenTrack>())
        screen->startReadAhead(logicFrames);
}

// Ends the decoding thread once the prepared frames are done. Without this call the thread object
// and its queued pictures stay until the next prepareFrames, a decoder rebuild or destruction.
void TavPlaybackTrackManager::finishFrames() {
    if (auto* screen = findTrack<TavPlaybackScreenTrack>())
        screen->stopReadAhead();
}
