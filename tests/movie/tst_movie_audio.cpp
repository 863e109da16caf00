/*
 * Tests how WAV sound is written in segments, merged, captured from the system and read back. Most
 * tests make segments in an emptied folder, merge them and compare the result byte by byte, with
 * sox, ffprobe and ffmpeg as outside readers. Sound past 4 GiB is built from silence so that the
 * 32-bit sizes of a WAV header no longer suffice, and a limit on file size plays the full disk.
 * The capture tests need a running sound server, and one of them plays tones to its sink named
 * speakers.
 */
#include "movie/TavMovieUI.h"
#include "movie/audio/TavAmplifiedAudioPlayer.h"
#include "movie/audio/TavAudioSpeedProcessor.h"
#include "movie/audio/TavSystemAudioRecord.h"
#include "movie/audio/TavWavMerge.h"
#include "movie/audio/TavWavSegmentWriter.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavWavChunks.h"
#include "movie/format/TavWavHeader.h"
#include "tests/movie/SoundTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

/// A stereo WAV format.
TavWavHeader stereo(quint16 tag, quint32 rate, quint16 bits) {
    // Block size and byte rate follow from the rest: 16 bits at 44100 Hz give 4 bytes a frame and
    // 176400 a second, 32 bits at 48000 Hz give 8 and 384000.
    TavWavHeader header;
    header.formatTag = tag;
    header.channels = 2;
    header.samplesPerSecond = rate;
    header.blockAlign = quint16(2 * bits / 8);
    header.averageBytesPerSecond = rate * header.blockAlign;
    header.bitsPerSample = bits;
    return header;
}

TavWavHeader pcm16() {
    return stereo(TavWavHeader::kPcm, 44100, 16);
}

/// A segment of the given bytes of samples, each byte the fill value.
QString makeSegment(const QString& path, int bytes, char fill, TavWavHeader header = pcm16()) {
    TavWavSegmentWriter writer;
    writer.open(path, header);
    // With 0 bytes the file is a header alone, which longSegmentOnAFullDisk then lengthens itself.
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
    // A segment left from an earlier run would be found next to the target and could change the
    // merge's warnings.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

/// Limits the size of files this process writes, as a full disk would.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error, as on a full disk. The signal stays ignored after the object is gone.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mKept);
        rlimit limit = mKept;
        // Only the soft limit is lowered, because a process without privileges could not raise a
        // lowered hard limit again. The limit holds for every file the process writes, and for
        // child processes started meanwhile.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mKept); }

private:
    rlimit mKept{};
};

/// 48 kHz stereo float, as the system plays it: 8 bytes a frame.
TavWavHeader float48k() {
    return stereo(TavWavHeader::kIeeeFloat, 48000, 32);
}

/// A second of a sine tone in 48 kHz stereo float at 0.3 of full scale.
QByteArray floatTone(double hertz) {
    // 48000 frames of two 4-byte samples, 384000 bytes; both channels get the same value.
    QByteArray bytes(48000 * 8, '\0');
    for (int i = 0; i < 48000; ++i) {
        const float v = float(0.3 * std::sin(2 * M_PI * hertz * i / 48000));
        qToLittleEndian(v, bytes.data() + i * 8);
        qToLittleEndian(v, bytes.data() + i * 8 + 4);
    }
    return bytes;
}

/// The duration of a sound file as ffprobe reads it, in ms; -1 when it cannot.
qint64 ffprobeDurationMs(const QString& path) {
    QProcess probe;
    // The csv format with p=0 prints the bare number of seconds, without a section name.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    return qRound64(probe.readAllStandardOutput().trimmed().toDouble() * 1000);
}

/// The mean level of the sound of a media file in dB of full scale, as ffmpeg measures it.
double meanVolumeDb(const QString& path) {
    QProcess ffmpeg;
    // volumedetect reports on the error channel at level info, so a quieter log level would hide
    // the result.
    ffmpeg.start("ffmpeg", {"-v", "info", "-nostats", "-i", path, "-af", "volumedetect", "-f", "null", "-"});
    // 999 is a level no sound can have, so a failed measurement fails the caller's comparison.
    if (!ffmpeg.waitForFinished(60000))
        return 999;
    const QRegularExpressionMatch m = QRegularExpression("mean_volume: (-?[\\d.]+) dB")
                                          .match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : 999;
}

