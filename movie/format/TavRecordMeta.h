#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QRect>
#include <QString>

/// "TrackManager.meta": what a recording holds, written once when it stops.
struct TavRecordMeta {
    QRect recordArea;
    int fps = 25;
    int totalFrames = 0;
    int actualRecordedFrames = 0;
    qint64 duration = 0; ///< ms, paused time left out
    QString timestamp;   ///< local time of writing, ISO form without offset
    double pixelRatio = 1.0;
    double devicePixelRatio = 1.0;
    bool screenTrack = true;
    bool mouseTrack = true;
    bool keyboardTrack = false;
    bool systemAudio = false;
    bool microphoneAudio = false;
    bool hasDuration = false; ///< after reading: whether the file named a duration

    /// duration × fps / 1000 truncated, at most the most frames that a recording holds; the tick
    /// count when the duration is 0 or less.
    static int totalFramesFor(qint64 durationMs, int fps, int actualFrames);
    /// The longest duration that a recording at fps has: the most frames that it holds, each one
    /// interval long.
    static qint64 longestDurationMs(int fps);

    QJsonObject toJson() const;
    /// The file's bytes: the object in Qt's indented form.
    QByteArray toBytes() const;
    /// Reads a file's bytes; keys that are missing or of the wrong type take the defaults above,
    /// a duration under the older key "recordingDuration" is taken too. False when not an object.
    static bool fromBytes(const QByteArray& bytes, TavRecordMeta& meta);
};
