// tavro-host at a terminal with no display: what needs none runs, help and wrong arguments are
// answered, what needs one says so, a failed export names its cause, and what the folder holds
// is what the export shows and plays.

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordMeta.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int kHostWaitMs = 60000;

struct Result {
    int exitCode = -1;
    QString out;
    QStringList errorLines;
};

/// Runs the host as a terminal without a display runs it: no display of any kind, and no
/// platform chosen for Qt.
Result runHost(const QStringList& arguments) {
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    host.setProcessEnvironment(environment);
    host.start(QCoreApplication::applicationDirPath() + "/../bin/tavro-host", arguments);
    Result result;
    if (!host.waitForFinished(kHostWaitMs)) {
        host.kill();
        host.waitForFinished();
        return result;
    }
    result.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
    result.out = QString::fromUtf8(host.readAllStandardOutput());
    result.errorLines = QString::fromUtf8(host.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return result;
}

QString describe(const Result& result) {
    return QString("exit %1, stderr:\n%2\nstdout:\n%3")
        .arg(result.exitCode)
        .arg(result.errorLines.join('\n'), result.out.left(800));
}

QString workFolder() {
    return TavTest::outputFolder("tst_host_commands");
}

/// Grey pictures 320 x 240, picture k of luma kGreyBase + kGreyStep * k.
constexpr int kGreyBase = 20;
constexpr int kGreyStep = 4;
constexpr int kGreyPictures = 50;

/// Makes a video of the grey pictures with ffmpeg.
bool writeGreyVideo(const QString& path) {
    QFile::remove(path);
    CodecTest::run("ffmpeg",
                   {"-v", "error", "-f", "lavfi", "-i", "color=c=black:s=320x240:r=30", "-vf",
                    QString("geq=lum='%1+%2*N':cb=128:cr=128").arg(kGreyBase).arg(kGreyStep), "-frames:v",
                    QString::number(kGreyPictures), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", path});
    return QFileInfo(path).size() > 0;
}

/// The grey picture that each frame of a video shows, judged by ffmpeg from its top left corner,
/// away from the time box; -1 for a frame between two pictures.
QVector<int> greyPictures(const QString& video) {
    const QByteArray means =
        CodecTest::run("ffmpeg", {"-v", "error", "-i", video, "-vf", "crop=64:32:0:0,scale=1:1:flags=area",
                                  "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QVector<int> pictures;
    for (char mean : means) {
        // Full-range grey back to the video's limited-range luma.
        const double luma = 16 + quint8(mean) * 219.0 / 255.0;
        const double picture = (luma - kGreyBase) / kGreyStep;
        pictures.append(qAbs(picture - qRound(picture)) < 0.3 ? qRound(picture) : -1);
    }
    return pictures;
}

/// The RMS level, 0..1 of full scale, of the left channel of an MP4's sound within a band, as
/// sox measures it; -1 when the file has no sound.
double bandLevel(const QString& mp4, const QStringList& band) {
    const QString wav = mp4 + ".wav";
    QFile::remove(wav);
    CodecTest::run("ffmpeg", {"-v", "error", "-i", mp4, "-vn", "-y", wav});
    if (!QFileInfo::exists(wav))
        return -1;
    QProcess sox;
    sox.start("sox", QStringList{wav, "-n", "remix", "1", "bandpass"} + band + QStringList{"stat"});
    sox.waitForFinished();
    const QRegularExpressionMatch rms = QRegularExpression("RMS\\s+amplitude:\\s+([0-9.]+)")
                                            .match(QString::fromUtf8(sox.readAllStandardError()));
    return rms.hasMatch() ? rms.captured(1).toDouble() : -1;
}

} // namespace

class TestHostCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutDisplay_data();
    void withoutDisplay();
    void exportFails_data();
    void exportFails();
    void exportsWithoutDisplay_data();
    void exportsWithoutDisplay();
    void soundCutShort_data();
    void soundCutShort();
    void longRecording_data();
    void longRecording();

private:
    QString mRecording;
};

void TestHostCommands::initTestCase() {
    mRecording = workFolder() + "/recording";
    QDir(mRecording).removeRecursively();
    QVERIFY(PlaybackTest::write(mRecording, PlaybackTest::Recording()));
    QDir(workFolder() + "/empty").removeRecursively();
    QVERIFY(QDir().mkpath(workFolder() + "/empty"));
    // A frame index that counts one frame more than the longest recording.
    const QString tooLong = workFolder() + "/too-long";
    QVERIFY(PlaybackTest::write(tooLong, PlaybackTest::Recording()));
    QVERIFY(PlaybackTest::writeAll(tooLong + "/Screen/frame_indexes.dat",
                                   TavFrameIndexFile::toBytes({0}).replace(4, 4, "\x04\0\0\x01", 4)));
}

void TestHostCommands::withoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");   ///< a text that standard output holds
    QTest::addColumn<QString>("error"); ///< the host's one line on stderr, as a pattern; empty for none
    const QString needsDisplay =
        "^tavro-host: %1 needs a display, and none was found \\(DISPLAY is not set\\)$";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Commands:"
                          << "";
    QTest::newRow("help lists the commands") << QStringList{"--help"} << 0 << "  export "
                                             << "";
    QTest::newRow("help of a command") << QStringList{"export", "--help"} << 0 << "--trim <START_MS,END_MS>"
                                       << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "^tavro-host: Unknown option 'bogus'\\.$";
    QTest::newRow("unknown command") << QStringList{"nothing-such"} << 2 << ""
                                     << "^tavro-host: unknown command 'nothing-such'; see --help$";
    QTest::newRow("no command") << QStringList() << 2 << ""
                                << "^tavro-host: no command given; see --help$";
    QTest::newRow("export without its arguments") << QStringList{"export"} << 2 << ""
                                                  << "^tavro-host: export takes a folder and a file$";
    QTest::newRow("unknown theme") << QStringList{"--theme", "blue", "export", "a", "b.gif"} << 2 << ""
                                   << "^tavro-host: --theme takes light or dark, not 'blue'$";
    QTest::newRow("signed-out account status") << QStringList{"account",          "status",
                                                              "--api-endpoint",   "http://127.0.0.1:9",
                                                              "--login-data-dir", workFolder() + "/login"}
                                               << 0 << "Signed out"
                                               << "";
    QTest::newRow("window") << QStringList{"window", "--folder", workFolder() + "/recordings"} << 1 << ""
                            << needsDisplay.arg("window");
    QTest::newRow("show") << QStringList{"show", "msgbox"} << 1 << "" << needsDisplay.arg("show");
    QTest::newRow("tutorial") << QStringList{"tutorial"} << 1 << "" << needsDisplay.arg("tutorial");
    QTest::newRow("record") << QStringList{"record", workFolder() + "/new-recording", "--seconds", "1"} << 1
                            << "" << needsDisplay.arg("record");
    QTest::newRow("account page") << QStringList{"account", "page", "--api-endpoint", "http://127.0.0.1:9"}
                                  << 1 << "" << needsDisplay.arg("account page");
    QTest::newRow("account dialog") << QStringList{"account", "dialog", "--api-endpoint",
                                                   "http://127.0.0.1:9"}
                                    << 1 << "" << needsDisplay.arg("account dialog");
    QTest::newRow("a wrong argument before the missing display") << QStringList{"record", "a", "b"} << 2 << ""
                                                                 << "^tavro-host: record takes one folder$";
}

void TestHostCommands::withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, error);
    const Result result = runHost(arguments);
    QVERIFY2(result.exitCode == exitCode, qPrintable(describe(result)));
    QVERIFY2(result.out.contains(out), qPrintable(describe(result)));
    // The libraries may log; what the host says is one line at most, and a missing display is
    // all that stderr gets.
    const QStringList said = result.errorLines.filter(QRegularExpression("^tavro-host: "));
    if (error.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(describe(result)));
    } else {
        QVERIFY2(said.size() == 1 && QRegularExpression(error).match(said.first()).hasMatch(),
                 qPrintable(describe(result)));
        if (exitCode == 1)
            QVERIFY2(result.errorLines.size() == 1, qPrintable(describe(result)));
    }
    QVERIFY(!QDir(workFolder() + "/new-recording").exists());
}

