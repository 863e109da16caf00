#include "movie/TavMultiTrackRecorder.h"

#include "movie/record/TavRecordKeyboardTrack.h"
#include "movie/record/TavRecordMouseTrack.h"
#include "movie/record/TavRecordTrackManager.h"

#include <QDebug>

#include <exception>

struct TavMultiTrackRecorder::Private {
    QRect area;
    RecordConfig config;
    TavRecordTrackManager* manager = nullptr;
    bool recording = false;
    bool paused = false;
    QString lastError;
};

TavMultiTrackRecorder::TavMultiTrackRecorder(QObject* parent)
    : QObject(parent)
    , d(new Private) {}

TavMultiTrackRecorder::~TavMultiTrackRecorder() {
    delete d->manager;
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
    if (!d->recording) {
        if (d->area.isEmpty()) {
            fail(QStringLiteral("Record area not set"));
            return false;
        }
        delete d->manager;
        d->manager = nullptr;
        const QString failed = QStringLiteral("Failed to start recording: %1");
        try {
            if (d->config.fps < 1) {
                fail(failed.arg(QStringLiteral("the frame rate %1 is below 1").arg(d->config.fps)));
                return false;
            }
            QString error;
            if (!TavRecordTrackManager::prepareFolder(d->config.outputDir, error)) {
                fail(failed.arg(error));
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
            d->manager = new TavRecordTrackManager(d->area, config, this);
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
        emit recordingStarted();
        return true;
    }
    if (d->paused && d->manager) {
        d->manager->start();
        d->paused = false;
        emit recordingResumed();
        return true;
    }
    return false;
}

void TavMultiTrackRecorder::pauseRecording() {
    if (!d->recording || d->paused || !d->manager)
        return;
    d->manager->pause();
    d->paused = true;
    emit recordingPaused();
}

void TavMultiTrackRecorder::stopRecording() {
    if (!d->recording || !d->manager)
        return;
    d->manager->stop();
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

TavRecordTrackManager* TavMultiTrackRecorder::recordManager() const {
    return d->manager;
}
