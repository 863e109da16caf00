// tavro-host at a terminal with no display: what needs none runs, help and wrong arguments are
// answered, what needs one says so, and a failed export names its cause.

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

private:
    QString mRecording;
};

void TestHostCommands::initTestCase() {
    mRecording = workFolder() + "/recording";
    QDir(mRecording).removeRecursively();
    QVERIFY(PlaybackTest::write(mRecording, PlaybackTest::Recording()));
    QDir(workFolder() + "/empty").removeRecursively();
    QVERIFY(QDir().mkpath(workFolder() + "/empty"));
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

QTEST_MAIN(TestHostCommands)
#include "tst_host_commands.moc"
