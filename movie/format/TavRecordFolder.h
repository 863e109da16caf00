#pragma once

#include "platform/utils/TavFolder.h"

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
/// A screen video that players prefer to kScreenVideo; the recorder never writes one.
inline const QString kScreenVideoMkv = QStringLiteral("screen_record.mkv");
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
/// folder + "/" + prefix + the time in kTimeFormat, in ASCII digits whatever the language, + ".wav".
QString audioFile(const QString& folder, const QString& prefix, const QDateTime& time);
/// The segment file of a WAV file: its final ".wav" becomes "_part<number>.wav"; a path without
/// that suffix gets "_part<number>.wav" appended. Folder names are left alone.
QString segmentFile(const QString& wavPath, int number);
/// The picture of a cursor shape inside the mouse folder's "cursors" folder.
QString cursorPictureName(const QString& cursorId);

/// Removes what an earlier recording left in folder that a load would take for the next one's:
/// the metadata first, so that a recording which never reaches its stop is known as interrupted,
/// then the files that each track writes whole at its stop, the screen video and the sound files
/// and their segments: readers take the newest sound file of a source, which would be the
/// earlier recording's when this one records none. Cursor pictures stay: each is named after its
/// shape. False, with error, when one of them cannot be removed.
/// Whatever stands at those names goes, links and pipes too (the name, never what it leads to),
/// and so does whatever in the cursor pictures' folder is no file of its own; a track folder that
/// is not a folder is left for the recording to replace.
bool clearEarlierRecording(const TavFolder& folder, QString& error);
/// The first of the files that a load reads that exists and is no regular file (a pipe, a device,
/// a link to one), which a reader would wait on or misread; empty when there is none.
QString firstNonRegularFile(const QString& folder);
/// Whether folder holds a recording that never reached its stop: a track folder without metadata.
bool holdsInterruptedRecording(const QString& folder);
} // namespace TavRecordFolder
