/*
 * Finds the sound files of up to two sources, system audio and microphone, loads a player for each
 * and keeps both at one playback position in milliseconds. The constructor picks and loads the
 * files; after that, setFrame turns a frame into a time and setPosition seeks the players. While
 * they play, position reports come back through the two slots and update mPosition, with system
 * audio leading whenever it is usable. Since every seek can cause a report of its own, a skip flag
 * per source makes the slot drop the next one.
 */
#include "movie/playback/TavPlaybackVoiceTrack.h"

#include "movie/audio/TavAmplifiedAudioPlayer.h"
#include "movie/audio/TavWavMerge.h"
#include "movie/format/TavRecordFolder.h"
#include "platform/utils/TavFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {
// A smaller move than this is no seek. It lets the regular frame updates during playback pass
// without interrupting players that are already about there.
constexpr qint64 kPositionSlackMs = 50;
// The window, counted from the position where both players were restarted, in which their drift
// may be corrected; both ends are included.
constexpr qint64 kSyncWindowStartMs = 120;
constexpr qint64 kSyncWindowEndMs = 600;
constexpr qint64 kSyncDriftMs = 250;
constexpr int kTrackFps = 25;
constexpr int kChangeFps = 30;
} // namespace

QString TavPlaybackVoiceTrack::newestFile(const QString& folder, const QString& pattern) {
    // QDir::Time sorts the latest modification first, so the first name is the newest file.
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Time);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.first();
}

QString TavPlaybackVoiceTrack::soundFile(const QString& folder, const QString& prefix) {
    static const QRegularExpression segmentName(QStringLiteral("^(.*)_part(\\d+)\\.wav$"));
    // The newest file belongs to the newest recording: its whole file when there is one, else its
    // segments. An older recording's file beside them would be another recording's sound.
    const QDir dir(folder);
    // A link is no sound of the folder's: it leads elsewhere.
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("*.wav")}, QDir::Files | QDir::NoSymLinks, QDir::Time);
    if (names.isEmpty())
        return QString();
    const QRegularExpressionMatch newest = segmentName.match(names.first());
    // A newest file without a segment number is itself the whole file of the newest recording.
    if (!newest.hasMatch())
        return dir.filePath(names.first());
    const QString base = newest.captured(1);
    // Also keeps a recording that was joined earlier from being joined again when its segments are
    // still there.
    if (names.contains(base + QStringLiteral(".wav")))
        return dir.filePath(base + QStringLiteral(".wav"));
    // Keyed by number, so the parts come out in recording order: 2 before 10, where sorting by
    // name would put "_part10" before "_part2". It holds at least one entry, because the newest
    // file matched the pattern, so paths.first() below is valid.
    QMap<int, QString> segments;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = segmentName.match(name);
        if (match.hasMatch() && match.captured(1) == base)
            segments.insert(match.captured(2).toInt(), dir.filePath(name));
    }
    // A full disk at stop kept the sound in its segments: they are joined now, when there may be
    // room; else the first plays, which at least starts with the recording.
    const QStringList paths = segments.values();
    const QString target = dir.filePath(base + QStringLiteral(".wav"));
    const TavWavMerge::Texts& texts = prefix == TavRecordFolder::kMicrophonePrefix
                                          ? TavWavMerge::microphoneTexts()
                                          : TavWavMerge::systemAudioTexts();
    // Joined inside the folder itself, reached without following a link at its name: one that
    // another put there leads elsewhere.
    QString voiceName;
    const TavFolder voice = TavFolder::openParent(folder, voiceName).existingSub(voiceName);
    QStringList parts;
    for (const QString& path : paths)
        parts.append(QFileInfo(path).fileName());
    if (voice.isValid() && TavWavMerge::merge(voice, parts, base + QStringLiteral(".wav"), texts))
        return target;
    qWarning().noquote() << "The sound is still in segments; only the first plays:" << paths.first();
    return paths.first();
}

