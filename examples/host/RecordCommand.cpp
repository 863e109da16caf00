// tavro-host record: records the screen, mouse, keyboard and sound into a recording folder.

#include "examples/host/HostCommand.h"
#include "examples/host/HostNumbers.h"
#include "examples/host/HostSettings.h"
#include "movie/TavMovieConfig.h"
#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHash>
#include <QScreen>
#include <QSettings>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pause, the resume and the end are noticed on these ticks, so each can come about one
// interval late.
constexpr int kCheckIntervalMs = 10;
/// A week, in seconds: longer than a recording is meant to run.
constexpr int kMaxSeconds = 7 * 24 * 3600;
/// X11 keeps coordinates and sizes in 16 bits.
constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;

// Links the signal handler to the event loop: onSignal writes to end 1 and the notifier in run
// reads end 0.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. Stopping
// the recorder therefore waits until the event loop sees the byte.
void onSignal(int) {
    const char byte = 1;
    if (write(gSignalPipe[1], &byte, 1) < 0) {
        // Nothing to do in a signal handler.
    }
}

void describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The recording folder."));
    // In effect required: run parses the value even when the option is absent, and the empty text
    // is no number.
    parser.addOption({QStringLiteral("seconds"),
                      QStringLiteral("Seconds to record, paused time not counted."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("area"),
                      QStringLiteral("The area: X,Y,W,H (default: the whole primary screen)."),
                      QStringLiteral("X,Y,W,H")});
    parser.addOption({QStringLiteral("fps"),
                      QStringLiteral("Frames per second, 1 to %1 (default: the setting).").arg(kHostMaxFps),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("keyboard"), QStringLiteral("Record the keyboard.")});
    parser.addOption({QStringLiteral("system-audio"), QStringLiteral("Record what the computer plays.")});
    parser.addOption({QStringLiteral("microphone"), QStringLiteral("Record the microphone.")});
    parser.addOption({QStringLiteral("pause"),
                      QStringLiteral("Pause at AT_S seconds of recording for FOR_S seconds."),
                      QStringLiteral("AT_S,FOR_S")});
}

