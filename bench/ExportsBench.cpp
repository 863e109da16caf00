// Exports one recording again and again in one process, as a host that exports all day does, and
// prints the memory that the process holds after each export and at its peak during it.
//   tavro-bench-exports FOLDER OUT_DIR COUNT FORMAT...      FORMAT: mp4, gif, apng or webp
// With TAVRO_BENCH_RECORD_MS=N (on a display), each round first records N ms of the screen into
// FOLDER, with its cursor and keys, and then exports that recording.
// Prints "before RSS_MB", then for each export "FORMAT N RSS_MB PEAK_MB SECONDS" (and for each
// recording "record N RSS_MB PEAK_MB SECONDS").

#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/playback/TavPlaybackTrackManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextStream>

namespace {

/// A field of /proc/self/status in MB (VmRSS now, VmHWM the peak since the last reset).
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : -1;
}

/// Starts the count of the peak anew.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool counted = false;
    const int count = arguments.size() >= 5 ? arguments.at(3).toInt(&counted) : 0;
    if (!counted || count < 1) {
        QTextStream(stderr) << "usage: tavro-bench-exports FOLDER OUT_DIR COUNT FORMAT...\n";
        return 2;
    }
    const QStringList formats{QStringLiteral("mp4"), QStringLiteral("gif"), QStringLiteral("apng"),
                              QStringLiteral("webp")};
    const int recordMs = qEnvironmentVariableIntValue("TAVRO_BENCH_RECORD_MS");
    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    const auto load = [&] {
        if (!recorder->loadRecording(arguments.at(1))) {
            QTextStream(stderr) << recorder->lastError() << "\n";
            return false;
        }
        recorder->playbackManager()->setProperty("trackDataDir", arguments.at(1));
        return true;
    };
    if (recordMs <= 0 && !load())
        return 1;
    QTextStream out(stdout);
    out << "before " << statusMb("VmRSS") << Qt::endl;
    for (int i = 0; i < count; ++i) {
        if (recordMs > 0) {
            resetPeak();
            QElapsedTimer clock;
            clock.start();
            TavMultiTrackRecorder::RecordConfig config;
            config.outputDir = arguments.at(1);
            config.recordKeyboard = true;
            recorder->setRecordConfig(config);
            recorder->setRecordArea(QGuiApplication::primaryScreen()->geometry());
            if (!recorder->startRecording()) {
                QTextStream(stderr) << recorder->lastError() << "\n";
                return 1;
            }
            QTest::qWait(recordMs);
            recorder->stopRecording();
            if (!load())
                return 1;
            out << "record " << i + 1 << ' ' << statusMb("VmRSS") << ' ' << statusMb("VmHWM") << ' '
                << clock.elapsed() / 1000.0 << Qt::endl;
        }
        for (const QString& name : arguments.mid(4)) {
            const int format = formats.indexOf(name);
            if (format < 0) {
                QTextStream(stderr) << "unknown format " << name << "\n";
                return 2;
            }
            resetPeak();
            QElapsedTimer clock;
            clock.start();
            if (!recorder->exportToVideo(arguments.at(2) + QStringLiteral("/export.") + name, format)) {
                QTextStream(stderr) << recorder->lastError() << "\n";
                return 1;
            }
            out << name << ' ' << i + 1 << ' ' << statusMb("VmRSS") << ' ' << statusMb("VmHWM") << ' '
                << clock.elapsed() / 1000.0 << Qt::endl;
        }
    }
    return 0;
}
