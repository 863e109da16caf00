#include "movie/TavMovieConfig.h"
#include "movie/TavMovieMultiTrackTest.h"
#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavKeyLogFile.h"
#include "movie/format/TavMouseTrackFiles.h"
#include "movie/format/TavRecordMeta.h"
#include "movie/record/TavFrameClock.h"
#include "movie/record/TavRecordTrack.h"
#include "movie/record/TavRecordTrackManager.h"
#include "movie/record/TavRecordTrackThreadWrap.h"
#include "tests/support/TavTestSupport.h"

#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

/// What a test track did, kept outside it so that it outlives the track.
struct TrackLog {
    QMutex mutex;
    QStringList calls;
    void add(const QString& call) {
        QMutexLocker lock(&mutex);
        calls.append(call);
    }
    QStringList all() {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

/// A track whose requests wait at gates the test opens.
class GatedTrack : public TavRecordTrack {
public:
    GatedTrack(TrackLog* log)
        : TavRecordTrack(QRect(0, 0, 2, 2), TavFolder())
        , mLog(log) {}
    ~GatedTrack() override { mLog->add("deleted"); }
    void onFrame(int frame) override {
        if (frameGate)
            frameGate->acquire();
        mLog->add(QString("frame %1").arg(frame));
    }
    void pause() override { mLog->add("pause"); }
    void stop(qint64 frames, qint64) override {
        if (stopGate)
            stopGate->acquire();
        mLog->add(QString("stop %1").arg(frames));
    }
    QSemaphore* frameGate = nullptr;
    QSemaphore* stopGate = nullptr;

private:
    TrackLog* mLog;
};

/// Records every call the library makes on the settings back end.
class LoggingConfigIO : public TavConfigIO {
public:
    QStringList calls;
    QHash<QString, int*> ints;
    void bindFont(const QString& key, QFont*) override { calls << "font " + key; }
    void bindString(const QString& key, QString*) override { calls << "string " + key; }
    void bindColor(const QString& key, QColor*) override { calls << "color " + key; }
    void bindBool(const QString& key, bool*) override { calls << "bool " + key; }
    void bindInt(const QString& key, int* field) override {
        calls << "int " + key;
        ints.insert(key, field);
    }
    void setFont(const QString&, const QFont&) override {}
    void setString(const QString&, const QString&) override {}
    void setColor(const QString&, const QColor&) override {}
    void setBool(const QString&, bool) override {}
    void setInt(const QString& key, int value) override { *ints.value(key) = value; }
};

/// The vtable slot, counted from 1, of a virtual member function (the Itanium C++ ABI that our
/// compilers use: a pointer to a virtual member holds 1 + the byte offset of its slot); 0 for one
/// that is not virtual.
template <typename Member> int vtableSlot(Member member) {
    struct {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    } bits;
    static_assert(sizeof(bits) == sizeof(member), "a member pointer of two words");
    std::memcpy(&bits, &member, sizeof(bits));
    return bits.pointer & 1 ? int((bits.pointer - 1) / std::ptrdiff_t(sizeof(void*))) + 1 : 0;
}

TavMultiTrackRecorder::RecordConfig screenless(const QString& folder) {
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.recordScreen = false;
    config.recordMouse = false;
    return config;
}

/// A manager's configuration that records keys only: no screen to capture, no cursor to sample.
TavRecordTrackManager::Config keysOnly(const QString& folder, int fps = 25) {
    TavRecordTrackManager::Config config;
    config.outputDir = folder;
    config.fps = fps;
    config.screen = false;
    config.mouse = false;
    config.keyboard = true;
    return config;
}

/// The metadata that a stopped manager wrote into folder.
bool readMeta(const QString& folder, TavRecordMeta& meta) {
    QFile file(folder + "/TrackManager.meta");
    return file.open(QIODevice::ReadOnly) && TavRecordMeta::fromBytes(file.readAll(), meta);
}

} // namespace

class TestMovieRecord : public QObject {
    Q_OBJECT
private slots:
    void busyTrackLosesFrames();
    void idleOnlyWhenEveryRequestRan();
    void pauseWaitsThenQueues();
    void destroyingRunsWhatWasQueued();
    void framesKeepTheirRate();
    void clockCountsRecordedTime();
    void evenArea_data();
    void evenArea();
    void startFailures_data();
    void startFailures();
    void signalsFollowTheStates();
    void pauseIsNotCounted();
    void clockKeepsTimeWhileItsThreadIsBusy_data();
    void clockKeepsTimeWhileItsThreadIsBusy();
    void keysStayOffAfterAResume();
    void unwritableMouseFileIsLogged();
    void mouseOverTheArea();
    void recordersDieWithTheirEntryObject();
    void settingsBindEveryKeyInOrder();
    void backEndSlotsKeepTheirPlaces_data();
    void backEndSlotsKeepTheirPlaces();
    void formatSuffix_data();
    void formatSuffix();
    void selfTest();
    void twoRecordingsAtOnce();
};

void TestMovieRecord::busyTrackLosesFrames() {
    TrackLog log;
    QSemaphore gate;
    auto* track = new GatedTrack(&log);
    track->frameGate = &gate;
    TavRecordTrackThreadWrap wrap(track, nullptr);
    QVERIFY(wrap.triggerFrame(0));
    QVERIFY2(!wrap.triggerFrame(1), "a busy track took a frame");
    QVERIFY(!wrap.triggerFrame(2));
    gate.release();
    QVERIFY(wrap.waitForIdle(5000));
    gate.release();
    QVERIFY(wrap.triggerFrame(3));
    QVERIFY(wrap.waitForIdle(5000));
    QCOMPARE(log.all(), (QStringList{"frame 0", "frame 3"}));
}

void TestMovieRecord::idleOnlyWhenEveryRequestRan() {
    TrackLog log;
    QSemaphore frameGate, stopGate;
    auto* track = new GatedTrack(&log);
    track->frameGate = &frameGate;
    track->stopGate = &stopGate;
    TavRecordTrackThreadWrap wrap(track, nullptr);
    QVERIFY(wrap.triggerFrame(0));
    // The frame outlasts the stop's wait: the stop is queued behind it.
    wrap.stopRecording(1, 40);
    frameGate.release();
    TavTest::MessageLog messages;
    QVERIFY2(!wrap.waitForIdle(300), "idle while the stop had not run");
    QVERIFY(messages.contains("Timeout waiting for thread to become idle", QtWarningMsg));
    stopGate.release();
    QVERIFY(wrap.waitForIdle(5000));
    QCOMPARE(log.all(), (QStringList{"frame 0", "stop 1"}));
}

void TestMovieRecord::pauseWaitsThenQueues() {
    TrackLog log;
    QSemaphore gate;
    auto* track = new GatedTrack(&log);
    track->frameGate = &gate;
    TavRecordTrackThreadWrap wrap(track, nullptr);
    TavTest::MessageLog messages;
    QVERIFY(wrap.triggerFrame(7));
    wrap.pauseRecording();
    QVERIFY(messages.contains("pauseRecording timeout, forcing pause", QtWarningMsg));
    gate.release();
    QVERIFY(wrap.waitForIdle(5000));
    QCOMPARE(log.all(), (QStringList{"frame 7", "pause"}));
}

void TestMovieRecord::destroyingRunsWhatWasQueued() {
    TrackLog log;
    QSemaphore gate;
    auto* track = new GatedTrack(&log);
    track->frameGate = &gate;
    auto* wrap = new TavRecordTrackThreadWrap(track, nullptr);
    QVERIFY(wrap->triggerFrame(0));
    wrap->stopRecording(5, 0);
    gate.release();
    delete wrap;
    QCOMPARE(log.all(), (QStringList{"frame 0", "stop 5", "deleted"}));
}

void TestMovieRecord::framesKeepTheirRate() {
    // Frame k is due at k / fps to the nanosecond, so that a recording counts fps frames in every
    // second at every rate: whole milliseconds would make 60 fps 62.5 and 24 fps 24.4.
    for (int fps = 1; fps <= 60; ++fps) {
        const QString rate = QString("%1 fps").arg(fps);
        for (std::int64_t second : {std::int64_t(1), std::int64_t(7), std::int64_t(3600)}) {
            const std::int64_t ns = second * 1000000000;
            QVERIFY2(TavFrameClock::frameTimeNs(second * fps, fps) == ns, qPrintable(rate));
            // Frames 0 .. fps × s: the last one at the second itself.
            QVERIFY2(TavFrameClock::framesDue(ns, fps) == second * fps + 1, qPrintable(rate));
            QVERIFY2(TavFrameClock::framesDue(ns - 1, fps) == second * fps, qPrintable(rate));
        }
        for (std::int64_t frame = 0; frame < 3 * fps; ++frame) {
            const std::int64_t at = TavFrameClock::frameTimeNs(frame, fps);
            QVERIFY2(at < TavFrameClock::frameTimeNs(frame + 1, fps), qPrintable(rate));
            QVERIFY2(TavFrameClock::framesDue(at, fps) == frame + 1, qPrintable(rate));
            QVERIFY2(TavFrameClock::framesDue(at - 1, fps) == frame, qPrintable(rate));
        }
    }
    QCOMPARE(TavFrameClock::framesDue(-1, 25), std::int64_t(0));
    QCOMPARE(TavFrameClock::framesDue(0, 25), std::int64_t(1));
    // A year at 60 fps does not overflow.
    const std::int64_t year = std::int64_t(365) * 24 * 3600;
    QCOMPARE(TavFrameClock::framesDue(year * 1000000000, 60), year * 60 + 1);
}

void TestMovieRecord::clockCountsRecordedTime() {
    // The clock's time is the monotonic clock's, here stepped by the test: the ticks that its thread
    // did not reach (a process stopped with SIGSTOP, a thread that found no processor) are counted
    // at the pause and at the stop, and paused time counts for nothing.
    using Clock = TavFrameClock::Clock;
    std::mutex mutex;
    Clock::time_point now = Clock::now();
    const auto at = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return now;
    };
    const auto step = [&](std::chrono::milliseconds by) {
        std::lock_guard<std::mutex> lock(mutex);
        now += by;
    };
    std::vector<std::int64_t> ticked;
    std::mutex tickMutex;
    TavFrameClock clock(
        [&](std::int64_t frame) {
            std::lock_guard<std::mutex> lock(tickMutex);
            ticked.push_back(frame);
        },
        at);
    clock.start(25);
    {
        // Frame 0 is the start's own.
        std::lock_guard<std::mutex> lock(tickMutex);
        QCOMPARE(ticked, std::vector<std::int64_t>{0});
    }
    QCOMPARE(clock.frames(), std::int64_t(1));
    step(std::chrono::milliseconds(5000));
    // The thread wakes 5 s late: the picture it takes now is frame 125's, at 5 s; frames 1 .. 124,
    // whose times it missed, show the one before them, not the picture of 5 s.
    QTRY_VERIFY([&] {
        std::lock_guard<std::mutex> lock(tickMutex);
        return ticked.size() > 1;
    }());
    {
        std::lock_guard<std::mutex> lock(tickMutex);
        QCOMPARE(ticked[1], std::int64_t(125));
    }
    clock.pause();
    QCOMPARE(clock.recordedNs(), std::int64_t(5000) * 1000000);
    QCOMPARE(clock.frames(), std::int64_t(126)); // 0 .. 125, the last at 5 s
    step(std::chrono::milliseconds(120000));
    QCOMPARE(clock.recordedNs(), std::int64_t(5000) * 1000000);
    clock.resume();
    step(std::chrono::milliseconds(2010));
    clock.stop();
    QCOMPARE(clock.recordedNs(), std::int64_t(7010) * 1000000);
    QCOMPARE(clock.frames(), std::int64_t(176));
    step(std::chrono::milliseconds(1000));
    QCOMPARE(clock.recordedNs(), std::int64_t(7010) * 1000000);
    // Whatever the thread ticked came in order, each frame once, none past the stop.
    std::lock_guard<std::mutex> lock(tickMutex);
    for (std::size_t i = 1; i < ticked.size(); ++i)
        QVERIFY2(ticked[i - 1] < ticked[i],
                 qPrintable(QString::number(ticked[i]) + " after " + QString::number(ticked[i - 1])));
    QVERIFY(ticked.back() < 176);
}