/// A 16-bit stereo 44.1 kHz RF64 file of the given sound, laid out as EBU Tech 3306 gives it.
QByteArray rf64File(const QByteArray& sound) {
    // All ones in the 32-bit size say that the real one is in the ds64 chunk. The length is given
    // because the text is followed by binary fields, added piece by piece.
    QByteArray bytes("RF64\xff\xff\xff\xffWAVEds64", 16);
    const auto put32 = [&bytes](quint32 v) {
        char raw[4];
        qToLittleEndian(v, raw);
        bytes.append(raw, 4);
    };
    const auto put64 = [&bytes](quint64 v) {
        char raw[8];
        qToLittleEndian(v, raw);
        bytes.append(raw, 8);
    };
    // The ds64 chunk holds three 64-bit numbers and one of 32 bits: 3 * 8 + 4 = 28 bytes.
    put32(28);
    // The file is 80 bytes of header and the sound; the first 8 bytes do not count, which leaves
    // 72.
    put64(quint64(72 + sound.size()));
    put64(quint64(sound.size()));
    // The number of frames, at 4 bytes each.
    put64(quint64(sound.size() / 4));
    // No table of further chunk sizes follows.
    put32(0);
    bytes.append("fmt ", 4);
    put32(16);
    bytes.append(QByteArray::fromHex("0100 0200 44ac0000 10b10200 0400 1000"));
    bytes.append("data", 4);
    // The sound's size is all ones here too, so a reader that does not look into ds64 gets the
    // length wrong.
    put32(0xFFFFFFFF);
    return bytes + sound;
}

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
    void soundPastTheRiffLimitStaysWhole();
    void longSegmentOnAFullDisk_data();
    void longSegmentOnAFullDisk();
    void readersTakeRf64_data();
    void readersTakeRf64();
};

void TestMovieAudio::writerSetsSizesAtClose() {
    const QString folder = freshFolder("writer");
    TavWavSegmentWriter writer;
    QVERIFY(writer.open(folder + "/a.wav", pcm16()));
    // The header is on disk as soon as the file is open, with the size of its sound still 0.
    QCOMPARE(readAll(folder + "/a.wav").mid(40, 4), QByteArray(4, '\0'));
    QVERIFY(writer.writeSilence(441));
    QVERIFY(writer.write("abcd", 4));
    // 441 frames of silence and the 4 bytes of one more frame. At 4 bytes each they make the 1768
    // bytes expected below, just over 10 ms.
    QCOMPARE(writer.frames(), 442);
    QVERIFY(writer.close());
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(readAll(folder + "/a.wav"), header));
    QCOMPARE(header.dataBytes, qint64(1768));
    QCOMPARE(QFileInfo(folder + "/a.wav").size(), 44 + 1768);
    QCOMPARE(SoundTest::soxDurationMs(folder + "/a.wav"), 10);
    // The folder does not exist, and open must fail rather than report a file that it cannot
    // write.
    QVERIFY(!writer.open(folder + "/missing/b.wav", pcm16()));
}

void TestMovieAudio::mergeJoinsSegments() {
    const QString folder = freshFolder("join");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    // Each segment has its own length and fill byte, so a wrong order or a missing piece shows in
    // the comparison.
    const QStringList segments{makeSegment(TavRecordFolder::segmentFile(target, 0), 400, 1),
                               makeSegment(TavRecordFolder::segmentFile(target, 1), 800, 2),
                               makeSegment(TavRecordFolder::segmentFile(target, 2), 1200, 3)};
    TavTest::MessageLog messages;
    QVERIFY(TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    const QByteArray bytes = readAll(target);
    // One header for all: those of the three segments must not end up in the sound.
    QCOMPARE(bytes.size(), 44 + 2400);
    // Under 4 GiB the header is the plain one, as it always was.
    QCOMPARE(bytes.left(44).toHex(' '),
             QByteArray::fromHex("52494646 84090000 57415645 666d7420 10000000 0100 0200 "
                                 "44ac0000 10b10200 0400 1000 64617461 60090000")
                 .toHex(' '));
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(bytes, header));
    QCOMPARE(header.dataBytes, qint64(2400));
    QCOMPARE(bytes.mid(44), QByteArray(400, 1) + QByteArray(800, 2) + QByteArray(1200, 3));
    // After a whole merge the segments are gone, since the target holds their sound.
    for (const QString& segment : segments)
        QVERIFY2(!QFileInfo::exists(segment), qPrintable(segment));
    QVERIFY2(messages.messages(QtWarningMsg).isEmpty(),
             qPrintable(messages.messages(QtWarningMsg).join("\n")));
    // 2400 bytes are 600 frames, 13.6 ms at 44100 Hz.
    QCOMPARE(SoundTest::soxDurationMs(target), 14);
}

