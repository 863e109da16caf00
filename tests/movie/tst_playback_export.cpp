// Record with the real recorder on the test display, load, and export all four formats; the
// files are judged by readers we did not write (ffprobe, ffmpeg, webpinfo, Qt's image reader).

#include "movie/TavMultiTrackRecorder.h"
#include "movie/audio/TavAmplifiedAudioPlayer.h"
#include "movie/export/TavExportPlan.h"
#include "movie/format/TavMouseTrackFiles.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/SoundTestSupport.h"
#include "tests/movie/SyncTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

// Records a live window once, with flashes, beeps, a mouse press and a pause at known times, then
// exports that recording in several ways and measures the results. initTestCase() must succeed
// first: it leaves the loaded recorder and the frames of press and release in members that the
// export tests read. Those tests turn times and recorded frames into exported ones through
// TavExportPlan, or look for flashes and beeps in the finished file. playerPlaysToTheEnd() does
// not use the recording; it plays a tone of its own and listens to the speakers' monitor.
constexpr int kFps = 25;
constexpr QRect kArea(100, 100, 320, 240);
// Relative to the area, so it also serves as a pixel position in exported frames. On the screen it
// is (260, 220).
constexpr QPoint kCursor(160, 120); ///< in the area
// The largest distance allowed between a flash and its beep in an exported file, in either
// direction.
constexpr int kSyncSlackMs = 200;
constexpr int kBeepMs = 200;
const QColor kBackground(40, 40, 40);

QString outputDir() {
    return TavTest::outputFolder("tst_playback_export");
}

/// A dark scene whose counter in the top-left corner changes on every paint; flash() turns it white.
class FlashScene : public QWidget {
public:
    // Bypassing the window manager keeps it from moving or framing the window, which has to cover
    // exactly the recorded area. The 15 ms timer changes the picture more often than the 40 ms
    // between frames at 25 fps.
    FlashScene() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(kArea);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            ++mTick;
            repaint();
        });
        mTimer.start(15);
        show();
    }
    // Repaints at once instead of queueing an update, so the flash is drawn before the caller
    // writes the beep. The counter does not advance here, only on the timer.
    void setFlash(bool on) {
        mFlash = on;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), mFlash ? Qt::white : kBackground);
        painter.setPen(QColor(200, 200, 90));
        painter.drawText(QRect(4, 4, 120, 20), Qt::AlignLeft, QString::number(mTick));
    }

private:
    QTimer mTimer;
    int mTick = 0;
    bool mFlash = false;
};

// Fails the test on a nonzero exit code, which includes the negative values QProcess::execute()
// returns when the program cannot start or crashes.
void xdotool(const QStringList& arguments) {
    QCOMPARE(QProcess::execute("xdotool", arguments), 0);
}

/// Serves the event loop until ms of recording (paused time left out) have gone by.
void waitRecorded(const QElapsedTimer& clock, qint64 pausedMs, qint64 ms) {
    // With 1000 ms paused, a wait for 3400 ms ends when the clock reads 4400. A time already past
    // returns without waiting. The macro keeps the event loop turning, which the scene's timer
    // needs.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() - pausedMs >= ms, 20000);
}

// Extracts one frame by its zero-based index. The backslash keeps the comma inside eq() from
// ending the filter. The result is a null image if the PNG cannot be loaded, so callers check for
// that.
QImage frameOf(const QString& video, int index, const QString& png) {
    CodecTest::run("ffmpeg", {"-v", "error", "-y", "-i", video, "-vf",
                              QString("select=eq(n\\,%1)").arg(index), "-vsync", "0", "-frames:v", "1", png});
    return QImage(png);
}

/// Pixels near the cursor's place that are not the scene's grey: the cursor's size.
int cursorPixels(const QImage& frame) {
    int count = 0;
    for (int y = kCursor.y() - 4; y < kCursor.y() + 28; ++y) {
        for (int x = kCursor.x() - 4; x < kCursor.x() + 28; ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (qAbs(c.red() - kBackground.red()) + qAbs(c.green() - kBackground.green()) +
                    qAbs(c.blue() - kBackground.blue()) >
                90)
                ++count;
        }
    }
    return count;
}

