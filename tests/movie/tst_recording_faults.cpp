// Recordings and exports when the disk fills or the sound server dies, through tavro-host: each
// ends with its reason, no crash and no hang, and keeps what was already written. The disks are
// small tmpfs mounts, which need root (as CI runs the tests).

#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/format/TavWavHeader.h"
#include "movie/playback/TavPlaybackVoiceTrack.h"
#include "movie/record/TavRecordTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/HostTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/movie/SoundTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = 1024 * kKilobyte;
constexpr int kHostWaitMs = 60000;

QString hostProgram() {
    return QCoreApplication::applicationDirPath() + "/../bin/tavro-host";
}

QString freshFolder(const QString& name) {
    const QString folder = TavTest::outputFolder("tst_recording_faults") + "/" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

QProcessEnvironment hostEnvironment() {
    return HostTest::hostEnvironment(QStringLiteral("tst_recording_faults"));
}

bool waitForRecording(QProcess& host) {
    return HostTest::waitForRecording(host, kHostWaitMs);
}

/// A tmpfs of its own on a folder, filled until only `free` bytes are left; unmounted at the end.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 size)
        : mFolder(folder) {
        mMounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(size / kKilobyte),
                                               "tmpfs", folder}) == 0;
    }
    ~SmallDisk() {
        if (mMounted)
            QProcess::execute("umount", {"-l", mFolder});
    }
    bool mounted() const { return mMounted; }
    qint64 freeBytes() const { return QStorageInfo(mFolder).bytesAvailable(); }
    /// Writes zeros into a file of the disk until `free` bytes are left, or the disk is full.
    bool fillTo(qint64 free, const QString& name = "filler") {
        QFile filler(mFolder + "/" + name);
        if (!filler.open(QIODevice::Append))
            return false;
        const QByteArray block(int(64 * kKilobyte), '\0');
        qint64 left = freeBytes() - free;
        while (left > 0) {
            const qint64 written = filler.write(block.constData(), qMin<qint64>(left, block.size()));
            if (written <= 0 || !filler.flush())
                break;
            left -= written;
        }
        return true;
    }

private:
    QString mFolder;
    bool mMounted = false;
};

const char kNeedsRoot[] = "cannot mount a tmpfs: the test needs root, as CI gives it";

/// Whether a WAV file's header tells the size that the file has, as sox reads it.
bool headerTellsTheFile(const QString& path, QString& why) {
    QFile file(path);
    TavWavHeader header;
    if (!file.open(QIODevice::ReadOnly) || !TavWavHeader::fromBytes(file.read(TavWavHeader::kSize), header)) {
        why = path + ": no WAV header";
        return false;
    }
    if (header.averageBytesPerSecond == 0) {
        why = path + ": the WAV header gives no byte rate";
        return false;
    }
    const qint64 soxMs = SoundTest::soxDurationMs(path);
    const qint64 fileMs = (file.size() - TavWavHeader::kSize) * 1000 / header.averageBytesPerSecond;
    why = QString("%1: sox reads %2 ms, the file holds %3 ms")
              .arg(path, QString::number(soxMs), QString::number(fileMs));
    return soxMs >= 0 && qAbs(soxMs - fileMs) <= 1;
}

QStringList wavFiles(const QString& recording) {
    const QString voice = recording + "/" + TavRecordFolder::kVoiceFolder;
    QStringList paths;
    for (const QString& name : QDir(voice).entryList({"*.wav"}, QDir::Files, QDir::Name))
        paths.append(voice + "/" + name);
    return paths;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 largestFile(const QStringList& paths) {
    qint64 largest = 0;
    for (const QString& path : paths)
        largest = qMax(largest, QFileInfo(path).size());
    return largest;
}

} // namespace

class TestRecordingFaults : public QObject {
    Q_OBJECT
private slots:
    void fullDiskWhileRecording_data();
    void fullDiskWhileRecording();
    void exportToAFullDisk_data();
    void exportToAFullDisk();
    void segmentsLeftByAFullDisk_data();
    void segmentsLeftByAFullDisk();
    void requestsWhileTheFullDiskStops_data();
    void requestsWhileTheFullDiskStops();
    void noisyScreenFillsTheDisk_data();
    void noisyScreenFillsTheDisk();
    // Last: it ends this program's sound server.
    void soundServerKilledWhileRecording();
};

