#include "movie/audio/TavSystemAudioRecord.h"
#include "movie/audio/TavWavMerge.h"
#include "movie/audio/TavWavSegmentWriter.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavWavHeader.h"
#include "tests/movie/SoundTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

TavWavHeader pcm16() {
    TavWavHeader header;
    header.formatTag = TavWavHeader::kPcm;
    header.channels = 2;
    header.samplesPerSecond = 44100;
    header.blockAlign = 4;
    header.averageBytesPerSecond = 176400;
    header.bitsPerSample = 16;
    return header;
}

/// A segment of the given bytes of samples, each byte the fill value.
QString makeSegment(const QString& path, int bytes, char fill, TavWavHeader header = pcm16()) {
    TavWavSegmentWriter writer;
    writer.open(path, header);
    const QByteArray data(bytes, fill);
    writer.write(data.constData(), data.size());
    writer.close();
    return path;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QString freshFolder(const QString& name) {
    const QString folder = TavTest::outputFolder("tst_movie_audio") + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

/// Limits the size of files this process writes, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mKept);
        rlimit limit = mKept;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mKept); }

private:
    rlimit mKept{};
};

} // namespace

class TestMovieAudio : public QObject {
    Q_OBJECT
private slots:
    void writerSetsSizesAtClose();
    void mergeJoinsSegments();
    void mergeSkipsShortAndWarnsOnMismatch_data();
    void mergeSkipsShortAndWarnsOnMismatch();
    void mergeOfOneSegmentRenames();
    void fullDiskKeepsTheSegments();
    void systemAudioHoldsWhatWasPlayed();
    void recorderStateWarnings();
};

void TestMovieAudio::writerSetsSizesAtClose() {
    const QString folder = freshFolder("writer");
    TavWavSegmentWriter writer;
    QVERIFY(writer.open(folder + "/a.wav", pcm16()));
    QCOMPARE(readAll(folder + "/a.wav").mid(40, 4), QByteArray(4, '\0'));
    QVERIFY(writer.writeSilence(441));
    QVERIFY(writer.write("abcd", 4));
    QCOMPARE(writer.frames(), 442);
    QVERIFY(writer.close());
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(readAll(folder + "/a.wav"), header));
    QCOMPARE(header.dataBytes, 1768u);
    QCOMPARE(QFileInfo(folder + "/a.wav").size(), 44 + 1768);
    QCOMPARE(SoundTest::soxDurationMs(folder + "/a.wav"), 10);
    QVERIFY(!writer.open(folder + "/missing/b.wav", pcm16()));
}

void TestMovieAudio::mergeJoinsSegments() {
    const QString folder = freshFolder("join");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    const QStringList segments{makeSegment(TavRecordFolder::segmentFile(target, 0), 400, 1),
                               makeSegment(TavRecordFolder::segmentFile(target, 1), 800, 2),
                               makeSegment(TavRecordFolder::segmentFile(target, 2), 1200, 3)};
    TavTest::MessageLog messages;
    QVERIFY(TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    const QByteArray bytes = readAll(target);
    QCOMPARE(bytes.size(), 44 + 2400);
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(bytes, header));
    QCOMPARE(header.dataBytes, 2400u);
    QCOMPARE(bytes.mid(44), QByteArray(400, 1) + QByteArray(800, 2) + QByteArray(1200, 3));
    for (const QString& segment : segments)
        QVERIFY2(!QFileInfo::exists(segment), qPrintable(segment));
    QVERIFY2(messages.messages(QtWarningMsg).isEmpty(),
             qPrintable(messages.messages(QtWarningMsg).join("\n")));
    QCOMPARE(SoundTest::soxDurationMs(target), 14);
}

void TestMovieAudio::mergeSkipsShortAndWarnsOnMismatch_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("microphone");
    // Only the system audio names the segments that a merge left behind.
    QTest::newRow("microphone") << "microphone_" << true;
    QTest::newRow("system audio") << "system_audio_" << false;
}

void TestMovieAudio::mergeSkipsShortAndWarnsOnMismatch() {
    QFETCH(QString, prefix);
    QFETCH(bool, microphone);
    const QString folder = freshFolder("short");
    const QString target = folder + "/" + prefix + "20261217_234507.wav";
    TavWavHeader mono = pcm16();
    mono.channels = 1;
    mono.blockAlign = 2;
    QFile tiny(TavRecordFolder::segmentFile(target, 1));
    QVERIFY(tiny.open(QIODevice::WriteOnly));
    tiny.write(QByteArray(30, 'x'));
    tiny.close();
    const QStringList segments{makeSegment(TavRecordFolder::segmentFile(target, 0), 100, 1), tiny.fileName(),
                               makeSegment(TavRecordFolder::segmentFile(target, 2), 100, 2, mono)};
    TavTest::MessageLog messages;
    QVERIFY(TavWavMerge::merge(
        segments, target, microphone ? TavWavMerge::microphoneTexts() : TavWavMerge::systemAudioTexts()));
    const QString source = microphone ? QString::fromUtf8("麦克风") : QString();
    QVERIFY(messages.contains(source + QString::fromUtf8("分段文件数据不足:"), QtWarningMsg));
    QVERIFY(messages.contains(QString::fromUtf8(microphone ? "麦克风WAV分段格式不匹配，播放可能失败!"
                                                           : "WAV分段格式不匹配，播放可能失败!"),
                              QtWarningMsg));
    const QString leftOver =
        QString::fromUtf8("目录下仍有残留分段文件:") + " (" + prefix + "20261217_234507_part1.wav)";
    QCOMPARE(messages.contains(leftOver, QtWarningMsg), !microphone);
    QCOMPARE(readAll(target).size(), 44 + 200);
}

