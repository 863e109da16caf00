// A recording keeps its time and its sound with its picture, while another recorder of the same
// library exports or not: a scene in a process of its own flashes and beeps once a second (on the
// speakers and into the microphone), one recorder records it while another exports a heavy GIF,
// and the recording's export is measured with ffmpeg for ticks, flashes and beep minus flash; where
// it records both sources, for how far apart their beeps are.

#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavFrameIndexFile.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "tests/codec/CodecTestSupport.h"
#include "tests/movie/PlaybackTestSupport.h"
#include "tests/movie/SyncTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <numeric>

namespace {

constexpr int kFps = 25;
/// The frame rate of the MP4 that exportToVideo writes, whatever the recording's.
constexpr int kExportFps = 25;
constexpr QRect kSceneArea(0, 0, 480, 320); ///< where the scene's window is
constexpr qint64 kScenePeriodMs = 1000;
constexpr int kRecordMs = 12000;
constexpr int kExportFromMs = 4000;
/// Where in the scene's second the recording starts: its first flash comes a quarter of a second
/// in and its last as long before the end, so that no flash is cut in two by the start or the stop.
constexpr qint64 kStartPhaseMs = 750;
constexpr qint64 kStartPhaseSlackMs = 100;

/// The other recording: 12 s of 1280 x 720 noise, which no encoder can make light work of.
constexpr QSize kNoiseSize(1280, 720);
constexpr int kNoiseFrames = 300;
/// What the GIF export of the noise must take at least, or it would not overlap the recording
/// enough to tell a clock that keeps time from one that does not.
constexpr qint64 kLongExportMs = 3000;

/// What a recording holds, with an export running or not: nearly every tick of its duration,
/// nearly every flash, and its sound at a steady place with its picture, the two sources together.
/// Looser than scripts/bench-sync holds them (60 ms), for a loaded machine.
constexpr double kTicksOfDuration = 0.95;
constexpr int kFlashesMissed = 2;
constexpr qint64 kOffsetSpreadMs = 200;
constexpr qint64 kOffsetMs = 120;
constexpr qint64 kSourcesApartMs = 120;

QString outputDir() {
    return TavTest::outputFolder("tst_recording_sync");
}

/// A recording folder of noise, as the recorder writes one: its screen video from ffmpeg's
/// noise source, one logic frame for each picture, and its metadata.
bool writeNoiseRecording(const QString& folder) {
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder + "/Screen"))
        return false;
    const QString source = QString("color=c=gray:s=%1x%2:r=30,noise=alls=100:allf=t+u")
                               .arg(kNoiseSize.width())
                               .arg(kNoiseSize.height());
    const QStringList encode = {"-c:v",     "libx264", "-preset",   "ultrafast",
                                "-crf",     "28",      "-g",        "30",
                                "-pix_fmt", "yuv420p", "-movflags", "frag_keyframe+empty_moov"};
    CodecTest::run("ffmpeg",
                   QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v",
                               QString::number(kNoiseFrames)} +
                       encode + QStringList{folder + "/Screen/screen_record.mp4"},
                   120000);
    if (!QFile::exists(folder + "/Screen/screen_record.mp4"))
        return false;
    QVector<qint32> index(kNoiseFrames);
    std::iota(index.begin(), index.end(), 0);
    TavRecordMeta meta;
    meta.recordArea = QRect(QPoint(0, 0), kNoiseSize);
    meta.fps = kFps;
    meta.totalFrames = meta.actualRecordedFrames = kNoiseFrames;
    meta.duration = qint64(kNoiseFrames) * 1000 / kFps;
    meta.mouseTrack = false;
    return PlaybackTest::writeAll(folder + "/Screen/frame_indexes.dat", TavFrameIndexFile::toBytes(index)) &&
           PlaybackTest::writeAll(folder + "/TrackManager.meta", meta.toBytes());
}

