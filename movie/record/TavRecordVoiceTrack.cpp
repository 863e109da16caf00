#include "movie/record/TavRecordVoiceTrack.h"

#include "movie/audio/TavSystemAudioRecord.h"
#include "movie/audio/TavWavMerge.h"
#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavWavHeader.h"
#include "platform/audio/TavLoopbackCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <exception>

namespace {
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16; // what the recorder writes for "audio/x-raw"
constexpr int kRecorderSettleMs = 50;
constexpr int kEventSliceMs = 10;
// What the GStreamer back end accepts for plain PCM in a WAV file.
const QString kPcmCodec = QStringLiteral("audio/x-raw");
const QString kWavContainer = QStringLiteral("audio/x-wav");

QString errorName(QMediaRecorder::Error error) {
    const QMetaObject& object = QMediaRecorder::staticMetaObject;
    const QMetaEnum meta = object.enumerator(object.indexOfEnumerator("Error"));
    return QStringLiteral("QMediaRecorder::") + QString::fromLatin1(meta.valueToKey(error));
}

/// Writes a WAV file that holds no sound, in the format that the microphone is recorded in.
bool writeEmptyWav(const TavFolder& folder, const QString& name) {
    TavWavHeader header;
    header.channels = kChannels;
    header.samplesPerSecond = kSampleRate;
    header.blockAlign = kChannels * kBitsPerSample / 8;
    header.averageBytesPerSecond = quint32(kSampleRate) * header.blockAlign;
    header.bitsPerSample = kBitsPerSample;
    return folder.write(name, header.toBytes());
}

/// Whether a WAV file's header tells the size that the file has.
bool segmentWhole(const TavFolder& folder, const QString& name) {
    const int fd = folder.openExisting(name, TavFolder::Access::Read);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            TavFolder::close(fd);
        return false;
    }
    TavWavHeader header;
    return TavWavHeader::fromBytes(file.read(TavWavHeader::kRf64Size), header) &&
           header.dataBytes + header.size() == file.size();
}
} // namespace

struct TavRecordVoiceTrack::Private {
    QAudioRecorder* microphone = nullptr;
    QAudioEncoderSettings settings;
    bool systemAudioEnabled = false;
    bool microphoneEnabled = false;
    bool recording = false;
    bool paused = false;
    QString systemAudioPath;
    QString microphonePath;
    QString folder;
    TavSystemAudioRecord* systemAudio = nullptr;
    QStringList segments;
    int segmentCount = 0;
    QString currentSegment;
    /// The segment that the microphone was told to finish and may still be writing.
    QString settling;
    /// The microphone's segment file, made by us and held open: the recorder is given a path
    /// that leads to this file whatever stands at its name.
    int microphoneFile = -1;
    QString microphoneName;
    void closeMicrophoneFile() {
        if (microphoneFile >= 0)
            TavFolder::close(microphoneFile);
        microphoneFile = -1;
        microphoneName.clear();
    }
};

TavRecordVoiceTrack::TavRecordVoiceTrack(const QRect& area, const TavFolder& folder, TavRecordTrackManager*)
    : TavRecordTrack(area, folder)
    , d(new Private) {
    d->settings.setCodec(kPcmCodec);
    d->settings.setSampleRate(kSampleRate);
    d->settings.setChannelCount(kChannels);
    d->settings.setQuality(QMultimedia::HighQuality);
    const QDateTime now = QDateTime::currentDateTime();
    d->folder = folder.path();
    d->systemAudioPath = TavRecordFolder::audioFile(d->folder, TavRecordFolder::kSystemAudioPrefix, now);
    d->microphonePath = TavRecordFolder::audioFile(d->folder, TavRecordFolder::kMicrophonePrefix, now);
    createRecorders();
}

TavRecordVoiceTrack::~TavRecordVoiceTrack() {
    if (d->recording || d->paused)
        stop(0, 0);
    destroyRecorders();
    d->closeMicrophoneFile();
    delete d;
}

void TavRecordVoiceTrack::setSystemAudioEnabled(bool enabled) {
    d->systemAudioEnabled = enabled;
}

void TavRecordVoiceTrack::setMicrophoneEnabled(bool enabled) {
    d->microphoneEnabled = enabled;
}

