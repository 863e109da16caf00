// Whole recordings through tavro-host and the recorder, judged with sox, ffprobe and the readers.

#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavMouseTrackFiles.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/record/TavRecordTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/HostTestSupport.h"
#include "tests/movie/SoundTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>

namespace {

constexpr int kFps = 25;
constexpr int kMsPerFrame = 1000 / kFps;
constexpr int kFrameSlack = 8; // xdotool and the sound server take some time to act

QString hostProgram() {
    return QCoreApplication::applicationDirPath() + "/../bin/tavro-host";
}

QString freshFolder(const QString& name) {
    const QString folder = TavTest::outputFolder("tst_recording") + "/" + name;
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    return folder;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QProcessEnvironment hostEnvironment() {
    return HostTest::hostEnvironment(QStringLiteral("tst_recording"));
}

bool waitForRecording(QProcess& host) {
    return HostTest::waitForRecording(host, 30000);
}

/// Plays the scenario's next step once ms have gone by since the recording started.
void waitUntil(const QElapsedTimer& clock, qint64 ms) {
    while (clock.elapsed() < ms)
        QTest::qWait(5);
}

void xdotool(const QStringList& arguments) {
    QCOMPARE(QProcess::execute("xdotool", arguments), 0);
}

TavRecordMeta readMeta(const QString& folder) {
    TavRecordMeta meta;
    TavRecordMeta::fromBytes(readAll(folder + "/TrackManager.meta"), meta);
    return meta;
}

QString onlyFile(const QString& folder, const QString& pattern) {
    const QStringList files = QDir(folder).entryList({pattern}, QDir::Files);
    return files.size() == 1 ? folder + "/" + files.first() : QString();
}

bool near(qint64 actual, qint64 expected, qint64 slack) {
    return qAbs(actual - expected) <= slack;
}

/// A scene that changes on every paint.
class MovingScene : public QWidget {
public:
    MovingScene() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(100, 100, 320, 240);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            ++mTick;
            update();
        });
        mTimer.start(15);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv(mTick * 7 % 360, 200, 230));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(mTick));
    }

private:
    QTimer mTimer;
    int mTick = 0;
};

/// A window of one colour at a place of the screen.
class Patch : public QWidget {
public:
    Patch(const QRect& geometry, const QColor& colour) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, colour);
        setPalette(colours);
        setAutoFillBackground(true);
        show();
    }
};

/// A scene of noise, new on every paint: each picture is as large as a picture can be.
class NoisyScene : public QWidget {
public:
    NoisyScene() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(100, 100, 320, 240);
        connect(&mTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        mTimer.start(15);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QImage noise(size(), QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = mRandom.generate();
        }
        QPainter(this).drawImage(0, 0, noise);
    }

private:
    QTimer mTimer;
    QRandomGenerator mRandom{7};
};

/// The last picture of a video, as ffmpeg decodes it.
QImage lastPicture(const QString& video, const QString& png) {
    QFile::remove(png);
    CodecTest::run("ffmpeg", {"-v", "error", "-i", video, "-update", "1", "-y", png});
    return QImage(png);
}

int countEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

bool sharedMemoryMapped() {
    return readAll("/proc/self/maps").contains("SYSV");
}

/// Whether n frames at fps fill a duration of ms, within one interval (and the millisecond that
/// the duration is cut to): frames 0 .. n - 1, frame k at k / fps.
bool framesFill(qint64 frames, qint64 ms, int fps) {
    return (frames - 1) * 1000 <= (ms + 1) * fps && ms * fps < frames * 1000;
}

bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8() + "\n") > 0;
}

/// The library that moves the wall clock of one process, as a clock set by hand or synced after
/// boot does; empty when it is not installed.
QString wallClockMover() {
    for (const QString& dir : QDir("/usr/lib").entryList({"*-linux-gnu"}, QDir::Dirs)) {
        const QString library = "/usr/lib/" + dir + "/faketime/libfaketimeMT.so.1";
        if (QFileInfo::exists(library))
            return library;
    }
    return QString();
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    void everyTrackWithAPause();
    void withoutASoundServer();
    void killedDuringAMovingScene();
    void killedInAUsedFolder();
    void usedFolderWithoutTheSound();
    void linkedStopReserve();
    void tightLoopLeavesNothingBehind();
    void hostEndings_data();
    void hostEndings();
    void clockThatStoodOrMoved_data();
    void clockThatStoodOrMoved();
    void stopWithinOneTick();
    void screenThatGivesNoPicture();
    void requestsDuringTheSoundWait_data();
    void requestsDuringTheSoundWait();
    void segmentsOfAnEarlierRecording();
    void videoThatCannotBeFinished();
    void areaChangedWhileRecording_data();
    void areaChangedWhileRecording();
};