/// White text in the bottom-right corner, where the scene has none: the time box.
int timeBoxTextPixels(const QImage& frame) {
    int count = 0;
    for (int y = frame.height() - 30; y < frame.height(); ++y) {
        for (int x = frame.width() - 110; x < frame.width(); ++x) {
            if (qGray(frame.pixel(x, y)) > 200)
                ++count;
        }
    }
    return count;
}

// Returns -1 when the summary holds no frame count, which then fails the caller's range check.
int webpFrames(const QString& path) {
    const QByteArray summary = CodecTest::run("webpinfo", {"-summary", path});
    const QRegularExpression frames("Number of frames: (\\d+)");
    const QRegularExpressionMatch match = frames.match(QString::fromLatin1(summary));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// Qt Test runs initTestCase() before the other slots and skips them if it fails, so they may rely
// on the members it fills.
class TestPlaybackExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsAsOtherReadersSeeThem_data();
    void formatsAsOtherReadersSeeThem();
    void framesShowTheRecording();
    void flashAndBeepStayTogether_data();
    void flashAndBeepStayTogether();
    void playerPlaysToTheEnd();

private:
    QString mFolder;
    // Frame numbers in the recording, not in an export; exportedFrame() translates them. Both stay
    // -1 until the click file has been read.
    int mClickFrame = -1;
    int mReleaseFrame = -1;
    // Owned by the test object as its parent, so it outlives initTestCase() and serves all export
    // tests.
    TavMultiTrackRecorder* mRecorder = nullptr;
};

// Plays the script in recorded time: flash at 800 ms, press at 1500, release at 2200, pause at
// 2600, second flash at 3400, stop at 4200. Other tests depend on these times, such as the trim
// from 3000 ms and the expected length of 4.2 seconds.
void TestPlaybackExport::initTestCase() {
    mFolder = outputDir() + "/recording";
    QDir(mFolder).removeRecursively();
    // The beeps go through one stream, opened before the recording: a player started at each flash
    // adds its own start-up, which a loaded machine stretches beyond the slack.
    const QString beepPath = outputDir() + "/beep.raw";
    // Raw sound has no header, so rate, channels and sample format must match the pacat arguments
    // below. A beep of 0.2 seconds is 8820 samples of 4 bytes, 35280 bytes in all.
    CodecTest::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw", beepPath,
                           "synth", QString::number(kBeepMs / 1000.0), "sine", "1000", "vol", "0.5"});
    QFile beepFile(beepPath);
    QVERIFY(beepFile.open(QIODevice::ReadOnly));
    const QByteArray beep = beepFile.readAll();
    QVERIFY(!beep.isEmpty());
    QProcess beeper;
    beeper.start("pacat", {"--playback", "--device=speakers", "--format=s16le", "--rate=44100",
                           "--channels=2", "--latency-msec=20"});
    QVERIFY(beeper.waitForStarted());
    // A started process does not yet mean an open stream. Waiting until the sound server lists an
    // input keeps the start-up time out of the first beep.
    QTRY_VERIFY_WITH_TIMEOUT(!CodecTest::run("pactl", {"list", "short", "sink-inputs"}).trimmed().isEmpty(),
                             TavTest::kDisplayWaitMs);
    // Local to this method: the window is needed only while recording, and the later tests read
    // files.
    FlashScene scene;
    xdotool(
        {"mousemove", QString::number(kArea.x() + kCursor.x()), QString::number(kArea.y() + kCursor.y())});

    mRecorder = new TavMultiTrackRecorder(this);
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = mFolder;
    config.fps = kFps;
    config.recordSystemAudio = true;
    mRecorder->setRecordArea(kArea);
    mRecorder->setRecordConfig(config);
    QVERIFY2(mRecorder->startRecording(), qPrintable(mRecorder->lastError()));
    // Started once startRecording() has returned, so the script's times count from the running
    // recording and not from its set-up.
    QElapsedTimer clock;
    clock.start();
    qint64 paused = 0;
    // Captures by reference, so the second call sees the pause added since the first. The wait's
    // target is the present recorded time plus 200 ms, which keeps the scene white for as long as
    // the beep lasts.
    const auto flashWithBeep = [&] {
        // The recorder's clock runs on this thread: the beep plays while the event loop turns.
        scene.setFlash(true);
        beeper.write(beep);
        waitRecorded(clock, paused, clock.elapsed() - paused + kBeepMs);
        scene.setFlash(false);
    };
    waitRecorded(clock, paused, 800);
    flashWithBeep();
    waitRecorded(clock, paused, 1500);
    xdotool({"mousedown", "1"});
    waitRecorded(clock, paused, 2200);
    xdotool({"mouseup", "1"});
    waitRecorded(clock, paused, 2600);
    mRecorder->pauseRecording();
    const qint64 pauseStart = clock.elapsed();
    // A pause of at least a second is far longer than the allowed slack, so an export that kept it
    // in only one of picture and sound would show up in the sync test.
    QTRY_VERIFY(clock.elapsed() - pauseStart >= 1000);
    // The same call that began the recording resumes it after a pause.
    QVERIFY(mRecorder->startRecording());
    // Measured after the resume, so the time that call took is counted as paused too.
    paused += clock.elapsed() - pauseStart;
    waitRecorded(clock, paused, 3400);
    flashWithBeep();
    waitRecorded(clock, paused, 4200);
    mRecorder->stopRecording();
    // End of input lets pacat play what it still holds and exit; without it the wait below would
    // run into its timeout.
    beeper.closeWriteChannel();
    QVERIFY(beeper.waitForFinished(TavTest::kDisplayWaitMs));

    QList<TavMouseEventRecord> clicks;
    QFile clicksFile(mFolder + "/Mouse/mouseclicks-0.json");
    QVERIFY(clicksFile.open(QIODevice::ReadOnly));
    QVERIFY(TavMouseTrackFiles::clicksFromBytes(clicksFile.readAll(), clicks));
    // Exactly one press and one release are expected, in that order; the two indexes below depend
    // on it.
    QCOMPARE(clicks.size(), 2);
    mClickFrame = clicks[0].frame;
    mReleaseFrame = clicks[1].frame;

    QVERIFY(mRecorder->loadRecording(mFolder));
    mRecorder->playbackManager()->setProperty("trackDataDir", mFolder);
}

