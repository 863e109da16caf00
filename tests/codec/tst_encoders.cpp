/*
 * Runs the MP4, GIF, APNG and WebP encoders through one set of tests, with makeEncoder hiding the
 * differences behind TavAVCodecEncoder. A test adds frames in order, calls close, whose result
 * decides success, and then reads the file back with other tools: ffmpeg, ffprobe, webpinfo or
 * Qt's image readers, and for MP4 also h264Decoder. Beyond the pictures and their timing, the
 * tests cover how the target file is treated: what a failed or abandoned encode leaves behind and
 * which permissions a finished file gets.
 */
#include "CodecTestSupport.h"
#include "platform/codec/h264Decoder.h"
#include "platform/codec/h264Encoder.h"
#include "platform/codec/pngEncoder.h"
#include "platform/codec/tavGifEncoder.h"
#include "platform/codec/webpEncoder.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

using namespace CodecTest;

namespace {

// The order is tied to the table in suffix, which is indexed by the value.
enum class Format { Mp4, Gif, Apng, Webp };

// The caller owns the encoder. Destroying it without a close counts as abandoning the file, which
// targetChangesOnlyWhenFinished relies on.
std::unique_ptr<TavAVCodecEncoder> makeEncoder(Format format, QSize size, const QString& path, int fps,
                                               int quality = 90) {
    switch (format) {
    case Format::Mp4:
        return std::make_unique<h264Encoder>(h264Encoder::Params{size, 6, path, fps, quality});
    case Format::Gif:
        return std::make_unique<tavGifEncoder>(size, path, fps, quality, QString());
    case Format::Apng:
        return std::make_unique<pngEncoder>(size, path, fps, quality, QString());
    case Format::Webp:
        return std::make_unique<webpEncoder>(size, path, fps, quality, QString());
    }
    return nullptr;
}

QString suffix(Format format) {
    static const char* const names[] = {"mp4", "gif", "apng", "webp"};
    return names[int(format)];
}

/// Every picture of an animation as a reader we did not write shows it, whole.
QVector<QImage> readBack(Format format, const QString& path, QSize size) {
    QVector<QImage> pictures;
    // The reader returns a null picture at the end or on an error, so a damaged file shows up as
    // too few pictures.
    if (format == Format::Webp) {
        QImageReader reader(path, "webp");
        for (QImage picture = reader.read(); !picture.isNull(); picture = reader.read())
            pictures << picture.convertToFormat(QImage::Format_RGB32);
        return pictures;
    }
    // With passthrough, ffmpeg neither repeats nor drops pictures to reach a steady rate, so their
    // number is what the file holds.
    const QByteArray raw = run("ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f",
                                          "rawvideo", "-pix_fmt", "bgra", "-"});
    // Raw video has no headers, so the pictures are told apart by size alone: 160 x 90 x 4 is
    // 57600 bytes each. An incomplete picture at the end is left out.
    const int bytes = size.width() * size.height() * 4;
    for (int at = 0; at + bytes <= raw.size(); at += bytes) {
        // This QImage only borrows the bytes of raw; the conversion gives the list a picture with
        // memory of its own, which stays valid after raw is gone.
        QImage picture(reinterpret_cast<const uchar*>(raw.constData() + at), size.width(), size.height(),
                       size.width() * 4, QImage::Format_ARGB32);
        pictures << picture.convertToFormat(QImage::Format_RGB32);
    }
    return pictures;
}

/// webpinfo's frame durations in ms, and whether it found the file sound.
QVector<int> webpDurations(const QString& path) {
    const QString out = QString::fromUtf8(run("webpinfo", {path}));
    QVector<int> durations;
    // An unsound file gives an empty list, so the callers' comparison of the number of durations
    // fails.
    if (!out.contains("No error detected"))
        return durations;
    const QRegularExpression duration("Duration: (\\d+)");
    for (auto it = duration.globalMatch(out); it.hasNext();)
        durations << it.next().captured(1).toInt();
    return durations;
}

