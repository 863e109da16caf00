// tavro-host export: loads a recording folder and exports it as MP4, GIF, APNG or WEBP.

#include "examples/host/HostCommand.h"
#include "examples/host/HostNumbers.h"
#include "movie/TavMovieUI.h"
#include "movie/TavMultiTrackRecorder.h"
#include "movie/playback/TavPlaybackTrackManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {

constexpr int kDefaultFps = 25;

/// Answers every message box at once, with its text on stderr: the command never waits for a click.
class MessageBoxToStderr : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                QTextStream(stderr) << "tavro-host: " << box->windowTitle() << ": " << box->text() << "\n";
                QTimer::singleShot(0, box, [box] { box->done(QMessageBox::Ok); });
            }
        }
        return false;
    }
};

int formatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList formats{QStringLiteral("mp4"), QStringLiteral("gif"), QStringLiteral("apng"),
                              QStringLiteral("webp")};
    return formats.indexOf(suffix);
}

/// 0 when `path` is a folder, or the system's reason why it is not one that the program reaches
/// (ENOENT, EACCES, ENAMETOOLONG, ELOOP, ENOTDIR).
int folderError(const QString& path) {
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

/// Why the recording in `folder` cannot be exported to `file`, or an empty text.
QString cannotExport(const QString& folder, const QString& file) {
    if (const int code = folderError(folder); code == ENOENT)
        return QStringLiteral("the recording folder %1 does not exist").arg(folder);
    else if (code != 0)
        return QStringLiteral("cannot read the recording folder %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(code)));
    const QString target = QFileInfo(file).path();
    if (const int code = folderError(target); code == ENOENT)
        return QStringLiteral("cannot write %1: the folder %2 does not exist").arg(file, target);
    else if (code != 0)
        return QStringLiteral("cannot write %1: the folder %2 cannot be reached: %3")
            .arg(file, target, QString::fromLocal8Bit(std::strerror(code)));
    return QString();
}

void describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The recording folder."));
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The file to write; its suffix (mp4, gif, apng, webp) is the format."));
    parser.addOption({QStringLiteral("fps"),
                      QStringLiteral("Frames per second, 1 to %1 (default 25).").arg(kHostMaxFps),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("trim"),
                      QStringLiteral("Export only this span of the recording, in ms."),
                      QStringLiteral("START_MS,END_MS")});
}

int run(QCommandLineParser& parser) {
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 3)
        return usageError(QStringLiteral("export takes a folder and a file"));
    const QString folder = hostPath(positional.at(1));
    const QString file = hostPath(positional.at(2));
    const int format = formatOf(file);
    if (format < 0)
        return usageError(QStringLiteral("the file must end in .mp4, .gif, .apng or .webp"));
    int fps = kDefaultFps;
    if (parser.isSet(QStringLiteral("fps"))) {
        const auto given = parseWholeNumbers(parser.value(QStringLiteral("fps")), 1, 1, kHostMaxFps);
        if (!given)
            return usageError(QStringLiteral("--fps takes a whole number from 1 to %1").arg(kHostMaxFps));
        fps = given->first();
    }
    int trimStart = -1;
    int trimEnd = -1;
    if (parser.isSet(QStringLiteral("trim"))) {
        const auto span =
            parseWholeNumbers(parser.value(QStringLiteral("trim")), 2, 0, std::numeric_limits<int>::max());
        if (!span || span->at(1) <= span->at(0))
            return usageError(QStringLiteral("--trim takes START_MS,END_MS with 0 <= START_MS < END_MS"));
        trimStart = span->at(0);
        trimEnd = span->at(1);
    }
    // The export's own errors say only that it failed; the causes that a user can mend are named here.
    if (const QString cause = cannotExport(folder, file); !cause.isEmpty()) {
        QTextStream(stderr) << "tavro-host: " << cause << "\n";
        return 1;
    }

    MessageBoxToStderr boxes;
    qApp->installEventFilter(&boxes);
    TavMovieUI ui;
    TavMultiTrackRecorder* recorder = ui.createMultiTrackRecorder();
    if (!recorder->loadRecording(folder)) {
        QTextStream(stderr) << "tavro-host: " << recorder->lastError() << "\n";
        return 1;
    }
    // A folder without a whole recording still loads; what it lacks is told before any export.
    if (const QString problem = recorder->playbackManager()->folderError(); !problem.isEmpty()) {
        QTextStream(stderr) << "tavro-host: " << problem << "\n";
        return 1;
    }
    recorder->playbackManager()->setProperty("trackDataDir", folder);
    // A start at or past the end is the export's own error; an end past it only cuts the span.
    const qint64 duration = recorder->playbackManager()->duration();
    if (trimEnd > duration && trimStart < duration && duration > 0)
        QTextStream(stderr) << "tavro-host: the trim ends at " << trimEnd
                            << " ms, past the recording's end at " << duration
                            << " ms: the export stops there\n";
    const bool withOptions = parser.isSet(QStringLiteral("fps")) || parser.isSet(QStringLiteral("trim"));
    const bool done = withOptions ? recorder->exportToVideoWithTrim(file, format, trimStart, trimEnd, 0, fps)
                                  : recorder->exportToVideo(file, format);
    qApp->removeEventFilter(&boxes);
    if (!done) {
        QTextStream(stderr) << "tavro-host: " << recorder->lastError() << "\n";
        return 1;
    }
    QTextStream(stdout) << positional.at(2) << "\n";
    return 0;
}

const HostCommandRegistration
    registration({"export", "Exports the recording in DIR to FILE (mp4, gif, apng or webp).", describe, run});

} // namespace