void TestMovieRecord::evenArea_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("even");
    QTest::newRow("odd width and height") << QRect(10, 20, 801, 601) << QRect(10, 20, 802, 602);
    QTest::newRow("already even") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480);
    QTest::newRow("one pixel") << QRect(5, 5, 1, 1) << QRect(5, 5, 2, 2);
}

void TestMovieRecord::evenArea() {
    QFETCH(QRect, area);
    QFETCH(QRect, even);
    QCOMPARE(TavRecordTrackManager::makeEvenRect(area), even);
    if (QTest::currentDataTag() != QLatin1String("odd width and height"))
        return;
    // Every track and the metadata use the even area.
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/even";
    QDir(folder).removeRecursively();
    TavRecordTrackManager::Config config;
    config.outputDir = folder;
    config.keyboard = true;
    TavRecordTrackManager manager(area, config, nullptr);
    for (TavRecordTrackThreadWrap* wrap : manager.threadWraps())
        QCOMPARE(wrap->track()->area(), even);
    manager.start();
    QTRY_VERIFY(manager.frameCount() >= 3);
    manager.stop();
    QFile file(folder + "/TrackManager.meta");
    QVERIFY(file.open(QIODevice::ReadOnly));
    TavRecordMeta meta;
    QVERIFY(TavRecordMeta::fromBytes(file.readAll(), meta));
    QCOMPARE(meta.recordArea, even);
    QCOMPARE(meta.actualRecordedFrames, manager.frameCount());
    QVERIFY(meta.keyboardTrack && meta.screenTrack && meta.mouseTrack && !meta.systemAudio);
    QVERIFY(QFileInfo::exists(folder + "/Screen/frame_indexes.dat"));
    QVERIFY(QFileInfo::exists(folder + "/Keyboard/keyboard.keymeta"));
    QVERIFY(QFileInfo::exists(folder + "/Mouse/cursor.json"));
    QVERIFY(!QFileInfo::exists(folder + "/Voice"));
}

