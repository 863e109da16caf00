// A scene that keeps its own time, whatever a recorder in another process does: a dark 480 x 320
// window at the top left of the screen that turns white for 100 ms at the start of every second,
// with a 1 kHz beep of the same 100 ms on the default sink of the sound server, or on each sink named.
//   tavro-flash-beep-scene [SINK...]
// Once the window shows and the sound plays, it prints "start MS": the start of its first second
// on the monotonic clock (QElapsedTimer::msecsSinceReference), from which a test tells its phase.
// It ends when its standard input closes.
//
// The sound is one stream opened before the first flash, kept a little ahead of the clock with
// silence between beeps: a player started at each flash would add a start-up of its own, which a
// loaded machine makes uneven, and the scene's own flash-to-beep offset must stay put.

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr QRect kArea(0, 0, 480, 320);
constexpr qint64 kPeriodMs = 1000;
constexpr qint64 kFlashMs = 100;
constexpr int kToneHz = 1000;
constexpr int kRate = 48000;
constexpr double kLevel = 0.5;
/// How far the written sound runs ahead of the clock, and how much of it the sound server holds:
/// each longer than a stall of this process and of pacat on a loaded machine, or the stream runs
/// dry and every later beep comes late. Neither delays the beeps: the stream starts playing at
/// the clock's start and then plays each sample at its time.
constexpr qint64 kLeadMs = 250;
/// The server plays a stream's first sample up to about this long after the clock's start (its
/// sink renders that far at a time): by that much the scene's own beeps may come after its
/// flashes (50 ms made it 20 ms more than 10 ms did). A stream that runs dry on a loaded machine
/// puts every later beep late: a test starts a scene for each recording.
constexpr int kServerBufferMs = 30;
constexpr int kStepMs = 4;
const QColor kDark(30, 30, 30);

class Scene : public QWidget {
public:
    explicit Scene(const QStringList& sinks)
        : mSinks(sinks.isEmpty() ? QStringList{QString()} : sinks) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(kArea);
    }

    void stop() {
        mStep.stop();
        for (QProcess* sound : mSounds) {
            sound->closeWriteChannel();
            sound->waitForFinished(5000);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), mFlash ? Qt::white : kDark);
        // The first flash waits for the window to be on the screen.
        if (!mStarted) {
            mStarted = true;
            QTimer::singleShot(0, this, [this] {
                if (!start()) {
                    std::fprintf(stderr, "tavro-flash-beep-scene: the sound stream did not start\n");
                    QCoreApplication::exit(1);
                }
            });
        }
    }

private:
    /// Starts the sound streams; once they play, the clock starts and the first flash comes.
    bool start() {
        for (const QString& sink : mSinks) {
            auto* sound = new QProcess(this);
            mSounds.append(sound);
            sound->setReadChannel(QProcess::StandardError);
            QStringList arguments{"--playback",     "--verbose",
                                  "--format=s16le", "--rate=" + QString::number(kRate),
                                  "--channels=1",   "--latency-msec=" + QString::number(kServerBufferMs)};
            if (!sink.isEmpty())
                arguments << "--device=" + sink;
            sound->start("pacat", arguments);
            if (!sound->waitForStarted())
                return false;
        }
        // pacat connects before it reads: sound written before then would wait in the pipe and add
        // to the offset for good.
        for (QProcess* sound : mSounds) {
            QByteArray said;
            while (!said.contains("Connected to device")) {
                if (!sound->waitForReadyRead(10000))
                    return false;
                said += sound->readAll();
            }
            connect(sound, &QProcess::readyReadStandardError, this, [sound] { sound->readAll(); });
        }
        mClock.start();
        std::printf("start %lld\n", static_cast<long long>(mClock.msecsSinceReference()));
        std::fflush(stdout);
        mStep.setTimerType(Qt::PreciseTimer);
        connect(&mStep, &QTimer::timeout, this, &Scene::step);
        mStep.start(kStepMs);
        step();
        return true;
    }

    void step() {
        const qint64 now = mClock.elapsed();
        const bool flash = now % kPeriodMs < kFlashMs;
        if (flash != mFlash) {
            mFlash = flash;
            repaint();
        }
        // Sample n is due at n / kRate s of the clock: the stream started playing at the clock's
        // start and has not run dry since.
        const qint64 until = (now + kLeadMs) * kRate / 1000;
        QByteArray pcm(int(until - mWritten) * 2, Qt::Uninitialized);
        auto* out = reinterpret_cast<qint16*>(pcm.data());
        for (qint64 n = mWritten; n < until; ++n) {
            const bool beep = n % (kPeriodMs * kRate / 1000) < kFlashMs * kRate / 1000;
            *out++ =
                beep ? qint16(std::lround(kLevel * 32767 * std::sin(2 * M_PI * kToneHz * n / kRate))) : 0;
        }
        mWritten = until;
        for (QProcess* sound : mSounds)
            sound->write(pcm);
    }

    const QStringList mSinks;
    QList<QProcess*> mSounds;
    QElapsedTimer mClock;
    QTimer mStep;
    qint64 mWritten = 0;
    bool mFlash = false;
    bool mStarted = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Scene scene(app.arguments().mid(1));
    scene.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    const int status = app.exec();
    scene.stop();
    return status;
}