void TestRecording::everyTrackWithAPause() {
    const QString folder = freshFolder("every-track");
    const QString dir = TavTest::outputFolder("tst_recording");
    QVERIFY(SoundTest::makeTone(dir + "/speakers.wav", 1000, 0.5));
    QVERIFY(SoundTest::makeTone(dir + "/voice.wav", 600, 0.5));
    xdotool({"mousemove", "5", "5"});

    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start(hostProgram(), {"record", folder, "--seconds", "6", "--fps", QString::number(kFps),
                               "--keyboard", "--system-audio", "--microphone", "--pause", "3,2"});
    QVERIFY2(waitForRecording(host), host.readAllStandardError().constData());
    QElapsedTimer clock;
    clock.start();

    waitUntil(clock, 500);
    const qint64 moveAt = clock.elapsed();
    xdotool({"mousemove", "300", "200"});
    waitUntil(clock, 900);
    const qint64 keyAt = clock.elapsed();
    xdotool({"key", "a"});
    waitUntil(clock, 1200);
    const qint64 speakersAt = clock.elapsed();
    QVERIFY(SoundTest::play(dir + "/speakers.wav", "speakers"));
    waitUntil(clock, 2000);
    const qint64 voiceAt = clock.elapsed();
    QVERIFY(SoundTest::play(dir + "/voice.wav", "voice"));

    // The pause: from 3 s to 5 s. Keys are not recorded, clicks are, sound is not.
    waitUntil(clock, 3400);
    xdotool({"key", "b"});
    xdotool({"click", "1"});
    const qint64 pauseTonesAt = clock.elapsed();
    QVERIFY(SoundTest::play(dir + "/speakers.wav", "speakers"));
    QVERIFY(SoundTest::play(dir + "/voice.wav", "voice"));
    const qint64 pauseTonesEnd = clock.elapsed();

    waitUntil(clock, 5500);
    const qint64 secondKeyAt = clock.elapsed() - 2000;
    xdotool({"key", "c"});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 0);

    const TavRecordMeta meta = readMeta(folder);
    QVERIFY(near(meta.duration, 6000, 400));
    QVERIFY(meta.systemAudio && meta.microphoneAudio && meta.keyboardTrack);
    QVERIFY(near(meta.actualRecordedFrames, 6 * kFps, 10));

    // Keys: a at its frame, b not at all (paused), c after the pause.
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> keys;
    QCOMPARE(TavKeyLogFile::fromBytes(readAll(folder + "/Keyboard/keyboard.keymeta"), header, keys),
             TavKeyLogFile::ReadResult::Ok);
    QCOMPARE(keys.size(), 4);
    QCOMPARE(keys[0].key, int(Qt::Key_A));
    QCOMPARE(int(keys[0].pressed), 1);
    QCOMPARE(keys[2].key, int(Qt::Key_C));
    QVERIFY2(near(keys[0].frame, keyAt / kMsPerFrame, kFrameSlack),
             qPrintable(QString::number(keys[0].frame)));
    QVERIFY2(near(keys[2].frame, secondKeyAt / kMsPerFrame, kFrameSlack),
             qPrintable(QString::number(keys[2].frame)));

    // Mouse: the move at its frame and place, the click of the pause at the last frame before it.
    QList<TavMouseEventRecord> moves, clicks;
    QVERIFY(TavMouseTrackFiles::movesFromBytes(readAll(folder + "/Mouse/mousemoves-0.json"), moves));
    QVERIFY(TavMouseTrackFiles::clicksFromBytes(readAll(folder + "/Mouse/mouseclicks-0.json"), clicks));
    const auto move = std::find_if(moves.begin(), moves.end(), [](const TavMouseEventRecord& e) {
        return e.action == "move" && e.x == 300 && e.y == 200;
    });
    QVERIFY(move != moves.end());
    QVERIFY2(near(move->frame, moveAt / kMsPerFrame, kFrameSlack), qPrintable(QString::number(move->frame)));
    QCOMPARE(clicks.size(), 2);
    QCOMPARE(clicks[0].action, QString("click"));
    QCOMPARE(clicks[0].button, QString("left"));
    QVERIFY(near(clicks[0].frame, 3000 / kMsPerFrame, 3));
    QVERIFY(QFileInfo::exists(folder + "/Mouse/cursors/" + move->cursor + ".png"));

    // Screen: an index entry for every logic frame, pointing into a video ffprobe reads.
    QVector<qint32> index;
    QCOMPARE(TavFrameIndexFile::fromBytes(readAll(folder + "/Screen/frame_indexes.dat"), index),
             TavFrameIndexFile::ReadResult::Ok);
    QCOMPARE(index.size(), meta.actualRecordedFrames);
    QVERIFY(std::is_sorted(index.begin(), index.end()));
    const QJsonObject video = CodecTest::probeVideo(folder + "/Screen/screen_record.mp4");
    QCOMPARE(video.value("nb_read_frames").toString().toInt(), index.last() + 1);

    // Sound: one tone a file, where it was played; the tones of the pause are not there.
    const QString system = onlyFile(folder + "/Voice", "system_audio_*.wav");
    const QString microphone = onlyFile(folder + "/Voice", "microphone_*.wav");
    QVERIFY(!system.isEmpty() && !microphone.isEmpty());
    QCOMPARE(QDir(folder + "/Voice").entryList({"*_part*"}).size(), 0);
    for (const QString& wav : {system, microphone}) {
        const qint64 length = SoundTest::soxDurationMs(wav);
        QVERIFY2(near(length, meta.duration, 300),
                 qPrintable(QString("%1: %2 ms").arg(wav, QString::number(length))));
    }
    // A loaded machine may break a tone into pieces; every piece must lie where it was played
    // (the system audio starts with 100 ms of lead-in), and the tones of the pause nowhere.
    const auto tonesAt = [](const QString& wav, qint64 playedAt) {
        const auto spans = SoundTest::loudSpans(wav);
        QStringList text;
        bool placed = !spans.isEmpty() && near(spans.first().first, playedAt, 300);
        for (const auto& span : spans) {
            text << QString("%1-%2").arg(span.first).arg(span.second);
            placed = placed && span.first >= playedAt - 300 && span.second <= playedAt + 500 + 600;
        }
        return placed ? QString() : QString("played at %1 ms, loud at %2").arg(playedAt).arg(text.join(", "));
    };
    const QString paused =
        QString("; the pause's tones from %1 to %2 ms").arg(pauseTonesAt).arg(pauseTonesEnd);
    const QString systemTones = tonesAt(system, speakersAt + 100);
    QVERIFY2(systemTones.isEmpty(), qPrintable("system audio " + systemTones + paused));
    const QString microphoneTones = tonesAt(microphone, voiceAt);
    QVERIFY2(microphoneTones.isEmpty(), qPrintable("microphone " + microphoneTones + paused));
}