void TestMovieRecord::startFailures_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");
    const QString base = TavTest::outputFolder("tst_movie_record");
    QFile blocker(base + "/a-file");
    blocker.open(QIODevice::WriteOnly);
    QTest::newRow("no area") << QRect() << 25 << base + "/none"
                             << "Record area not set";
    QTest::newRow("zero width") << QRect(0, 0, 0, 10) << 25 << base + "/none"
                                << "Record area not set";
    QTest::newRow("frame rate 0") << QRect(0, 0, 10, 10) << 0 << base + "/none"
                                  << "Failed to start recording: the frame rate 0 is below 1";
    QTest::newRow("folder below a file")
        << QRect(0, 0, 10, 10) << 25 << base + "/a-file/rec"
        << "Failed to start recording: cannot create the folder " + base + "/a-file/rec";
    QTest::newRow("folder that takes no files")
        << QRect(0, 0, 10, 10) << 25 << "/proc/self"
        << "Failed to start recording: cannot write into the folder /proc/self";
}

void TestMovieRecord::startFailures() {
    QFETCH(QRect, area);
    QFETCH(int, fps);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    TavMultiTrackRecorder recorder;
    auto config = screenless(folder);
    config.fps = fps;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(area);
    QSignalSpy errors(&recorder, &TavMultiTrackRecorder::recordingError);
    QSignalSpy started(&recorder, &TavMultiTrackRecorder::recordingStarted);
    QVERIFY(!recorder.startRecording());
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().first().toString().startsWith(error),
             qPrintable(errors.first().first().toString()));
    QCOMPARE(recorder.lastError(), errors.first().first().toString());
    QVERIFY(started.isEmpty());
    QVERIFY(!recorder.isRecording());
    QVERIFY(!QFileInfo::exists(TavTest::outputFolder("tst_movie_record") + "/none"));
}