void TestHostCommands::exportFails_data() {
    QTest::addColumn<QString>("folder"); ///< below the work folder
    QTest::addColumn<QString>("target"); ///< below the work folder
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error"); ///< the host's last line on stderr
    const QString noFolder =
        "tavro-host: cannot write %1/no-such/out.%2: the folder %1/no-such does not exist";
    QTest::newRow("MP4 into a folder that does not exist")
        << "recording"
        << "no-such/out.mp4" << QStringList() << 1 << noFolder.arg(workFolder(), "mp4");
    QTest::newRow("GIF into a folder that does not exist")
        << "recording"
        << "no-such/out.gif" << QStringList() << 1 << noFolder.arg(workFolder(), "gif");
    QTest::newRow("a folder without a recording")
        << "empty"
        << "out.mp4" << QStringList() << 1
        << QString("tavro-host: %1/empty holds no recording: it has no TrackManager.meta").arg(workFolder());
    QTest::newRow("a frame index past the longest recording")
        << "too-long"
        << "out.mp4" << QStringList() << 1
        << QString("tavro-host: %1/too-long/Screen/frame_indexes.dat counts 67108865 frames, more than the "
                   "67108864 that a recording holds")
               .arg(workFolder());
    QTest::newRow("a folder that does not exist")
        << "gone"
        << "out.webp" << QStringList() << 1
        << QString("tavro-host: the recording folder %1/gone does not exist").arg(workFolder());
    QTest::newRow("no frames per second")
        << "recording"
        << "out.gif" << QStringList{"--fps", "0"} << 2 << "tavro-host: --fps takes a whole number above 0";
    QTest::newRow("negative frames per second")
        << "recording"
        << "out.gif" << QStringList{"--fps", "-3"} << 2 << "tavro-host: --fps takes a whole number above 0";
    const QString badTrim = "tavro-host: --trim takes START_MS,END_MS with 0 <= START_MS < END_MS";
    QTest::newRow("trim that ends where it starts")
        << "recording"
        << "out.apng" << QStringList{"--trim", "500,500"} << 2 << badTrim;
    QTest::newRow("trim that ends before it starts")
        << "recording"
        << "out.apng" << QStringList{"--trim", "800,200"} << 2 << badTrim;
    QTest::newRow("trim before the start") << "recording"
                                           << "out.apng" << QStringList{"--trim", "-100,200"} << 2 << badTrim;
}

