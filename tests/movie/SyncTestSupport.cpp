/*
 * Decodes a video with ffmpeg into tiny grey pictures and 16-bit mono samples, and finds when the
 * picture turns white and the sound turns loud. The flash times are drawn from the frame levels,
 * the beep times from the samples alone. beepMinusFlash then sets the two lists against each
 * other, with one offset for each flash.
 */
#include "tests/movie/SyncTestSupport.h"

#include "tests/codec/CodecTestSupport.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace SyncTest {

namespace {
constexpr int kLoud = 3000; ///< of 32767: a peak above this is a beep
constexpr int kSoundRate = 16000;
constexpr int kWindow = kSoundRate / 100;
constexpr qint64 kBeepGapMs = 100; ///< quieter windows inside a beep do not split it
} // namespace

QVector<int> frameLevels(const QString& path) {
    // Each frame comes as 8 x 8 grey pixels of one byte, so every 64 bytes of the output are one
    // frame.
    const QByteArray raw = CodecTest::run(
        "ffmpeg", {"-v", "error", "-i", path, "-vf", "scale=8:8,format=gray", "-f", "rawvideo", "-"});
    QVector<int> levels;
    for (int at = 0; at + 64 <= raw.size(); at += 64) {
        int sum = 0;
        for (int i = 0; i < 64; ++i)
            sum += quint8(raw.at(at + i));
        levels.append(sum / 64);
    }
    return levels;
}

QList<qint64> flashStarts(const QString& path, int fps) {
    const QVector<int> levels = frameLevels(path);
    QList<qint64> starts;
    for (int i = 0; i < levels.size(); ++i) {
        // Only the step from dark to white counts, so a flash of several frames has one start. A
        // video that opens white starts a flash at 0.
        if (levels[i] > kWhite && (i == 0 || levels[i - 1] <= kWhite))
            starts.append(qint64(i) * 1000 / fps);
    }
    return starts;
}

QList<qint64> beepStarts(const QString& path) {
    const QByteArray raw = CodecTest::run("ffmpeg", {"-v", "error", "-i", path, "-vn", "-ac", "1", "-ar",
                                                     QString::number(kSoundRate), "-f", "s16le", "-"});
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const int count = raw.size() / 2;
    QList<qint64> starts;
    // Far enough before 0 that a beep in the very first window counts as a start.
    qint64 lastLoud = -1000;
    for (int at = 0; at + kWindow <= count; at += kWindow) {
        int peak = 0;
        for (int i = at; i < at + kWindow; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        if (peak < kLoud)
            continue;
        const qint64 ms = qint64(at) * 1000 / kSoundRate;
        // Loud windows at 40 and 140 ms are one beep; at 40 and 150 ms they are two.
        if (ms - lastLoud > kBeepGapMs)
            starts.append(ms);
        lastLoud = ms;
    }
    return starts;
}

QList<qint64> beepMinusFlash(const QList<qint64>& flashes, const QList<qint64>& beeps) {
    QList<qint64> offsets;
    if (beeps.isEmpty())
        return offsets;
    for (qint64 flash : flashes) {
        qint64 nearest = beeps.first() - flash;
        for (qint64 beep : beeps) {
            // On a tie the earlier entry stays: beeps at 960 and 1040 around a flash at 1000 give
            // -40.
            if (std::abs(beep - flash) < std::abs(nearest))
                nearest = beep - flash;
        }
        offsets.append(nearest);
    }
    return offsets;
}

QString listed(const QList<qint64>& times) {
    QStringList texts;
    for (qint64 t : times)
        texts << QString::number(t);
    return texts.join(", ");
}

} // namespace SyncTest