/// A busy still picture with a small box that moves by frame.
QImage movingBox(QSize size, int index) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The fixed start value gives the same background on every call, so two frames differ only in
    // the box.
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits, which this generator counts on.
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves the top six bits, 0 to 63, so grey runs from 96 to 159, and so does
            // 255 - grey. That makes at most 64 background colours; with the red box they fit a
            // GIF palette of 256. No background pixel comes near the red that verifyBoxAt59 looks
            // for.
            const int grey = 96 + int(seed >> 26);
            line[x] = qRgb(grey, grey, 255 - grey);
        }
    }
    QPainter painter(&image);
    // The left edge moves three pixels a frame: 10 to 17 in frame 0, 184 to 191 in frame 58, 187
    // to 194 in frame 59. The rows are 20 to 27.
    painter.fillRect(QRect(10 + index * 3, 20, 8, 8), Qt::red);
    return image;
}

} // namespace

Q_DECLARE_METATYPE(Format)

class TestEncoders : public QObject {
    Q_OBJECT

private:
    QString mFolder = TavTest::outputFolder("tst_encoders");

    /// The box is where frame 59 has it, and nowhere it was before.
    static void verifyBoxAt59(const QImage& picture) {
        const auto red = [&picture](int x) {
            // Row 24 runs through the box in every frame. The limits below are loose because lossy
            // WebP shifts colours a little.
            const QRgb p = picture.pixel(x, 24);
            return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
        };
        // Column 193 is covered in frame 59 but not yet in frame 58, while 186 lies just left of
        // the box in frame 59. A red pixel at 186 or 14 would mean that an older box was not
        // painted over.
        QVERIFY(red(193));
        QVERIFY(!red(186)); // frame 58's box only
        QVERIFY(!red(14));  // frame 0's box
    }