void TestRecordingFaults::fullDiskWhileRecording_data() {
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("fillsFromOutside");
    QTest::addColumn<QString>("reason");
    const qint64 reserve = TavRecordTrackManager::kDiskReserveBytes;
    QTest::newRow("too full to start") << reserve - kMegabyte << false << "is nearly full: ";
    QTest::newRow("fills while recording") << reserve + kMegabyte << false << "the recording was stopped";
    QTest::newRow("filled at once by another program") << reserve + 8 * kMegabyte << true << "is not whole";
}

void TestRecordingFaults::fullDiskWhileRecording() {
    QFETCH(qint64, free);
    QFETCH(bool, fillsFromOutside);
    QFETCH(QString, reason);
    const QString mount = freshFolder(QTest::currentDataTag());
    SmallDisk disk(mount, TavRecordTrackManager::kDiskReserveBytes + 16 * kMegabyte);
    QVERIFY2(disk.mounted(), kNeedsRoot);
    QVERIFY(disk.fillTo(free));
    const QString folder = mount + "/recording";

    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), {"record", folder, "--seconds", "60", "--area", "0,0,320,240", "--keyboard",
                               "--system-audio", "--microphone"});
    if (free >= TavRecordTrackManager::kDiskReserveBytes)
        QVERIFY(waitForRecording(host));
    if (fillsFromOutside) {
        // Once sound is on the disk, the rest of the disk goes at once.
        QTRY_VERIFY_WITH_TIMEOUT(largestFile(wavFiles(folder)) > 64 * kKilobyte, 20000);
        QVERIFY(disk.fillTo(0, "other-program"));
    }
    QVERIFY2(host.waitForFinished(kHostWaitMs), "the recording did not end");
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 1 && errors.contains(reason), qPrintable(errors));
    if (free < TavRecordTrackManager::kDiskReserveBytes)
        return;

    // Every sound file, merged or not, tells what it holds; none is a piece left over.
    const QStringList wavs = wavFiles(folder);
    QVERIFY2(!wavs.isEmpty(), qPrintable(errors));
    for (const QString& wav : wavs) {
        QString why;
        QVERIFY2(headerTellsTheFile(wav, why), qPrintable(why));
        QVERIFY2(!wav.contains("_part"), qPrintable(wav));
    }
    // The metadata, which the folder is loaded by, has its room whoever fills the disk.
    TavRecordMeta meta;
    QVERIFY2(TavRecordMeta::fromBytes(readAll(folder + "/" + TavRecordFolder::kMetaFile), meta),
             qPrintable(errors));
    QVERIFY(meta.duration > 0);
    QVERIFY(!QFileInfo::exists(folder + "/" + TavRecordFolder::kStopReserveFile));
    // The reserve held the files written at stop: the folder is whole.
    if (!fillsFromOutside)
        QVERIFY2(!errors.contains("not whole"), qPrintable(errors));
}

void TestRecordingFaults::exportToAFullDisk_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4, room for the video without its sound") << "mp4";
    QTest::newRow("gif") << "gif";
    QTest::newRow("apng") << "apng";
    QTest::newRow("webp") << "webp";
}