void TavRecordVoiceTrack::createRecorders() {
    if (d->systemAudioEnabled && !d->systemAudio)
        d->systemAudio = new TavSystemAudioRecord(mFiles, QFileInfo(d->systemAudioPath).fileName(), this);
    if (d->microphoneEnabled && !d->microphone) {
        std::string reason;
        if (!TavDefaultInputPresent(&reason)) {
            qWarning().noquote() << "The microphone is not recorded:" << QString::fromStdString(reason);
            return;
        }
        d->microphone = new QAudioRecorder(this);
        d->microphone->setEncodingSettings(d->settings, QVideoEncoderSettings(), kWavContainer);
        connect(d->microphone, QOverload<QMediaRecorder::Error>::of(&QMediaRecorder::error), this,
                &TavRecordVoiceTrack::onMicrophoneError);
        connect(d->microphone, &QMediaRecorder::stateChanged, this,
                &TavRecordVoiceTrack::onMicrophoneStateChanged);
    }
}

void TavRecordVoiceTrack::destroyRecorders() {
    if (d->systemAudio) {
        if (d->systemAudio->isRunning())
            d->systemAudio->stop();
        d->systemAudio->disconnect(this);
        QThread::msleep(kRecorderSettleMs);
        delete d->systemAudio;
        d->systemAudio = nullptr;
    }
    if (d->microphone) {
        if (d->microphone->state() == QMediaRecorder::RecordingState)
            d->microphone->stop();
        d->microphone->disconnect(this);
        QThread::msleep(kRecorderSettleMs);
        delete d->microphone;
        d->microphone = nullptr;
    }
}

void TavRecordVoiceTrack::openMicrophoneSegment(bool atStart) {
    try {
        const QString name = TavRecordFolder::segmentFile(d->microphonePath, d->segmentCount);
        // The recorder writes by name: it is given our own new file, by a name that leads to
        // that file and not through the folder.
        d->closeMicrophoneFile();
        QString error;
        d->microphoneName = QFileInfo(name).fileName();
        d->microphoneFile = mFiles.create(d->microphoneName, &error);
        if (d->microphoneFile < 0) {
            qCritical().noquote() << "The microphone cannot record:" << error;
            d->microphoneName.clear();
            return;
        }
        d->microphone->setOutputLocation(QUrl::fromLocalFile(TavFolder::pathTo(d->microphoneFile)));
        d->microphone->record();
        d->currentSegment = name;
    } catch (const std::exception&) {
        qCritical().noquote() << (atStart ? "启动麦克风录制时发生异常" : "恢复麦克风录制时发生异常");
        d->microphoneEnabled = false;
    }
}

void TavRecordVoiceTrack::start() {
    if (d->paused) {
        resume();
        return;
    }
    if (d->recording)
        return;
    destroyRecorders();
    createRecorders();
    d->recording = true;
    d->paused = false;
    if (d->systemAudioEnabled && d->systemAudio)
        d->systemAudio->start();
    if (d->microphone && d->microphoneEnabled)
        openMicrophoneSegment(true);
}

void TavRecordVoiceTrack::setTimeOrigin(std::chrono::steady_clock::time_point origin) {
    if (d->systemAudioEnabled && d->systemAudio)
        d->systemAudio->setTimeOrigin(origin);
}