// The number is what exportToVideo() takes as its format, and the test branches on it as well, so
// it must stay paired with the suffix.
void TestPlaybackExport::formatsAsOtherReadersSeeThem_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4") << 0 << "mp4";
    QTest::newRow("gif") << 1 << "gif";
    QTest::newRow("apng") << 2 << "apng";
    QTest::newRow("webp") << 3 << "webp";
}

void TestPlaybackExport::formatsAsOtherReadersSeeThem() {
    QFETCH(int, format);
    QFETCH(QString, suffix);
    const QString path = outputDir() + "/whole." + suffix;
    QFile::remove(path);
    QVERIFY2(mRecorder->exportToVideo(path, format), qPrintable(mRecorder->lastError()));
    const TavPlaybackTrackManager* manager = mRecorder->playbackManager();
    // Rebuilds the plan for an untrimmed export at 25 fps, to get the frame count the file should
    // have.
    const TavExportPlan plan =
        TavExportPlan::make(manager->totalFrames(), manager->fps(), manager->duration(), -1, -1, 1.0, kFps);
    const double seconds = double(plan.count) / kFps;
    // At 25 fps, 4.2 seconds are 105 frames. If the pause of a second or more had been kept, the
    // length would be at least 5.2 and fail.
    QVERIFY(qAbs(seconds - 4.2) < 0.3);

    // The animations store a frame that repeats the one before only as a longer one.
    const auto countFits = [&](int frames) { return frames <= plan.count && frames >= plan.count * 8 / 10; };
    // WebP is judged by webpinfo and Qt alone and returns before the ffprobe checks.
    if (format == 3) {
        QVERIFY2(countFits(webpFrames(path)), qPrintable(QString::number(webpFrames(path))));
        QImageReader reader(path);
        QCOMPARE(reader.size(), kArea.size());
        QVERIFY(reader.supportsAnimation());
        return;
    }
    const QJsonObject video = CodecTest::probeVideo(path);
    QCOMPARE(video.value("width").toInt(), kArea.width());
    QCOMPARE(video.value("height").toInt(), kArea.height());
    // For MP4 the video stream's own duration is read, for the animations that of the container.
    // The tolerance is one frame plus 11 ms, so 51 ms at 25 fps.
    const double duration = format == 0
                                ? video.value("duration").toString().toDouble()
                                : video.value("format").toObject().value("duration").toString().toDouble();
    if (format != 2) // APNG states no duration of its own; its frames are counted below
        QVERIFY2(qAbs(duration - seconds) <= 1.0 / kFps + 0.011, qPrintable(QString::number(duration)));
    const int frames = video.value("nb_read_frames").toString().toInt();
    // MP4 must hold each planned frame, repeated ones included, so its count is exact.
    if (format == 0)
        QCOMPARE(frames, plan.count);
    else
        QVERIFY2(countFits(frames), qPrintable(QString::number(frames)));
    // A second reader has to find as many GIF frames as ffprobe did.
    if (format == 1) {
        QImageReader reader(path);
        QCOMPARE(reader.imageCount(), frames);
    }
}

