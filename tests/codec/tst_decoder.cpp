/*
 * Draws pictures that numberedFrame can make again from size and index, encodes them, and
 * recognises what the decoders return by PSNR, so no reference pictures are stored. The videos
 * come from TavAsyncEncoder or from the ffmpeg command, which reads the same pictures as PNGs.
 * Frames are then asked for in shuffled, forward and backward order, from a file cut short, and
 * from input that must be refused. The _data functions encode their files while building the rows,
 * and files share one folder, so rows with different content need different names.
 */
#include "CodecTestSupport.h"
#include "platform/codec/TavAsyncEncoder.h"
#include "platform/codec/ffv1Decoder.h"
#include "platform/codec/h264Decoder.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace CodecTest;

namespace {

const QSize kOddSize(101, 57);
const QSize kEvenSize(160, 90);
// At 30 frames to a fragment, 75 gives two whole fragments and one of 15, which the bounds in
// readsWhatADeadWriterLeft depend on.
constexpr int kFrames = 75;

enum class Kind { H264, Ffv1 };

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestDecoder : public QObject {
    Q_OBJECT

private:
    QString mFolder = TavTest::outputFolder("tst_decoder");

    QString pictureFolder(QSize size) {
        const QString folder =
            mFolder + QStringLiteral("/pictures_%1x%2").arg(size.width()).arg(size.height());
        // Pictures are saved in ascending order, so the last one, 074.png, stands for a complete
        // set. Pictures already there are used as they are: a change to numberedFrame shows only
        // once they are gone.
        if (QFile::exists(folder + QStringLiteral("/%1.png").arg(kFrames - 1, 3, 10, QChar('0'))))
            return folder;
        QDir().mkpath(folder);
        for (int i = 0; i < kFrames; ++i)
            numberedFrame(size, i).save(folder + QStringLiteral("/%1.png").arg(i, 3, 10, QChar('0')));
        return folder;
    }

    QString ourVideo(QSize size) {
        const QString path = mFolder + QStringLiteral("/ours_%1x%2.mp4").arg(size.width()).arg(size.height());
        QFile::remove(path);
        TavAsyncEncoder encoder(TavAsyncEncoder::Params{size, 6, path, 30, 100, 0, 10, 10, 4});
        for (int i = 0; i < kFrames; ++i)
            encoder.addFrame(i, numberedFrame(size, i));
        // A failed encode is reported as an empty string instead of a path.
        return encoder.waitForClosed() ? path : QString();
    }

    /// A file made by the ffmpeg command from the numbered pictures.
    QString theirVideo(QSize size, const QString& name, const QStringList& options) {
        const QString path = mFolder + "/" + name;
        QFile::remove(path);
        // ffmpeg applies options to the file named after them: -framerate before -i times the
        // pictures, and the caller's options after it shape the output.
        QStringList arguments{
            "-v", "error", "-y", "-framerate", "30", "-i", pictureFolder(size) + "/%03d.png"};
        arguments << options << path;
        run("ffmpeg", arguments);
        return path;
    }

    static std::unique_ptr<TavAVCodecDecoder> open(Kind kind, const QString& path, bool hardware = false) {
        if (kind == Kind::Ffv1)
            return std::make_unique<ffv1Decoder>(path);
        return std::make_unique<h264Decoder>(path, h264Decoder::PreferH264DecodeParams(hardware));
    }

    /// The picture is frame index's: clearly closer to it than to any neighbour, and close.
    static void verifyPicture(const QImage& picture, QSize size, int index, double least) {
        // A failed check returns from this helper alone, so the calling loop goes on to its next
        // frame with the test already marked as failed.
        QVERIFY2(!picture.isNull(), qPrintable(QString("frame %1 is null").arg(index)));
        QCOMPARE(picture.size(), size);
        const double own = psnr(numberedFrame(size, index), picture);
        QVERIFY2(own >= least, qPrintable(QString("frame %1: %2 dB").arg(index).arg(own)));
        // A high PSNR alone would not prove the index, so the neighbours must score more than 3 dB
        // lower: with 40 dB for the right frame, 37 dB for the next one fails. Frames 0 and 74
        // have one neighbour.
        for (int other : {index - 1, index + 1}) {
            if (other >= 0 && other < kFrames)
                QVERIFY2(psnr(numberedFrame(size, other), picture) < own - 3,
                         qPrintable(QString("frame %1 looks like %2").arg(index).arg(other)));
        }
    }

private slots:
    void initTestCase() { QVERIFY(h264Decoder::isSupported() && ffv1Decoder::isSupported()); }

    void decodesExactlyInAnyOrder_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("least");
        QTest::newRow("ours, odd size") << Kind::H264 << ourVideo(kOddSize) << kOddSize << 30.0;
        QTest::newRow("ours, even size") << Kind::H264 << ourVideo(kEvenSize) << kEvenSize << 30.0;
        // B-frames make decoding order differ from display order, and -g 20 allows 20 frames
        // between key frames. A frame in between can be reached only by decoding up to it from an
        // earlier key frame.
        const QStringList x264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf",
                               "12",   "-bf",     "3",        "-g",      "20"};
        QTest::newRow("ffmpeg, B-frames, plain MP4")
            << Kind::H264 << theirVideo(kEvenSize, "bframes.mp4", x264) << kEvenSize << 30.0;
        // empty_moov leaves the index at the head without samples, so the 75 frames have to be
        // found in the fragments.
        QTest::newRow("ffmpeg, B-frames, fragmented MP4")
            << Kind::H264
            << theirVideo(kEvenSize, "fragmented.mp4",
                          x264 + QStringList{"-movflags", "frag_keyframe+empty_moov"})
            << kEvenSize << 30.0;
        // By the usual formula, one sample off by one step in 101 x 57 x 3 already gives about
        // 90.5 dB, so 99 asks for an exact picture.
        QTest::newRow("ffmpeg, FFV1 in Matroska")
            << Kind::Ffv1 << theirVideo(kOddSize, "lossless.mkv", {"-c:v", "ffv1"}) << kOddSize << 99.0;
        // The reduced colour resolution loses detail before FFV1 sees it, hence 30 dB although the
        // codec is lossless.
        QTest::newRow("ffmpeg, FFV1 in 4:2:0 Matroska")
            << Kind::Ffv1 << theirVideo(kEvenSize, "lossless420.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"})
            << kEvenSize << 30.0;
    }
    void decodesExactlyInAnyOrder() {
        QFETCH(Kind, kind);
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(double, least);
        const auto decoder = open(kind, path);
        QVERIFY(decoder->isValid());
        QCOMPARE(decoder->getFrameCount(), kFrames);

        QVector<int> order;
        for (int i = 0; i < kFrames; ++i)
            order << i;
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        order << kFrames - 1 << 0 << kFrames - 1 << 40 << 39 << 38; // both ends and straight back
        for (int index : qAsConst(order))
            verifyPicture(decoder->decodeFrame(index), size, index, least);

        // Indices just outside 0 to 74 give a null picture, not the nearest frame.
        QVERIFY(decoder->decodeFrame(-1).isNull());
        QVERIFY(decoder->decodeFrame(kFrames).isNull());
        decoder->close();
        QVERIFY(!decoder->isValid());
        QVERIFY(decoder->decodeFrame(0).isNull());
    }

    void decodesForwardWithoutSeeking_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("every frame") << 1;
        QTest::newRow("every third frame") << 3;
    }
    void decodesForwardWithoutSeeking() {
        QFETCH(int, step);
        const QString path =
            theirVideo(kEvenSize, "forward.mp4", {"-c:v", "libx264", "-bf", "3", "-g", "10"});
        h264Decoder decoder(path, h264Decoder::PreferH264DecodeParams(false));
        QVERIFY(decoder.isValid());
        // The test reads the decoder's debug messages, so the category must be on before the first
        // frame. Filter rules hold for the whole process, hence the reset at the end.
        QLoggingCategory::setFilterRules("tavro.codec.decoder.debug=true");
        TavTest::MessageLog log;
        for (int i = 0; i < kFrames; i += step)
            verifyPicture(decoder.decodeFrame(i), kEvenSize, i, 30);
        QCOMPARE(log.messages().filter("seek"), QStringList());
        // Going back is where the decoder seeks.
        verifyPicture(decoder.decodeFrame(3), kEvenSize, 3, 30);
        // This shows that a seek does leave a message with that word; without it the empty list
        // above would prove little.
        QVERIFY(!log.messages().filter("seek").isEmpty());
        QLoggingCategory::setFilterRules(QString());
    }

    void absentHardwareFallsBackToSoftware() {
        const H264DecodeParams software = h264Decoder::PreferH264DecodeParams(false);
        QCOMPARE(software.decoderName, QString("h264"));
        QCOMPARE(software.hardwareDevice, QString());
        const QString path = ourVideo(kEvenSize);
        // The first two may or may not find a device on the machine at hand, the last cannot;
        // either way frame 37 must come back right.
        for (const QString& device : {QString("auto"), QString("vaapi"), QString("no-such-device")}) {
            h264Decoder decoder(path, H264DecodeParams{"h264", device});
            QVERIFY2(decoder.isValid(), qPrintable(device));
            verifyPicture(decoder.decodeFrame(kFrames / 2), kEvenSize, kFrames / 2, 30);
        }
    }

    void readsWhatADeadWriterLeft() {
        // Cut a fragmented file in the middle of its last fragment, as a killed writer leaves it.
        const QString whole = ourVideo(kEvenSize);
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        // An MP4 box holds four bytes of size and then its type, so this is where the last
        // fragment's type field stands. A result of -1 would mean a file without fragments.
        const int lastFragment = bytes.lastIndexOf("moof");
        QVERIFY(lastFragment > 0);
        const QString cut = mFolder + "/cut.mp4";
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(lastFragment + 2000));
        out.close();

        h264Decoder decoder(cut, h264Decoder::PreferH264DecodeParams(false));
        QVERIFY(decoder.isValid());
        // Two whole fragments of 30, and what of the third made it to the disk.
        const int count = decoder.getFrameCount();
        QVERIFY2(count >= 60 && count < kFrames, qPrintable(QString::number(count)));
        // The last readable frame comes first, then the start, then a walk backwards over the
        // border between the first two fragments, 30 to 29.
        for (int index : {count - 1, 0, 31, 30, 29, count - 2})
            verifyPicture(decoder.decodeFrame(index), kEvenSize, index, 30);
    }

    void refusesWhatItCannotRead_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing file") << Kind::H264 << mFolder + "/missing.mp4";
        QTest::newRow("noise") << Kind::H264 << mFolder + "/noise.mp4";
        QTest::newRow("empty file") << Kind::H264 << mFolder + "/empty.mp4";
        QTest::newRow("H.264 file for the FFV1 decoder") << Kind::Ffv1 << ourVideo(kEvenSize);
    }
    void refusesWhatItCannotRead() {
        QFETCH(Kind, kind);
        QFETCH(QString, path);
        {
            // The block closes both files at its end, so their content is written out before the
            // decoder opens them. The rows only name these paths.
            QFile noise(mFolder + "/noise.mp4");
            QVERIFY(noise.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray bytes(100000, '\0');
            for (char& c : bytes)
                c = char(QRandomGenerator::global()->bounded(256));
            noise.write(bytes);
            QFile empty(mFolder + "/empty.mp4");
            QVERIFY(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        TavTest::MessageLog log;
        const auto decoder = open(kind, path);
        QVERIFY(!decoder->isValid());
        QCOMPARE(decoder->getFrameCount(), 0);
        QVERIFY(decoder->decodeFrame(0).isNull());
        QVERIFY(!decoder->lastError().isEmpty());
    }
};

QTEST_MAIN(TestDecoder)
#include "tst_decoder.moc"
