/*
 * Feeds pictures to the encoder and judges the result from outside, by what ffprobe reads from the
 * file, by the file's mode and by the space left on the disk. Most tests add numbered frames, wait
 * for the encoder to close and only then probe. One test kills a writer in the middle of its work;
 * for that, main turns this same program into the writer when it is started with a special
 * argument.
 */
#include "CodecTestSupport.h"
#include "platform/codec/TavAsyncEncoder.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace CodecTest;

namespace {
/// Makes the test program the writer that killedWriterLeavesPlayableFragments kills.
const char* const kWriterArgument = "--write-until-killed";

// Adds pictures without end and never returns; the parent process ends it with a signal.
int writeUntilKilled(int argc, char* argv[]) {
    QGuiApplication app(argc, argv); // the pictures draw text
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QSize size(320, 240);
    // Drawn in advance, so that the loop spends its time on encoding. The frame number keeps
    // rising while the 30 pictures repeat.
    QVector<QImage> pictures;
    for (int i = 0; i < 30; ++i)
        pictures << numberedFrame(size, i);
    TavAsyncEncoder encoder(TavAsyncEncoder::Params{size, 6, path, 30, 100, 0, 10, 10, 4});
    for (int i = 0;; ++i) {
        encoder.addFrame(i, pictures[i % pictures.size()]);
        // A pause of 5 ms limits the loop to 200 pictures a second, so four fragments of 30 take
        // at least 0.6 s.
        usleep(5000);
    }
}
} // namespace

class TestAsyncEncoder : public QObject {
    Q_OBJECT

private:
    QString mFolder = TavTest::outputFolder("tst_asyncencoder");

    // The values are given by position and are the same as in writeUntilKilled; a change to the
    // order of the fields in Params concerns both places.
    static TavAsyncEncoder::Params params(QSize size, const QString& path) {
        return TavAsyncEncoder::Params{size, 6, path, 30, 100, 0, 10, 10, 4};
    }

    // Counts the type's four bytes wherever they occur, without parsing the boxes. A file that
    // does not exist yet gives 0, so the count can be polled while a writer starts.
    static int countBoxes(const QString& path, const QByteArray& type) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(file.readAll().count(type));
    }