void TestMovieAudio::mergeSkipsShortAndWarnsOnMismatch_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("microphone");
    // Only the system audio names the segments that a merge left behind.
    QTest::newRow("microphone") << "microphone_" << true;
    QTest::newRow("system audio") << "system_audio_" << false;
}

// Merges a good segment, a stub of 30 bytes and a mono segment. The merge must still succeed,
// warning about the stub and about the format that differs.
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
    // Shorter than the 44 bytes of a header, so there is no sound to take from it.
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
    // The stub, segment 1, is not merged and so stays on disk. The system audio's merge names it
    // in a warning; the microphone's must not.
    const QString leftOver =
        QString::fromUtf8("目录下仍有残留分段文件:") + " (" + prefix + "20261217_234507_part1.wav)";
    QCOMPARE(messages.contains(leftOver, QtWarningMsg), !microphone);
    // The sound of both readable segments is in the target, in spite of their different formats.
    QCOMPARE(readAll(target).size(), 44 + 200);
}

void TestMovieAudio::mergeOfOneSegmentRenames() {
    const QString folder = freshFolder("one");
    const QString target = folder + "/microphone_20261217_234507.wav";
    // A file already at the target must give way. QFile::rename does not overwrite, so a plain
    // rename would fail here.
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file of the same name");
    old.close();
    const QString segment = makeSegment(TavRecordFolder::segmentFile(target, 0), 400, 5);
    const QByteArray bytes = readAll(segment);
    QVERIFY(TavWavMerge::merge({segment}, target, TavWavMerge::microphoneTexts()));
    // The content is the segment's own, unchanged, and not the older file's.
    QCOMPARE(readAll(target), bytes);
    QVERIFY(!QFileInfo::exists(segment));
    TavTest::MessageLog messages;
    // An empty list is a failure with a warning, not an empty sound file.
    QVERIFY(!TavWavMerge::merge({}, target, TavWavMerge::microphoneTexts()));
    QVERIFY(messages.contains(QString::fromUtf8("没有分段文件需要合并"), QtWarningMsg));
}