void TestPlaybackExport::framesShowTheRecording() {
    const QString path = outputDir() + "/frames.mp4";
    QFile::remove(path);
    QVERIFY(mRecorder->exportToVideo(path, 0));
    const TavPlaybackTrackManager* manager = mRecorder->playbackManager();
    const TavExportPlan plan =
        TavExportPlan::make(manager->totalFrames(), manager->fps(), manager->duration(), -1, -1, 1.0, kFps);
    // Finds the first exported frame that shows the given recorded frame or a later one. If
    // frameAt(i) were 2 * i, recorded frame 7 would give index 4. A frame beyond the plan falls
    // back to the last index.
    const auto exportedFrame = [&](int logic) {
        for (int i = 0; i < plan.count; ++i) {
            if (plan.frameAt(i) >= logic)
                return i;
        }
        return plan.count - 1;
    };
    // At 25 fps the samples lie 200 ms before the press, 320 ms after it and 400 ms after the
    // release. The button is held for about 700 ms, so the middle one falls well within the press,
    // and none falls in a flash.
    const QImage before = frameOf(path, exportedFrame(mClickFrame - 5), outputDir() + "/before-press.png");
    const QImage pressed = frameOf(path, exportedFrame(mClickFrame + 8), outputDir() + "/pressed.png");
    const QImage after = frameOf(path, exportedFrame(mReleaseFrame + 10), outputDir() + "/after-release.png");
    QVERIFY(!before.isNull() && !pressed.isNull() && !after.isNull());
    QCOMPARE(before.size(), kArea.size());

    // The cursor is drawn smaller while the button is down and returns to its size afterwards.
    // With 200 pixels before the press, fewer than 170 must remain during it, and 180 to 220 must
    // be back after the release.
    const int normal = cursorPixels(before);
    QVERIFY2(normal > 40, qPrintable(QString::number(normal)));
    QVERIFY2(cursorPixels(pressed) < normal * 85 / 100,
             qPrintable(QString("%1 of %2").arg(cursorPixels(pressed)).arg(normal)));
    QVERIFY2(qAbs(cursorPixels(after) - normal) <= normal / 10,
             qPrintable(QString::number(cursorPixels(after))));
    // Away from the cursor the recorded scene shows.
    const QColor scene = before.pixelColor(kArea.width() / 2 + 80, kArea.height() / 2 - 60);
    QVERIFY(qAbs(scene.red() - kBackground.red()) < 12 && qAbs(scene.blue() - kBackground.blue()) < 12);
    QVERIFY2(timeBoxTextPixels(before) > 20, qPrintable(QString::number(timeBoxTextPixels(before))));
}