    QString pathFor(Format format, const QString& name) {
        return mFolder + "/" + name + "." + suffix(format);
    }

private slots:
    void roundTrip_data() {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("frames");
        // The limit follows the format: 99 for lossless APNG, less where a palette or lossy
        // compression changes the colours.
        QTest::addColumn<double>("least"); // dB against the pictures given
        QTest::newRow("mp4 one pixel, one frame at 1 fps") << Format::Mp4 << QSize(1, 1) << 1 << 1 << 30.0;
        QTest::newRow("mp4 odd size at 25 fps") << Format::Mp4 << QSize(101, 57) << 25 << 30 << 30.0;
        QTest::newRow("mp4 at 60 fps") << Format::Mp4 << QSize(160, 90) << 60 << 45 << 30.0;
        QTest::newRow("gif odd size at 24 fps") << Format::Gif << QSize(101, 57) << 24 << 30 << 25.0;
        QTest::newRow("gif at 60 fps") << Format::Gif << QSize(160, 90) << 60 << 45 << 25.0;
        QTest::newRow("gif one pixel") << Format::Gif << QSize(1, 1) << 10 << 3 << 25.0;
        QTest::newRow("apng odd size at 7 fps") << Format::Apng << QSize(101, 57) << 7 << 20 << 99.0;
        QTest::newRow("apng at 30 fps") << Format::Apng << QSize(160, 90) << 30 << 30 << 99.0;
        QTest::newRow("apng one pixel") << Format::Apng << QSize(1, 1) << 25 << 3 << 99.0;
        QTest::newRow("webp odd size at 24 fps") << Format::Webp << QSize(101, 57) << 24 << 30 << 28.0;
        QTest::newRow("webp at 60 fps") << Format::Webp << QSize(160, 90) << 60 << 45 << 28.0;
        QTest::newRow("webp one pixel") << Format::Webp << QSize(1, 1) << 25 << 3 << 28.0;
    }
    void roundTrip() {
        QFETCH(Format, format);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        QFETCH(int, frames);
        QFETCH(double, least);
        const QString path = pathFor(
            format, QStringLiteral("roundtrip_%1x%2_%3").arg(size.width()).arg(size.height()).arg(fps));
        QFile::remove(path);
        {
            // The block ends the encoder's life before the file is read, so the checks see what is
            // left once it is gone.
            auto encoder = makeEncoder(format, size, path, fps);
            for (int i = 0; i < frames; ++i)
                QVERIFY(encoder->addFrame(quint64(i), numberedFrame(size, i)));
            QVERIFY2(encoder->close(), qPrintable(encoder->lastError()));
        }
        const double seconds = double(frames) / fps;
        if (format == Format::Webp) {
            // WebP counts whole milliseconds, and a frame at 24 fps lasts 41.67. The sum for 30
            // frames must still be exactly 1250, so rounding must not add up from frame to frame.
            const QVector<int> durations = webpDurations(path);
            QCOMPARE(durations.size(), size == QSize(1, 1) ? 1 : frames); // one pixel: the same colour
            int total = 0;
            for (int ms : durations)
                total += ms;
            QCOMPARE(total, qRound(seconds * 1000));
            QImageReader reader(path, "webp");
            QCOMPARE(reader.size(), size);
            QCOMPARE(reader.loopCount(), -1); // for ever
        } else {
            const QJsonObject video = probeVideo(path);
            // The MP4 is stored with even sides: 101 becomes 102 and 160 stays 160. The decoder
            // check below still expects the size that was asked for.
            QCOMPARE(video.value("width").toInt(),
                     format == Format::Mp4 ? (size.width() + 1) & ~1 : size.width());
            QCOMPARE(video.value("height").toInt(),
                     format == Format::Mp4 ? (size.height() + 1) & ~1 : size.height());
            double duration = 0;
            for (double length : probeDurations(path)) {
                duration += length;
                // Readers show shorter GIF delays as a tenth of a second.
                if (format == Format::Gif)
                    QVERIFY2(length >= 0.02, qPrintable(QString::number(length)));
            }
            // The tolerance is just over one hundredth of a second, the unit of GIF delays.
            QVERIFY2(qAbs(duration - seconds) < 0.011, qPrintable(QString::number(duration)));
        }
        if (format == Format::Mp4) {
            h264Decoder decoder(path, h264Decoder::PreferH264DecodeParams(false));
            // The count comes first because the loop asks for each index up to it.
            QCOMPARE(decoder.getFrameCount(), frames);
            for (int i = 0; i < frames; ++i)
                QVERIFY(psnr(numberedFrame(size, i), decoder.decodeFrame(i)) >= least);
            // The index comes before the pictures.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(bytes.indexOf("moov") < bytes.indexOf("mdat"));
            const QJsonObject video = probeVideo(path);
            QCOMPARE(video.value("color_space").toString(), QString("smpte170m"));
            QCOMPARE(video.value("pix_fmt").toString(), QString("yuv420p"));
            // MP4 pictures were already compared by index, so the search below is for the
            // animations.
            return;
        }
        // Each picture is the frame it should be, in order; only where a GIF's clock is too
        // coarse for every frame, or a pixel does not change, are frames left out.
        const QVector<QImage> pictures = readBack(format, path, size);
        // At 60 fps, 45 frames last 0.75 s, but with at least 0.02 s for each picture a GIF has
        // room for 37, so some frames must go. For a single pixel the number of pictures says
        // nothing.
        const bool allFrames = size != QSize(1, 1) && !(format == Format::Gif && fps > 50);
        if (allFrames)
            QCOMPARE(pictures.size(), frames);
        QVERIFY(!pictures.isEmpty());
        int last = -1;
        for (int i = 0; i < pictures.size(); ++i) {
            int best = 0;
            double bestPsnr = 0;
            // Comparing each picture with every source frame shows which one it really is, so a
            // swapped or repeated frame is caught and not just a poor one.
            for (int k = 0; k < frames; ++k) {
                const double value = psnr(numberedFrame(size, k), pictures[i]);
                if (value > bestPsnr) {
                    bestPsnr = value;
                    best = k;
                }
            }
            QVERIFY2(bestPsnr >= least, qPrintable(QString("picture %1: %2 dB").arg(i).arg(bestPsnr)));
            if (size != QSize(1, 1)) {
                // With all frames present, picture i must be frame i. With frames left out, the
                // matches must still rise strictly: 0, 2, 3 passes, while 0, 2, 2 fails.
                QVERIFY2(allFrames ? best == i : best > last,
                         qPrintable(QString("picture %1 shows %2").arg(i).arg(best)));
                last = best;
            }
        }
        if (format == Format::Gif) {
            QImageReader reader(path, "gif");
            QCOMPARE(reader.loopCount(), -1);
        }
    }

