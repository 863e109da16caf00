#pragma once

// Recording folders made without a recorder, for the playback and export tests.

#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavMouseTrackFiles.h"

#include <QList>
#include <QSize>
#include <QString>

namespace PlaybackTest {

struct Recording {
    QSize size{64, 48};
    int frames = 20;
    int fps = 25;
    QList<TavMouseEventRecord> mouse; ///< moves, hides, clicks, releases, wheels
    QVector<TavKeyRecord> keys;
    bool keyboard = true;
    bool systemAudio = true;
    bool microphone = false;
};

/// Writes every file of a recording folder: the screen video (numbered pictures), its frame
/// index, the metadata, the mouse files with one 12 x 12 cursor picture "arrow", the key log and
/// a second of 440 Hz system audio.
bool write(const QString& folder, const Recording& recording);

/// Writes a 16-bit PCM WAV file of a sine tone at a level (0..1 of full scale).
bool writeTone(const QString& path, int rate, int channels, double seconds, double level, double hertz = 440);
/// The RMS level of a 16-bit PCM WAV file, 0..1 of full scale.
double rmsLevel(const QString& path);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

} // namespace PlaybackTest

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace PlaybackTest {

/// Answers every message box that shows while it lives, keeping its texts.
class MessageBoxAnswerer : public QObject {
public:
    MessageBoxAnswerer();
    QStringList texts;

private:
    QTimer mTimer;
};

} // namespace PlaybackTest