void TestMovieRecord::signalsFollowTheStates() {
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/states";
    TavMultiTrackRecorder recorder;
    auto config = screenless(folder);
    config.recordKeyboard = true;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 100, 100));
    QStringList order;
    connect(&recorder, &TavMultiTrackRecorder::recordingStarted, [&] { order << "started"; });
    connect(&recorder, &TavMultiTrackRecorder::recordingPaused, [&] { order << "paused"; });
    connect(&recorder, &TavMultiTrackRecorder::recordingResumed, [&] { order << "resumed"; });
    connect(&recorder, &TavMultiTrackRecorder::recordingStopped, [&] { order << "stopped"; });
    connect(&recorder, &TavMultiTrackRecorder::recordingError, [&] { order << "error"; });
    TavTest::MessageLog messages;
    recorder.setKeyboardRecordingEnabled(true);
    QVERIFY(messages.contains("Cannot control keyboard recording - not recording", QtWarningMsg));
    recorder.stopRecording();
    recorder.pauseRecording();
    QVERIFY(recorder.startRecording());
    QVERIFY2(!recorder.startRecording(), "a second start while recording");
    QCOMPARE(recorder.lastError(), QString("Failed to start recording: a recording is running"));
    QVERIFY2(recorder.isRecording() && !recorder.isPaused(),
             "the refused start left the recording as it was");
    recorder.setMouseRecordingEnabled(false);
    QVERIFY(messages.contains("Mouse track not found", QtWarningMsg));
    recorder.pauseRecording();
    QVERIFY(recorder.isRecording() && recorder.isPaused());
    recorder.pauseRecording();
    QVERIFY(recorder.startRecording());
    QVERIFY(recorder.isRecording() && !recorder.isPaused());
    recorder.stopRecording();
    QVERIFY(!recorder.isRecording());
    recorder.stopRecording();
    QCOMPARE(order, (QStringList{"started", "error", "paused", "resumed", "stopped"}));
    QVERIFY(QFileInfo::exists(folder + "/TrackManager.meta"));
}