int run(QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    // The command's name counts as the first positional argument, so one folder makes two.
    if (positional.size() != 2)
        return usageError(QStringLiteral("record takes one folder"));
    const auto givenSeconds = parseNumbers(parser.value(QStringLiteral("seconds")), 1, 0, kMaxSeconds);
    // parseNumbers admits its lower bound, so 0 has to be refused here.
    if (!givenSeconds || givenSeconds->first() <= 0)
        return usageError(
            QStringLiteral("--seconds takes a number of seconds above 0, at most %1").arg(kMaxSeconds));
    const double seconds = givenSeconds->first();

    HostSettings settings;
    // Comes before gTavMovieConfig.recordFps is read below, which is the frame rate when --fps is
    // absent.
    TavMovieConfigInit(&settings);

    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = hostPath(positional.at(1));
    config.fps = gTavMovieConfig.recordFps;
    if (parser.isSet(QStringLiteral("fps"))) {
        const auto fps = parseWholeNumbers(parser.value(QStringLiteral("fps")), 1, 1, kHostMaxFps);
        if (!fps)
            return usageError(QStringLiteral("--fps takes a whole number from 1 to %1").arg(kHostMaxFps));
        config.fps = fps->first();
    }
    config.recordKeyboard = parser.isSet(QStringLiteral("keyboard"));
    config.recordSystemAudio = parser.isSet(QStringLiteral("system-audio"));
    config.recordMicrophone = parser.isSet(QStringLiteral("microphone"));

    QRect area;
    if (parser.isSet(QStringLiteral("area"))) {
        const auto numbers =
            parseWholeNumbers(parser.value(QStringLiteral("area")), 4, kMinCoordinate, kMaxCoordinate);
        // The range check allows negative values in all four places, so width and height are
        // tested again: "-100,0,640,480" passes, "0,0,0,480" does not.
        if (!numbers || numbers->at(2) < 1 || numbers->at(3) < 1)
            return usageError(
                QStringLiteral("--area takes X,Y,W,H in pixels from %1 to %2, W and H at least 1")
                    .arg(kMinCoordinate)
                    .arg(kMaxCoordinate));
        area = QRect(numbers->at(0), numbers->at(1), numbers->at(2), numbers->at(3));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->geometry();
    }
    // Below 0 means no pause was asked for. Parsed times start at 0, so "0,5" is still a pause,
    // right at the start.
    double pauseAt = -1;
    double pauseFor = 0;
    if (parser.isSet(QStringLiteral("pause"))) {
        const auto numbers = parseNumbers(parser.value(QStringLiteral("pause")), 2, 0, kMaxSeconds);
        if (!numbers)
            return usageError(
                QStringLiteral("--pause takes AT_S,FOR_S, each from 0 to %1 seconds").arg(kMaxSeconds));
        pauseAt = numbers->at(0);
        pauseFor = numbers->at(1);
    }
    // Comes after the argument checks, so a wrong argument is reported even without a display, and
    // before the area is compared with the screens, which needs the real ones.
    if (!hostHasDisplay())
        return needsDisplay(QStringLiteral("record"));
    if (parser.isSet(QStringLiteral("area"))) {
        // An area partly off the screens records black there; one that no screen shows is a mistake.
        const auto text = [](const QRect& rect) {
            return QStringLiteral("%1,%2,%3,%4")
                .arg(rect.x())
                .arg(rect.y())
                .arg(rect.width())
                .arg(rect.height());
        };
        // extent is the rectangle around all screens and can hold gaps, so the area is tested
        // against each screen instead. With screens 0,0,1920,1080 and 1920,0,1280,720 the extent
        // is 0,0,3200,1080; the area 2000,800,100,100 lies within it, yet no screen shows it.
        QRect extent;
        QStringList screens;
        bool shown = false;
        for (const QScreen* screen : QGuiApplication::screens()) {
            extent |= screen->geometry();
            shown = shown || screen->geometry().intersects(area);
            screens.append(screen == QGuiApplication::primaryScreen()
                               ? text(screen->geometry()) + " (primary)"
                               : text(screen->geometry()));
        }
        if (!shown)
            return usageError(
                QStringLiteral("--area %1 lies outside every screen: the screens are %2, within %3")
                    .arg(text(area), screens.join(QStringLiteral("; ")), text(extent)));
    }

    // The pair must exist before the handlers are installed, because onSignal writes to it.
    // SOCK_CLOEXEC keeps it out of programs started with exec.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) {
        QTextStream(stderr) << "tavro-host: cannot watch for signals\n";
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A signal that arrives before the notifier exists is not lost: its byte waits in the socket
    // until the event loop runs.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    recorder->setRecordArea(area);
    recorder->setRecordConfig(config);
    if (!recorder->startRecording()) {
        QTextStream(stderr) << "tavro-host: " << recorder->lastError() << "\n";
        return 1;
    }
    QTextStream(stdout) << "recording" << Qt::endl;
    // A recording that fails (the disk fills, a file is not written) ends the command with its reason.
    QString failure;
    QObject::connect(recorder, &TavMultiTrackRecorder::recordingError, [&](const QString& message) {
        // Kept for finish, so that a recording that goes on after an error still ends with exit
        // code 1. If the recorder has already stopped, the loop is ended right here.
        failure = message;
        QTextStream(stderr) << "tavro-host: " << message << "\n";
        if (!recorder->isRecording())
            QApplication::exit(1);
    });

    QElapsedTimer clock;
    clock.start();
    qint64 pausedMs = 0;
    qint64 pauseStarted = 0;
    bool pauseDone = pauseAt < 0;
    // failure is read only after stopRecording returns, so an error reported during the stop also
    // gives exit code 1.
    const auto finish = [&] {
        recorder->stopRecording();
        QApplication::exit(failure.isEmpty() ? 0 : 1);
    };
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (recorder->isPaused()) {
            if (clock.elapsed() - pauseStarted >= qint64(pauseFor * 1000)) {
                // Adds the time that really passed, not pauseFor, so a late tick does not shorten
                // the recording.
                pausedMs += clock.elapsed() - pauseStarted;
                recorder->startRecording();
            }
            return;
        }
        // Recording time is wall time less the pauses. With --seconds 10 --pause 4,2 the pause
        // starts near 4000 ms on the clock and ends near 6000, and the recording stops near 12000.
        const qint64 recorded = clock.elapsed() - pausedMs;
        // Tested before the end, so with --seconds 5 --pause 5,2 the pause still takes place; a
        // pause set later than the end never starts.
        if (!pauseDone && recorded >= qint64(pauseAt * 1000)) {
            // Set before the pause is requested, so that it is requested only once, whether or not
            // it takes hold.
            pauseDone = true;
            pauseStarted = clock.elapsed();
            recorder->pauseRecording();
            return;
        }
        if (recorded >= qint64(seconds * 1000)) {
            // Stopped first, so that a tick served while the recorder stops cannot call finish
            // again.
            check.stop();
            finish();
        }
    });
    check.start(kCheckIntervalMs);
    QSocketNotifier signalWatch(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, [&] {
        char byte = 0;
        // The byte has to be taken out: the notifier goes on firing as long as the socket has
        // something to read.
        if (read(gSignalPipe[0], &byte, 1) < 0) {
            // The recording still stops.
        }
        check.stop();
        finish();
    });
    const int code = QApplication::exec();
    check.stop();
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    return code;
}

// Constructing this object adds the command to hostCommands; nothing else here refers to describe
// or run.
const HostCommandRegistration
    registration({"record", "Records the screen, mouse, keyboard and sound into DIR.", describe, run});

} // namespace
