/*
 * Keeps the list of WAV segments one recording is made of, and the capture thread that fills them.
 * The owner's calls move it between idle, running and paused: start begins segment 0, pause puts
 * the current segment on the list but keeps the thread, and resume points the thread at the next
 * segment. stop pauses, waits for the thread to end and only then hands the segments that exist to
 * TavWavMerge.
 */
#include "movie/audio/TavSystemAudioRecord.h"

#include "movie/audio/TavWavMerge.h"
#include "movie/audio/WasapiCaptureThread.h"
#include "movie/format/TavRecordFolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

// deviceFormat is also written by the capture thread, so it has a mutex; the other fields are used
// without a lock by the thread that owns the recorder.
struct TavSystemAudioRecord::Private {
    TavFolder folder;
    QString outputPath;
    QString currentSegment;
    QStringList segments;
    // Segments ended so far, which is also the number of the next one: 1 after the first pause.
    int segmentCount = 0;
    bool running = false;
    bool paused = false;
    WasapiCaptureThread* thread = nullptr;
    QMutex formatMutex;
    QByteArray deviceFormat;
};

TavSystemAudioRecord::TavSystemAudioRecord(const TavFolder& folder, const QString& name, QObject* parent)
    : QObject(parent)
    , d(new Private) {
    d->folder = folder;
    d->outputPath = folder.filePath(name);
}

TavSystemAudioRecord::TavSystemAudioRecord(const QString& outputPath, QObject* parent)
    : QObject(parent)
    , d(new Private) {
    QString name;
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    d->folder = TavFolder::openParent(outputPath, name);
    d->outputPath = d->folder.isValid() ? d->folder.filePath(name) : outputPath;
}

TavFolder TavSystemAudioRecord::folder() const {
    return d->folder;
}

TavSystemAudioRecord::~TavSystemAudioRecord() {
    if (d->running)
        stop();
    else
        endThread();
    delete d;
}

bool TavSystemAudioRecord::isRunning() const {
    return d->running;
}

void TavSystemAudioRecord::setTimeOrigin(std::chrono::steady_clock::time_point origin) {
    if (d->thread)
        d->thread->setTimeOrigin(origin);
}

void TavSystemAudioRecord::setDeviceFormat(const QByteArray& format) {
    QMutexLocker lock(&d->formatMutex);
    d->deviceFormat = format;
}

QString TavSystemAudioRecord::segmentName(int number) const {
    return TavRecordFolder::segmentFile(d->outputPath, number);
}

bool TavSystemAudioRecord::start() {
    if (d->running && !d->paused) {
        qWarning().noquote() << "系统音频录制已在运行中";
        return false;
    }
    if (d->paused) {
        resume();
        return true;
    }
    d->segments.clear();
    d->segmentCount = 0;
    d->currentSegment = segmentName(0);
    startThread();
    // The sound starts now, unless the owner names its own start.
    d->thread->setTimeOrigin(std::chrono::steady_clock::now());
    d->running = true;
    d->paused = false;
    return true;
}

void TavSystemAudioRecord::pause() {
    if (!d->running) {
        qWarning().noquote() << "系统音频录制未在运行";
        return;
    }
    // The thread stays alive and notes the time of the pause, so that it can fill the segment up
    // to that point.
    if (d->thread)
        d->thread->setPaused(true);
    if (!d->currentSegment.isEmpty()) {
        d->segments.append(d->currentSegment);
        ++d->segmentCount;
        d->currentSegment.clear();
    }
    d->running = false;
    d->paused = true;
}

void TavSystemAudioRecord::resume() {
    if (!d->paused) {
        qWarning().noquote() << "系统音频录制未处于暂停状态";
        return;
    }
    d->currentSegment = segmentName(d->segmentCount);
    // The thread ends by itself when the capture cannot start; then a new one is needed. Both ways
    // use currentSegment, so it is set first.
    if (d->thread && d->thread->isRunning()) {
        d->thread->resumeInto(d->currentSegment);
    } else {
        startThread();
    }
    // Last, because resumeInto drops the old origin and a new thread has none; packets are thrown
    // away until one is set.
    d->thread->setTimeOrigin(std::chrono::steady_clock::now());
    d->running = true;
    d->paused = false;
}

void TavSystemAudioRecord::startThread() {
    endThread();
    QByteArray format;
    {
        QMutexLocker lock(&d->formatMutex);
        // Empty before the first capture, when the thread asks the device itself. Later threads
        // get the stored format, so that the segments match when merged.
        format = d->deviceFormat;
    }
    d->thread = new WasapiCaptureThread(d->currentSegment, this, format);
    d->thread->start(QThread::InheritPriority);
}

void TavSystemAudioRecord::endThread() {
    if (!d->thread)
        return;
    d->thread->requestStop();
    // run closes the segment file before it returns, so the merge after this wait meets no open
    // writer.
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
}

void TavSystemAudioRecord::stop() {
    if (d->running)
        pause();
    endThread();
    if (!d->currentSegment.isEmpty()) {
        d->segments.append(d->currentSegment);
        d->currentSegment.clear();
    }
    // Segments that a failed capture never made are not there to merge.
    QStringList present;
    for (const QString& segment : d->segments) {
        const QString name = QFileInfo(segment).fileName();
        if (d->folder.exists(name))
            present.append(name);
    }
    if (!present.isEmpty())
        TavWavMerge::merge(d->folder, present, QFileInfo(d->outputPath).fileName(),
                           TavWavMerge::systemAudioTexts());
    else if (!d->segments.isEmpty())
        qWarning().noquote() << "System audio was not recorded:" << d->outputPath;
    d->segments.clear();
    d->segmentCount = 0;
    d->running = false;
    d->paused = false;
}