void TestRecordingFaults::exportToAFullDisk() {
    QFETCH(QString, suffix);
    const QString work = freshFolder("export-" + suffix);
    PlaybackTest::Recording recording;
    recording.size = QSize(320, 240);
    recording.frames = 50;
    recording.systemAudio = false;
    QVERIFY(PlaybackTest::write(work + "/silent", recording));
    recording.systemAudio = true;
    QVERIFY(PlaybackTest::write(work + "/with-sound", recording));
    const auto exportTo = [](const QString& source, const QString& target, QString& errors) {
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.start(hostProgram(), {"export", source, target});
        if (!host.waitForFinished(kHostWaitMs))
            return -1;
        errors = QString::fromUtf8(host.readAllStandardError());
        return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    };
    QString errors;
    const QString plain = work + "/plain." + suffix;
    QCOMPARE(exportTo(work + "/silent", plain, errors), 0);
    const qint64 plainSize = QFileInfo(plain).size();
    QVERIFY(plainSize > 0);

    // An MP4 gets room for its video alone: the sound mixed in last does not fit. The others get
    // half the room they need, so that the disk takes part of a write.
    const QString mount = work + "/disk";
    QDir().mkpath(mount);
    SmallDisk disk(mount, 4 * kMegabyte);
    QVERIFY2(disk.mounted(), kNeedsRoot);
    QVERIFY(disk.fillTo(suffix == "mp4" ? plainSize + 4 * kKilobyte : plainSize / 2));
    QCOMPARE(exportTo(work + "/with-sound", mount + "/out." + suffix, errors), 1);
    // The host's last word names the cause (Qt may still talk after it).
    const QStringList said = errors.split('\n').filter(QRegularExpression("^tavro-host: "));
    QVERIFY2(!said.isEmpty() && said.last().contains("No space left on device"), qPrintable(errors));
    QCOMPARE(QDir(mount).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

void TestRecordingFaults::segmentsLeftByAFullDisk_data() {
    QTest::addColumn<bool>("room");
    QTest::newRow("room to join them now") << true;
    QTest::newRow("still no room") << false;
}

void TestRecordingFaults::segmentsLeftByAFullDisk() {
    QFETCH(bool, room);
    // The sound of a recording with a pause, left in its two segments (older files of another
    // recording beside them), as a stop on a full disk leaves it.
    const QString voice = freshFolder(QTest::currentDataTag());
    SmallDisk disk(voice, 2 * kMegabyte);
    QVERIFY2(disk.mounted(), kNeedsRoot);
    const QString base = voice + "/" + TavRecordFolder::kSystemAudioPrefix;
    QVERIFY(PlaybackTest::writeTone(base + "20260101_100000_part0.wav", 44100, 2, 0.5, 0.5));
    QVERIFY(PlaybackTest::writeTone(base + "20260101_120000_part0.wav", 44100, 2, 1.0, 0.5));
    QVERIFY(PlaybackTest::writeTone(base + "20260101_120000_part1.wav", 44100, 2, 2.0, 0.5));
    if (!room)
        QVERIFY(disk.fillTo(0));
    TavTest::MessageLog log;
    const QString path = TavPlaybackVoiceTrack::soundFile(voice, TavRecordFolder::kSystemAudioPrefix);
    if (room) {
        QCOMPARE(path, base + "20260101_120000.wav");
        QCOMPARE(SoundTest::soxDurationMs(path), 3000);
        QCOMPARE(QDir(voice).entryList({"*_120000_part*"}), QStringList());
    } else {
        // The sound that starts with the recording plays; nothing is lost.
        QCOMPARE(path, base + "20260101_120000_part0.wav");
        QCOMPARE(SoundTest::soxDurationMs(base + "20260101_120000_part1.wav"), 2000);
        QVERIFY(log.contains("only the first plays"));
    }
}

void TestRecordingFaults::requestsWhileTheFullDiskStops_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("a stop while it waits for the sound") << "stop";
    QTest::newRow("a new start when told it stopped") << "start";
}

void TestRecordingFaults::requestsWhileTheFullDiskStops() {
    // The recorder stops by itself when the disk fills. A stop the host asks for while that stop
    // waits for the sound is the same stop, told of once the folder is written; a host that
    // starts anew on being told finds the disk full.
    QFETCH(QString, request);
    const QString mount = freshFolder("full-disk-stops-" + request);
    SmallDisk disk(mount, TavRecordTrackManager::kDiskReserveBytes + 16 * kMegabyte);
    QVERIFY2(disk.mounted(), kNeedsRoot);
    QVERIFY(disk.fillTo(TavRecordTrackManager::kDiskReserveBytes + kMegabyte));
    const QString folder = mount + "/recording";
    TavMultiTrackRecorder recorder;
    SoundTest::setUpSoundRecording(recorder, folder);
    QStringList seen;
    connect(&recorder, &TavMultiTrackRecorder::recordingStopped, [&] {
        seen << (QFileInfo::exists(folder + "/" + TavRecordFolder::kMetaFile) ? "stopped" : "stopped early");
        if (request == "start")
            QVERIFY(!recorder.startRecording());
    });
    connect(&recorder, &TavMultiTrackRecorder::recordingError, [&](const QString& error) { seen << error; });
    QVERIFY(recorder.startRecording());
    // While recording the disk is looked at on a timer; it stands still only while the recording
    // stops. The host's stop comes then.
    const auto* spaceCheck = recorder.findChild<TavRecordTrackManager*>()->findChild<QTimer*>();
    QVERIFY(spaceCheck && spaceCheck->isActive());
    bool asked = false;
    QTimer host;
    connect(&host, &QTimer::timeout, [&] {
        if (request == "stop" && !asked && recorder.isRecording() && !spaceCheck->isActive()) {
            asked = true;
            recorder.stopRecording();
        }
    });
    host.start(2);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 60000);
    QCOMPARE(asked, request == "stop");
    QTRY_COMPARE(seen.size(), request == "stop" ? 2 : 3);
    QCOMPARE(seen.first(), QString("stopped"));
    if (request == "start")
        QVERIFY2(seen[1].startsWith("Failed to start recording: the disk of"), qPrintable(seen[1]));
    QVERIFY2(seen.last().contains("the recording was stopped"), qPrintable(seen.last()));
}

