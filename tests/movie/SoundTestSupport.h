#pragma once

// What the sound tests share: tones made by sox, played by paplay, and where they are in a WAV file.

#include <QList>
#include <QPair>
#include <QString>

class TavMultiTrackRecorder;

namespace SoundTest {

/// Sets a recorder up to record a 320 x 240 area with the mouse and both sound sources into folder.
void setUpSoundRecording(TavMultiTrackRecorder& recorder, const QString& folder);

/// Makes a WAV file of a sine tone with sox.
bool makeTone(const QString& path, int hertz, double seconds);
/// Plays a WAV file to a sink of the sound server and returns when it has been played.
bool play(const QString& path, const QString& sink);
/// Duration of a WAV file in ms as sox reads it; -1 when sox cannot read it.
qint64 soxDurationMs(const QString& path);
/// The stretches, in ms from the start of the file, where a 16-bit WAV file is loud.
QList<QPair<qint64, qint64>> loudSpans(const QString& path);

} // namespace SoundTest