TavPlaybackVoiceTrack::TavPlaybackVoiceTrack(const QString& folder, bool systemAudioRecorded,
                                             bool microphoneRecorded)
    : TavPlaybackTrack(QStringLiteral("VoiceTrack"), folder)
    , mSystemEnabled(systemAudioRecorded)
    , mMicrophoneEnabled(microphoneRecorded) {
    // A source that was not recorded is never searched for: its path stays empty and it counts as
    // absent.
    if (systemAudioRecorded)
        mSystemPath = soundFile(folder, TavRecordFolder::kSystemAudioPrefix);
    if (microphoneRecorded)
        mMicrophonePath = soundFile(folder, TavRecordFolder::kMicrophonePrefix);
    const auto present = [](const QString& path) {
        // A file of zero bytes counts as absent, like a missing one.
        const QFileInfo info(path);
        return !path.isEmpty() && info.exists() && info.size() > 0;
    };
    mHasSystemAudio = present(mSystemPath);
    mHasMicrophone = present(mMicrophonePath);
    if (!mHasSystemAudio && !mHasMicrophone) {
        setErrorText(QStringLiteral("No audio WAV files found in: ") + folder);
        return;
    }
    if (mHasSystemAudio) {
        mSystemPlayer = loadPlayer(mSystemPath, "Failed to load system audio:");
        // A file that does not load makes its source absent too, so from here on the flag is true
        // exactly when there is a player.
        mHasSystemAudio = mSystemPlayer != nullptr;
        if (mSystemPlayer)
            connect(mSystemPlayer, &TavAmplifiedAudioPlayer::positionChanged, this,
                    &TavPlaybackVoiceTrack::onSystemAudioPositionChanged);
    }
    if (mHasMicrophone) {
        mMicrophonePlayer = loadPlayer(mMicrophonePath, "Failed to load microphone audio:");
        mHasMicrophone = mMicrophonePlayer != nullptr;
        if (mMicrophonePlayer)
            connect(mMicrophonePlayer, &TavAmplifiedAudioPlayer::positionChanged, this,
                    &TavPlaybackVoiceTrack::onMicrophonePositionChanged);
    }
}

TavPlaybackVoiceTrack::~TavPlaybackVoiceTrack() {
    resetPlayers();
}

TavAmplifiedAudioPlayer* TavPlaybackVoiceTrack::loadPlayer(const QString& path, const char* failure) {
    auto* player = new TavAmplifiedAudioPlayer(this);
    if (!player->load(path)) {
        qWarning().noquote() << failure << player->lastError();
        delete player;
        return nullptr;
    }
    player->setGain(1.0);
    player->setMuted(mOutputMuted);
    return player;
}

bool TavPlaybackVoiceTrack::hasSystemAudio() const {
    return mHasSystemAudio && mSystemEnabled;
}

bool TavPlaybackVoiceTrack::hasMicrophone() const {
    return mHasMicrophone && mMicrophoneEnabled;
}

void TavPlaybackVoiceTrack::setSystemAudioEnabled(bool enabled) {
    // Enabling sets the flag and no more: the player is neither started nor moved, and takes up
    // the position at the next seek in setPosition.
    mSystemEnabled = enabled;
    if ((!enabled || !mHasSystemAudio) && mSystemPlayer)
        mSystemPlayer->pause();
}

void TavPlaybackVoiceTrack::setMicrophoneEnabled(bool enabled) {
    mMicrophoneEnabled = enabled;
    if ((!enabled || !mHasMicrophone) && mMicrophonePlayer)
        mMicrophonePlayer->pause();
}

bool TavPlaybackVoiceTrack::usable(TavAmplifiedAudioPlayer* player) const {
    // Has to come first: without a system player, a null argument would equal mSystemPlayer and be
    // judged as system audio.
    if (!player)
        return false;
    if (player == mSystemPlayer)
        return mSystemEnabled && mHasSystemAudio && !mSystemMuted && mSystemVolume > 0;
    return mMicrophoneEnabled && mHasMicrophone && !mMicrophoneMuted && mMicrophoneVolume > 0;
}

// The player whose reports set the position: system audio before microphone, null when both are
// off, absent, muted or at zero volume.
TavAmplifiedAudioPlayer* TavPlaybackVoiceTrack::activePlayer() const {
    if (usable(mSystemPlayer))
        return mSystemPlayer;
    if (usable(mMicrophonePlayer))
        return mMicrophonePlayer;
    return nullptr;
}