void TestRecordingFaults::noisyScreenFillsTheDisk_data() {
    QTest::addColumn<qint64>("disk");
    QTest::newRow("the first fragment outgrows the room above the reserve")
        << TavRecordTrackManager::kDiskReserveBytes + 2 * kMegabyte;
    QTest::newRow("140 MB, filled over seconds") << 140 * kMegabyte;
}

void TestRecordingFaults::noisyScreenFillsTheDisk() {
    // A whole screen of moving noise: a second of video is a fragment of 20 to 35 MB, which
    // reaches the disk at once, as large as all that a recording keeps free. The disk, in a mount
    // namespace of its own, fills; what was recorded until then is kept.
    QFETCH(qint64, disk);
    const QString work = freshFolder(QString("noisy-screen-%1").arg(disk / kMegabyte));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QProcess noise;
    noise.start(
        "ffplay",
        {"-loglevel", "error", "-noborder", "-left", "0", "-top", "0", "-f", "lavfi", "-i",
         QString("nullsrc=s=%1x%2:r=30,noise=alls=100:allf=t").arg(screen.width()).arg(screen.height())});
    QVERIFY(noise.waitForStarted());
    const auto endNoise = qScopeGuard([&] {
        noise.kill();
        noise.waitForFinished();
    });
    QVERIFY2(!CodecTest::run("timeout", {"30", "xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                         QString::number(noise.processId())})
                  .isEmpty(),
             "the noise window did not show");

    // Recorded and exported inside the namespace; what is judged is copied out of it.
    const char script[] = R"(
        mount -t tmpfs -o size="$4"k tmpfs "$1" || exit 2
        "$2" record "$1/recording" --seconds 60 --fps 30 --system-audio --microphone 2>"$3/record.err"
        echo $? >"$3/record.status"
        cp "$1/recording/TrackManager.meta" "$1/recording/Screen/frame_indexes.dat" "$3/" || true
        ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
            -of csv=p=0 "$1/recording/Screen/screen_record.mp4" >"$3/video.frames"
        exec "$2" export "$1/recording" "$3/out.mp4"
    )";
    const QString mount = work + "/disk";
    QDir().mkpath(mount);
    QProcess run;
    run.setProcessEnvironment(hostEnvironment());
    run.start("unshare", {"--mount", "sh", "-c", script, "sh", mount, hostProgram(), work,
                          QString::number(disk / kKilobyte)});
    QVERIFY2(run.waitForFinished(3 * kHostWaitMs), "the recording or its export did not end");
    QVERIFY2(run.exitCode() != 2, kNeedsRoot);
    const QString recordErrors = QString::fromUtf8(readAll(work + "/record.err"));
    QCOMPARE(readAll(work + "/record.status").trimmed(), QByteArray("1"));
    QVERIFY2(recordErrors.contains("the recording was stopped") && !recordErrors.contains("not whole"),
             qPrintable(recordErrors));

    TavRecordMeta meta;
    QVERIFY2(TavRecordMeta::fromBytes(readAll(work + "/" + TavRecordFolder::kMetaFile), meta),
             qPrintable(recordErrors));
    QVERIFY2(meta.duration > 0 && meta.duration < 30000, qPrintable(QString::number(meta.duration)));
    // The index names only pictures that the video holds, however many it was handed.
    QVector<qint32> index;
    QCOMPARE(TavFrameIndexFile::fromBytes(readAll(work + "/" + TavRecordFolder::kFrameIndexFile), index),
             TavFrameIndexFile::ReadResult::Ok);
    QCOMPARE(index.size(), meta.actualRecordedFrames);
    QCOMPARE(index.last() + 1, readAll(work + "/video.frames").trimmed().toInt());
    const QString exportErrors = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(exportErrors));
    // The export shows the recording up to the stop, at its own rate.
    const QJsonObject video = CodecTest::probeVideo(work + "/out.mp4");
    const int frames = video.value("nb_read_frames").toString().toInt();
    const QStringList rate = video.value("avg_frame_rate").toString().split('/');
    const double fps = rate.value(0).toDouble() / qMax(1.0, rate.value(1).toDouble());
    const qint64 exportedMs = fps > 0 ? qRound64(frames * 1000.0 / fps) : 0;
    QVERIFY2(qAbs(exportedMs - meta.duration) <= 1000.0 / qMax(fps, 1.0) + 100,
             qPrintable(QString("%1 ms exported of %2 ms recorded").arg(exportedMs).arg(meta.duration)));
}