void TestRecording::withoutASoundServer() {
    const QString folder = freshFolder("no-sound-server");
    QProcess host;
    QProcessEnvironment environment = hostEnvironment();
    environment.insert("PULSE_SERVER", "unix:" + TavTest::outputFolder("tst_recording") + "/no-such-socket");
    host.setProcessEnvironment(environment);
    host.start(hostProgram(),
               {"record", folder, "--seconds", "1", "--keyboard", "--system-audio", "--microphone"});
    QVERIFY(host.waitForFinished(30000));
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitCode(), 0);
    QVERIFY2(errors.contains("System audio is not recorded: no sound server"), qPrintable(errors));
    QVERIFY2(errors.contains("The microphone is not recorded: no sound server"), qPrintable(errors));
    QVERIFY(readMeta(folder).duration > 0);
    QVERIFY(QFileInfo(folder + "/Screen/screen_record.mp4").size() > 0);
    QVERIFY(QFileInfo::exists(folder + "/Keyboard/keyboard.keymeta"));
    QVERIFY(QFileInfo::exists(folder + "/Mouse/mousemoves-0.json"));
    QCOMPARE(QDir(folder + "/Voice").entryList({"*.wav"}).size(), 0);
}

void TestRecording::killedDuringAMovingScene() {
    const QString folder = freshFolder("killed");
    MovingScene scene;
    QVERIFY(TavTest::waitForExposed(&scene));
    constexpr int fps = 10;
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), {"record", folder, "--seconds", "60", "--fps", QString::number(fps), "--area",
                               "100,100,320,240"});
    QVERIFY(waitForRecording(host));
    QElapsedTimer clock;
    clock.start();
    waitUntil(clock, 4500);
    host.kill();
    QVERIFY(host.waitForFinished());
    const qint64 recorded = clock.elapsed();
    const QJsonObject video = CodecTest::probeVideo(folder + "/Screen/screen_record.mp4");
    const int packets = video.value("nb_read_packets").toString().toInt();
    const int frames = video.value("nb_read_frames").toString().toInt();
    // Every tick sees a new picture; all but the last 2 s must be readable.
    const int expected = int((recorded - 2000) * fps / 1000);
    QVERIFY2(
        frames >= expected && packets >= frames,
        qPrintable(QString("%1 frames, %2 packets, %3 expected").arg(frames).arg(packets).arg(expected)));
}