void TestMovieRecord::pauseIsNotCounted() {
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/pause";
    TavRecordTrackManager manager(QRect(0, 0, 10, 10), keysOnly(folder), nullptr);
    QElapsedTimer wall;
    wall.start();
    manager.start();
    QTRY_VERIFY(manager.frameCount() >= 5);
    manager.pause();
    const int atPause = manager.frameCount();
    QTest::qWait(1500);
    QCOMPARE(manager.frameCount(), atPause);
    manager.start();
    QTRY_VERIFY(manager.frameCount() >= atPause + 5);
    manager.pause();
    QTest::qWait(500);
    manager.stop(); // the open pause counts as paused
    const qint64 elapsed = wall.elapsed();
    TavRecordMeta meta;
    QVERIFY(readMeta(folder, meta));
    QVERIFY2(meta.duration <= elapsed - 2000,
             qPrintable(QString("%1 of %2 ms").arg(meta.duration).arg(elapsed)));
    QVERIFY(meta.duration > 0);
    QCOMPARE(meta.actualRecordedFrames, manager.frameCount());
}

void TestMovieRecord::clockKeepsTimeWhileItsThreadIsBusy_data() {
    QTest::addColumn<int>("fps");
    QTest::newRow("1 fps") << 1;
    QTest::newRow("24 fps") << 24;
    QTest::newRow("25 fps") << 25;
    QTest::newRow("60 fps") << 60;
}

void TestMovieRecord::clockKeepsTimeWhileItsThreadIsBusy() {
    // An export, a message box or a slow slot of the host holds the thread that drives the
    // recording; the recording's frames go on counting all the same, fps of them a second.
    QFETCH(int, fps);
    const QString folder = TavTest::outputFolder("tst_movie_record") + QString("/busy-%1").arg(fps);
    TavRecordTrackManager manager(QRect(0, 0, 10, 10), keysOnly(folder, fps), nullptr);
    QElapsedTimer took;
    took.start();
    manager.start();
    constexpr int kBusyMs = 2500;
    QThread::msleep(kBusyMs);
    const int expected = kBusyMs * fps / 1000;
    QVERIFY2(manager.frameCount() >= expected * 9 / 10,
             qPrintable(QString("%1 frames of %2").arg(manager.frameCount()).arg(expected)));
    manager.stop();
    const qint64 elapsed = took.elapsed();
    TavRecordMeta meta;
    QVERIFY(readMeta(folder, meta));
    // Frames 0 .. n - 1 fill the duration, within one interval (and the millisecond that the
    // duration is cut to).
    const QString figures = QString("%1 frames for %2 ms at %3 fps, %4 ms passed")
                                .arg(meta.actualRecordedFrames)
                                .arg(meta.duration)
                                .arg(fps)
                                .arg(elapsed);
    QVERIFY2(qint64(meta.actualRecordedFrames - 1) * 1000 <= (meta.duration + 1) * fps &&
                 meta.duration * fps < qint64(meta.actualRecordedFrames) * 1000,
             qPrintable(figures));
    QVERIFY2(meta.duration >= kBusyMs && meta.duration <= elapsed, qPrintable(figures));
}