void TestRecordingFaults::soundServerKilledWhileRecording() {
    const pid_t server = pid_t(qEnvironmentVariableIntValue("TAVRO_TEST_PULSE_PID"));
    QVERIFY2(server > 0, "the test runs with a sound server of its own");
    const QString folder = freshFolder("sound-server-killed");
    constexpr int seconds = 4;
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), {"record", folder, "--seconds", QString::number(seconds), "--area",
                               "0,0,320,240", "--system-audio", "--microphone"});
    QVERIFY(waitForRecording(host));
    QTRY_VERIFY_WITH_TIMEOUT(wavFiles(folder).size() == 2 && largestFile(wavFiles(folder)) > 64 * kKilobyte,
                             20000);
    QCOMPARE(::kill(server, SIGKILL), 0);
    QVERIFY2(host.waitForFinished(kHostWaitMs), "the recording did not end");
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 0, qPrintable(errors));
    QVERIFY2(errors.contains("the default output went away") && errors.contains("Connection terminated"),
             qPrintable(errors));

    // The system sound goes on as silence to the end; the microphone keeps what it heard.
    const QStringList wavs = wavFiles(folder);
    QCOMPARE(wavs.size(), 2);
    for (const QString& wav : wavs) {
        QString why;
        QVERIFY2(headerTellsTheFile(wav, why), qPrintable(why));
        QVERIFY2(!wav.contains("_part"), qPrintable(wav));
        const qint64 ms = SoundTest::soxDurationMs(wav);
        QVERIFY2(ms > 0 && ms < (seconds + 1) * 1000, qPrintable(why));
        if (wav.contains(TavRecordFolder::kSystemAudioPrefix))
            QVERIFY2(ms > (seconds - 1) * 1000, qPrintable(why));
    }
    TavRecordMeta meta;
    QFile file(folder + "/" + TavRecordFolder::kMetaFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(TavRecordMeta::fromBytes(file.readAll(), meta));
    QVERIFY(meta.duration >= (seconds - 1) * 1000);
}

QTEST_MAIN(TestRecordingFaults)
#include "tst_recording_faults.moc"
