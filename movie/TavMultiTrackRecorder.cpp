#include "movie/TavMultiTrackRecorder.h"
#include "movie/format/TavRecordFolder.h"

#include "movie/TavMovieConfig.h"
#include "movie/export/TavPlaybackExportDialog.h"
#include "movie/playback/TavPlaybackTrackManager.h"
#include "movie/record/TavRecordKeyboardTrack.h"
#include "movie/record/TavRecordMouseTrack.h"
#include "movie/record/TavRecordTrackManager.h"

#include <QDebug>
#include <QPointer>

#include <exception>

struct TavMultiTrackRecorder::Private {
    QRect area;
    RecordConfig config;
    TavRecordTrackManager* manager = nullptr;
    TavPlaybackTrackManager* playback = nullptr;
    bool recording = false;
    bool paused = false;
    QString lastError;
    /// Counts the recordings started: a call that served events tells by it whether the
    /// recording it began with is still the one running.
    quint64 serial = 0;
    bool destroying = false;
    bool exporting = false;

    /// Hands the manager over to be deleted once it is idle, with no word back to the recorder.
    void dropManager(TavMultiTrackRecorder* recorder) {
        if (!manager)
            return;
        TavRecordTrackManager* going = manager;
        manager = nullptr;
        going->disconnect(recorder);
        going->deleteWhenIdle();
    }

    /// Runs the export dialog. It serves events: one may load another recording or delete the
    /// recorder, and the export then ends as cancelled; a second export or a recording asked for
    /// meanwhile is refused.
    bool runExport(TavMultiTrackRecorder* recorder, const ExportParams& params, const QString& failure);
};

TavMultiTrackRecorder::TavMultiTrackRecorder(QObject* parent)
    : QObject(parent)
    , d(new Private) {}

TavMultiTrackRecorder::~TavMultiTrackRecorder() {
    // A running recording is stopped and written; the events its waits serve find no recording here.
    d->destroying = true;
    d->recording = false;
    d->paused = false;
    d->dropManager(this);
    delete d->playback;
    delete d;
}

void TavMultiTrackRecorder::setRecordArea(const QRect& area) {
    d->area = area;
}

QRect TavMultiTrackRecorder::recordArea() const {
    return d->area;
}

void TavMultiTrackRecorder::setRecordConfig(const RecordConfig& config) {
    d->config = config;
}

TavMultiTrackRecorder::RecordConfig TavMultiTrackRecorder::recordConfig() const {
    return d->config;
}

void TavMultiTrackRecorder::fail(const QString& message) {
    d->lastError = message;
    emit recordingError(message);
}