void TestMovieAudio::mergeOfOneSegmentRenames() {
    const QString folder = freshFolder("one");
    const QString target = folder + "/microphone_20261217_234507.wav";
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file of the same name");
    old.close();
    const QString segment = makeSegment(TavRecordFolder::segmentFile(target, 0), 400, 5);
    const QByteArray bytes = readAll(segment);
    QVERIFY(TavWavMerge::merge({segment}, target, TavWavMerge::microphoneTexts()));
    QCOMPARE(readAll(target), bytes);
    QVERIFY(!QFileInfo::exists(segment));
    TavTest::MessageLog messages;
    QVERIFY(!TavWavMerge::merge({}, target, TavWavMerge::microphoneTexts()));
    QVERIFY(messages.contains(QString::fromUtf8("没有分段文件需要合并"), QtWarningMsg));
}

void TestMovieAudio::fullDiskKeepsTheSegments() {
    const QString folder = freshFolder("full");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    const QStringList segments{makeSegment(TavRecordFolder::segmentFile(target, 0), 3000, 1),
                               makeSegment(TavRecordFolder::segmentFile(target, 1), 3000, 2)};
    TavTest::MessageLog messages;
    {
        FileSizeLimit limit(4000);
        QVERIFY(!TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    }
    QVERIFY(messages.contains("The merged WAV file is not whole; its segments are kept:", QtWarningMsg));
    for (const QString& segment : segments)
        QCOMPARE(QFileInfo(segment).size(), 44 + 3000);
    QVERIFY2(!QFileInfo::exists(target), "a broken merged file was left as if it were the sound");
    QVERIFY(TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    QCOMPARE(QFileInfo(target).size(), 44 + 6000);
}

void TestMovieAudio::systemAudioHoldsWhatWasPlayed() {
    const QString folder = freshFolder("capture");
    const QString toneRecorded = folder + "/tone-recorded.wav";
    const QString tonePaused = folder + "/tone-paused.wav";
    QVERIFY(SoundTest::makeTone(toneRecorded, 1000, 0.6));
    QVERIFY(SoundTest::makeTone(tonePaused, 1500, 0.6));
    const QString target = folder + "/Voice/system_audio_20261217_234507.wav";
    TavSystemAudioRecord recorder(target, nullptr);
    QElapsedTimer clock;
    QVERIFY(recorder.start());
    clock.start();
    const QString first = TavRecordFolder::segmentFile(target, 0);
    QTRY_VERIFY(QFileInfo(first).size() > 44 + 44100 * 4 / 10);
    QVERIFY(SoundTest::play(toneRecorded, "speakers"));
    const qint64 toneEnd = clock.elapsed();
    recorder.pause();
    const qint64 firstStretch = clock.elapsed();
    QVERIFY(!recorder.isRunning());
    QVERIFY(SoundTest::play(tonePaused, "speakers"));
    const qint64 pausedAt = clock.elapsed();
    recorder.resume();
    const QString second = TavRecordFolder::segmentFile(target, 1);
    QTRY_VERIFY(QFileInfo(second).size() > 44 + 44100 * 4 / 2);
    recorder.stop();
    const qint64 recorded = firstStretch + (clock.elapsed() - pausedAt);

    QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(readAll(target), header));
    QCOMPARE(int(header.formatTag), int(TavWavHeader::kPcm));
    QCOMPARE(int(header.bitsPerSample), 16);
    QCOMPARE(QFileInfo(target).size(), 44 + qint64(header.dataBytes));
    const qint64 length = SoundTest::soxDurationMs(target);
    QVERIFY2(qAbs(length - recorded - 100) < 300,
             qPrintable(QString("%1 ms of %2 ms").arg(length).arg(recorded)));
    const auto spans = SoundTest::loudSpans(target);
    QVERIFY2(spans.size() == 1, qPrintable(QString("%1 loud stretches").arg(spans.size())));
    QVERIFY2(spans.first().second - spans.first().first > 450 &&
                 spans.first().second - spans.first().first < 800,
             "the tone played during the pause is in the file");
    QVERIFY2(spans.first().first >= 100, "no lead-in silence");
    QVERIFY(qAbs(spans.first().second - toneEnd - 100) < 300);
}

void TestMovieAudio::recorderStateWarnings() {
    const QString folder = freshFolder("states");
    TavSystemAudioRecord recorder(folder + "/system_audio_x.wav", nullptr);
    TavTest::MessageLog messages;
    recorder.pause();
    QVERIFY(messages.contains(QString::fromUtf8("系统音频录制未在运行"), QtWarningMsg));
    recorder.resume();
    QVERIFY(messages.contains(QString::fromUtf8("系统音频录制未处于暂停状态"), QtWarningMsg));
    QVERIFY(recorder.start());
    QVERIFY(!recorder.start());
    QVERIFY(messages.contains(QString::fromUtf8("系统音频录制已在运行中"), QtWarningMsg));
    QTRY_VERIFY(QFileInfo(folder + "/system_audio_x_part0.wav").size() > 44);
    recorder.stop();
    QVERIFY(QFileInfo(folder + "/system_audio_x.wav").size() > 44);
}

QTEST_GUILESS_MAIN(TestMovieAudio)
#include "tst_movie_audio.moc"
