#pragma once

// What the codec tests share: pictures that say which frame they are, and readers we did not write.

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace CodecTest {

/// A picture whose colours and number tell frame index apart, with fine text as screens have.
QImage numberedFrame(QSize size, int index);

/// Peak signal-to-noise ratio of b against a, over the RGB channels, in dB (99 when equal).
double psnr(const QImage& a, const QImage& b);

/// Runs a program and gives its standard output; empty when it failed (its error is logged).
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 60000);

/// ffprobe's JSON of the first video stream (with counted packets and frames) and the format.
QJsonObject probeVideo(const QString& path);

/// The length of each packet of the first video stream as ffprobe reads it, in seconds.
QVector<double> probeDurations(const QString& path);

} // namespace CodecTest