// The second flash comes at 3400 ms, so a trim from 3000 keeps that one alone. An end of 60000
// lies far beyond the recording and must give the same single flash.
void TestPlaybackExport::flashAndBeepStayTogether_data() {
    QTest::addColumn<int>("trimStart");
    QTest::addColumn<int>("trimEnd");
    QTest::addColumn<int>("flashes");
    QTest::newRow("whole, with a pause between") << -1 << -1 << 2;
    QTest::newRow("trimmed to after the pause") << 3000 << 4200 << 1;
    QTest::newRow("trim ending past the recording") << 3000 << 60000 << 1;
}

void TestPlaybackExport::flashAndBeepStayTogether() {
    QFETCH(int, trimStart);
    QFETCH(int, trimEnd);
    QFETCH(int, flashes);
    // Both trimmed rows start at 3000 and so share one file name, which is why the old file is
    // removed first.
    const QString path = outputDir() + QString("/sync-%1.mp4").arg(trimStart);
    QFile::remove(path);
    QVERIFY2(mRecorder->exportToVideoWithTrim(path, 0, trimStart, trimEnd, 0, kFps),
             qPrintable(mRecorder->lastError()));
    const QList<qint64> flash = SyncTest::flashStarts(path, kFps);
    const QList<qint64> beep = SyncTest::beepStarts(path);
    const QByteArray seen = QString("flashes at %1 ms, beeps at %2 ms")
                                .arg(SyncTest::listed(flash), SyncTest::listed(beep))
                                .toUtf8();
    // Sizes are checked before the loop, which pairs flashes and beeps by index. Each failure
    // prints all the times found.
    QVERIFY2(flash.size() == flashes && beep.size() == flashes, seen.constData());
    for (int i = 0; i < flashes; ++i)
        QVERIFY2(qAbs(flash[i] - beep[i]) <= kSyncSlackMs, seen.constData());
}

void TestPlaybackExport::playerPlaysToTheEnd() {
    const QString tone = outputDir() + "/player-tone.wav";
    const QString heard = outputDir() + "/player-heard.wav";
    QVERIFY(SoundTest::makeTone(tone, 700, 1.0));
    QProcess listener;
    // Records what reaches the speakers and must be running before the player starts, or the
    // beginning of the tone would be missing.
    listener.start("parecord", {"--device=speakers.monitor", "--file-format=wav", heard});
    QVERIFY(listener.waitForStarted());
    TavAmplifiedAudioPlayer player;
    QVERIFY2(player.load(tone), qPrintable(player.lastError()));
    // Both spies are attached before play(), so the change to playing is caught as the first
    // state.
    QSignalSpy positions(&player, &TavAmplifiedAudioPlayer::positionChanged);
    QSignalSpy states(&player, &TavAmplifiedAudioPlayer::stateChanged);
    player.setGain(1.5);
    player.play();
    QVERIFY(player.isPlaying());
    // It plays to the end and stops by itself, reporting a rising position on the way.
    QTRY_VERIFY_WITH_TIMEOUT(!player.isPlaying(), 10000);
    QCOMPARE(states.first().first().toBool(), true);
    QCOMPARE(states.last().first().toBool(), false);
    // Starting at -1 lets a first position of 0 pass. A 0 after a positive value is the reset on
    // stopping and ends the loop: 0, 400, 950, 0 leaves 950 as the highest.
    qint64 last = -1;
    qint64 highest = 0;
    for (const QList<QVariant>& position : positions) {
        const qint64 ms = position.first().toLongLong();
        if (ms == 0 && last > 0)
            break; // the stop at the end
        QVERIFY(ms >= last);
        last = ms;
        highest = std::max(highest, ms);
    }
    QVERIFY2(highest >= 800, qPrintable(QString::number(highest)));
    // The recording has no end of its own. Its file is read only after the process has finished
    // writing it.
    listener.terminate();
    QVERIFY(listener.waitForFinished(5000));
    const QList<QPair<qint64, qint64>> loud = SoundTest::loudSpans(heard);
    QVERIFY(!loud.isEmpty());
    // Adds up the loud spans, so a tone heard in several pieces still counts, as long as at least
    // 800 ms were audible.
    qint64 total = 0;
    for (const auto& span : loud)
        total += span.second - span.first;
    QVERIFY2(total >= 800, qPrintable(QString::number(total)));
}

QTEST_MAIN(TestPlaybackExport)
#include "tst_playback_export.moc"