    void repeatedPicturesOnlyLengthenTheOneBefore_data() {
        QTest::addColumn<Format>("format");
        QTest::newRow("gif") << Format::Gif;
        QTest::newRow("apng") << Format::Apng;
        QTest::newRow("webp") << Format::Webp;
    }
    void repeatedPicturesOnlyLengthenTheOneBefore() {
        QFETCH(Format, format);
        const QSize size(320, 240);
        const int fps = 30;
        // One picture for 20 frames, then a box that moves for 40.
        const QString path = pathFor(format, "changes");
        auto encoder = makeEncoder(format, size, path, fps);
        // Twenty equal frames must become one picture that lasts 20/30 s.
        for (int i = 0; i < 20; ++i)
            QVERIFY(encoder->addFrame(quint64(i), movingBox(size, 0)));
        // Starting at index 20 puts the box 60 pixels from where it was, so the first of these
        // already differs. These 40 and the one before make the 41 pictures expected below.
        for (int i = 20; i < 60; ++i)
            QVERIFY(encoder->addFrame(quint64(i), movingBox(size, i)));
        QVERIFY(encoder->close());

        // A file with just the background and box gives the size to measure against. Storing whole
        // pictures for each move would far exceed twice that size, as the noisy background
        // compresses badly.
        const QString single = pathFor(format, "single");
        auto one = makeEncoder(format, size, single, fps);
        QVERIFY(one->addFrame(0, movingBox(size, 0)));
        QVERIFY(one->close());
        // 41 pictures, 40 of them only where the box was and is: about one whole picture.
        QVERIFY2(
            QFileInfo(path).size() < 2 * QFileInfo(single).size(),
            qPrintable(QString("%1 against %2").arg(QFileInfo(path).size()).arg(QFileInfo(single).size())));

        if (format == Format::Webp) {
            const QVector<int> durations = webpDurations(path);
            QCOMPARE(durations.size(), 41);
            // 20 x 1000 / 30 is 666.67 ms, rounded to 667.
            QCOMPARE(durations.first(), 667);
            QImageReader reader(path, "webp");
            QImage last;
            // The last picture read has gone through all earlier partial updates, so a mistake in
            // any of them that stays visible is seen here.
            for (QImage picture = reader.read(); !picture.isNull(); picture = reader.read())
                last = picture;
            verifyBoxAt59(last);
        } else {
            const QVector<double> durations = probeDurations(path);
            QCOMPARE(durations.size(), 41);
            // A GIF can store 0.67 s for the exact 0.6667, a difference of 0.0033 that the limit
            // lets through.
            QVERIFY2(qAbs(durations.first() - 20.0 / fps) < 0.005,
                     qPrintable(QString::number(durations.first())));
            double duration = 0;
            for (double length : durations)
                duration += length;
            QVERIFY2(qAbs(duration - 2.0) < 0.011, qPrintable(QString::number(duration)));
            const QVector<QImage> pictures = readBack(format, path, size);
            QCOMPARE(pictures.size(), 41);
            // The threshold is higher than in roundTrip because the few colours here need no
            // approximation in a GIF.
            QVERIFY(psnr(movingBox(size, 0), pictures.first()) > 40);
            QVERIFY(psnr(movingBox(size, 59), pictures.last()) > 40);
            verifyBoxAt59(pictures.last());
        }
    }

    void failedWriteIsNeverSuccess_data() {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("path");
        for (Format format : {Format::Mp4, Format::Gif, Format::Apng, Format::Webp}) {
            // On Linux, /dev/full can be opened but fails each write as if no space were left, so
            // the error comes after a successful open.
            QTest::addRow("%s on a full device", qPrintable(suffix(format))) << format << "/dev/full";
            QTest::addRow("%s in a missing folder", qPrintable(suffix(format)))
                << format << mFolder + "/missing/out." + suffix(format);
        }
    }
    void failedWriteIsNeverSuccess() {
        QFETCH(Format, format);
        QFETCH(QString, path);
        const QSize size(320, 240);
        auto encoder = makeEncoder(format, size, path, 25);
        // An error may surface in addFrame or, with buffered output, not before close. The loop
        // accepts both; what counts is that close reports it.
        for (int i = 0; i < 30; ++i) {
            if (!encoder->addFrame(quint64(i), numberedFrame(size, i)))
                break;
        }
        QVERIFY(!encoder->close());
        QVERIFY(!encoder->lastError().isEmpty());
        // A second close must not turn the failure into a success.
        QVERIFY(!encoder->close());
        // The encoder has to report a missing folder, not create it.
        QVERIFY(!QFile::exists(mFolder + "/missing"));
    }

