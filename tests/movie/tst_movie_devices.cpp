// The audio recording switches against a real sound server whose devices come and go.

#include "movie/TavMovieConfig.h"
#include "movie/record/TavRecordVoiceTrack.h"
#include "movie/widgets/RecordAudioCtrlWidget.h"
#include "notification/TavMsgBox.h"
#include "platform/audio/TavLoopbackCapture.h"
#include "tests/movie/WidgetTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace WidgetTest;

namespace {

/// Runs pactl on the test's own sound server; the module's index for a load.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        qWarning() << "pactl" << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// Takes every output and input away: no sink is left to fall back on, so no monitor either.
void removeAllDevices() {
    pactl({"unload-module", "module-always-sink"});
    pactl({"unload-module", "module-remap-source"});
    pactl({"unload-module", "module-null-sink"});
    pactl({"unload-module", "module-null-source"});
}

void addMicrophone() {
    pactl({"load-module", "module-null-source", "source_name=microphone"});
}

void addSpeakers() {
    pactl({"load-module", "module-null-sink", "sink_name=speakers"});
    pactl({"set-default-sink", "speakers"});
}

/// Points the sound functions at another server while it lives.
class OtherServer {
public:
    explicit OtherServer(const QString& address)
        : mSaved(qgetenv("PULSE_SERVER")) {
        qputenv("PULSE_SERVER", address.toUtf8());
    }
    ~OtherServer() { qputenv("PULSE_SERVER", mSaved); }

private:
    QByteArray mSaved;
};

struct BoxState {
    bool enabled;
    bool checked;
    QString tip;
};

void expect(QCheckBox* box, const BoxState& state) {
    QCOMPARE(box->isEnabled(), state.enabled);
    QCOMPARE(box->isChecked(), state.checked);
    QCOMPARE(box->toolTip(), state.tip);
}

/// The text of the message box that a press on a box brings up, which is then closed.
QString messageOnPress(QCheckBox* box) {
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* msg = qobject_cast<TavMsgBox*>(w);
            if (!msg || !msg->isVisible())
                continue;
            poll.stop();
            for (QLabel* label : msg->findChildren<QLabel*>())
                text += label->text() + "|";
            msg->reject();
        }
    });
    poll.start(20);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    return text;
}

const QString kNoSystem = "No system audio device detected";
const QString kNoMicrophone = "No microphone device detected";

} // namespace

class TestMovieDevices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void devicesGoAndReturn();
    void lockedWhileDevicesReturn();
    void noSoundServer();
    void monitorIsNoMicrophone();
    void serverThatNeverAnswers();

private:
    MemoryConfigIO mIO;
};

void TestMovieDevices::init() {
    mIO.calls.clear();
    resetSettings(&mIO);
}

void TestMovieDevices::devicesGoAndReturn() {
    {
        RecordAudioCtrlWidget present;
        expect(present.audioPanel()->systemAudioBox(), {true, true, ""});
        expect(present.audioPanel()->microphoneBox(), {true, true, ""});
        QVERIFY(mIO.calls.isEmpty());
    }

    removeAllDevices();
    QVERIFY(!TavDefaultOutputPresent());
    QVERIFY(!TavDefaultInputPresent());
    RecordAudioCtrlWidget label;
    FloatPlaneRecordAudioCtrl* panel = label.audioPanel();
    QCheckBox* system = panel->systemAudioBox();
    QCheckBox* microphone = panel->microphoneBox();
    expect(system, {false, false, kNoSystem});
    expect(microphone, {false, false, kNoMicrophone});
    QCOMPARE(gTavMovieConfig.recordSystemAudio, false);
    QCOMPARE(gTavMovieConfig.recordMicrophone, false);
    QCOMPARE(mIO.calls.size(), 2);
    QCOMPARE(mIO.calls.at(0).key, QString("TavMovie.record.recordSystemAudio"));
    QCOMPARE(mIO.calls.at(1).key, QString("TavMovie.record.recordMicrophone"));

    panel->popup();
    QVERIFY(TavTest::waitForExposed(panel));
    const QString warning = messageOnPress(system);
    QVERIFY2(warning.contains("Device Not Available"), qPrintable(warning));
    QVERIFY2(warning.contains("No system audio playback device detected."), qPrintable(warning));
    QVERIFY(messageOnPress(microphone).contains("No microphone device detected.\nPlease check"));

    // A microphone comes: showing the panel again checks, and the box can be ticked again.
    panel->hideManual();
    addMicrophone();
    panel->popup();
    QVERIFY(TavTest::waitForExposed(panel));
    expect(system, {false, false, kNoSystem});
    expect(microphone, {true, false, ""});

    addSpeakers();
    label.updateDeviceStatus();
    expect(system, {true, false, ""});
    expect(microphone, {true, false, ""});
    QTest::mouseClick(system, Qt::LeftButton, {}, QPoint(8, system->height() / 2));
    QCOMPARE(gTavMovieConfig.recordSystemAudio, true);

    // The speakers go while the panel is closed: the next opening switches system audio off.
    panel->hideManual();
    pactl({"unload-module", "module-null-sink"});
    panel->popup();
    expect(system, {false, false, kNoSystem});
    QCOMPARE(mIO.calls.last().key, QString("TavMovie.record.recordSystemAudio"));
    QCOMPARE(mIO.calls.last().value, QVariant(false));
    addSpeakers();
}