void TestRecording::killedInAUsedFolder() {
    // A whole recording, then a second one into the same folder that never reaches its stop: the
    // first one's files must not pass for the second one's.
    const QString folder = freshFolder("killed-used");
    MovingScene scene;
    QVERIFY(TavTest::waitForExposed(&scene));
    const QStringList area{"--area", "100,100,320,240"};
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), QStringList{"record", folder, "--seconds", "2"} + area);
    QVERIFY(host.waitForFinished(30000));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
    QVERIFY(readMeta(folder).duration > 0);

    host.start(hostProgram(), QStringList{"record", folder, "--seconds", "60"} + area);
    QVERIFY(waitForRecording(host));
    QElapsedTimer clock;
    clock.start();
    waitUntil(clock, 2500);
    host.kill();
    QVERIFY(host.waitForFinished());
    for (const char* earlier : {"TrackManager.meta", "Screen/frame_indexes.dat", "Mouse/mousemoves-0.json",
                                "Mouse/mouseclicks-0.json", "Mouse/cursor.json"})
        QVERIFY2(!QFileInfo::exists(folder + "/" + earlier), earlier);
    // What the killed recording wrote is its own: 2.5 s of pictures, not the earlier 2 s.
    const QJsonObject video = CodecTest::probeVideo(folder + "/Screen/screen_record.mp4");
    QVERIFY2(video.value("nb_read_frames").toString().toInt() > 0, qPrintable(QJsonDocument(video).toJson()));

    const QString exported = folder + "/../killed-used.mp4";
    QFile::remove(exported);
    host.start(hostProgram(), {"export", folder, exported});
    QVERIFY(host.waitForFinished(60000));
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 1 && errors.contains(folder + " holds an interrupted recording"),
             qPrintable(errors));
    QVERIFY(!QFileInfo::exists(exported));
}

void TestRecording::usedFolderWithoutTheSound() {
    // A whole recording with sound, then a second one into the same folder whose sound cannot
    // record: the export of the second must not carry the first one's sound.
    const QString folder = freshFolder("used-without-sound");
    const QStringList record{"record", folder, "--area", "0,0,320,240", "--system-audio", "--microphone"};
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), record + QStringList{"--seconds", "3"});
    QVERIFY(host.waitForFinished(30000));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
    QCOMPARE(QDir(folder + "/Voice").entryList({"*.wav"}).size(), 2);

    QProcessEnvironment environment = hostEnvironment();
    environment.insert("PULSE_SERVER", "unix:" + TavTest::outputFolder("tst_recording") + "/no-such-socket");
    host.setProcessEnvironment(environment);
    host.start(hostProgram(), record + QStringList{"--seconds", "1"});
    QVERIFY(host.waitForFinished(30000));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());

    const QString exported = folder + "/../used-without-sound.mp4";
    QFile::remove(exported);
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), {"export", folder, exported});
    QVERIFY(host.waitForFinished(60000));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
    const QByteArray streams = CodecTest::run(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", exported});
    QCOMPARE(streams.trimmed(), QByteArray("video"));
}

void TestRecording::linkedStopReserve() {
    // The room held for the metadata is a file of the folder: a link of that name left there
    // must not lead the recorder into writing over the file it points at.
    const QString folder = freshFolder("linked-reserve");
    QVERIFY(QDir().mkpath(folder));
    const QString outside = folder + "/../linked-reserve-target.txt";
    const QByteArray text = "the user's own text\n";
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), qint64(text.size()));
    }
    QVERIFY(QFile::link(QFileInfo(outside).absoluteFilePath(), folder + "/.stop-reserve"));

    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), {"record", folder, "--seconds", "1", "--area", "0,0,320,240"});
    QVERIFY(host.waitForFinished(30000));
    QVERIFY2(host.exitCode() == 0, host.readAllStandardError().constData());
    QCOMPARE(readAll(outside), text);
    const QFileInfo meta(folder + "/TrackManager.meta");
    QVERIFY(meta.isFile() && !meta.isSymLink());
    QVERIFY(readMeta(folder).duration > 0);
}

void TestRecording::tightLoopLeavesNothingBehind() {
    const QString folder = freshFolder("loop");
    MovingScene scene;
    QVERIFY(TavTest::waitForExposed(&scene));
    TavMultiTrackRecorder recorder;
    TavMultiTrackRecorder::RecordConfig config;
    config.fps = 30;
    config.recordKeyboard = config.recordSystemAudio = config.recordMicrophone = true;
    recorder.setRecordArea(QRect(100, 100, 320, 240));
    const auto cycle = [&](int n) {
        config.outputDir = folder + "/" + QString::number(n);
        recorder.setRecordConfig(config);
        QVERIFY(recorder.startRecording());
        recorder.pauseRecording();
        QVERIFY(recorder.startRecording());
        recorder.stopRecording();
        QVERIFY(QFileInfo::exists(config.outputDir + "/TrackManager.meta"));
    };
    cycle(0); // what the libraries set up once is there from now on
    const int threads = countEntries("/proc/self/task");
    const int descriptors = countEntries("/proc/self/fd");
    for (int n = 1; n <= 5; ++n)
        cycle(n);
    // Some threads of the first round may still be ending when counted; five rounds that each
    // left one behind would still show.
    QTRY_VERIFY2(countEntries("/proc/self/task") <= threads, qPrintable(QString::number(threads)));
    QTRY_VERIFY2(countEntries("/proc/self/fd") <= descriptors, qPrintable(QString::number(descriptors)));
    QVERIFY2(!sharedMemoryMapped(), "shared memory is still mapped");
    // The last manager stays until the next start; its capture is released all the same.
    QVERIFY(QFileInfo(config.outputDir + "/Screen/screen_record.mp4").size() > 0);
}