    void targetChangesOnlyWhenFinished_data() {
        QTest::addColumn<Format>("format");
        QTest::newRow("mp4") << Format::Mp4;
        QTest::newRow("gif") << Format::Gif;
        QTest::newRow("apng") << Format::Apng;
        QTest::newRow("webp") << Format::Webp;
    }
    void targetChangesOnlyWhenFinished() {
        QFETCH(Format, format);
        const QString folder = mFolder + "/target_" + suffix(format);
        // The folder must start empty, because the listings below expect the target to be the one
        // file in it.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/out." + suffix(format);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("what was there");
        old.close();
        const QSize size(64, 48);
        {
            // Leaving the block destroys the encoder without a close, the way a cancelled export
            // would end.
            auto abandoned = makeEncoder(format, size, path, 25);
            for (int i = 0; i < 10; ++i)
                QVERIFY(abandoned->addFrame(quint64(i), numberedFrame(size, i)));
        }
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("what was there"));
        kept.close();
        // Hidden files are listed too, so a leftover temporary file beside the target is found
        // under a dotted name as well.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"out." + suffix(format)});

        auto finished = makeEncoder(format, size, path, 25);
        for (int i = 0; i < 10; ++i)
            QVERIFY(finished->addFrame(quint64(i), numberedFrame(size, i)));
        QVERIFY(finished->close());
        // The old text has 14 bytes, so more than 100 shows that the target was really replaced.
        QVERIFY(QFileInfo(path).size() > 100);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"out." + suffix(format)});
        // Temporary files are commonly created as 0600; a target that kept such a mode would shut
        // other users out.
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOther);
    }

    void fileModeFollowsTheUmask_data() {
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("replacedMode"); // -1: a new file
        QTest::addColumn<int>("mode");
        for (Format format : {Format::Mp4, Format::Gif, Format::Apng, Format::Webp}) {
            const QByteArray name = suffix(format).toLatin1();
            // A new file gets 0666 without the bits of the umask: 077 leaves 0600, 027 leaves 0640
            // and 002 leaves 0664. A replaced file keeps the mode it had, so 0604 survives a umask
            // of 077 that would have made it 0600.
            QTest::newRow(name + ", new, umask 077") << format << 077 << -1 << 0600;
            QTest::newRow(name + ", new, umask 027") << format << 027 << -1 << 0640;
            QTest::newRow(name + ", new, umask 002") << format << 002 << -1 << 0664;
            QTest::newRow(name + ", replacing a 0604 file, umask 077") << format << 077 << 0604 << 0604;
        }
    }
    void fileModeFollowsTheUmask() {
        QFETCH(Format, format);
        QFETCH(int, umask);
        QFETCH(int, replacedMode);
        QFETCH(int, mode);
        const QString folder = mFolder + "/mode";
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/out." + suffix(format);
        QFile::remove(path);
        if (replacedMode >= 0) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("what was there");
            old.close();
            // The mode is set explicitly because the one a file is created with depends on the
            // umask the test was started under.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(replacedMode)), 0);
        }
        // The umask belongs to the whole process, so it changes only after the folder and the old
        // file are prepared. Declared before the encoder, the mask also outlives it.
        const TavTest::ScopedUmask mask(umask);
        const QSize size(64, 48);
        auto encoder = makeEncoder(format, size, path, 25);
        for (int i = 0; i < 5; ++i)
            QVERIFY(encoder->addFrame(quint64(i), numberedFrame(size, i)));
        QVERIFY(encoder->close());
        QVERIFY(QFileInfo(path).size() > 100);
        // Written in octal, a mismatch reads as 600 against 644 in the test output.
        QCOMPARE(QString::number(TavTest::fileMode(path), 8), QString::number(mode, 8));
    }
};

QTEST_MAIN(TestEncoders)
#include "tst_encoders.moc"