void TestMovieRecord::keysStayOffAfterAResume() {
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/keys";
    QDir(folder).removeRecursively();
    TavMultiTrackRecorder recorder;
    auto config = screenless(folder);
    config.recordKeyboard = true;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 100, 100));
    QVERIFY(recorder.startRecording());
    const auto frames = [&] { return recorder.findChild<TavRecordTrackManager*>()->frameCount(); };
    QTRY_VERIFY(frames() > 2);
    recorder.setKeyboardRecordingEnabled(false);
    QCOMPARE(QProcess::execute("xdotool", {"key", "a"}), 0);
    recorder.pauseRecording();
    for (TavRecordTrackThreadWrap* wrap : recorder.findChild<TavRecordTrackManager*>()->threadWraps())
        QVERIFY(wrap->waitForIdle(5000)); // the pause has reached the track
    TavTest::MessageLog messages;
    recorder.setKeyboardRecordingEnabled(true);
    QVERIFY(messages.contains(QString::fromUtf8("无法启用钩子 - 未在录制状态"), QtWarningMsg));
    recorder.setKeyboardRecordingEnabled(false);
    QVERIFY(recorder.startRecording());
    QCOMPARE(QProcess::execute("xdotool", {"key", "b"}), 0);
    const int before = frames();
    QTRY_VERIFY(frames() > before + 2);
    recorder.setKeyboardRecordingEnabled(true);
    QCOMPARE(QProcess::execute("xdotool", {"key", "c"}), 0);
    const int typed = frames();
    QTRY_VERIFY(frames() > typed + 5);
    recorder.stopRecording();
    QFile file(folder + "/Keyboard/keyboard.keymeta");
    QVERIFY(file.open(QIODevice::ReadOnly));
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> keys;
    QCOMPARE(TavKeyLogFile::fromBytes(file.readAll(), header, keys), TavKeyLogFile::ReadResult::Ok);
    QCOMPARE(keys.size(), 4);
    QCOMPARE(keys[0].key, 0);
    QCOMPARE(int(keys[0].pressed), 0);
    QCOMPARE(keys[1].key, 0);
    QCOMPARE(int(keys[1].pressed), 1);
    QVERIFY(keys[1].frame >= before);
    QCOMPARE(keys[2], (TavKeyRecord{Qt::Key_C, 1, keys[2].frame}));
    QCOMPARE(keys[3], (TavKeyRecord{Qt::Key_C, 0, keys[3].frame}));
}

void TestMovieRecord::unwritableMouseFileIsLogged() {
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/mouse";
    QDir(folder).removeRecursively();
    TavRecordTrackManager::Config config;
    config.outputDir = folder;
    config.screen = false;
    TavRecordTrackManager manager(QRect(0, 0, 400, 400), config, nullptr);
    // A folder where the file should go: it cannot be opened for writing, even by root.
    QVERIFY(QDir().mkpath(folder + "/Mouse/mousemoves-0.json"));
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "50", "60"}), 0);
    manager.start();
    QTRY_VERIFY(manager.frameCount() > 3);
    TavTest::MessageLog messages;
    manager.stop();
    QVERIFY2(messages.contains("Mouse track cannot write", QtWarningMsg),
             qPrintable(messages.messages().join("\n")));
    QList<TavMouseEventRecord> clicks;
    QFile file(folder + "/Mouse/mouseclicks-0.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(TavMouseTrackFiles::clicksFromBytes(file.readAll(), clicks));
    QVERIFY(QFileInfo::exists(folder + "/Mouse/cursor.json"));
}

void TestMovieRecord::twoRecordingsAtOnce() {
    // Two recordings side by side: their mouse tracks sample the cursor on threads of their own and
    // share what the last sample saw, while the cursor goes in and out of the areas.
    const QString base = TavTest::outputFolder("tst_movie_record") + "/side-by-side";
    QDir(base).removeRecursively();
    std::vector<std::unique_ptr<TavRecordTrackManager>> managers;
    for (const QString& name : {QStringLiteral("left"), QStringLiteral("right")}) {
        TavRecordTrackManager::Config config;
        config.outputDir = base + "/" + name;
        config.screen = false;
        config.fps = 60;
        managers.push_back(std::make_unique<TavRecordTrackManager>(
            name == QLatin1String("left") ? QRect(0, 0, 400, 400) : QRect(400, 0, 400, 400), config,
            nullptr));
    }
    for (auto& manager : managers)
        manager->start();
    for (const char* x : {"100", "500", "900", "100", "500"}) {
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", x, "200"}), 0);
        for (auto& manager : managers) {
            const int now = manager->frameCount();
            QTRY_VERIFY(manager->frameCount() > now + 3);
        }
    }
    for (auto& manager : managers)
        manager->stop();
    for (const QString& name : {QStringLiteral("left"), QStringLiteral("right")}) {
        QFile moves(base + "/" + name + "/Mouse/mousemoves-0.json");
        QVERIFY2(moves.open(QIODevice::ReadOnly), qPrintable(moves.fileName()));
        QList<TavMouseEventRecord> events;
        QVERIFY(TavMouseTrackFiles::movesFromBytes(moves.readAll(), events));
        QVERIFY2(events.size() >= 2, qPrintable(name));
    }
}