void TestMovieDevices::lockedWhileDevicesReturn() {
    removeAllDevices();
    RecordAudioCtrlWidget label;
    QCheckBox* system = label.audioPanel()->systemAudioBox();
    label.setAudioOptionsEnabled(false);
    expect(system, {false, false, kNoSystem});
    addSpeakers();
    addMicrophone();
    label.updateDeviceStatus();
    expect(system, {false, false, kNoSystem}); // locked: it stays as the lock found it
    label.setAudioOptionsEnabled(true);
    expect(system, {true, false, ""});
    label.setAudioOptionsEnabled(false);
    expect(system, {false, false, "Cannot modify during recording"});
    label.setAudioOptionsEnabled(true);
}

// Without a sound server the devices count as missing, and the answer comes at once.
void TestMovieDevices::noSoundServer() {
    auto away = std::make_unique<OtherServer>("unix:/nonexistent/tavro-no-server");
    std::string reason;
    QVERIFY(!TavDefaultOutputPresent(&reason));
    QVERIFY2(reason.find("no sound server") != std::string::npos, reason.c_str());
    RecordAudioCtrlWidget label;
    expect(label.audioPanel()->systemAudioBox(), {false, false, kNoSystem});
    expect(label.audioPanel()->microphoneBox(), {false, false, kNoMicrophone});
    away.reset();
    label.updateDeviceStatus();
    expect(label.audioPanel()->systemAudioBox(), {true, false, ""});
}

// Speakers and no microphone: the server then makes the speakers' monitor its default source, which
// hears what they play. That is no microphone, and a recording must not take it for one, or the
// played sound is recorded twice and an export sums both.
void TestMovieDevices::monitorIsNoMicrophone() {
    removeAllDevices();
    addSpeakers();
    QCOMPARE(pactl({"get-default-source"}), QString("speakers.monitor"));
    QVERIFY(TavDefaultOutputPresent());
    std::string reason;
    QVERIFY(!TavDefaultInputPresent(&reason));
    QVERIFY2(reason.find("no default input device") != std::string::npos, reason.c_str());

    RecordAudioCtrlWidget label;
    expect(label.audioPanel()->systemAudioBox(), {true, true, ""});
    expect(label.audioPanel()->microphoneBox(), {false, false, kNoMicrophone});
    QCOMPARE(gTavMovieConfig.recordMicrophone, false);

    QTemporaryDir folder;
    {
        TavRecordVoiceTrack voice(QRect(0, 0, 16, 16), TavFolder::open(folder.path()), nullptr);
        voice.setMicrophoneEnabled(true);
        voice.start();
        voice.stop(0, 0);
    }
    QCOMPARE(QDir(folder.path()).entryList({"microphone_*"}, QDir::Files), QStringList());

    // A real microphone is one again.
    addMicrophone();
    pactl({"set-default-source", "microphone"});
    QVERIFY(TavDefaultInputPresent());
}

// A server that takes the connection and never answers (one that hangs, or a stale socket that
// another program listens on) must not hold the window: the device check gives up within about
// a second and counts both devices missing.
void TestMovieDevices::serverThatNeverAnswers() {
    QTemporaryDir folder;
    QLocalServer silent;
    QVERIFY(silent.listen(folder.filePath("pulse.socket")));
    OtherServer away("unix:" + silent.fullServerName());
    const qint64 bound = 2000; // the check's own limit is a second

    QElapsedTimer clock;
    clock.start();
    RecordAudioCtrlWidget label;
    QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
    expect(label.audioPanel()->systemAudioBox(), {false, false, kNoSystem});
    expect(label.audioPanel()->microphoneBox(), {false, false, kNoMicrophone});

    clock.restart();
    label.audioPanel()->popup();
    QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
    label.audioPanel()->hideManual();

    clock.restart();
    std::string reason;
    QVERIFY(!TavDefaultInputPresent(&reason));
    QVERIFY2(clock.elapsed() < bound, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(reason.find("does not answer") != std::string::npos, reason.c_str());
}

QTEST_MAIN(TestMovieDevices)
#include "tst_movie_devices.moc"