void TavRecordVoiceTrack::waitForSegment(const QString& segment) {
    // The events served here may reach this track again (its own stop destroys the recorder):
    // the recorder is looked at only while it is still there.
    const QPointer<QAudioRecorder> microphone(d->microphone);
    QElapsedTimer clock;
    clock.start();
    const auto settled = [&] {
        const QMediaRecorder::Status status = microphone->status();
        return microphone->state() == QMediaRecorder::StoppedState &&
               status != QMediaRecorder::FinalizingStatus && status != QMediaRecorder::RecordingStatus &&
               status != QMediaRecorder::StartingStatus;
    };
    // Once the recorder has settled it writes no more: a file it left with sizes that do not fit
    // (a stop right after the start leaves only a header) gets the sizes of what it holds.
    const QString name = QFileInfo(segment).fileName();
    while (!settled() || (mFiles.exists(name) && !segmentWhole(mFiles, name))) {
        if (settled()) {
            TavWavHeader::fitToFile(mFiles, name);
            return;
        }
        if (clock.elapsed() > kSegmentWaitMs) {
            // A recorder stuck after an error writes no more either: its file tells what it holds.
            qWarning().noquote() << "The microphone segment was not finished in time:" << segment;
            TavWavHeader::fitToFile(mFiles, name);
            return;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
        if (!microphone)
            return;
        QThread::msleep(1);
    }
}

void TavRecordVoiceTrack::pause() {
    if (!d->recording || d->paused)
        return;
    // Paused, and the segment taken, before the wait below: a pause served inside it has nothing to do.
    d->paused = true;
    if (d->systemAudioEnabled && d->systemAudio)
        d->systemAudio->pause();
    // A recorder that stopped on an error (the sound server went away, the disk is full) left its
    // segment as it was: that segment is finished and kept like any other.
    const QString segment = d->currentSegment;
    if (d->microphone && !segment.isEmpty()) {
        if (d->microphone->state() == QMediaRecorder::RecordingState)
            d->microphone->stop();
        d->currentSegment.clear();
        d->segments.append(segment);
        ++d->segmentCount;
        d->settling = segment;
        settleSegment();
    }
}

void TavRecordVoiceTrack::settleSegment() {
    // A stop served inside the wait waits for the same segment itself; the wait below then finds
    // the recorder gone and returns.
    if (d->settling.isEmpty())
        return;
    waitForSegment(d->settling);
    if (d->settling.isEmpty())
        return;
    // The name must still hold the file that the recorder wrote: anything else put there while
    // it recorded is not ours, and goes (the name, never what it leads to).
    const QString name = QFileInfo(d->settling).fileName();
    if (d->microphoneFile >= 0 && d->microphoneName == name && !mFiles.holds(name, d->microphoneFile)) {
        qWarning().noquote() << "The microphone segment was replaced while it recorded, and is left out:"
                             << d->settling;
        mFiles.remove(name);
    }
    if (d->microphoneName == name)
        d->closeMicrophoneFile();
    d->settling.clear();
}

void TavRecordVoiceTrack::resume() {
    if (!d->paused)
        return;
    if (d->systemAudioEnabled && d->systemAudio)
        d->systemAudio->resume();
    if (d->microphone && d->microphoneEnabled)
        openMicrophoneSegment(false);
    d->recording = true;
    d->paused = false;
}

void TavRecordVoiceTrack::stop(qint64, qint64) {
    if (d->recording && !d->paused)
        pause();
    else
        settleSegment();
    if (d->systemAudioEnabled && d->systemAudio)
        d->systemAudio->stop();
    if (!d->segments.isEmpty()) {
        // A segment without a whole header (a stop right after the start, a disk that filled before
        // the recorder wrote any) holds no sound: it becomes an empty WAV file of the format asked for.
        QStringList present;
        for (const QString& segment : d->segments) {
            const QString name = QFileInfo(segment).fileName();
            if (!mFiles.exists(name))
                continue;
            if (mFiles.size(name) < TavWavHeader::kSize && !writeEmptyWav(mFiles, name)) {
                qWarning().noquote() << "The microphone segment holds no sound and is removed:" << segment;
                mFiles.remove(name);
                continue;
            }
            present.append(name);
        }
        if (present.isEmpty())
            qWarning().noquote() << "The microphone wrote no sound:" << d->microphonePath;
        else
            TavWavMerge::merge(mFiles, present, QFileInfo(d->microphonePath).fileName(),
                               TavWavMerge::microphoneTexts());
        d->segments.clear();
        d->segmentCount = 0;
    }
    d->recording = false;
    d->paused = false;
    destroyRecorders();
}

QStringList TavRecordVoiceTrack::leftoverSegments() const {
    QStringList patterns;
    for (const QString& path : {d->systemAudioPath, d->microphonePath})
        patterns.append(QFileInfo(TavRecordFolder::segmentFile(path, 0))
                            .fileName()
                            .replace(QStringLiteral("_part0."), QStringLiteral("_part*.")));
    return mFiles.files(patterns);
}

void TavRecordVoiceTrack::onSystemAudioStateChanged(QMediaRecorder::State) {}

void TavRecordVoiceTrack::onMicrophoneStateChanged(QMediaRecorder::State) {}

void TavRecordVoiceTrack::onSystemAudioError(QMediaRecorder::Error error) {
    qWarning().noquote() << "系统音频录制器错误:" << errorName(error);
}

void TavRecordVoiceTrack::onMicrophoneError(QMediaRecorder::Error error) {
    qWarning().noquote() << "麦克风录制器错误:" << errorName(error);
    if (d->microphone)
        qWarning().noquote() << "麦克风错误详情:" << d->microphone->errorString();
}