void TestMovieRecord::mouseOverTheArea() {
    const QString folder = TavTest::outputFolder("tst_movie_record") + "/mouse-area";
    QDir(folder).removeRecursively();
    TavMultiTrackRecorder recorder;
    auto config = screenless(folder);
    config.recordMouse = true;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(100, 100, 400, 400));
    const auto xdotool = [](const QStringList& arguments) { return QProcess::execute("xdotool", arguments); };
    QCOMPARE(xdotool({"mousemove", "150", "160"}), 0);
    QVERIFY(recorder.startRecording());
    TavRecordTrackManager* manager = recorder.findChild<TavRecordTrackManager*>();
    const auto settle = [&] {
        const int now = manager->frameCount();
        QTRY_VERIFY(manager->frameCount() > now + 3);
    };
    settle();
    QCOMPARE(xdotool({"mousemove", "700", "700"}), 0);
    settle();
    QCOMPARE(xdotool({"mousemove", "200", "210"}), 0);
    settle();
    QCOMPARE(xdotool({"click", "1", "click", "4"}), 0);
    QCOMPARE(xdotool({"mousedown", "3", "mousemove", "900", "50"}), 0);
    settle();
    QCOMPARE(xdotool({"mouseup", "3", "click", "2"}), 0); // a click outside is not recorded, nor its release
    // Back where it was before it left: no new move, as nothing is new.
    QCOMPARE(xdotool({"mousemove", "200", "210"}), 0);
    settle();
    recorder.setMouseRecordingEnabled(false);
    QCOMPARE(xdotool({"click", "1", "click", "5"}), 0);
    settle();
    recorder.stopRecording();

    QList<TavMouseEventRecord> moves, clicks;
    QFile movesFile(folder + "/Mouse/mousemoves-0.json"), clicksFile(folder + "/Mouse/mouseclicks-0.json");
    QVERIFY(movesFile.open(QIODevice::ReadOnly) && clicksFile.open(QIODevice::ReadOnly));
    QVERIFY(TavMouseTrackFiles::movesFromBytes(movesFile.readAll(), moves));
    QVERIFY(TavMouseTrackFiles::clicksFromBytes(clicksFile.readAll(), clicks));
    QStringList seen;
    for (const TavMouseEventRecord& e : moves)
        seen << QString("%1 %2,%3").arg(e.action).arg(e.x).arg(e.y);
    QCOMPARE(seen.join(" | "), QString("move 50,60 | hide -1,-1 | move 100,110 | hide -1,-1"));
    QVERIFY(!moves.first().cursor.isEmpty());
    QVERIFY(moves[1].cursor.isEmpty());
    seen.clear();
    for (const TavMouseEventRecord& e : clicks)
        seen << QString("%1 %2 %3,%4 %5").arg(e.action, e.button).arg(e.x).arg(e.y).arg(e.delta);
    QCOMPARE(seen.join(" | "), QString("click left 100,110 0 | release left 100,110 0 | wheel  100,110 120 | "
                                       "click right 100,110 0 | release right 800,-50 0"));
    QVERIFY(clicks[0].frame >= moves[2].frame);
    QVERIFY(clicks[2].cursor.isEmpty());
    QCOMPARE(clicks[0].cursor, moves[2].cursor);
}

void TestMovieRecord::recordersDieWithTheirEntryObject() {
    QCOMPARE(TavMovieUI::version(), QString("2.0.0-multitrack"));
    auto* ui = new TavMovieUI;
    QPointer<TavMultiTrackRecorder> first = ui->createMultiTrackRecorder();
    QPointer<TavMultiTrackRecorder> second = ui->createMultiTrackRecorder();
    QVERIFY(first && second && first != second);
    QCOMPARE(first->parent(), ui);
    QCOMPARE(first->recordConfig().outputDir, QString("./TavRecordData"));
    QCOMPARE(first->recordConfig().fps, 25);
    QVERIFY(!first->recordConfig().recordKeyboard && first->recordConfig().recordMouseActions);
    delete ui;
    QVERIFY(!first && !second);
}