/// Where a set of offsets lies.
struct Spread {
    QList<qint64> values;
    qint64 min() const { return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end()); }
    qint64 max() const { return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()); }
    qint64 width() const { return max() - min(); }
    bool within(qint64 bound) const {
        return !values.isEmpty() && qAbs(min()) <= bound && qAbs(max()) <= bound;
    }
    QString low() const { return values.isEmpty() ? QStringLiteral("-") : QString::number(min()); }
    QString high() const { return values.isEmpty() ? QStringLiteral("-") : QString::number(max()); }
    QString text() const {
        return values.isEmpty() ? QStringLiteral("-") : low() + QStringLiteral(" to ") + high();
    }
};

Spread spreadOf(const QList<qint64>& values) {
    return Spread{values};
}

/// Where white frames start in a recording folder's own timeline: logic frame k at k / fps, showing
/// the video frame that its frame index names.
QList<qint64> recordedFlashStarts(const QString& folder, int fps) {
    const QVector<int> levels = SyncTest::frameLevels(folder + "/Screen/screen_record.mp4");
    QVector<qint32> index;
    if (TavFrameIndexFile::fromBytes(PlaybackTest::readAll(folder + "/Screen/frame_indexes.dat"), index) !=
        TavFrameIndexFile::ReadResult::Ok)
        return {};
    QList<qint64> starts;
    bool white = false;
    for (int k = 0; k < index.size(); ++k) {
        const qint32 video = index[k];
        const bool now = video >= 0 && video < levels.size() && levels[video] > SyncTest::kWhite;
        if (now && !white)
            starts.append(qint64(k) * 1000 / fps);
        white = now;
    }
    return starts;
}

} // namespace

class TestRecordingSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keepsTimeWhileAnotherExports_data();
    void keepsTimeWhileAnotherExports();

private:
    /// Where the scene is in its second, 0 to 999 ms.
    qint64 scenePhase() const {
        QElapsedTimer now;
        now.start();
        return (now.msecsSinceReference() - mSceneStart) % kScenePeriodMs;
    }

    QProcess mScene;
    qint64 mSceneStart = 0;
    QString mNoiseFolder;
};

void TestRecordingSync::initTestCase() {
    mNoiseFolder = outputDir() + "/noise";
    QVERIFY(writeNoiseRecording(mNoiseFolder));
}

void TestRecordingSync::init() {
    // A scene for each recording: a sound stream that ran dry once under load keeps every later
    // beep late, and would carry that into the next recording.
    mScene.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The speakers, which the system sound records, and the sink that the microphone hears.
    mScene.start(QCoreApplication::applicationDirPath() + "/tavro-flash-beep-scene", {"speakers", "voice"});
    QVERIFY(mScene.waitForStarted());
    QByteArray said;
    while (!said.contains('\n') && mScene.waitForReadyRead(TavTest::kDisplayWaitMs))
        said += mScene.readAll();
    QVERIFY2(said.startsWith("start "), said.constData());
    mSceneStart = said.mid(6).trimmed().toLongLong();
    QVERIFY(mSceneStart > 0);
}

void TestRecordingSync::cleanup() {
    mScene.closeWriteChannel();
    QVERIFY(mScene.waitForFinished(TavTest::kDisplayWaitMs));
    QCOMPARE(mScene.exitCode(), 0);
}

void TestRecordingSync::keepsTimeWhileAnotherExports_data() {
    QTest::addColumn<bool>("exporting");
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("microphone");
    for (bool microphone : {false, true}) {
        for (int fps : {kFps, 60}) {
            for (bool exporting : {false, true}) {
                const QString name =
                    QString("%1 fps, %2, %3")
                        .arg(QString::number(fps),
                             microphone ? QStringLiteral("system sound and microphone")
                                        : QStringLiteral("system sound"),
                             exporting ? QStringLiteral("GIF export from 4 s") : QStringLiteral("no export"));
                QTest::newRow(qPrintable(name)) << exporting << fps << microphone;
            }
        }
    }
}

