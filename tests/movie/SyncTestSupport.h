#pragma once

// Where a video's picture flashes and where its sound beeps, as ffmpeg decodes them: the measure of
// how well a recording keeps its sound with its picture.

#include <QList>
#include <QString>
#include <QVector>

namespace SyncTest {

/// Of 255: a frame brighter than this shows a flash.
constexpr int kWhite = 128;

/// The mean grey level of every frame of a video, in order.
QVector<int> frameLevels(const QString& path);
/// Where white frames start, in ms of the video.
QList<qint64> flashStarts(const QString& path, int fps);
/// Where the sound of a video gets loud after a quiet stretch, in ms.
QList<qint64> beepStarts(const QString& path);
/// For each flash, the nearest beep's start minus the flash's; nothing when there is no beep.
QList<qint64> beepMinusFlash(const QList<qint64>& flashes, const QList<qint64>& beeps);
/// Times as a text for a failure's message: "40, 1040, 2040".
QString listed(const QList<qint64>& times);

} // namespace SyncTest