void TestHostCommands::exportFails() {
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const QString path = workFolder() + "/" + target;
    QFile::remove(path);
    const Result result = runHost(QStringList{"export", workFolder() + "/" + folder, path} + options);
    QVERIFY2(result.exitCode == exitCode, qPrintable(describe(result)));
    QVERIFY2(!result.errorLines.isEmpty() && result.errorLines.last() == error, qPrintable(describe(result)));
    QVERIFY(!QFile::exists(path));
}

void TestHostCommands::exportsWithoutDisplay_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("frames");
    QTest::newRow("MP4") << "mp4" << QStringList() << 20;
    QTest::newRow("GIF at 10 fps, trimmed") << "gif" << QStringList{"--fps", "10", "--trim", "0,400"} << 4;
}

void TestHostCommands::exportsWithoutDisplay() {
    QFETCH(QString, suffix);
    QFETCH(QStringList, options);
    QFETCH(int, frames);
    const QString path = workFolder() + "/export." + suffix;
    QFile::remove(path);
    const Result result = runHost(QStringList{"export", mRecording, path} + options);
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(result.out.trimmed(), path);
    QCOMPARE(CodecTest::probeVideo(path).value("nb_read_frames").toString().toInt(), frames);
}

void TestHostCommands::soundCutShort_data() {
    QTest::addColumn<QString>("cut"); ///< the file one byte short of its header's size, or none
    QTest::newRow("both whole") << "";
    QTest::newRow("system sound one byte short") << "system_audio";
    QTest::newRow("microphone one byte short") << "microphone";
}

