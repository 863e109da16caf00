#pragma once

#include "movie/playback/TavPlaybackTrack.h"

class TavAmplifiedAudioPlayer;

/// The sound of a recording's "Voice" folder: which sources it has, one player for each, moved
/// to the playback position and kept in step with each other while both play. Draws nothing.
class TavPlaybackVoiceTrack : public TavPlaybackTrack {
    Q_OBJECT
public:
    /// Lets sources that the recording's metadata switched off count as absent from the start,
    /// whatever files an earlier recording left in the folder.
    TavPlaybackVoiceTrack(const QString& folder, bool systemAudioRecorded = true,
                          bool microphoneRecorded = true);
    ~TavPlaybackVoiceTrack() override;

    /// The newest "<prefix>*.wav" file of a folder (files only, by modification time); empty for none.
    static QString newestFile(const QString& folder, const QString& pattern);
    /// The sound file of one source (a file name prefix) in folder, the newest recording's: its
    /// whole file, else its segments (the disk was full when they were to be joined), joined now;
    /// when that fails again, the first segment. Playback and export both take this one.
    static QString soundFile(const QString& folder, const QString& prefix);

    bool hasSystemAudio() const;
    bool hasMicrophone() const;
    bool isSystemAudioMuted() const { return mSystemMuted; }
    bool isMicrophoneMuted() const { return mMicrophoneMuted; }
    double systemAudioVolume() const { return mSystemVolume; }
    double microphoneVolume() const { return mMicrophoneVolume; }
    QString systemAudioPath() const { return mSystemPath; }
    QString microphonePath() const { return mMicrophonePath; }

    void setSystemAudioEnabled(bool enabled);
    void setMicrophoneEnabled(bool enabled);
    void setPosition(qint64 ms);
    qint64 position() const { return mPosition; }
    void pausePlayers();
    void resetPlayers();

    TavAmplifiedAudioPlayer* microphonePlayer() const { return mMicrophonePlayer; }

    void setFrame(int frame) override;
    void paint(QPainter*) override {}
    int nextChangeFrame() override;

public slots:
    void onSystemAudioPositionChanged(qint64 ms);
    void onMicrophonePositionChanged(qint64 ms);

private:
    bool usable(TavAmplifiedAudioPlayer* player) const;
    TavAmplifiedAudioPlayer* activePlayer() const;
    TavAmplifiedAudioPlayer* loadPlayer(const QString& path, const char* failure);

    TavAmplifiedAudioPlayer* mSystemPlayer = nullptr;
    TavAmplifiedAudioPlayer* mMicrophonePlayer = nullptr;
    QString mSystemPath;
    QString mMicrophonePath;
    double mSystemVolume = 1.0;
    double mMicrophoneVolume = 1.0;
    bool mSystemMuted = false;
    bool mMicrophoneMuted = false;
    bool mOutputMuted = false;
    bool mSystemEnabled = true;
    bool mMicrophoneEnabled = true;
    double mRate = 1.0;
    int mLastFrame = -1;
    qint64 mPosition = 0;
    bool mHasSystemAudio = false;
    bool mHasMicrophone = false;
    bool mSkipSystemPosition = false;
    bool mSkipMicrophonePosition = false;
    qint64 mLastSyncPosition = 0;
    bool mSynced = false;
};