void TestRecordingSync::keepsTimeWhileAnotherExports() {
    QFETCH(bool, exporting);
    QFETCH(int, fps);
    QFETCH(bool, microphone);
    const QString name =
        QString(exporting ? "export-%1%2" : "alone-%1%2")
            .arg(QString::number(fps), microphone ? QStringLiteral("-microphone") : QString());
    const QString folder = outputDir() + "/" + name;
    const QString gif = outputDir() + "/" + name + "-noise.gif";
    const QString video = outputDir() + "/" + name + ".mp4";
    QDir(folder).removeRecursively();
    QFile::remove(gif);
    QFile::remove(video);
    PlaybackTest::MessageBoxAnswerer answerer;

    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    TavMultiTrackRecorder* exporter = ui.createMultiTrackRecorder();
    QVERIFY2(exporter->loadRecording(mNoiseFolder), qPrintable(exporter->lastError()));
    exporter->playbackManager()->setProperty("trackDataDir", mNoiseFolder);
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.fps = fps;
    config.recordSystemAudio = true;
    config.recordMicrophone = microphone;
    recorder->setRecordArea(kSceneArea);
    recorder->setRecordConfig(config);

    QTRY_VERIFY(qAbs(scenePhase() - kStartPhaseMs) <= kStartPhaseSlackMs);
    QVERIFY2(recorder->startRecording(), qPrintable(recorder->lastError()));
    // The recording's time counts from the end of the start, once its tracks run; a slow start
    // (a sanitized build takes half a second) moves the flashes that its duration holds.
    const qint64 phase = scenePhase();
    QElapsedTimer clock;
    clock.start();

    // The export blocks in its dialog while the recording goes on; the stop comes from a timer
    // too, served by the export's own loop when the export still runs then.
    bool exported = false;
    bool exportDone = !exporting;
    qint64 exportStartMs = -1;
    qint64 exportMs = -1;
    if (exporting) {
        QTimer::singleShot(kExportFromMs, exporter, [&] {
            exportStartMs = clock.elapsed();
            QElapsedTimer took;
            took.start();
            exported = exporter->exportToGif(gif, 0);
            exportMs = took.elapsed();
            exportDone = true;
        });
    }
    QTimer::singleShot(kRecordMs, recorder, [recorder] { recorder->stopRecording(); });
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->isRecording() && exportDone, kRecordMs + 120000);
    if (exporting) {
        qInfo("the GIF export of %d frames of %dx%d noise ran from %lld ms for %lld ms", kNoiseFrames,
              kNoiseSize.width(), kNoiseSize.height(), exportStartMs, exportMs);
        QVERIFY2(exported, qPrintable(exporter->lastError()));
        QVERIFY2(exportMs >= kLongExportMs, "the export was too short to overlap the recording");
    }

    TavRecordMeta meta;
    QVERIFY(TavRecordMeta::fromBytes(PlaybackTest::readAll(folder + "/TrackManager.meta"), meta));
    QVERIFY2(recorder->loadRecording(folder), qPrintable(recorder->lastError()));
    recorder->playbackManager()->setProperty("trackDataDir", folder);
    QVERIFY2(recorder->exportToVideo(video, 0), qPrintable(recorder->lastError()));
    QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join("; ")));

    // In the export, and in the recording itself: logic frame k of its screen at k / fps, its
    // sound files from their first frame.
    const QList<qint64> flashes = SyncTest::flashStarts(video, kExportFps);
    const QList<qint64> beeps = SyncTest::beepStarts(video);
    // The sound ends with the pictures: a flash too near the end for its beep to fit is not judged.
    const qint64 videoMs = qint64(SyncTest::frameLevels(video).size()) * 1000 / kExportFps;
    QList<qint64> judged;
    for (const qint64 flash : flashes) {
        if (flash + kOffsetMs <= videoMs)
            judged << flash;
    }
    const Spread inExport = spreadOf(SyncTest::beepMinusFlash(judged, beeps));
    // In the recording too, a flash too near the end for its beep to fit in the sound is not judged.
    QList<qint64> recordedFlashes;
    for (const qint64 flash : recordedFlashStarts(folder, fps)) {
        if (flash + kOffsetMs <= meta.duration)
            recordedFlashes << flash;
    }
    const QDir voice(folder + "/Voice");
    const QStringList system = voice.entryList({"system_audio_*.wav"}, QDir::Files);
    const QStringList spoken = voice.entryList({"microphone_*.wav"}, QDir::Files);
    QCOMPARE(system.size(), 1);
    QCOMPARE(spoken.size(), microphone ? 1 : 0);
    const QList<qint64> systemBeeps = SyncTest::beepStarts(voice.filePath(system.first()));
    const Spread systemSound = spreadOf(SyncTest::beepMinusFlash(recordedFlashes, systemBeeps));
    Spread microphoneSound;
    Spread apart;
    if (microphone) {
        // The microphone's beeps minus the system sound's, beep by beep.
        const QList<qint64> spokenBeeps = SyncTest::beepStarts(voice.filePath(spoken.first()));
        microphoneSound = spreadOf(SyncTest::beepMinusFlash(recordedFlashes, spokenBeeps));
        // Only where both sources hold sound: the microphone's recorder may begin a little later.
        QList<qint64> bothHeard;
        for (const qint64 beep : systemBeeps) {
            if (!spokenBeeps.isEmpty() && beep >= spokenBeeps.first() - kSourcesApartMs &&
                beep <= spokenBeeps.last() + kSourcesApartMs)
                bothHeard << beep;
        }
        apart = spreadOf(SyncTest::beepMinusFlash(bothHeard, spokenBeeps));
    }
    // The scene's flashes inside the recording's duration: the first comes where its next second starts.
    const qint64 firstFlashMs = kScenePeriodMs - phase;
    const int expectedFlashes =
        meta.duration > firstFlashMs ? int((meta.duration - firstFlashMs - 1) / kScenePeriodMs) + 1 : 0;
    const QString figures =
        QString::fromLatin1(QTest::currentDataTag()) + ": " + QString::number(meta.actualRecordedFrames) +
        " ticks of " + QString::number(meta.totalFrames) + " frames of duration, " +
        QString::number(flashes.size()) + " of " + QString::number(expectedFlashes) +
        " flashes, beep minus flash " + inExport.text() + " ms (spread " + QString::number(inExport.width()) +
        " ms); in the recording: system sound " + systemSound.text() + " ms, microphone " +
        microphoneSound.text() + " ms, microphone minus system sound " + apart.text() + " ms";
    qInfo("%s", qPrintable(figures));
    qInfo("figures|%s|%d|%d|%d|%d|%s|%s|%s|%s|%s|%s|%s|%s|%s", qPrintable(QTest::currentDataTag()),
          meta.actualRecordedFrames, meta.totalFrames, int(flashes.size()), expectedFlashes,
          qPrintable(inExport.low()), qPrintable(inExport.high()),
          qPrintable(QString::number(inExport.width())), qPrintable(systemSound.low()),
          qPrintable(systemSound.high()), qPrintable(microphoneSound.low()),
          qPrintable(microphoneSound.high()), qPrintable(apart.low()), qPrintable(apart.high()));
    qInfo("flashes at %s ms; beeps at %s ms; in the recording flashes at %s ms, system sound beeps at %s ms",
          qPrintable(SyncTest::listed(flashes)), qPrintable(SyncTest::listed(beeps)),
          qPrintable(SyncTest::listed(recordedFlashes)), qPrintable(SyncTest::listed(systemBeeps)));

    QVERIFY2(meta.actualRecordedFrames >= kTicksOfDuration * meta.totalFrames, qPrintable(figures));
    QVERIFY2(flashes.size() >= expectedFlashes - kFlashesMissed && flashes.size() <= expectedFlashes,
             qPrintable(figures));
    QVERIFY2(recordedFlashes.size() >= expectedFlashes - kFlashesMissed &&
                 recordedFlashes.size() <= expectedFlashes,
             qPrintable(figures));
    QVERIFY2(inExport.width() <= kOffsetSpreadMs && inExport.within(kOffsetMs), qPrintable(figures));
    QVERIFY2(systemSound.within(kOffsetMs), qPrintable(figures));
    if (microphone)
        QVERIFY2(microphoneSound.within(kOffsetMs) && apart.within(kSourcesApartMs), qPrintable(figures));
}

QTEST_MAIN(TestRecordingSync)
#include "tst_recording_sync.moc"