void TestRecording::hostEndings_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("SIGTERM stops cleanly")
        << QStringList{"--seconds", "60"} << int(SIGTERM) << 0 << "" << false;
    QTest::newRow("SIGINT stops cleanly")
        << QStringList{"--seconds", "60", "--keyboard"} << int(SIGINT) << 0 << "" << false;
    QTest::newRow("a start that fails")
        << QStringList{"--seconds", "1"} << 0 << 1
        << "tavro-host: Failed to start recording: cannot create the folder" << true;
    QTest::newRow("stopped before its second frame")
        << QStringList{"--seconds", "0.01"} << 0 << 0 << "" << false;
    QTest::newRow("a wrong area") << QStringList{"--seconds", "1", "--area", "1,2,3"} << 0 << 2
                                  << "tavro-host: --area takes X,Y,W,H" << false;
}

void TestRecording::hostEndings() {
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(bool, folderIsAFile);
    const QString folder = freshFolder("ending");
    if (folderIsAFile) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start(hostProgram(), QStringList{"record", folder} + arguments);
    if (signal) {
        QVERIFY(waitForRecording(host));
        ::kill(pid_t(host.processId()), signal);
    }
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitCode() == exitCode, qPrintable(errors));
    QVERIFY2(error.isEmpty() ? !errors.contains("tavro-host:") : errors.contains(error), qPrintable(errors));
    QCOMPARE(QFileInfo::exists(folder + "/TrackManager.meta"), exitCode == 0);
    if (folderIsAFile)
        QFile::remove(folder);
    if (exitCode != 0)
        return;
    // A recording that ended well holds its first picture and exports.
    const int frames = readMeta(folder).actualRecordedFrames;
    QVERIFY(frames >= 1);
    QCOMPARE(QFileInfo(folder + "/Screen/frame_indexes.dat").size(), 8 + 4 * frames);
    const QString video = TavTest::outputFolder("tst_recording") + "/ending.mp4";
    QFile::remove(video);
    QProcess exporter;
    exporter.setProcessEnvironment(hostEnvironment());
    exporter.start(hostProgram(), {"export", folder, video});
    QVERIFY(exporter.waitForFinished(120000));
    QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
}

void TestRecording::clockThatStoodOrMoved_data() {
    QTest::addColumn<QString>("wallClockAtStart");
    QTest::addColumn<QString>("wallClockAfter");
    QTest::addColumn<int>("stoppedMs");
    // A machine that sleeps with its lid closed: the process stands, the clocks run on, and the
    // stop comes as soon as it runs again.
    QTest::newRow("process stopped for 5 s") << ""
                                             << "" << 5000;
    QTest::newRow("wall clock set back an hour") << "+0"
                                                 << "-1h" << 0;
    QTest::newRow("wall clock set forward an hour") << "+0"
                                                    << "+1h" << 0;
    QTest::newRow("wall clock synced from 1970") << "@1970-01-01 00:00:10"
                                                 << "+0" << 0;
}

