// Each file of a recording folder in turn missing, empty, cut short or filled with noise: the
// export writes a file that other readers accept, or fails with a clear message. No crash, no hang.

#include "movie/TavMultiTrackRecorder.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {
// Damages a generated recording one file at a time and checks what the export makes of it, then
// runs similar exports through the tavro-host program. damagedFile() drives TavMultiTrackRecorder
// in this process and compares its result, its error text and the message box with what the row
// expects. hostExport() starts a separate process and judges it by exit code, error output and
// frame count. Both write the recording anew for each row and delete the old target first, so a
// leftover file cannot pass for a new result.
const QString kVoiceFile = QStringLiteral("Voice/system_audio_20260101_000000.wav");
// Either text is accepted for a damaged file that the export needs, whichever file it was. A
// missing TrackManager.meta has its own text and is compared separately.
const QStringList kErrors{"Failed to generate video track", "Failed to mix audio and video tracks"};
} // namespace

class TestPlaybackDamaged : public QObject {
    Q_OBJECT
private slots:
    void damagedFile_data();
    void damagedFile();
    void hostExport_data();
    void hostExport();
};

// Builds 36 rows, nine files times four kinds of damage. The row name joins both, as in
// "Screen/frame_indexes.dat, empty", so one failing combination can be run alone.
void TestPlaybackDamaged::damagedFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("exports");
    struct File {
        QString path;
        bool needed; ///< without it there is nothing to export
    };
    const QList<File> files{{"TrackManager.meta", true},
                            {"Screen/screen_record.mp4", true},
                            {"Screen/frame_indexes.dat", false},
                            {"Mouse/cursor.json", false},
                            {"Mouse/cursors/arrow.png", false},
                            {"Mouse/mousemoves-0.json", false},
                            {"Mouse/mouseclicks-0.json", false},
                            {"Keyboard/keyboard.keymeta", false},
                            {kVoiceFile, false}};
    // 29 of the 36 rows expect an export: seven optional files under four kinds of damage make 28,
    // and the video cut short adds one.
    for (const File& file : files) {
        for (const char* damageName : {"missing", "empty", "cut short", "noise"}) {
            const QString damage = QString::fromLatin1(damageName);
            // A video cut in half keeps its index at the front and plays up to the cut.
            const bool exports = !file.needed || (file.path.endsWith(".mp4") && damage == "cut short");
            QTest::newRow(qPrintable(file.path + ", " + damage)) << file.path << damage << exports;
        }
    }
}

// Harms one file of an intact recording and exports it as MP4. Each branch first checks that the
// outcome agrees with its own evidence; the row's expectation is compared at the end.
void TestPlaybackDamaged::damagedFile() {
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(bool, exports);
    const QString folder = TavTest::outputFolder("tst_playback_damaged") + "/recording";
    PlaybackTest::Recording recording;
    recording.keys = {{Qt::Key_A, 1, 2}, {Qt::Key_A, 0, 3}};
    recording.mouse = {{0, 10, 10, "move", "", "arrow", 0, 0},
                       {5, 20, 20, "click", "left", "arrow", 0, 200},
                       {8, 20, 20, "release", "left", "arrow", 0, 320}};
    QVERIFY(PlaybackTest::write(folder, recording));
    const QString path = folder + "/" + file;
    // Read before the damage, because cutting and noise both start from the intact content.
    // Halving is integer division: 101 bytes would leave 50.
    const QByteArray bytes = PlaybackTest::readAll(path);
    if (damage == "missing") {
        QVERIFY(QFile::remove(path));
    } else if (damage == "empty") {
        QVERIFY(PlaybackTest::writeAll(path, QByteArray()));
    } else if (damage == "cut short") {
        QVERIFY(PlaybackTest::writeAll(path, bytes.left(bytes.size() / 2)));
    } else {
        // The noise is as long as the intact file, so its size alone does not give it away. The
        // buffer may start uninitialized because the loop overwrites each byte.
        QByteArray noise(bytes.size(), Qt::Uninitialized);
        // Seeded from the path and not from the clock, so the bytes differ between files but do
        // not vary with the time of the run.
        QRandomGenerator random(quint32(qHash(file)));
        for (char& c : noise)
            c = char(random.generate() & 0xff);
        QVERIFY(PlaybackTest::writeAll(path, noise));
    }

    const QString target = TavTest::outputFolder("tst_playback_damaged") + "/export.mp4";
    // All rows share this target. A leftover would break the check that a failed export leaves no
    // file.
    QFile::remove(target);
    TavMultiTrackRecorder recorder;
    QVERIFY(recorder.loadRecording(folder));
    recorder.playbackManager()->setProperty("trackDataDir", folder);
    // Must exist before the export starts: a modal box would otherwise wait for a click that
    // nobody makes.
    PlaybackTest::MessageBoxAnswerer boxes;
    const bool done = recorder.exportToVideo(target, 0);
    if (done) {
        QVERIFY(boxes.texts.isEmpty());
        // A reported success is not enough: the file must be readable, 64 pixels wide and hold at
        // least one frame. The count stays loose because a cut video may yield fewer frames.
        const QJsonObject video = CodecTest::probeVideo(target);
        QCOMPARE(video.value("width").toInt(), 64);
        QVERIFY(video.value("nb_read_frames").toString().toInt() >= 1);
    } else {
        // What the user was told, after what failed.
        QCOMPARE(boxes.texts.size(), 1);
        // The recorder's error is the box text behind a fixed prefix, so a change to either
        // wording must keep the two in step.
        QCOMPARE(recorder.lastError(), "Failed to start export: " + boxes.texts.first());
        // Without its metadata the folder is a recording that was never stopped, and says so.
        if (file == "TrackManager.meta" && damage == "missing")
            QCOMPARE(boxes.texts.first(), folder +
                                              " holds an interrupted recording: it has no "
                                              "TrackManager.meta, which a recording writes when it stops");
        else
            QVERIFY2(kErrors.contains(boxes.texts.first()), qPrintable(boxes.texts.first()));
        QVERIFY(!QFile::exists(target));
    }
    QCOMPARE(done, exports);
}

