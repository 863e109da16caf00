#pragma once

// Recording folders made without a recorder, for the playback and export tests.

#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavMouseTrackFiles.h"

#include <QImage>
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
    qint64 durationMs = -1;   ///< the frames at their rate unless given
    bool coded = false;       ///< pictures that carry their number as codedFrame draws it
    double soundSeconds = -1; ///< the length of the sound files; the recording's unless given
};

/// Writes every file of a recording folder: the screen video (numbered pictures), its frame
/// index, the metadata, the mouse files with one 12 x 12 cursor picture "arrow", the key log and
/// 440 Hz system audio as long as the recording.
bool write(const QString& folder, const Recording& recording);

/// A picture whose number, 0 to 1023, stands in a band of ten black or white blocks across it
/// (the lowest bit on the left), at least 160 x 96, clear of the cursor in the top-left corner
/// and of the time box along the bottom.
QImage codedFrame(QSize size, int number);
/// The number that codedFrame drew into a picture, read through a lossy coding.
int readCode(const QImage& picture);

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