void TestRecording::clockThatStoodOrMoved() {
    // Every time of a recording comes from the monotonic clock: its frames fill its duration, which
    // is the time that it ran, whatever the wall clock did meanwhile.
    QFETCH(QString, wallClockAtStart);
    QFETCH(QString, wallClockAfter);
    QFETCH(int, stoppedMs);
    const QString folder = freshFolder("clock");
    const QString setting = TavTest::outputFolder("tst_recording") + "/wall-clock";
    QProcessEnvironment environment = hostEnvironment();
    if (!wallClockAtStart.isEmpty()) {
        const QString mover = wallClockMover();
        QVERIFY2(!mover.isEmpty(), "libfaketime is not installed");
        QVERIFY(writeText(setting, wallClockAtStart));
        environment.insert("LD_PRELOAD", mover);
        environment.insert("FAKETIME_TIMESTAMP_FILE", setting);
        environment.insert("FAKETIME_NO_CACHE", "1");
        environment.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        // Timed waits on the monotonic clock are left as they are: the library's mending of them
        // cuts them short once the wall clock has moved.
        environment.insert("FAKETIME_FORCE_MONOTONIC_FIX", "0");
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    }
    const int recordMs = 3000;
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(hostProgram(), {"record", folder, "--seconds", QString::number(recordMs / 1000), "--fps",
                               QString::number(kFps), "--area", "0,0,320,240", "--system-audio"});
    QVERIFY2(waitForRecording(host), host.readAllStandardError().constData());
    QElapsedTimer ran;
    ran.start();
    QTest::qWait(1000);
    if (stoppedMs > 0) {
        ::kill(pid_t(host.processId()), SIGSTOP);
        QThread::msleep(ulong(stoppedMs));
        ::kill(pid_t(host.processId()), SIGCONT);
    } else {
        QVERIFY(writeText(setting, wallClockAfter));
    }
    QVERIFY(host.waitForFinished(30000));
    const qint64 ranMs = ran.elapsed();
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, qPrintable(errors));

    const TavRecordMeta meta = readMeta(folder);
    const QString figures = QString("%1 frames for %2 ms (%3 of duration), the host ran %4 ms")
                                .arg(meta.actualRecordedFrames)
                                .arg(meta.duration)
                                .arg(meta.totalFrames)
                                .arg(ranMs);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(meta.duration >= qMax(recordMs, 1000 + stoppedMs) && meta.duration <= ranMs + 1000,
             qPrintable(figures));
    QVERIFY2(framesFill(meta.actualRecordedFrames, meta.duration, kFps), qPrintable(figures));
    QCOMPARE(QFileInfo(folder + "/Screen/frame_indexes.dat").size(), 8 + 4 * meta.actualRecordedFrames);
    // Its sound too, silence where the process stood.
    const qint64 soundMs = SoundTest::soxDurationMs(onlyFile(folder + "/Voice", "system_audio_*.wav"));
    QVERIFY2(qAbs(soundMs - meta.duration) <= 150,
             qPrintable(QString("%1 ms of sound; %2").arg(soundMs).arg(figures)));

    // Its export lasts as long as it ran.
    const QString video = TavTest::outputFolder("tst_recording") + "/clock.mp4";
    QFile::remove(video);
    QProcess exporter;
    exporter.setProcessEnvironment(hostEnvironment());
    exporter.start(hostProgram(), {"export", folder, video});
    QVERIFY(exporter.waitForFinished(120000));
    QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());
    const int exported = CodecTest::probeVideo(video).value("nb_read_frames").toString().toInt();
    QVERIFY2(qAbs(exported - meta.duration * kFps / 1000) <= 1,
             qPrintable(QString("%1 frames exported; %2").arg(exported).arg(figures)));
}

void TestRecording::stopWithinOneTick() {
    // A recording holds its first picture, taken as it starts, however soon it stops.
    const QString folder = freshFolder("one-tick");
    TavMultiTrackRecorder recorder;
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.recordMouse = false;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 64, 48));
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    QVERIFY(recorder.startRecording());
    recorder.stopRecording();
    QVERIFY2(errors.isEmpty(), qPrintable(recorder.lastError()));
    QVector<qint32> index;
    QCOMPARE(TavFrameIndexFile::fromBytes(readAll(folder + "/Screen/frame_indexes.dat"), index),
             TavFrameIndexFile::ReadResult::Ok);
    QVERIFY(!index.isEmpty());
    QCOMPARE(index.first(), 0);
    QCOMPARE(CodecTest::probeVideo(folder + "/Screen/screen_record.mp4").value("nb_read_frames").toString(),
             QString("1"));
    QVERIFY2(recorder.loadRecording(folder), qPrintable(recorder.lastError()));
    const QString video = TavTest::outputFolder("tst_recording") + "/one-tick.mp4";
    QFile::remove(video);
    QVERIFY2(recorder.exportToVideo(video, 0), qPrintable(recorder.lastError()));
    QVERIFY(CodecTest::probeVideo(video).value("nb_read_frames").toString().toInt() >= 1);
}

void TestRecording::screenThatGivesNoPicture() {
    // The screen cannot be captured at all (its display cannot be opened): the recording says so
    // at its stop, and its folder is refused.
    const QString folder = freshFolder("no-picture");
    TavMultiTrackRecorder recorder;
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.recordMouse = false;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 64, 48));
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":65000");
    const bool started = recorder.startRecording();
    qputenv("DISPLAY", display);
    QVERIFY(started);
    QTest::qWait(300);
    recorder.stopRecording();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(errors.size(), 1);
    QCOMPARE(recorder.lastError(),
             "The recording in " + folder + " holds no picture: the screen cannot be captured: no display");
    QVERIFY(!recorder.loadRecording(folder));
    QVERIFY2(recorder.lastError().startsWith("Failed to load recording: ") &&
                 recorder.lastError().contains("the recording holds none"),
             qPrintable(recorder.lastError()));
}