// A merge that runs out of room must leave the segments as the only copy of the sound and remove
// its unfinished target, so that the same merge can be tried again.
void TestMovieAudio::fullDiskKeepsTheSegments() {
    const QString folder = freshFolder("full");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    const QStringList segments{makeSegment(TavRecordFolder::segmentFile(target, 0), 3000, 1),
                               makeSegment(TavRecordFolder::segmentFile(target, 1), 3000, 2)};
    TavTest::MessageLog messages;
    {
        // 4000 bytes take the header and the first segment, 3044 bytes, and stop the merge within
        // the second; the whole would need 6044. The block ends the limit before the second try.
        FileSizeLimit limit(4000);
        QVERIFY(!TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    }
    QVERIFY(messages.contains("The merged WAV file is not whole; its segments are kept:", QtWarningMsg));
    for (const QString& segment : segments)
        QCOMPARE(QFileInfo(segment).size(), 44 + 3000);
    QVERIFY2(!QFileInfo::exists(target), "a broken merged file was left as if it were the sound");
    // The same call with room again: the failed try has spoilt nothing.
    QVERIFY(TavWavMerge::merge(segments, target, TavWavMerge::systemAudioTexts()));
    QCOMPARE(QFileInfo(target).size(), 44 + 6000);
}

// Plays one tone while the capture runs and one while it is paused, then checks the file's length
// and where it is loud. Only the first tone may be in it.
void TestMovieAudio::systemAudioHoldsWhatWasPlayed() {
    const QString folder = freshFolder("capture");
    const QString toneRecorded = folder + "/tone-recorded.wav";
    const QString tonePaused = folder + "/tone-paused.wav";
    QVERIFY(SoundTest::makeTone(toneRecorded, 1000, 0.6));
    QVERIFY(SoundTest::makeTone(tonePaused, 1500, 0.6));
    // The folder Voice is not made here, so the recorder has to make it.
    const QString target = folder + "/Voice/system_audio_20261217_234507.wav";
    TavSystemAudioRecord recorder(target, nullptr);
    QElapsedTimer clock;
    QVERIFY(recorder.start());
    clock.start();
    const QString first = TavRecordFolder::segmentFile(target, 0);
    // Waits until a tenth of a second of sound, 17640 bytes, is on disk, so the tone starts into a
    // running capture.
    QTRY_VERIFY(QFileInfo(first).size() > 44 + 44100 * 4 / 10);
    const qint64 toneAt = clock.elapsed();
    // Returns once the tone has been played, so toneAt and toneEnd enclose it on the same clock.
    QVERIFY(SoundTest::play(toneRecorded, "speakers"));
    const qint64 toneEnd = clock.elapsed();
    recorder.pause();
    const qint64 firstStretch = clock.elapsed();
    QVERIFY(!recorder.isRunning());
    QVERIFY(SoundTest::play(tonePaused, "speakers"));
    // Taken after the second tone, so the whole pause is left out of the recorded time.
    const qint64 pausedAt = clock.elapsed();
    recorder.resume();
    const QString second = TavRecordFolder::segmentFile(target, 1);
    // Half a second of sound after the pause, so the second segment has a real share in the merge.
    QTRY_VERIFY(QFileInfo(second).size() > 44 + 44100 * 4 / 2);
    recorder.stop();
    // A pause at 900 ms, resumed at 1700 and stopped at 2300, gives 900 + 600 = 1500 ms.
    const qint64 recorded = firstStretch + (clock.elapsed() - pausedAt);

    // stop has merged the two segments into the target and removed them.
    QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(readAll(target), header));
    QCOMPARE(int(header.formatTag), int(TavWavHeader::kPcm));
    QCOMPARE(int(header.bitsPerSample), 16);
    QCOMPARE(QFileInfo(target).size(), 44 + header.dataBytes);
    const qint64 length = SoundTest::soxDurationMs(target);
    QVERIFY2(qAbs(length - recorded) < 300, qPrintable(QString("%1 ms of %2 ms").arg(length).arg(recorded)));
    const auto spans = SoundTest::loudSpans(target);
    // A tone more than 100 ms away would make a second stretch.
    QVERIFY2(spans.size() == 1, qPrintable(QString("%1 loud stretches").arg(spans.size())));
    // A paused tone that followed closely would be joined to the first by loudSpans, so the length
    // is checked too: one tone lasts 600 ms, two about 1200.
    QVERIFY2(spans.first().second - spans.first().first > 450 &&
                 spans.first().second - spans.first().first < 800,
             "the tone played during the pause is in the file");
    // The file's first frame is the start's: the tone lies where it was played, no lead-in before it
    // (the player takes some ms to start).
    QVERIFY2(
        spans.first().first - toneAt >= -20 && spans.first().first - toneAt <= 80,
        qPrintable(QString("played at %1 ms, in the file at %2 ms").arg(toneAt).arg(spans.first().first)));
    QVERIFY(qAbs(spans.first().second - toneEnd) < 300);
}

// Calls in the wrong state must only warn: pause and resume before a start, and a second start,
// which returns false and leaves the running capture alone.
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
    // Waits for sound beyond the header, so that stop has something to merge.
    QTRY_VERIFY(QFileInfo(folder + "/system_audio_x_part0.wav").size() > 44);
    recorder.stop();
    QVERIFY(QFileInfo(folder + "/system_audio_x.wav").size() > 44);
}

