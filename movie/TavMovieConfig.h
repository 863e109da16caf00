#pragma once

#include "movie/TavMovieExport.h"

#include <QColor>
#include <QFont>
#include <QString>

/// The host's settings back end. The library binds fields of gTavMovieConfig to keys and sets
/// values by key; after a set call returns, the bound field already holds the new value.
/// The host's back end is built for these ten operations in this slot order: the slots that the
/// library never calls keep their places, and no virtual destructor comes before them. The library
/// never deletes the back end.
class TAVMOVIE_EXPORT TavConfigIO {
public:
    virtual void bindFont(const QString& key, QFont* field) = 0;
    virtual void bindString(const QString& key, QString* field) = 0;
    virtual void bindColor(const QString& key, QColor* field) = 0;
    virtual void bindBool(const QString& key, bool* field) = 0;
    virtual void bindInt(const QString& key, int* field) = 0;
    virtual void setFont(const QString& key, const QFont& value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setColor(const QString& key, const QColor& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, int value) = 0;

protected:
    ~TavConfigIO() = default;
};

/// Every recording, playback and export setting. The host reads the exported instance field by
/// field, so the order and types of the fields are fixed.
struct TAVMOVIE_EXPORT TavMovieConfig {
    bool playbackMouseEnable = true;
    int playbackMouseShowActionButton = 7; ///< bits: 1 left, 2 right, 4 middle
    bool playbackMouseShowWheel = true;
    QColor playbackMouseColor = QColor(QStringLiteral("#3388ff"));
    int playbackMouseSize = 15;
    int hostInt1 = 1;
    int hostInt2 = 1;
    bool hostFlag1 = true;
    int playbackKeyboardShowKeyType = 14; ///< bits: 1 characters, 2 other keys, 4 modifiers, 8 combinations
    int playbackKeyboardMaxContinueChar = 5;
    int playbackKeyboardKeepTime = 2;
    int playbackKeyboardDisplayPos = 2;
    int playbackKeyboardFontSizePx = 22;
    QColor playbackKeyboardFontColor = QColor(255, 255, 255, 255);
    QColor playbackKeyboardBgColor = QColor(0, 0, 0, 200);
    int playbackKeyboardHistoryFontSize = 2;
    int playbackKeyboardMaxHistoryCount = 5;
    QFont playbackKeyboardFont = QFont();
    bool playbackProgressEnable = false;
    int playbackProgressDisplayMode = 0; ///< 0 text, 1 progress bar
    QColor playbackProgressFgColor = QColor(51, 136, 255, 200);
    QColor playbackProgressBgColor = QColor(51, 136, 255, 120);
    int playbackProgressSize = 16;
    int playbackProgressRound = 0;
    int playbackProgressGapTime = 41;
    int playbackAudioSystemVolume = 100;
    bool playbackAudioSystemMuted = false;
    bool playbackAudioSystemEnabled = true;
    int playbackAudioSystemGain = 100;
    int playbackAudioMicrophoneVolume = 100;
    bool playbackAudioMicrophoneMuted = false;
    bool playbackAudioMicrophoneEnabled = true;
    int playbackAudioMicrophoneGain = 100;
    int playbackEncodeFormat = 0; ///< 0 MP4, 1 GIF, 2 APNG, 3 WEBP
    int recordDelay = 0;
    int recordFps = 24;
    bool recordKeyboard = true;
    bool recordMouse = true;
    bool recordSystemAudio = true;
    bool recordMicrophone = true;
    bool recordDontShowRecordingWarning = false;
    int recordToolbarDisplayType = 0;
    bool recordEnableHardwareAcceleration = false;
    int recordMode = 0;    ///< 0 normal, 1 quick
    int exportQuality = 1; ///< 0 economy, 1 standard, 2 original
    int hostInt3 = 90;
    int hostInt4 = 30;
    int hostInt5 = 30;
    int encodeGifPlayLoop = 0;
    bool encodeExitRecordAfterEncode = false;
};

TAVMOVIE_EXPORT extern TavMovieConfig gTavMovieConfig;
/// The back end given to TavMovieConfigInit; not owned.
TAVMOVIE_EXPORT extern TavConfigIO* gTavMovieConfigIO;

/// Keeps io and binds every keyed field of gTavMovieConfig to it. A null io is only stored.
TAVMOVIE_EXPORT void TavMovieConfigInit(TavConfigIO* io);
/// "mp4", "apng", "webp" or "gif" for the export format.
TAVMOVIE_EXPORT QString TavMovieFormatSuffix();
