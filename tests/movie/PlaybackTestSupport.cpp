/*
 * Builds whole recording folders without a recorder and measures what comes out of playback or
 * export. The folder writer encodes the video first, then derives the index, metadata and default
 * sound length from the same frame count and rate, so the parts agree unless the caller overrides
 * them. Picture numbers are drawn and read through one shared band layout, and tones are written
 * and measured as 16-bit samples. A timer-driven helper closes message boxes that would otherwise
 * block a test.
 */
#include "tests/movie/PlaybackTestSupport.h"

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/format/TavWavChunks.h"
#include "movie/format/TavWavHeader.h"
#include "platform/codec/h264Encoder.h"
#include "tests/codec/CodecTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <cmath>

namespace PlaybackTest {

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must already exist, since QFile does not create it. A short write counts as a
// failure.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeTone(const QString& path, int rate, int channels, double seconds, double level, double hertz) {
    const int frames = int(rate * seconds);
    QByteArray data(frames * channels * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        // A level up to 1 keeps the sample within 16 bits: 0.3 peaks at 9830.
        const qint16 v = qint16(std::lround(level * 32767 * std::sin(2 * M_PI * hertz * i / rate)));
        // Every channel gets the same sample, interleaved: in stereo, channel 1 of frame 5 starts
        // at byte (5 * 2 + 1) * 2 = 22.
        for (int c = 0; c < channels; ++c)
            qToLittleEndian(v, data.data() + (i * channels + c) * 2);
    }
    TavWavHeader header;
    header.channels = quint16(channels);
    header.samplesPerSecond = quint32(rate);
    header.blockAlign = quint16(channels * 2);
    header.averageBytesPerSecond = quint32(rate * channels * 2);
    header.dataBytes = data.size();
    return writeAll(path, header.toBytes() + data);
}

// Returns -1 for a file that cannot be read as 16-bit WAV and 0 for one without samples. All
// channels are pooled; a sine of level 0.3 gives about 0.21.
double rmsLevel(const QString& path) {
    QFile file(path);
    TavWavChunks chunks;
    if (!file.open(QIODevice::ReadOnly) || TavWavChunks::scan(file, chunks) != TavWavChunks::Result::Ok ||
        chunks.bitsPerSample != 16)
        return -1;
    file.seek(chunks.dataOffset);
    const QByteArray data = file.read(chunks.dataSize);
    const int count = data.size() / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const double v = qFromLittleEndian<qint16>(data.constData() + i * 2) / 32768.0;
        sum += v * v;
    }
    return count ? std::sqrt(sum / count) : 0;
}

namespace {
constexpr int kCodeBits = 10;
/// The band's rows, as shares of the height: below the cursor, above the time box.
QRect codeBand(QSize size) {
    // Both the drawing and the reading use this, so a change here moves them together. At a height
    // of 96 the band is rows 28 to 55.
    return QRect(0, size.height() * 3 / 10, size.width(), size.height() * 3 / 10);
}
} // namespace