void TestMovieAudio::soundPastTheRiffLimitStaysWhole() {
    // About three hours of system sound: a tone, 4 GiB of silence, another tone.
    const QString folder = freshFolder("long");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    const QString segment = TavRecordFolder::segmentFile(target, 0);
    const QByteArray first = floatTone(440);
    const QByteArray last = floatTone(1000);
    // 2^29 frames of 8 bytes are 2^32 bytes, so the silence alone is more than a 32-bit size can
    // tell.
    const qint64 silenceFrames = qint64(1) << 29;
    const qint64 dataBytes = first.size() + silenceFrames * 8 + last.size();
    // 4295735296 bytes at 384000 a second are 11186810 ms, rounded down.
    const qint64 durationMs = dataBytes * 1000 / 384000;
    {
        TavWavSegmentWriter writer;
        QVERIFY(writer.open(segment, float48k()));
        QVERIFY(writer.write(first.constData(), first.size()));
        QVERIFY(writer.writeSilence(silenceFrames));
        QVERIFY(writer.write(last.constData(), last.size()));
        QVERIFY(writer.close());
    }
    // The segment still has the plain header of 44 bytes; the longer one comes with the merge.
    QCOMPARE(QFileInfo(segment).size(), 44 + dataBytes);
    TavWavHeader header;
    QFile written(segment);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Reads the start only, never the 4 GiB behind it.
    QVERIFY(TavWavHeader::fromBytes(written.read(80), header));
    written.close();
    // Its sizes may fall short of the sound, which the merge reads from the file, but never wrap.
    QVERIFY2(header.dataBytes >= 0xFFFFFFFFLL - 36 - 8, qPrintable(QString::number(header.dataBytes)));

    // One segment is moved into place and then tells all of its sound, to every reader.
    QVERIFY(TavWavMerge::merge({segment}, target, TavWavMerge::systemAudioTexts()));
    // The longer header takes 36 bytes more than the plain one, and not a byte of sound is lost.
    QCOMPARE(QFileInfo(target).size(), 80 + dataBytes);
    // ffprobe's seconds are rounded and durationMs is cut off, so they may differ by 1.
    QVERIFY(qAbs(ffprobeDurationMs(target) - durationMs) <= 1);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TavWavChunks chunks;
    QCOMPARE(TavWavChunks::scan(file, chunks), TavWavChunks::Result::Ok);
    QCOMPARE(chunks.dataSize, dataBytes);
    file.seek(chunks.dataOffset);
    QCOMPARE(file.read(first.size()), first);
    // The last tone has to be at its exact place past 4 GiB, which the size alone would not show.
    file.seek(chunks.dataOffset + dataBytes - last.size());
    QCOMPARE(file.read(last.size()), last);
    file.close();
    TavAmplifiedAudioPlayer player;
    QVERIFY2(player.load(target), qPrintable(player.lastError()));
    QCOMPARE(player.duration(), durationMs);
    player.unload();

    // The export's mix finds the last tone where it was recorded.
    const QString tail = folder + "/tail.mp4";
    // From 900 to 100 ms before the end, wholly within the last tone's second. A position that
    // went wrong past the 32-bit limit would find other sound or silence.
    QCOMPARE(TavMovieUI::createTrimmedAudioFile(target, int(durationMs - 900), int(durationMs - 100), tail),
             tail);
    const double level = meanVolumeDb(tail);
    // A sine's mean level is its peak divided by the root of 2: 0.3 / 1.414 = 0.212, about -13.5
    // dB. The margin leaves room for the encoder.
    QVERIFY2(qAbs(level - 20 * std::log10(0.3 / std::sqrt(2.0))) < 1.5, qPrintable(QString::number(level)));
    QFile::remove(tail);

    // Joined with a later segment, it is copied behind a header that tells all.
    const QString joined = folder + "/system_audio_20261217_234508.wav";
    const QString again = TavRecordFolder::segmentFile(joined, 0);
    // Gives the file its segment name in another recording, so that the next merge starts from a
    // segment that already has the long header.
    QVERIFY(QFile::rename(target, again));
    // One second of silence, the 1000 ms added to the duration below.
    const QString more = makeSegment(TavRecordFolder::segmentFile(joined, 1), 384000, 0, float48k());
    QVERIFY(TavWavMerge::merge({again, more}, joined, TavWavMerge::systemAudioTexts()));
    QVERIFY(!QFileInfo::exists(again));
    // Neither segment's header is copied into the sound.
    QCOMPARE(QFileInfo(joined).size(), 80 + dataBytes + 384000);
    QVERIFY(qAbs(ffprobeDurationMs(joined) - (durationMs + 1000)) <= 1);
    // The files take more than 4 GiB by their size, so they do not stay in the output folder.
    QDir(folder).removeRecursively();
}

void TestMovieAudio::longSegmentOnAFullDisk_data() {
    QTest::addColumn<bool>("room");
    QTest::newRow("room for the longer header") << true;
    QTest::newRow("a full disk") << false;
}

