#pragma once

#include <QDateTime>
#include <QString>

/// The names inside a recording folder. Paths are the folder text, "/" and the name.
namespace TavRecordFolder {
inline const QString kMetaFile = QStringLiteral("TrackManager.meta");
/// Room held on the disk while recording, for the metadata (TavDiskReserve); gone after the stop.
inline const QString kStopReserveFile = QStringLiteral(".stop-reserve");
inline const QString kScreenFolder = QStringLiteral("Screen");
inline const QString kMouseFolder = QStringLiteral("Mouse");
inline const QString kKeyboardFolder = QStringLiteral("Keyboard");
inline const QString kVoiceFolder = QStringLiteral("Voice");
inline const QString kScreenVideo = QStringLiteral("screen_record.mp4");
inline const QString kFrameIndexFile = QStringLiteral("frame_indexes.dat");
inline const QString kMouseMovesFile = QStringLiteral("mousemoves-0.json");
inline const QString kMouseClicksFile = QStringLiteral("mouseclicks-0.json");
inline const QString kCursorFile = QStringLiteral("cursor.json");
inline const QString kCursorPictureFolder = QStringLiteral("cursors");
inline const QString kKeyLogFile = QStringLiteral("keyboard.keymeta");
inline const QString kSystemAudioPrefix = QStringLiteral("system_audio_");
inline const QString kMicrophonePrefix = QStringLiteral("microphone_");
inline const QString kTimeFormat = QStringLiteral("yyyyMMdd_hhmmss");

/// folder + "/" + name.
QString join(const QString& folder, const QString& name);
/// folder + "/" + prefix + the time in kTimeFormat + ".wav".
QString audioFile(const QString& folder, const QString& prefix, const QDateTime& time);
/// The segment file of a WAV file: its final ".wav" becomes "_part<number>.wav"; a path without
/// that suffix gets "_part<number>.wav" appended. Folder names are left alone.
QString segmentFile(const QString& wavPath, int number);
/// The picture of a cursor shape inside the mouse folder's "cursors" folder.
QString cursorPictureName(const QString& cursorId);
} // namespace TavRecordFolder