QImage codedFrame(QSize size, int number) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    const QRect band = codeBand(size);
    // Rounded down, so columns left over at the right stay grey: a width of 64 gives blocks of 6
    // and leaves 4.
    const int width = band.width() / kCodeBits;
    // Number 5 makes blocks 0 and 2 white. Bits above the tenth are dropped, so 1024 would look
    // like 0.
    for (int bit = 0; bit < kCodeBits; ++bit)
        painter.fillRect(QRect(band.x() + bit * width, band.y(), width, band.height()),
                         (number >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

int readCode(const QImage& picture) {
    const QRect band = codeBand(picture.size());
    const int width = band.width() / kCodeBits;
    int number = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        // The middle of each block, away from the edges that a lossy coding blurs.
        const QRect block(band.x() + bit * width + width / 4, band.y() + band.height() / 4, width / 2,
                          band.height() / 2);
        qint64 sum = 0;
        for (int y = block.top(); y <= block.bottom(); ++y) {
            for (int x = block.left(); x <= block.right(); ++x)
                sum += qGray(picture.pixel(x, y));
        }
        const qint64 mean = sum / (qint64(block.width()) * block.height());
        // Above 200 is white and up to 55 is black. The grey 90 that codedFrame fills around the
        // band lies between, so a plain background gives -1, not a number.
        if (mean > 200)
            number |= 1 << bit;
        else if (mean > 55)
            return -1; // neither black nor white: not a coded picture
    }
    return number;
}

bool write(const QString& folder, const Recording& recording) {
    // The old folder goes first, or a sound file from an earlier recording would remain in one
    // that has no such track.
    QDir(folder).removeRecursively();
    for (const char* sub : {"Screen", "Mouse/cursors", "Keyboard", "Voice"})
        QDir().mkpath(folder + "/" + sub);

    h264Encoder encoder(
        h264Encoder::Params{recording.size, 6, folder + "/Screen/screen_record.mp4", recording.fps, 90});
    QVector<qint32> index;
    for (int i = 0; i < recording.frames; ++i) {
        const QImage picture =
            recording.coded ? codedFrame(recording.size, i) : CodecTest::numberedFrame(recording.size, i);
        if (!encoder.addFrame(quint64(i), picture))
            return false;
        // Entry i holds i: every frame has its own picture, none skipped or repeated.
        index.append(i);
    }
    if (!encoder.close())
        return false;
    // From here a failure is carried in ok, and the short-circuit skips the remaining files; what
    // was already written stays in the folder.
    bool ok = writeAll(folder + "/Screen/frame_indexes.dat", TavFrameIndexFile::toBytes(index));

    TavRecordMeta meta;
    meta.recordArea = QRect(QPoint(0, 0), recording.size);
    meta.fps = recording.fps;
    meta.totalFrames = meta.actualRecordedFrames = recording.frames;
    // A negative duration means "work it out": 20 frames at 25 per second give 800 ms.
    meta.duration =
        recording.durationMs >= 0 ? recording.durationMs : qint64(recording.frames) * 1000 / recording.fps;
    meta.keyboardTrack = recording.keyboard;
    meta.systemAudio = recording.systemAudio;
    meta.microphoneAudio = recording.microphone;
    ok = ok && writeAll(folder + "/TrackManager.meta", meta.toBytes());

    QImage arrow(12, 12, QImage::Format_ARGB32);
    arrow.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is saved.
        QPainter painter(&arrow);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(0, 11), QPoint(11, 11)}));
    }
    ok = ok && arrow.save(folder + "/Mouse/cursors/arrow.png");
    ok = ok && writeAll(folder + "/Mouse/cursor.json",
                        TavMouseTrackFiles::cursorsToBytes({{"arrow", "arrow.png", {0, 0}, 1.0}}));
    QList<TavMouseEventRecord> mouse = recording.mouse;
    // Without events of its own, the recording gets one move at (10, 10) with the "arrow" cursor,
    // so the mouse list is never empty.
    if (mouse.isEmpty())
        mouse.append({0, 10, 10, "move", "", "arrow", 0, 0});
    ok = ok && writeAll(folder + "/Mouse/mousemoves-0.json", TavMouseTrackFiles::movesToBytes(mouse));
    ok = ok && writeAll(folder + "/Mouse/mouseclicks-0.json", TavMouseTrackFiles::clicksToBytes(mouse));
    ok = ok && writeAll(folder + "/Keyboard/keyboard.keymeta",
                        TavKeyLogFile::toBytes(recording.keys, recording.size));
    // Divided as double, so 20 frames at 25 per second give 0.8 s and not 0.
    const double seconds =
        recording.soundSeconds >= 0 ? recording.soundSeconds : double(recording.frames) / recording.fps;
    if (recording.systemAudio)
        ok = ok && writeTone(folder + "/Voice/system_audio_20260101_000000.wav", 44100, 2, seconds, 0.3);
    // 660 Hz, unlike the default 440 Hz of the system sound, lets the two tracks be told apart by
    // pitch.
    if (recording.microphone)
        ok = ok && writeTone(folder + "/Voice/microphone_20260101_000000.wav", 48000, 1, seconds, 0.3, 660);
    return ok;
}

} // namespace PlaybackTest

#include <QApplication>
#include <QMessageBox>

namespace PlaybackTest {

MessageBoxAnswerer::MessageBoxAnswerer() {
    // The timer also fires inside the event loop that a modal box runs, which is how a box can be
    // closed while the calling code is blocked in it.
    connect(&mTimer, &QTimer::timeout, this, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible()) {
                // The text is kept before the box is closed. Closing hides it, so the next tick
                // does not record the same showing again.
                texts.append(box->text());
                box->done(QMessageBox::Ok);
            }
        }
    });
    mTimer.start(20);
}

} // namespace PlaybackTest
