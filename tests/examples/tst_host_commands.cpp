// tavro-host at a terminal with no display: what needs none runs, help and wrong arguments are
// answered, what needs one says so, a failed export names its cause, and what the folder holds
// is what the export shows and plays.

#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordMeta.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavScriptedHttpServer.h"
#include "tests/support/TavTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

constexpr int kHostWaitMs = 60000;
/// Longer than the host takes to start and end, even under the sanitizers; far shorter than any
/// time-out of a request.
constexpr int kAtOnceMs = 15000;

struct Result {
    int exitCode = -1;
    QString out;
    QStringList errorLines;
};

/// Runs the host as a terminal without a display runs it: no display of any kind, and no
/// platform chosen for Qt. `environment` adds NAME=VALUE entries to that; `input` is standard input.
/// The test's event loop runs meanwhile, so that a service of the test can answer the host.
Result runHost(const QStringList& arguments, const QStringList& environment = {},
               const QByteArray& input = {}) {
    QProcess host;
    QProcessEnvironment hostEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        hostEnvironment.remove(QString::fromLatin1(name));
    for (const QString& entry : environment)
        hostEnvironment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    host.setProcessEnvironment(hostEnvironment);
    QSignalSpy finished(&host, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    host.start(QCoreApplication::applicationDirPath() + "/../bin/tavro-host", arguments);
    host.write(input);
    host.closeWriteChannel();
    Result result;
    if (!finished.wait(kHostWaitMs)) {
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

constexpr int kLongFps = 25;

/// More than a million logic frames, 11 h at 25 fps, of 320 x 240: the first 900 000 show grey
/// pictures 0 to 9, the other 100 050 pictures 10 to 49. Made once in folder; empty on failure.
QString greyLongRecording(const QString& folder) {
    constexpr int kEarly = 900000;
    constexpr int kFrames = 1000050;
    if (QFileInfo::exists(folder + "/TrackManager.meta"))
        return folder;
    QVector<qint32> index(kFrames);
    for (int i = 0; i < kFrames; ++i)
        index[i] = i < kEarly ? qint32(qint64(i) * 10 / kEarly)
                              : qint32(10 + qint64(i - kEarly) * 40 / (kFrames - kEarly));
    TavRecordMeta meta;
    meta.recordArea = QRect(0, 0, 320, 240);
    meta.fps = kLongFps;
    meta.totalFrames = meta.actualRecordedFrames = kFrames;
    meta.duration = qint64(kFrames) * 1000 / kLongFps;
    meta.mouseTrack = false;
    const bool written =
        QDir().mkpath(folder + "/Screen") && writeGreyVideo(folder + "/Screen/screen_record.mp4") &&
        PlaybackTest::writeAll(folder + "/Screen/frame_indexes.dat", TavFrameIndexFile::toBytes(index)) &&
        PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes());
    return written ? folder : QString();
}

/// Starts the host as runHost does, and leaves it running.
std::unique_ptr<QProcess> startHost(const QStringList& arguments, const QStringList& environment) {
    auto host = std::make_unique<QProcess>();
    QProcessEnvironment hostEnvironment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        hostEnvironment.remove(QString::fromLatin1(name));
    for (const QString& entry : environment)
        hostEnvironment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    host->setProcessEnvironment(hostEnvironment);
    host->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host->start(QCoreApplication::applicationDirPath() + "/../bin/tavro-host", arguments);
    host->closeWriteChannel();
    return host;
}

/// What exports have begun in folder (a hidden folder each) and have not yet put in place.
QStringList begunFiles(const QString& folder) {
    return QDir(folder).entryList({".*.part"},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

/// The folders of intermediate files that exports keep in the temporary folder temp.
QStringList exportFolders(const QString& temp) {
    return QDir(temp).entryList({"tav_export_*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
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

/// The service's answer to a password sign-in: a profile, and an access token with `accessSeconds` left.
QByteArray signedIn(qint64 accessSeconds) {
    const auto isoIn = [](qint64 seconds) {
        return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
    };
    const QJsonObject token{{"access", "access-token"},
                            {"accessExpiresAt", isoIn(accessSeconds)},
                            {"refresh", "refresh-token"},
                            {"refreshExpiresAt", isoIn(30 * 24 * 3600)}};
    const QJsonObject user{{"userId", "7"}, {"nickName", "Stored Name"}, {"email", "stored@example.com"}};
    return QJsonDocument(
               QJsonObject{{"state", 2}, {"loginInfo", QJsonObject{{"token", token}, {"userInfo", user}}}})
        .toJson();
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
    void accountStatus_data();
    void accountStatus();
    void exportsWithoutDisplay_data();
    void exportsWithoutDisplay();
    void soundCutShort_data();
    void soundCutShort();
    void longRecording_data();
    void longRecording();
    void killedExportsLeaveNothingBehind_data();
    void killedExportsLeaveNothingBehind();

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
    QTest::addColumn<QStringList>("environment"); ///< NAME=VALUE entries of the terminal
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");   ///< a text that standard output holds
    QTest::addColumn<QString>("error"); ///< the host's one line on stderr, as a pattern; empty for none
    const auto row = [](const QString& name, const QStringList& environment, const QStringList& arguments,
                        int exitCode, const QString& out, const QString& error) {
        QTest::newRow(qPrintable(name)) << environment << arguments << exitCode << out << error;
    };
    const QStringList status{"account",          "status",
                             "--api-endpoint",   "http://127.0.0.1:9",
                             "--login-data-dir", workFolder() + "/login"};
    const QStringList record{"record", workFolder() + "/new-recording", "--seconds", "1"};
    const QString recording = workFolder() + "/recording";
    const QString gif = workFolder() + "/wrong.gif";

    // The same answers whether no display is named, the one named does not answer, or only a
    // Wayland display is there: what needs none runs, what needs one says which it could not open.
    const QList<QPair<QString, QStringList>> terminals{
        {"no display", {}},
        {"a display that does not answer", {"DISPLAY=:97"}},
        {"only Wayland", {"WAYLAND_DISPLAY=wayland-97"}},
        // X11 asked for with an option of its platform is X11 all the same.
        {"X11 with an option, a display that does not answer", {"DISPLAY=:97", "QT_QPA_PLATFORM=xcb:nograb"}},
    };
    const QStringList noDisplay{"DISPLAY is not set", "cannot open the display :97", "DISPLAY is not set",
                                "cannot open the display :97"};
    for (int i = 0; i < terminals.size(); ++i) {
        const QString on = " (" + terminals[i].first + ")";
        const QStringList environment = terminals[i].second;
        const QString needsDisplay = "^tavro-host: %1 needs a display, and none could be opened \\(" +
                                     QRegularExpression::escape(noDisplay[i]) + "\\)$";
        row("help" + on, environment, {"--help"}, 0, "Commands:", "");
        row("unknown option" + on, environment, {"--bogus"}, 2, "",
            "^tavro-host: Unknown option 'bogus'\\.$");
        row("export" + on, environment, {"export", recording, workFolder() + "/display.gif"}, 0,
            workFolder() + "/display.gif", "");
        row("window" + on, environment, {"window", "--folder", workFolder() + "/recordings"}, 1, "",
            needsDisplay.arg("window"));
        row("show" + on, environment, {"show", "msgbox"}, 1, "", needsDisplay.arg("show"));
        row("tutorial" + on, environment, {"tutorial"}, 1, "", needsDisplay.arg("tutorial"));
        row("record" + on, environment, record, 1, "", needsDisplay.arg("record"));
        row("account page" + on, environment, {"account", "page", "--api-endpoint", "http://127.0.0.1:9"}, 1,
            "", needsDisplay.arg("account page"));
        row("account dialog" + on, environment, {"account", "dialog", "--api-endpoint", "http://127.0.0.1:9"},
            1, "", needsDisplay.arg("account dialog"));
    }

    row("help lists the commands", {}, {"--help"}, 0, "  export ", "");
    row("help of a command", {}, {"export", "--help"}, 0, "--trim <START_MS,END_MS>", "");
    row("help-all lists the options of the commands", {}, {"--help-all"}, 0, "--seconds <N>", "");
    row("help-all lists the options of Qt", {}, {"--help-all"}, 0, "--platform <platformName", "");
    row("help-all of a command", {}, {"export", "--help-all"}, 0, "--trim <START_MS,END_MS>", "");
    row("unknown command", {}, {"nothing-such"}, 2, "",
        "^tavro-host: unknown command 'nothing-such'; see --help$");
    row("no command", {}, {}, 2, "", "^tavro-host: no command given; see --help$");
    row("export without its arguments", {}, {"export"}, 2, "",
        "^tavro-host: export takes a folder and a file$");
    row("unknown theme", {}, {"--theme", "blue", "export", "a", "b.gif"}, 2, "",
        "^tavro-host: --theme takes light or dark, not 'blue'$");
    row("signed-out account status", {}, status, 0, "Signed out", "");
    row("a wrong argument before the missing display", {}, {"record", "a", "b"}, 2, "",
        "^tavro-host: record takes one folder$");

    // What a command does not take is a usage error, before anything runs.
    row("a stray argument of account status", {}, status + QStringList{"extra"}, 2, "",
        "^tavro-host: account takes one action: status, signin, signout, dialog or page$");
    row("a stray argument of tutorial", {}, {"tutorial", "extra"}, 2, "",
        "^tavro-host: tutorial takes no arguments$");
    row("a stray argument of window", {}, {"window", "extra"}, 2, "",
        "^tavro-host: window takes no arguments$");
    row("a stray argument of show", {}, {"show", "msgbox", "extra"}, 2, "",
        "^tavro-host: show takes one widget: ");
    row("a stray argument of export", {}, {"export", recording, gif, "extra"}, 2, "",
        "^tavro-host: export takes a folder and a file$");
    row("the account option outside signin", {}, status + QStringList{"--account", "a@example.com"}, 2, "",
        "^tavro-host: --account is for signin only$");
    const QString seconds = "^tavro-host: --seconds takes a number of seconds above 0, at most 604800$";
    for (const char* number : {"nan", "inf", "-inf", "1e19", "0", "-1", "604801", "1,5", "one"})
        row(QString("--seconds %1").arg(number), {}, QStringList(record.mid(0, 3)) << number, 2, "", seconds);
    const QString pause = "^tavro-host: --pause takes AT_S,FOR_S, each from 0 to 604800 seconds$";
    for (const char* numbers : {"1,nan", "nan,1", "inf,1", "1,1e19", "-1,1", "1", "1,2,3", ","})
        row(QString("--pause %1").arg(numbers), {}, record + QStringList{"--pause", numbers}, 2, "", pause);
    const QString area =
        "^tavro-host: --area takes X,Y,W,H in pixels from -32768 to 32767, W and H at least 1$";
    for (const char* numbers :
         {"0,0,1e19,10", "0,0,nan,10", "0,0,0,10", "0,0,10", "0,0,10.5,10", "99999,0,10,10"})
        row(QString("--area %1").arg(numbers), {}, record + QStringList{"--area", numbers}, 2, "", area);
    const QString fps = "^tavro-host: --fps takes a whole number from 1 to 60$";
    for (const char* number : {"0", "61", "1e19", "nan", "2.5"})
        row(QString("record --fps %1").arg(number), {}, record + QStringList{"--fps", number}, 2, "", fps);
}

void TestHostCommands::withoutDisplay() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, error);
    const Result result = runHost(arguments, environment);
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
    QVERIFY(!QFile::exists(workFolder() + "/wrong.gif"));
}

void TestHostCommands::accountStatus_data() {
    QTest::addColumn<int>("accessSeconds"); ///< what the stored access token has left
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QByteArray>("profileAnswer"); ///< the service's answer to the profile request
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");   ///< what standard output begins with
    QTest::addColumn<QString>("error"); ///< the host's one line on stderr, as a pattern; empty for none
    const int current = 3600;
    const int stale = 300; // less than the ten minutes below which the token is refreshed first
    const QString stored =
        "Stored profile, which may be out of date:\nSigned in as Stored Name (user id 7)\n";
    const QString noProfile = "^tavro-host: the account service gave no current profile: %1$";
    QTest::newRow("service down") << current << true << QByteArray() << 1 << stored
                                  << noProfile.arg("Connection refused");
    QTest::newRow("service down, the access token to be refreshed first")
        << stale << true << QByteArray() << 1 << stored
        << noProfile.arg("JWT fetch failed: Connection refused");
    QTest::newRow("service fails the request") << current << false << QByteArray(R"({"error":"Internal"})")
                                               << 1 << stored << noProfile.arg("Internal");
    QTest::newRow("service answers without a profile")
        << current << false << QByteArray("{}") << 1 << stored << noProfile.arg("its answer held no profile");
    QTest::newRow("service answers the profile")
        << current << false << QByteArray(R"({"userId":"7","nickName":"Fresh Name"})") << 0
        << "Signed in as Fresh Name (user id 7)\n"
        << "";
    QTest::newRow("service ended the session")
        << current << false << QByteArray(R"({"error":"SessionLoginState.Logout"})") << 0 << "Signed out\n"
        << "";
    QTest::newRow("service ended the session, told at the refresh")
        << stale << false << QByteArray(R"({"error":"SessionLoginState.Logout"})") << 0 << "Signed out\n"
        << "";
    QTest::newRow("service fails the refresh") << stale << false << QByteArray(R"({"error":"Internal"})") << 1
                                               << stored << noProfile.arg("JWT fetch failed: Internal");
}

void TestHostCommands::accountStatus() {
    QFETCH(int, accessSeconds);
    QFETCH(bool, serviceDown);
    QFETCH(QByteArray, profileAnswer);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, error);
    TavTest::ScriptedHttpServer service;
    service.script = [&](const TavTest::ScriptedHttpServer::Request& request) {
        TavTest::ScriptedHttpServer::Answer answer;
        answer.body = request.target.contains("/login/password") ? signedIn(accessSeconds) : profileAnswer;
        return answer;
    };
    QVERIFY(service.start());
    const QString loginData = workFolder() + "/status-login";
    QDir(loginData).removeRecursively();
    const auto host = [&](const QString& action, const QString& url, const QStringList& more = {},
                          const QByteArray& input = {}) {
        return runHost(QStringList{"account", action, "--api-endpoint", url, "--login-data-dir", loginData} +
                           more,
                       {}, input);
    };
    const Result signIn =
        host("signin", service.url().toString(), {"--account", "stored@example.com"}, "secret\n");
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));

    const QString url = serviceDown ? TavTest::refusingUrl() : service.url().toString();
    QVERIFY(!url.isEmpty());
    QElapsedTimer clock;
    clock.start();
    const Result result = host("status", url);
    QVERIFY2(clock.elapsed() < kAtOnceMs,
             qPrintable(QString("%1 ms; %2").arg(clock.elapsed()).arg(describe(result))));
    QVERIFY2(result.exitCode == exitCode, qPrintable(describe(result)));
    QVERIFY2(result.out.startsWith(out), qPrintable(describe(result)));
    const QStringList said = result.errorLines.filter(QRegularExpression("^tavro-host: "));
    if (error.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(describe(result)));
    else
        QVERIFY2(said.size() == 1 && QRegularExpression(error).match(said.first()).hasMatch(),
                 qPrintable(describe(result)));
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
    const QString badFps = "tavro-host: --fps takes a whole number from 1 to 60";
    QTest::newRow("no frames per second") << "recording"
                                          << "out.gif" << QStringList{"--fps", "0"} << 2 << badFps;
    QTest::newRow("negative frames per second") << "recording"
                                                << "out.gif" << QStringList{"--fps", "-3"} << 2 << badFps;
    // Past the recorder's highest rate an export only repeats frames, and at billions of frames a
    // second it would not end.
    QTest::newRow("frames per second past the highest")
        << "recording"
        << "out.gif" << QStringList{"--fps", "61"} << 2 << badFps;
    QTest::newRow("frames per second past a whole number")
        << "recording"
        << "out.gif" << QStringList{"--fps", "2147483648"} << 2 << badFps;
    const QString badTrim = "tavro-host: --trim takes START_MS,END_MS with 0 <= START_MS < END_MS";
    QTest::newRow("trim that ends where it starts")
        << "recording"
        << "out.apng" << QStringList{"--trim", "500,500"} << 2 << badTrim;
    QTest::newRow("trim that ends before it starts")
        << "recording"
        << "out.apng" << QStringList{"--trim", "800,200"} << 2 << badTrim;
    QTest::newRow("trim before the start") << "recording"
                                           << "out.apng" << QStringList{"--trim", "-100,200"} << 2 << badTrim;
    QTest::newRow("trim past a whole number")
        << "recording"
        << "out.apng" << QStringList{"--trim", "0,1e19"} << 2 << badTrim;
    QTest::newRow("trim with three numbers")
        << "recording"
        << "out.apng" << QStringList{"--trim", "0,10,20"} << 2 << badTrim;
    QTest::newRow("trim that starts at the recording's end")
        << "recording"
        << "out.webp" << QStringList{"--trim", "800,2000"} << 1
        << "tavro-host: The trim 800 to 2000 ms holds nothing of the recording, which lasts 800 ms";
    QTest::newRow("trim wholly past the recording")
        << "recording"
        << "out.mp4" << QStringList{"--trim", "5000,9000"} << 1
        << "tavro-host: The trim 5000 to 9000 ms holds nothing of the recording, which lasts 800 ms";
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
    QTest::addColumn<QString>("note"); ///< a line on stderr, or none
    QTest::newRow("MP4") << "mp4" << QStringList() << 20 << "";
    QTest::newRow("GIF at 10 fps, trimmed")
        << "gif" << QStringList{"--fps", "10", "--trim", "0,400"} << 4 << "";
    QTest::newRow("MP4 trimmed to past the end")
        << "mp4" << QStringList{"--trim", "400,2000"} << 10
        << "tavro-host: the trim ends at 2000 ms, past the recording's end at 800 ms: the export stops there";
    QTest::newRow("MP4 trimmed to the end") << "mp4" << QStringList{"--trim", "400,800"} << 10 << "";
}

void TestHostCommands::exportsWithoutDisplay() {
    QFETCH(QString, suffix);
    QFETCH(QStringList, options);
    QFETCH(int, frames);
    QFETCH(QString, note);
    const QString path = workFolder() + "/export." + suffix;
    QFile::remove(path);
    const Result result = runHost(QStringList{"export", mRecording, path} + options);
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(result.out.trimmed(), path);
    QCOMPARE(CodecTest::probeVideo(path).value("nb_read_frames").toString().toInt(), frames);
    if (note.isEmpty())
        QVERIFY2(!result.errorLines.join('\n').contains("past the recording"), qPrintable(describe(result)));
    else
        QVERIFY2(result.errorLines.contains(note), qPrintable(describe(result)));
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
    const QString folder = greyLongRecording(workFolder() + "/long");
    QVERIFY(!folder.isEmpty());
    const QString path = workFolder() + "/long.mp4";
    QFile::remove(path);
    const Result result =
        runHost({"export", folder, path, "--trim", QString("%1,%2").arg(trimStartMs).arg(trimStartMs + 500)});
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    const QVector<int> shown = greyPictures(path);
    QStringList said;
    for (int shownPicture : shown)
        said << QString::number(shownPicture);
    QVERIFY2(shown == QVector<int>(kLongFps / 2, picture), qPrintable(said.join(' ')));
}

void TestHostCommands::killedExportsLeaveNothingBehind_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("nextBeside"); ///< whether the next export writes beside the killed one
    QTest::newRow("GIF, the next export into the same folder") << "gif" << true;
    QTest::newRow("GIF, the next export into another folder") << "gif" << false;
    QTest::newRow("MP4 killed while it encodes") << "mp4" << true;
}

void TestHostCommands::killedExportsLeaveNothingBehind() {
    // An export killed mid-way leaves the file it began beside its target and its folder of
    // intermediate files in the temporary folder. The next export removes both, wherever it
    // writes; an export that runs all the while keeps its own, and ends whole.
    QFETCH(QString, suffix);
    QFETCH(bool, nextBeside);
    const QString work = workFolder() + "/killed-" + suffix + (nextBeside ? "-beside" : "-apart");
    QDir(work).removeRecursively();
    const QString temp = work + "/temp";
    const QString out = work + "/out";
    const QString elsewhere = work + "/elsewhere";
    for (const QString& folder : {temp, out, elsewhere})
        QVERIFY(QDir().mkpath(folder));
    const QString recording = greyLongRecording(workFolder() + "/long");
    QVERIFY(!recording.isEmpty());
    const QStringList environment{"TMPDIR=" + temp};
    // Links that look like what an export leaves are no export's, and lead to nothing it may remove.
    QVERIFY(PlaybackTest::writeAll(work + "/precious", "kept"));
    QVERIFY(QFile::link(work + "/precious", out + "/.tavro-0123abcd.part"));
    QVERIFY(QFile::link(work, temp + "/tav_export_Planted"));
    // A folder of that name without the list of targets is of a writer that takes no lock (an
    // earlier version's, which may be running): it is never taken for a leftover.
    QVERIFY(QDir().mkpath(temp + "/tav_export_Older1"));
    QVERIFY(PlaybackTest::writeAll(temp + "/tav_export_Older1/video.mp4", "in use"));
    const QStringList plantedFile{".tavro-0123abcd.part"};
    const QStringList plantedFolder{"tav_export_Older1", "tav_export_Planted"};

    // How many exports are under way, as what they leave tells: a folder each, and a file begun
    // beside the target (GIF) or a video growing in that folder (MP4).
    const auto underWay = [&] {
        int videos = 0;
        for (const QString& folder : exportFolders(temp)) {
            const QString path = temp + "/" + folder;
            const QStringList video = begunFiles(path);
            videos += !QFileInfo(path).isSymLink() && !video.isEmpty() &&
                      QFileInfo(path + "/" + video.first()).size() > 0;
        }
        return suffix == "mp4" ? videos : int(begunFiles(out).size() - plantedFile.size());
    };
    const auto waitForExports = [&](int exports, QProcess& host) {
        QTRY_VERIFY_WITH_TIMEOUT(underWay() == exports || host.state() == QProcess::NotRunning, kHostWaitMs);
        QCOMPARE(host.state(), QProcess::Running);
        QCOMPARE(exportFolders(temp).size(), exports + plantedFolder.size());
    };

    // 1500 frames.
    const QStringList liveSpan{"--trim", "0,60000"};
    std::unique_ptr<QProcess> live =
        startHost(QStringList{"export", recording, out + "/live." + suffix} + liveSpan, environment);
    waitForExports(1, *live);
    const QStringList liveFolders = exportFolders(temp);
    const QStringList liveFiles = begunFiles(out);
    // Held still while the others run, however fast it would be: alive, and holding what it began.
    QCOMPARE(::kill(pid_t(live->processId()), SIGSTOP), 0);

    std::unique_ptr<QProcess> killed =
        startHost(QStringList{"export", recording, out + "/killed." + suffix} + liveSpan, environment);
    waitForExports(2, *killed);
    killed->kill();
    QVERIFY(killed->waitForFinished(kHostWaitMs));

    const QString next = (nextBeside ? out : elsewhere) + "/next." + suffix;
    const Result result = runHost({"export", recording, next, "--trim", "0,400"}, environment);
    QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
    QCOMPARE(exportFolders(temp), liveFolders);
    QCOMPARE(begunFiles(out), liveFiles);
    QCOMPARE(begunFiles(elsewhere), QStringList());
    QCOMPARE(::kill(pid_t(live->processId()), SIGCONT), 0);

    QVERIFY(live->waitForFinished(10 * kHostWaitMs));
    QCOMPARE(live->exitStatus(), QProcess::NormalExit);
    QCOMPARE(live->exitCode(), 0);
    const double seconds = CodecTest::probeVideo(out + "/live." + suffix)
                               .value("format")
                               .toObject()
                               .value("duration")
                               .toString()
                               .toDouble();
    QVERIFY2(qAbs(seconds - 60) < 0.1, qPrintable(QString::number(seconds)));
    QCOMPARE(exportFolders(temp), plantedFolder);
    QCOMPARE(begunFiles(out), plantedFile);
    QVERIFY(!QFileInfo::exists(out + "/killed." + suffix));
    QFile precious(work + "/precious");
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("kept"));
    QCOMPARE(PlaybackTest::readAll(temp + "/tav_export_Older1/video.mp4"), QByteArray("in use"));
}

QTEST_MAIN(TestHostCommands)
#include "tst_host_commands.moc"