void TestHostCommands::soundCutShort() {
    // A writer that died in the middle of a write leaves a last sample frame in part: the sound
    // up to it plays, and the other source does not go silent with it.
    QFETCH(QString, cut);
    const QString folder = workFolder() + "/sound-cut";
    PlaybackTest::Recording recording;
    recording.frames = 100; // 4 s
    recording.microphone = true;
    QVERIFY(PlaybackTest::write(folder, recording));
    const QString system = folder + "/Voice/system_audio_20260101_000000.wav";
    const QString microphone = folder + "/Voice/microphone_20260101_000000.wav";
    CodecTest::run("sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", system, "synth", "4", "sine", "440",
                           "vol", "0.3"});
    CodecTest::run("sox", {"-n", "-r", "44100", "-c", "1", "-b", "16", microphone, "synth", "4", "sine",
                           "1000", "vol", "0.3"});
    if (!cut.isEmpty()) {
        QFile file(cut == "microphone" ? microphone : system);
        QVERIFY(file.size() > 44 && file.resize(file.size() - 1));
    }
    const QString path = workFolder() + "/sound-cut.mp4";
    QFile::remove(path);
    const Result result = runHost({"export", folder, path});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    // Each tone at 0.3 of full scale is 0.21 RMS.
    const double tone440 = bandLevel(path, {"440", "50h"});
    const double tone1000 = bandLevel(path, {"1000", "100h"});
    QVERIFY2(tone440 > 0.15 && tone440 < 0.27, qPrintable(QString::number(tone440)));
    QVERIFY2(tone1000 > 0.15 && tone1000 < 0.27, qPrintable(QString::number(tone1000)));
}

void TestHostCommands::longRecording_data() {
    QTest::addColumn<int>("trimStartMs"); ///< half a second from there
    QTest::addColumn<int>("picture");
    QTest::newRow("half a second in the middle") << 20000750 << 5;
    QTest::newRow("the last half second") << 40001500 << 49;
}

void TestHostCommands::longRecording() {
    // More than a million logic frames, 11 h at 25 fps: the first 900 000 show pictures 0 to 9,
    // the other 100 050 pictures 10 to 49.
    QFETCH(int, trimStartMs);
    QFETCH(int, picture);
    constexpr int kFps = 25;
    constexpr int kEarly = 900000;
    constexpr int kFrames = 1000050;
    const QString folder = workFolder() + "/long";
    if (!QFileInfo::exists(folder + "/TrackManager.meta")) {
        QVERIFY(QDir().mkpath(folder + "/Screen"));
        QVERIFY(writeGreyVideo(folder + "/Screen/screen_record.mp4"));
        QVector<qint32> index(kFrames);
        for (int i = 0; i < kFrames; ++i)
            index[i] = i < kEarly ? qint32(qint64(i) * 10 / kEarly)
                                  : qint32(10 + qint64(i - kEarly) * 40 / (kFrames - kEarly));
        QVERIFY(
            PlaybackTest::writeAll(folder + "/Screen/frame_indexes.dat", TavFrameIndexFile::toBytes(index)));
        TavRecordMeta meta;
        meta.recordArea = QRect(0, 0, 320, 240);
        meta.fps = kFps;
        meta.totalFrames = meta.actualRecordedFrames = kFrames;
        meta.duration = qint64(kFrames) * 1000 / kFps;
        meta.mouseTrack = false;
        QVERIFY(PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes()));
    }
    const QString path = workFolder() + "/long.mp4";
    QFile::remove(path);
    const Result result =
        runHost({"export", folder, path, "--trim", QString("%1,%2").arg(trimStartMs).arg(trimStartMs + 500)});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    const QVector<int> shown = greyPictures(path);
    QStringList said;
    for (int shownPicture : shown)
        said << QString::number(shownPicture);
    QVERIFY2(shown == QVector<int>(kFps / 2, picture), qPrintable(said.join(' ')));
}

QTEST_MAIN(TestHostCommands)
#include "tst_host_commands.moc"