void TestRecording::requestsDuringTheSoundWait_data() {
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("inner");
    // Asked for inside the inner request's own wait for the sound; empty for none.
    QTest::addColumn<QString>("innermost");
    QTest::addColumn<QStringList>("order");
    // A stop inside the pause ends the recording there: the pause it cut short tells nothing.
    QTest::newRow("stop inside the pause") << "pause"
                                           << "stop"
                                           << "" << QStringList{"started", "stopped"};
    QTest::newRow("pause inside the stop") << "stop"
                                           << "pause"
                                           << "" << QStringList{"started", "stopped"};
    QTest::newRow("second stop inside the stop") << "stop"
                                                 << "stop"
                                                 << "" << QStringList{"started", "stopped"};
    QTest::newRow("recorder deleted inside the pause") << "pause"
                                                       << "delete"
                                                       << "" << QStringList{"started"};
    QTest::newRow("recorder deleted inside the stop") << "stop"
                                                      << "delete"
                                                      << "" << QStringList{"started"};
    // The tracks are stopped once: a second stop of the video would find its encoder gone.
    QTest::newRow("stop inside a stop inside the pause") << "pause"
                                                         << "stop"
                                                         << "stop" << QStringList{"started", "stopped"};
    QTest::newRow("stop inside a stop inside the stop") << "stop"
                                                        << "stop"
                                                        << "stop" << QStringList{"started", "stopped"};
}

void TestRecording::requestsDuringTheSoundWait() {
    // Pausing and stopping wait for the microphone to finish its file, and serve events meanwhile:
    // a click, a signal or a timer queued just before asks for something else there.
    QFETCH(QString, outer);
    QFETCH(QString, inner);
    QFETCH(QString, innermost);
    QFETCH(QStringList, order);
    const QString folder = freshFolder(QString("inside-%1-%2-%3").arg(outer, inner, innermost));
    auto* recorder = new TavMultiTrackRecorder;
    const QPointer<TavMultiTrackRecorder> alive(recorder);
    SoundTest::setUpSoundRecording(*recorder, folder);
    QStringList seen;
    connect(recorder, &TavMultiTrackRecorder::recordingStarted, [&] { seen << "started"; });
    connect(recorder, &TavMultiTrackRecorder::recordingPaused, [&] { seen << "paused"; });
    connect(recorder, &TavMultiTrackRecorder::recordingResumed, [&] { seen << "resumed"; });
    connect(recorder, &TavMultiTrackRecorder::recordingStopped, [&] {
        seen << "stopped";
        QVERIFY2(QFileInfo::exists(folder + "/TrackManager.meta"), "stopped before the folder was written");
    });
    connect(recorder, &TavMultiTrackRecorder::recordingError, [&](const QString& error) { seen << error; });
    QVERIFY(recorder->startRecording());
    QTRY_VERIFY(recorder->findChild<TavRecordTrackManager*>()->frameCount() > 10);

    bool outerRunning = false;
    bool innerInside = false;
    // A stop, and the deletion of a recorder, return once the folder is written, wherever they
    // are called from.
    bool innerKeptItsWord = false;
    const QString meta = folder + "/TrackManager.meta";
    bool innerRunning = false;
    bool innermostInside = innermost.isEmpty();
    bool innermostKeptItsWord = innermost.isEmpty();
    QTimer::singleShot(0, this, [&] {
        innerInside = outerRunning;
        if (inner == "stop") {
            if (innermost == "stop") {
                QTimer::singleShot(0, this, [&] {
                    innermostInside = innerRunning;
                    recorder->stopRecording();
                    innermostKeptItsWord = !recorder->isRecording() && QFileInfo::exists(meta);
                });
            }
            innerRunning = true;
            recorder->stopRecording();
            innerRunning = false;
            innerKeptItsWord = !recorder->isRecording() && QFileInfo::exists(meta);
        } else if (inner == "pause") {
            recorder->pauseRecording();
            innerKeptItsWord = true;
        } else {
            delete recorder;
            innerKeptItsWord = QFileInfo::exists(meta);
        }
    });
    outerRunning = true;
    if (outer == "pause")
        recorder->pauseRecording();
    else
        recorder->stopRecording();
    outerRunning = false;
    QVERIFY2(innerInside, "the request came after the wait");
    QVERIFY2(innerKeptItsWord, "the inner call returned before the folder was written");
    QVERIFY2(innermostInside, "the innermost request came after the inner one's wait");
    QVERIFY2(innermostKeptItsWord, "the innermost call returned before the folder was written");
    QCOMPARE(alive.isNull(), inner == "delete");
    if (alive) {
        QVERIFY(!recorder->isRecording() && !recorder->isPaused());
        delete recorder;
    }
    QCOMPARE(seen, order);

    // Whatever came in, the folder is whole: one sound file a source, no piece left over.
    QVERIFY(readMeta(folder).duration > 0);
    QVERIFY(!onlyFile(folder + "/Voice", "microphone_*.wav").isEmpty());
    QVERIFY(!onlyFile(folder + "/Voice", "system_audio_*.wav").isEmpty());
    QCOMPARE(QDir(folder + "/Voice").entryList({"*_part*"}), QStringList());
}