// A segment past 4 GiB needs a longer header to tell its length. With room it gets one; without,
// the merge still succeeds and the sound must stay whole behind the short header.
void TestMovieAudio::longSegmentOnAFullDisk() {
    QFETCH(bool, room);
    // A sparse segment past 4 GiB: its header, silence that takes no room, and a tone at the end.
    const QString folder = freshFolder("full");
    const QString target = folder + "/system_audio_20261217_234507.wav";
    const QString segment = makeSegment(TavRecordFolder::segmentFile(target, 0), 0, 0, float48k());
    const QByteArray last = floatTone(1000);
    const qint64 dataBytes = (qint64(1) << 32) + last.size();
    QFile file(segment);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The segment's header was closed with no sound, so its size says nothing of what is added
    // here; the merge has to go by the file's size.
    QVERIFY(file.resize(44 + dataBytes - last.size()));
    QVERIFY(file.seek(file.size()));
    QCOMPARE(file.write(last), qint64(last.size()));
    file.close();
    TavTest::MessageLog log;
    {
        // The limit is the segment's present size, so it can be renamed but cannot grow by the 36
        // bytes of the longer header.
        FileSizeLimit limit(room ? RLIM_INFINITY : rlim_t(44 + dataBytes));
        QVERIFY(TavWavMerge::merge({segment}, target, TavWavMerge::systemAudioTexts()));
    }
    const qint64 headerSize = room ? 80 : 44;
    QCOMPARE(QFileInfo(target).size(), headerSize + dataBytes);
    QFile result(target);
    QVERIFY(result.open(QIODevice::ReadOnly));
    TavWavHeader header;
    QVERIFY(TavWavHeader::fromBytes(result.read(80), header));
    // Without room the header tells the most whole frames that it can, and the sound stays as it was.
    QCOMPARE(header.dataBytes, room ? dataBytes : qint64(0xFFFFFFD8));
    QCOMPARE(log.contains("No room to make the WAV file tell all of its sound", QtWarningMsg), !room);
    // The tone lies at the end of the sound in both cases, moved only by the difference in header
    // size.
    QVERIFY(result.seek(headerSize + dataBytes - last.size()));
    QCOMPARE(result.read(last.size()), last);
    // ffprobe goes by the header, so without room it gives the shortened length.
    QVERIFY(qAbs(ffprobeDurationMs(target) - header.dataBytes * 1000 / 384000) <= 1);
    result.close();
    QDir(folder).removeRecursively();
}

void TestMovieAudio::readersTakeRf64_data() {
    QTest::addColumn<QString>("reader");
    QTest::newRow("player") << "player";
    QTest::newRow("speed processor") << "speed";
    QTest::newRow("merge of two segments") << "merge";
}

// Gives the same RF64 file to the player, the speed processor or the merge. Each must take the
// sound's length from ds64, not from the all-ones sizes.
void TestMovieAudio::readersTakeRf64() {
    QFETCH(QString, reader);
    const QString folder = freshFolder("rf64");
    const QString path = folder + "/system_audio_20261217_234507_part0.wav";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 176400 bytes are 44100 frames of 4. The fill is not zero, so sound that was lost and
    // replaced by silence would show.
    file.write(rf64File(QByteArray(176400, '\x10'))); // a second
    file.close();
    QCOMPARE(SoundTest::soxDurationMs(path), 1000); // a reader we did not write takes the fixture
    if (reader == "player") {
        TavAmplifiedAudioPlayer player;
        QVERIFY2(player.load(path), qPrintable(player.lastError()));
        QCOMPARE(player.duration(), 1000);
    } else if (reader == "speed") {
        TavAudioSpeedProcessor processor;
        const QString out = folder + "/fast.wav";
        QVERIFY2(processor.process(path, 2.0, out), qPrintable(processor.lastError()));
        // Twice the speed halves the second; the margin leaves room for the processor's rounding
        // at the ends.
        QVERIFY(qAbs(SoundTest::soxDurationMs(out) - 500) < 30);
    } else {
        const QString target = folder + "/system_audio_20261217_234507.wav";
        const QString second = folder + "/system_audio_20261217_234507_part1.wav";
        QVERIFY(QFile::copy(path, second));
        QVERIFY(TavWavMerge::merge({path, second}, target, TavWavMerge::systemAudioTexts()));
        QCOMPARE(SoundTest::soxDurationMs(target), 2000);
        QCOMPARE(ffprobeDurationMs(target), 2000);
        QFile merged(target);
        QVERIFY(merged.open(QIODevice::ReadOnly));
        TavWavChunks chunks;
        QCOMPARE(TavWavChunks::scan(merged, chunks), TavWavChunks::Result::Ok);
        merged.seek(chunks.dataOffset);
        // Two seconds of the fill without a break: the second file's header would show up in the
        // middle if it were copied along.
        QCOMPARE(merged.read(chunks.dataSize), QByteArray(2 * 176400, '\x10'));
    }
}

// No window is needed here, so the tests run without a display; the core application still gives
// the capture its event loop.
QTEST_GUILESS_MAIN(TestMovieAudio)
#include "tst_movie_audio.moc"