void TavPlaybackVoiceTrack::setPosition(qint64 ms) {
    if (qAbs(ms - mPosition) < kPositionSlackMs)
        return;
    TavAmplifiedAudioPlayer* active = activePlayer();
    // Read before anything is paused, since a seek restarts only what was playing; a paused track
    // just moves.
    const bool resume = active && active->isPlaying();
    if (resume)
        pausePlayers();
    mPosition = ms;
    mSynced = false;
    if (mSystemPlayer && mSystemEnabled && mHasSystemAudio) {
        // Set before the seek, so that a report sent from within seek() is already dropped. Muted
        // sources are moved as well and are in place when they are heard again.
        mSkipSystemPosition = true;
        mSystemPlayer->seek(ms);
    }
    if (mMicrophonePlayer && mMicrophoneEnabled && mHasMicrophone) {
        mSkipMicrophonePosition = true;
        mMicrophonePlayer->seek(ms);
    }
    if (!resume)
        return;
    const bool both = usable(mSystemPlayer) && usable(mMicrophonePlayer);
    TavAmplifiedAudioPlayer* primary = both ? mSystemPlayer : activePlayer();
    TavAmplifiedAudioPlayer* secondary = both ? mMicrophonePlayer : nullptr;
    // Opens a new window for the drift correction, measured from here.
    mLastSyncPosition = mPosition;
    mSynced = false;
    if (secondary) {
        secondary->setPlaybackRate(mRate);
        secondary->play();
    }
    if (primary) {
        primary->setPlaybackRate(mRate);
        primary->play();
    }
}

void TavPlaybackVoiceTrack::pausePlayers() {
    if (mSystemPlayer)
        mSystemPlayer->pause();
    if (mMicrophonePlayer)
        mMicrophonePlayer->pause();
}

void TavPlaybackVoiceTrack::resetPlayers() {
    for (TavAmplifiedAudioPlayer* player : {mSystemPlayer, mMicrophonePlayer}) {
        if (player) {
            player->stop();
            player->unload();
        }
    }
    // Cleared after the players have stopped, so that no position reported while stopping remains.
    mPosition = 0;
    mLastFrame = -1;
}

void TavPlaybackVoiceTrack::onSystemAudioPositionChanged(qint64 ms) {
    if (mSkipSystemPosition) {
        mSkipSystemPosition = false;
        return;
    }
    TavAmplifiedAudioPlayer* active = activePlayer();
    // With no usable player, system audio still moves the position; the microphone's slot does not
    // do so.
    if (active == mSystemPlayer || !active)
        mPosition = ms;
    // Corrects the microphone at most once per restart, as mSynced stays set until the next seek.
    // Example: restarted at 4000, system audio reports 4200, which is 200 ms into the window. A
    // microphone at 3900 is 300 ms off and is moved to 4200; one at 4000 is 200 ms off and is left
    // alone.
    if (usable(mSystemPlayer) && usable(mMicrophonePlayer) && !mSynced) {
        const qint64 since = ms - mLastSyncPosition;
        if (since >= kSyncWindowStartMs && since <= kSyncWindowEndMs &&
            qAbs(ms - mMicrophonePlayer->position()) > kSyncDriftMs) {
            mSynced = true;
            mSkipMicrophonePosition = true;
            mMicrophonePlayer->seek(ms);
            mMicrophonePlayer->play();
        }
    }
}

void TavPlaybackVoiceTrack::onMicrophonePositionChanged(qint64 ms) {
    if (mSkipMicrophonePosition) {
        mSkipMicrophonePosition = false;
        return;
    }
    // While system audio is usable it leads, and the microphone's reports change nothing.
    if (activePlayer() == mMicrophonePlayer)
        mPosition = ms;
}

void TavPlaybackVoiceTrack::setFrame(int frame) {
    mLastFrame = frame;
    // Widened before multiplying, so large frame numbers do not overflow an int. Frame 50 gives
    // 2000 ms. Frames are 40 ms apart, less than the slack: from frame 10 (400 ms), frame 11 (440)
    // causes no seek and frame 12 (480) does.
    setPosition(qint64(frame) * 1000 / kTrackFps);
}

int TavPlaybackVoiceTrack::nextChangeFrame() {
    TavAmplifiedAudioPlayer* active = activePlayer();
    // A playing player is asked directly, because mPosition is only as recent as its last report.
    const qint64 position = active && active->isPlaying() ? active->position() : mPosition;
    return 1 + int(position * kChangeFps / 1000);
}
