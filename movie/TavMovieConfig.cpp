#include "movie/TavMovieConfig.h"

TavMovieConfig gTavMovieConfig;
TavConfigIO* gTavMovieConfigIO = nullptr;

void TavMovieConfigInit(TavConfigIO* io) {
    gTavMovieConfigIO = io;
    if (!io)
        return;
    TavMovieConfig& c = gTavMovieConfig;
    const auto b = [io](const char* key, bool* field) { io->bindBool(QString::fromLatin1(key), field); };
    const auto i = [io](const char* key, int* field) { io->bindInt(QString::fromLatin1(key), field); };
    const auto k = [io](const char* key, QColor* field) { io->bindColor(QString::fromLatin1(key), field); };
    b("TavMovie.playback.progress.enable", &c.playbackProgressEnable);
    i("TavMovie.playback.progress.displayMode", &c.playbackProgressDisplayMode);
    k("TavMovie.playback.progress.fgColor", &c.playbackProgressFgColor);
    k("TavMovie.playback.progress.bgColor", &c.playbackProgressBgColor);
    i("TavMovie.playback.progress.size", &c.playbackProgressSize);
    i("TavMovie.playback.progress.round", &c.playbackProgressRound);
    i("TavMovie.playback.progress.gapTime", &c.playbackProgressGapTime);
    b("TavMovie.playback.mouse.enable", &c.playbackMouseEnable);
    i("TavMovie.playback.mouse.showActionButton", &c.playbackMouseShowActionButton);
    b("TavMovie.playback.mouse.showWheel", &c.playbackMouseShowWheel);
    k("TavMovie.playback.mouse.color", &c.playbackMouseColor);
    i("TavMovie.playback.mouse.size", &c.playbackMouseSize);
    i("TavMovie.playback.keyboard.showKeyType", &c.playbackKeyboardShowKeyType);
    i("TavMovie.playback.keyboard.maxContinueChar", &c.playbackKeyboardMaxContinueChar);
    i("TavMovie.playback.keyboard.keepTime", &c.playbackKeyboardKeepTime);
    i("TavMovie.playback.keyboard.displayPos", &c.playbackKeyboardDisplayPos);
    i("TavMovie.playback.keyboard.fontSizePx", &c.playbackKeyboardFontSizePx);
    k("TavMovie.playback.keyboard.fontColor", &c.playbackKeyboardFontColor);
    k("TavMovie.playback.keyboard.bgColor", &c.playbackKeyboardBgColor);
    i("TavMovie.playback.keyboard.historyFontSize", &c.playbackKeyboardHistoryFontSize);
    i("TavMovie.playback.keyboard.maxHistoryCount", &c.playbackKeyboardMaxHistoryCount);
    io->bindFont(QStringLiteral("TavMovie.playback.keyboard.font"), &c.playbackKeyboardFont);
    i("TavMovie.playback.encodeFormat", &c.playbackEncodeFormat);
    i("TavMovie.playback.audio.system.volume", &c.playbackAudioSystemVolume);
    b("TavMovie.playback.audio.system.muted", &c.playbackAudioSystemMuted);
    b("TavMovie.playback.audio.system.enabled", &c.playbackAudioSystemEnabled);
    i("TavMovie.playback.audio.system.gain", &c.playbackAudioSystemGain);
    i("TavMovie.playback.audio.microphone.volume", &c.playbackAudioMicrophoneVolume);
    b("TavMovie.playback.audio.microphone.muted", &c.playbackAudioMicrophoneMuted);
    b("TavMovie.playback.audio.microphone.enabled", &c.playbackAudioMicrophoneEnabled);
    i("TavMovie.playback.audio.microphone.gain", &c.playbackAudioMicrophoneGain);
    i("TavMovie.record.delay", &c.recordDelay);
    i("TavMovie.record.fps", &c.recordFps);
    b("TavMovie.record.keyboard", &c.recordKeyboard);
    b("TavMovie.record.mouse", &c.recordMouse);
    b("TavMovie.record.recordSystemAudio", &c.recordSystemAudio);
    b("TavMovie.record.recordMicrophone", &c.recordMicrophone);
    b("TavMovie.record.dontShowRecordingWarning", &c.recordDontShowRecordingWarning);
    i("TavMovie.record.recordToolbarDisplayType", &c.recordToolbarDisplayType);
    b("TavMovie.record.enableHardwareAcceleration", &c.recordEnableHardwareAcceleration);
    i("TavMovie.record.recordMode", &c.recordMode);
    i("TavMovie.encode.gif.playLoop", &c.encodeGifPlayLoop);
    b("TavMovie.encode.exitRecordAfterEncode", &c.encodeExitRecordAfterEncode);
}

QString TavMovieFormatSuffix() {
    switch (gTavMovieConfig.playbackEncodeFormat) {
    case 0:
        return QStringLiteral("mp4");
    case 2:
        return QStringLiteral("apng");
    case 3:
        return QStringLiteral("webp");
    default:
        return QStringLiteral("gif");
    }
}