void TestMovieRecord::settingsBindEveryKeyInOrder() {
    QVERIFY(!gTavMovieConfigIO);
    QCOMPARE(gTavMovieConfig.recordFps, 24);
    QCOMPARE(gTavMovieConfig.playbackMouseColor, QColor("#3388ff"));
    QCOMPARE(gTavMovieConfig.playbackKeyboardBgColor, QColor(0, 0, 0, 200));
    QCOMPARE(gTavMovieConfig.exportQuality, 1);
    TavMovieConfigInit(nullptr);
    QVERIFY(!gTavMovieConfigIO);
    LoggingConfigIO io;
    TavMovieConfigInit(&io);
    QCOMPARE(gTavMovieConfigIO, &io);
    QCOMPARE(io.calls.size(), 43);
    QCOMPARE(io.calls.first(), QString("bool TavMovie.playback.progress.enable"));
    QCOMPARE(io.calls.at(21), QString("font TavMovie.playback.keyboard.font"));
    QCOMPARE(io.calls.at(32), QString("int TavMovie.record.fps"));
    QCOMPARE(io.calls.last(), QString("bool TavMovie.encode.exitRecordAfterEncode"));
    QCOMPARE(io.calls.filter(QRegularExpression("^color ")).size(), 5);
    QCOMPARE(io.calls.filter(QRegularExpression("^bool ")).size(), 14);
    QCOMPARE(io.calls.filter(QRegularExpression("^int ")).size(), 23);
    gTavMovieConfigIO->setInt("TavMovie.record.fps", 60);
    QCOMPARE(gTavMovieConfig.recordFps, 60);
    TavMovieConfigInit(nullptr);
}

void TestMovieRecord::backEndSlotsKeepTheirPlaces_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("expected");
    // A host's back end is built for the ten operations in this order and nothing before them.
    QTest::newRow("bindFont") << vtableSlot(&TavConfigIO::bindFont) << 1;
    QTest::newRow("bindColor") << vtableSlot(&TavConfigIO::bindColor) << 3;
    QTest::newRow("bindBool") << vtableSlot(&TavConfigIO::bindBool) << 4;
    QTest::newRow("bindInt") << vtableSlot(&TavConfigIO::bindInt) << 5;
    QTest::newRow("setColor") << vtableSlot(&TavConfigIO::setColor) << 8;
    QTest::newRow("setBool") << vtableSlot(&TavConfigIO::setBool) << 9;
    QTest::newRow("setInt") << vtableSlot(&TavConfigIO::setInt) << 10;
    QTest::newRow("slot 2, never called") << vtableSlot(&TavConfigIO::bindString) << 2;
    QTest::newRow("slot 6, never called") << vtableSlot(&TavConfigIO::setFont) << 6;
    QTest::newRow("slot 7, never called") << vtableSlot(&TavConfigIO::setString) << 7;
}

void TestMovieRecord::backEndSlotsKeepTheirPlaces() {
    QFETCH(int, slot);
    QFETCH(int, expected);
    QCOMPARE(slot, expected);
}

void TestMovieRecord::formatSuffix_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mp4") << 0 << "mp4";
    QTest::newRow("gif") << 1 << "gif";
    QTest::newRow("apng") << 2 << "apng";
    QTest::newRow("webp") << 3 << "webp";
    QTest::newRow("out of range high") << 7 << "gif";
    QTest::newRow("out of range low") << -1 << "gif";
}

void TestMovieRecord::formatSuffix() {
    QFETCH(int, format);
    const int kept = gTavMovieConfig.playbackEncodeFormat;
    gTavMovieConfig.playbackEncodeFormat = format;
    QTEST(TavMovieFormatSuffix(), "suffix");
    gTavMovieConfig.playbackEncodeFormat = kept;
}

void TestMovieRecord::selfTest() {
    const QString info = TavMovieMultiTrackTest::getFeatureInfo();
    QVERIFY(info.startsWith(
        QString::fromUtf8("TavMovie 多轨道录制功能集成报告\n=====================================\n\n")));
    QVERIFY(info.contains(QString::fromUtf8("版本: 2.0.0-multitrack\n")));
    QVERIFY(info.endsWith("  TavMovieMultiTrackTest::testBasicFunctionality();\n"));
    const QString cwd = QDir::currentPath();
    const QString work = TavTest::outputFolder("tst_movie_record") + "/selftest";
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QDir::setCurrent(work);
    const bool basic = TavMovieMultiTrackTest::testBasicFunctionality();
    const bool multi = TavMovieMultiTrackTest::testMultiTrackRecording();
    const QStringList left = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QDir::setCurrent(cwd);
    QVERIFY(basic && multi && TavMovieMultiTrackTest::testUIComponents());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
}

QTEST_MAIN(TestMovieRecord)
#include "tst_movie_record.moc"