bool TavMultiTrackRecorder::startRecording() {
    if (d->destroying)
        return false;
    if (d->exporting) {
        // The export reads the loaded folder, which may be the one to record into.
        fail(QStringLiteral("Failed to start recording: an export is running"));
        return false;
    }
    if (!d->recording) {
        if (d->area.isEmpty()) {
            fail(QStringLiteral("Record area not set"));
            return false;
        }
        d->dropManager(this);
        const QString failed = QStringLiteral("Failed to start recording: %1");
        try {
            if (d->config.fps < 1) {
                fail(failed.arg(QStringLiteral("the frame rate %1 is below 1").arg(d->config.fps)));
                return false;
            }
            TavRecordTrackManager::Config config;
            config.outputDir = d->config.outputDir;
            config.fps = d->config.fps;
            config.screen = d->config.recordScreen;
            config.mouse = d->config.recordMouse;
            config.keyboard = d->config.recordKeyboard;
            config.systemAudio = d->config.recordSystemAudio;
            config.microphone = d->config.recordMicrophone;
            QString error;
            if (!TavRecordTrackManager::prepareFolder(config, error, &config.folder)) {
                fail(failed.arg(error));
                return false;
            }
            d->manager = new TavRecordTrackManager(d->area, config, this);
            connect(d->manager, &TavRecordTrackManager::sigStoppedByItself, this, [this] {
                // The manager has stopped the tracks and written the folder; the rest of a stop,
                // unless a stop served while the sound settled has done it and told of the fault.
                // Whoever hears of it may delete the recorder or start anew.
                if (!d->recording)
                    return;
                const QString fault = d->manager->fault();
                const QPointer<TavMultiTrackRecorder> alive(this);
                finishStop();
                if (alive)
                    fail(fault);
            });
            if (d->config.recordMouse) {
                if (TavRecordMouseTrack* mouse = d->manager->mouseTrack())
                    mouse->setMouseActionsEnabled(d->config.recordMouseActions);
            }
            d->manager->start();
        } catch (const std::exception& exception) {
            fail(failed.arg(QString::fromLatin1(exception.what())));
            return false;
        }
        d->recording = true;
        d->paused = false;
        ++d->serial;
        emit recordingStarted();
        return true;
    }
    if (d->paused && d->manager && !d->manager->isBusy()) {
        d->manager->start();
        d->paused = false;
        emit recordingResumed();
        return true;
    }
    // Running, or on its way to a pause or a stop: the recording goes on as it was.
    fail(QStringLiteral("Failed to start recording: a recording is running"));
    return false;
}

void TavMultiTrackRecorder::pauseRecording() {
    // While the manager is busy it is stopping: there is nothing left to pause.
    if (!d->recording || d->paused || !d->manager || d->manager->isBusy())
        return;
    // The pause waits for the microphone and serves events. A stop served then ends the
    // recording, and the pause that it cut short tells nothing; the recorder may be deleted then
    // (its manager then stops the recording by itself).
    const QPointer<TavMultiTrackRecorder> alive(this);
    const quint64 serial = d->serial;
    d->manager->pause();
    if (!alive || d->serial != serial || !d->recording)
        return;
    d->paused = true;
    emit recordingPaused();
}

void TavMultiTrackRecorder::stopRecording() {
    if (!d->recording || !d->manager)
        return;
    // Also inside the wait of a pause or of another stop: the manager then ends the recording
    // here, and the call that was waiting finds it ended.
    const QPointer<TavMultiTrackRecorder> alive(this);
    const quint64 serial = d->serial;
    d->manager->stop();
    if (!alive || d->serial != serial || !d->recording)
        return;
    const QString fault = d->manager->fault();
    finishStop();
    if (alive && !fault.isEmpty())
        fail(fault);
}

void TavMultiTrackRecorder::finishStop() {
    d->manager->releaseResources();
    d->recording = false;
    d->paused = false;
    emit recordingStopped();
}

void TavMultiTrackRecorder::updateRecordArea(const QRect& area) {
    d->area = area;
    if (d->recording && d->manager)
        d->manager->updateRecordArea(area);
}

void TavMultiTrackRecorder::setKeyboardRecordingEnabled(bool enabled) {
    if (!d->recording || !d->manager) {
        qWarning() << "TavMultiTrackRecorder: Cannot control keyboard recording - not recording";
        return;
    }
    TavRecordKeyboardTrack* keyboard = d->manager->keyboardTrack();
    if (!keyboard) {
        qWarning() << "TavMultiTrackRecorder: Keyboard track not found";
        return;
    }
    if (enabled)
        keyboard->enableKeyRecording();
    else
        keyboard->disableKeyRecording();
}

void TavMultiTrackRecorder::setMouseRecordingEnabled(bool enabled) {
    if (!d->recording || !d->manager) {
        qWarning() << "TavMultiTrackRecorder: Cannot control mouse recording - not recording";
        return;
    }
    TavRecordMouseTrack* mouse = d->manager->mouseTrack();
    if (!mouse) {
        qWarning() << "TavMultiTrackRecorder: Mouse track not found";
        return;
    }
    mouse->setMouseActionsEnabled(enabled);
}