// The frame counts follow from the length of the recording: 20 frames at 25 fps are 800 ms, which
// at 10 fps gives 8. The trim from 200 to 600 ms keeps 400 ms, or 10 frames at 25 fps.
void TestPlaybackDamaged::hostExport_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("withScreen");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("frames");
    QTest::newRow("MP4 at 25 fps") << QStringList() << "mp4" << true << 0 << 20;
    QTest::newRow("WEBP at 10 fps") << QStringList{"--fps", "10"} << "webp" << true << 0 << 8;
    QTest::newRow("GIF trimmed") << QStringList{"--trim", "200,600"} << "gif" << true << 0 << 10;
    // The failing rows tell two exit codes apart: 1 when the export fails for want of the video, 2
    // when the suffix is not accepted. Their frame count of 0 is not compared, because
    // hostExport() returns earlier.
    QTest::newRow("no screen video") << QStringList() << "apng" << false << 1 << 0;
    QTest::newRow("unknown suffix") << QStringList() << "avi" << true << 2 << 0;
}

void TestPlaybackDamaged::hostExport() {
    QFETCH(QStringList, options);
    QFETCH(QString, suffix);
    QFETCH(bool, withScreen);
    QFETCH(int, exitCode);
    QFETCH(int, frames);
    const QString dir = TavTest::outputFolder("tst_playback_damaged");
    const QString folder = dir + "/host-recording";
    PlaybackTest::Recording recording;
    QVERIFY(PlaybackTest::write(folder, recording));
    if (!withScreen)
        QVERIFY(QFile::remove(folder + "/Screen/screen_record.mp4"));
    const QString target = dir + "/host." + suffix;
    QFile::remove(target);
    // No sound server and no display: the command needs neither, and answers its message boxes.
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    host.setProcessEnvironment(environment);
    // The program is found relative to the test's own executable, so both must keep their places
    // in the build tree.
    host.start(QCoreApplication::applicationDirPath() + "/../bin/tavro-host",
               QStringList{"export", folder, target} + options);
    // A run of more than 60 seconds counts as a hang and fails the row.
    QVERIFY(host.waitForFinished(60000));
    const QByteArray errors = host.readAllStandardError();
    QCOMPARE(host.exitCode(), exitCode);
    if (exitCode == 1)
        QVERIFY2(errors.contains("Export Error: Failed to generate video track"),
                 errors.right(500).constData());
    if (exitCode != 0) {
        QVERIFY(!QFile::exists(target));
        return;
    }
    // WebP frames are counted from webpinfo's summary; MP4 and GIF go through probeVideo() below.
    if (suffix == "webp") {
        QVERIFY(CodecTest::run("webpinfo", {"-summary", target})
                    .contains("Number of frames: " + QByteArray::number(frames)));
        return;
    }
    QCOMPARE(CodecTest::probeVideo(target).value("nb_read_frames").toString().toInt(), frames);
}

QTEST_MAIN(TestPlaybackDamaged)
#include "tst_playback_damaged.moc"