void TestRecording::segmentsOfAnEarlierRecording() {
    // An earlier recording into the same folder left its sound in pieces: they go at the start,
    // and the new recording is whole without them.
    const QString folder = freshFolder("earlier-segments");
    const QString voice = folder + "/Voice";
    QVERIFY(QDir().mkpath(voice));
    const QStringList earlier{"microphone_20200101_100000_part0.wav",
                              "system_audio_20200101_100000_part1.wav"};
    for (const QString& name : earlier)
        QVERIFY(SoundTest::makeTone(voice + "/" + name, 440, 0.2));
    TavMultiTrackRecorder recorder;
    SoundTest::setUpSoundRecording(recorder, folder);
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    QVERIFY(recorder.startRecording());
    QTRY_VERIFY(recorder.findChild<TavRecordTrackManager*>()->frameCount() > 10);
    recorder.pauseRecording();
    QVERIFY(recorder.startRecording());
    QTRY_VERIFY(recorder.findChild<TavRecordTrackManager*>()->frameCount() > 20);
    recorder.stopRecording();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QCOMPARE(QDir(voice).entryList({"*_part*"}), QStringList());
    QCOMPARE(QDir(voice).entryList({"*.wav"}).size(), 2);
}

void TestRecording::videoThatCannotBeFinished() {
    // The host may write no file larger than 256 KB: the video stops growing with a part already
    // on disk, while every other file of the folder fits.
    const QString folder = freshFolder("video-not-finished");
    NoisyScene scene;
    QVERIFY(TavTest::waitForExposed(&scene));
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails instead of ending the host
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.start("prlimit", {"--fsize=262144", hostProgram(), "record", folder, "--seconds", "4", "--area",
                           "100,100,320,240"});
    QVERIFY(waitForRecording(host));
    QTRY_VERIFY_WITH_TIMEOUT(host.state() == QProcess::NotRunning, 30000); // the scene paints meanwhile
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(QFileInfo(folder + "/Screen/screen_record.mp4").size() > 0, qPrintable(errors));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QVERIFY2(host.exitCode() == 1 &&
                 errors.contains("is not whole: Screen/screen_record.mp4 could not be written"),
             qPrintable(errors));
    QVERIFY(readMeta(folder).duration > 0);
}

void TestRecording::areaChangedWhileRecording_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("whilePaused");
    QTest::addColumn<QRect>("evenArea");
    QTest::newRow("moved") << QRect(500, 100, 320, 240) << false << QRect(500, 100, 320, 240);
    QTest::newRow("moved and grown to an odd size")
        << QRect(500, 100, 401, 301) << false << QRect(500, 100, 402, 302);
    QTest::newRow("moved and shrunk") << QRect(540, 130, 160, 120) << false << QRect(540, 130, 160, 120);
    QTest::newRow("moved while paused") << QRect(500, 100, 320, 240) << true << QRect(500, 100, 320, 240);
}

void TestRecording::areaChangedWhileRecording() {
    // Blue where the recording starts, red where the area goes: the video keeps its size and
    // ends on red, and the folder tells the new area.
    QFETCH(QRect, area);
    QFETCH(bool, whilePaused);
    QFETCH(QRect, evenArea);
    const QString folder = freshFolder("area-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    Patch blue(QRect(100, 100, 320, 240), Qt::blue);
    Patch red(QRect(480, 80, 480, 360), Qt::red);
    QVERIFY(TavTest::waitForExposed(&blue) && TavTest::waitForExposed(&red));
    TavMultiTrackRecorder recorder;
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(100, 100, 320, 240));
    QVERIFY(recorder.startRecording());
    const auto frames = [&] { return recorder.findChild<TavRecordTrackManager*>()->frameCount(); };
    QTRY_VERIFY(frames() > 10);
    TavTest::MessageLog messages;
    if (whilePaused)
        recorder.pauseRecording();
    recorder.updateRecordArea(area);
    QCOMPARE(recorder.recordArea(), area);
    if (whilePaused)
        QVERIFY(recorder.startRecording());
    const int moved = frames();
    QTRY_VERIFY(frames() > moved + 10);
    recorder.stopRecording();

    QCOMPARE(readMeta(folder).recordArea, evenArea);
    const QJsonObject video = CodecTest::probeVideo(folder + "/Screen/screen_record.mp4");
    QCOMPARE(video.value("width").toInt(), 320);
    QCOMPARE(video.value("height").toInt(), 240);
    QCOMPARE(messages.contains("Unexpected frame size mismatch"), evenArea.size() != QSize(320, 240));
    const QImage last = lastPicture(folder + "/Screen/screen_record.mp4", folder + "/last.png");
    QVERIFY(!last.isNull());
    const QColor centre = last.pixelColor(last.rect().center());
    QVERIFY2(centre.red() > 200 && centre.blue() < 60, qPrintable(centre.name()));
}

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