bool TavMultiTrackRecorder::isRecording() const {
    return d->recording;
}

bool TavMultiTrackRecorder::isPaused() const {
    return d->paused;
}

QString TavMultiTrackRecorder::lastError() const {
    return d->lastError;
}

bool TavMultiTrackRecorder::loadRecording(const QString& folder) {
    delete d->playback;
    d->playback = nullptr;
    // A pipe where a file of the recording belongs would keep its reader waiting for good.
    if (const QString odd = TavRecordFolder::firstNonRegularFile(folder); !odd.isEmpty()) {
        fail(QStringLiteral("Failed to load recording: %1 is not a regular file").arg(odd));
        return false;
    }
    try {
        d->playback =
            new TavPlaybackTrackManager(folder, gTavMovieConfig.recordEnableHardwareAcceleration, this);
    } catch (const std::exception& exception) {
        fail(QStringLiteral("Failed to load recording: %1").arg(QString::fromLocal8Bit(exception.what())));
        return false;
    }
    // A folder whose recording holds nothing to show (no picture, no length) is no recording.
    if (const QString refused = d->playback->loadError(); !refused.isEmpty()) {
        delete d->playback;
        d->playback = nullptr;
        fail(QStringLiteral("Failed to load recording: %1").arg(refused));
        return false;
    }
    return true;
}

TavPlaybackTrackManager* TavMultiTrackRecorder::playbackManager() const {
    return d->playback;
}

bool TavMultiTrackRecorder::Private::runExport(TavMultiTrackRecorder* recorder, const ExportParams& params,
                                               const QString& failure) {
    if (exporting) {
        recorder->fail(QStringLiteral("An export is already running"));
        return false;
    }
    const QPointer<TavMultiTrackRecorder> alive(recorder);
    exporting = true;
    QString error;
    const bool done = TavPlaybackExportDialog::exportWithDialog(params, nullptr, &error);
    if (!alive)
        return false; // and this with it: nothing more to touch
    exporting = false;
    if (!done)
        recorder->fail(error.isEmpty() ? failure : failure + QStringLiteral(": ") + error);
    return done;
}

bool TavMultiTrackRecorder::exportToVideo(const QString& path, int format) {
    if (!d->playback) {
        fail(QStringLiteral("No recording loaded for export"));
        return false;
    }
    ExportParams params;
    params.format = format;
    params.fps = 25;
    params.quality = 90;
    params.speed = d->playback->speed();
    params.outputPath = path;
    params.manager = d->playback;
    return d->runExport(this, params, QStringLiteral("Failed to start export"));
}

bool TavMultiTrackRecorder::exportToGif(const QString& path, int) {
    if (!d->playback) {
        fail(QStringLiteral("No recording loaded for export"));
        return false;
    }
    return exportToVideo(path, 1);
}

bool TavMultiTrackRecorder::exportToVideoWithTrim(const QString& path, int format, int trimStartMs,
                                                  int trimEndMs, int, int fps) {
    if (!d->playback) {
        fail(QStringLiteral("No recording loaded for export"));
        return false;
    }
    ExportParams params;
    params.format = format;
    params.fps = fps;
    params.quality = 100;
    params.speed = d->playback->speed();
    params.outputPath = path;
    const QVariant folder = d->playback->property("trackDataDir");
    if (folder.isValid())
        params.trackDataDir = folder.toString();
    params.manager = d->playback;
    if (trimStartMs >= 0 && trimEndMs >= 0) {
        params.trimStartMs = trimStartMs;
        params.trimEndMs = trimEndMs;
    }
    // Refused before anything is written: the file at path stays as it was.
    if (const QString empty = TavPlaybackExportDialog::emptySpanError(params); !empty.isEmpty()) {
        fail(empty);
        return false;
    }
    return d->runExport(this, params, QStringLiteral("Failed to start export with audio trim"));
}