private slots:
    void writesTaggedVideoOfAnySize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("frames");
        QTest::newRow("full hd") << QSize(1920, 1080) << 40;
        QTest::newRow("odd width and height") << QSize(101, 57) << 45;
        // 31 pictures are one full fragment of 30 and a single picture after it.
        QTest::newRow("odd width, even height") << QSize(33, 100) << 31;
        QTest::newRow("one pixel") << QSize(1, 1) << 5;
        QTest::newRow("single frame") << QSize(64, 48) << 1;
    }
    void writesTaggedVideoOfAnySize() {
        QFETCH(QSize, size);
        QFETCH(int, frames);
        const QString path =
            mFolder + QStringLiteral("/video_%1x%2.mp4").arg(size.width()).arg(size.height());
        // A video left by an earlier run must not pass for the result of this one.
        QFile::remove(path);
        {
            // The block destroys the encoder before ffprobe opens the file.
            TavAsyncEncoder encoder(params(size, path));
            for (int i = 0; i < frames; ++i)
                QCOMPARE(encoder.addFrame(i, numberedFrame(size, i)), i);
            QVERIFY(encoder.waitForClosed());
            QVERIFY(encoder.lastError().isEmpty());
        }
        const QJsonObject video = probeVideo(path);
        QCOMPARE(video.value("codec_name").toString(), QString("h264"));
        QCOMPARE(video.value("pix_fmt").toString(), QString("yuv420p"));
        // ffprobe writes these counts as JSON strings, so toInt() on the value itself would give
        // 0. Packets are what was stored and frames what could be decoded; both must equal what
        // was added.
        QCOMPARE(video.value("nb_read_packets").toString().toInt(), frames);
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), frames);
        QCOMPARE(video.value("r_frame_rate").toString(), QString("30/1"));
        // 4:2:0 codes even sides only; the shape and the stored size keep the true picture.
        QCOMPARE(video.value("width").toInt(), (size.width() + 1) & ~1);
        // Rounds up to an even number: 57 becomes 58, 48 stays 48 and 1 becomes 2.
        QCOMPARE(video.value("height").toInt(), (size.height() + 1) & ~1);
        const QStringList aspect = video.value("display_aspect_ratio").toString().split(':');
        // Makes sure there are two parts before they are read by index.
        QCOMPARE(aspect.size(), 2);
        QVERIFY2(qAbs(aspect[0].toDouble() / aspect[1].toDouble() - double(size.width()) / size.height()) <
                     0.02,
                 qPrintable(video.value("display_aspect_ratio").toString()));
        QCOMPARE(video.value("color_space").toString(), QString("smpte170m"));
        QCOMPARE(video.value("color_range").toString(), QString("tv"));
        QCOMPARE(video.value("color_primaries").toString(), QString("bt709"));
        QCOMPARE(video.value("color_transfer").toString(), QString("iec61966-2-1"));
        const double duration = video.value("format").toObject().value("duration").toString().toDouble();
        // 45 frames at 30 a second should last 1.5 s; the tolerance is one and a half frames.
        QVERIFY2(qAbs(duration - frames / 30.0) < 0.05, qPrintable(QString::number(duration)));
    }

    void killedWriterLeavesPlayableFragments() {
        // The writer is a program of its own, started anew (this one with kWriterArgument), as a
        // host is: a fork of this threaded test would inherit its threads' state, and sanitizers refuse it.
        const QString path = mFolder + "/killed.mp4";
        QFile::remove(path);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(QCoreApplication::applicationFilePath(), {kWriterArgument, path});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        // Four fragments behind the empty index, then the writer dies in the middle of the next.
        QTRY_VERIFY_WITH_TIMEOUT(countBoxes(path, "moof") >= 4 || writer.state() == QProcess::NotRunning,
                                 60000);
        // The wait above also ends when the writer stops by itself, so this tells the two cases
        // apart.
        QCOMPARE(writer.state(), QProcess::Running);
        // SIGKILL cannot be caught, so no code of the writer gets to finish the file.
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QJsonObject video = probeVideo(path);
        const int packets = video.value("nb_read_packets").toString().toInt();
        // Four fragments of 30 pictures must have survived, which makes at least 120 packets.
        QVERIFY2(packets >= 4 * 30, qPrintable(QString::number(packets)));
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), packets);
    }

    void failedWriteIsReported_data() {
        QTest::addColumn<QString>("path");
        // /dev/full can be opened but refuses every write for lack of space, while the missing
        // folder already fails when the file is created.
        QTest::newRow("full device") << "/dev/full";
        QTest::newRow("missing folder") << mFolder + "/no/such/folder/video.mp4";
    }
    void failedWriteIsReported() {
        QFETCH(QString, path);
        // Created before the encoder, so that it also catches a warning given early.
        TavTest::MessageLog log;
        TavAsyncEncoder encoder(params(QSize(320, 240), path));
        // The failure may show up only after some frames were taken, so the loop ends at the first
        // refusal or after 60 frames. In both cases closing has to report it.
        for (int i = 0; i < 60; ++i) {
            if (encoder.addFrame(i, numberedFrame(QSize(320, 240), i)) < 0)
                break;
        }
        QVERIFY(!encoder.waitForClosed());
        QVERIFY(!encoder.lastError().isEmpty());
        QVERIFY(log.contains(encoder.lastError(), QtWarningMsg));
    }

    void keepsTheFreeSpaceItIsGiven_data() {
        QTest::addColumn<qint64>("keepFree");
        QTest::addColumn<int>("minimumFrames");
        QTest::addColumn<int>("maximumFrames");
        // A disk of 16 MB; a fragment of 30 pictures of noise is some 4 MB.
        QTest::newRow("several fragments fit") << qint64(4 << 20) << 31 << 1000;
        // Asks to keep as many bytes free as the whole disk has, so the video has to end after its
        // first picture.
        QTest::newRow("no room past the first picture") << qint64(16 << 20) << 1 << 1;
    }
    void keepsTheFreeSpaceItIsGiven() {
        // Pictures of noise, which no codec makes small, into a disk of their own (a tmpfs,
        // which needs root, as CI gives it), until the video ends to keep the space free.
        QFETCH(qint64, keepFree);
        QFETCH(int, minimumFrames);
        QFETCH(int, maximumFrames);
        const QString disk = mFolder + "/small-disk";
        QVERIFY(QDir().mkpath(disk));
        QVERIFY2(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", disk}) == 0,
                 "cannot mount a tmpfs: the test needs root, as CI gives it");
        // Runs on every way out, including a failed check. It is declared before the encoder and
        // therefore runs after the encoder is destroyed; -l detaches the disk even if something
        // still uses it.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", disk}); });
        const QString path = disk + "/noise.mp4";
        const QSize size(640, 480);
        QImage noise(size, QImage::Format_ARGB32_Premultiplied);
        TavAsyncEncoder::Params settings = params(size, path);
        settings.keepFreeBytes = keepFree;
        TavAsyncEncoder encoder(settings);
        int added = 0;
        // The limit of 1000 pictures ends the loop if the encoder never reports a full disk; the
        // check after the loop then fails.
        while (!encoder.isDiskFull() && added < 1000) {
            // bits() gives the image its own copy when its data is still shared, so new noise does
            // not change a picture that shares the old data. The count is in 32-bit words: 640 x
            // 480 = 307200.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.bits()),
                                                  int(noise.sizeInBytes() / 4));
            if (encoder.addFrame(added, noise) >= 0)
                ++added;
        }
        QVERIFY(encoder.isDiskFull());
        QVERIFY2(encoder.waitForClosed(), qPrintable(encoder.lastError()));
        // Whole, with the pictures that it says, and the space kept.
        const int written = encoder.framesWritten();
        // Fewer pictures are written than were taken, because some were accepted before the
        // encoder found the disk full.
        QVERIFY2(written >= minimumFrames && written <= maximumFrames && written < added,
                 qPrintable(QString::number(written)));
        const QJsonObject video = probeVideo(path);
        QCOMPARE(video.value("nb_read_packets").toString().toInt(), written);
        QCOMPARE(video.value("nb_read_frames").toString().toInt(), written);
        // With a single picture the space asked for cannot be kept, since that row asks for the
        // whole disk.
        if (written > 1)
            QVERIFY2(QStorageInfo(disk).bytesAvailable() >= keepFree,
                     qPrintable(QString::number(QStorageInfo(disk).bytesAvailable())));
    }

    void screenVideoFollowsTheUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        // A new file asks for 0666 and loses the bits of the umask: 0666 without 077 is 0600, and
        // without 022 it is 0644.
        QTest::newRow("umask 077") << 077 << 0600;
        QTest::newRow("umask 022") << 022 << 0644;
    }
    void screenVideoFollowsTheUmask() {
        QFETCH(int, umask);
        QFETCH(int, mode);
        const QString path = mFolder + "/mode.mp4";
        // A file that already exists keeps its mode when it is opened again, so the old one has to
        // go first.
        QFile::remove(path);
        const TavTest::ScopedUmask mask(umask);
        {
            TavAsyncEncoder encoder(params(QSize(64, 48), path));
            for (int i = 0; i < 5; ++i)
                QCOMPARE(encoder.addFrame(i, numberedFrame(QSize(64, 48), i)), i);
            QVERIFY(encoder.waitForClosed());
        }
        // Compared as octal text, so that a failure prints modes in their usual form.
        QCOMPARE(QString::number(TavTest::fileMode(path), 8), QString::number(mode, 8));
    }
};

int main(int argc, char* argv[]) {
    // Looked at before Qt Test sees the arguments, as it would refuse this one. The count of three
    // is the program, the argument and the path.
    if (argc == 3 && std::strcmp(argv[1], kWriterArgument) == 0)
        return writeUntilKilled(argc, argv);
    // Gives only the body of a test's main; QTEST_MAIN would define a second main function.
    QTEST_MAIN_IMPL(TestAsyncEncoder)
}
#include "tst_asyncencoder.moc"
