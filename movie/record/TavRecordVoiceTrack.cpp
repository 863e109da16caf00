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
bool writeEmptyWav(const QString& path) {
    TavWavHeader header;
    header.channels = kChannels;
    header.samplesPerSecond = kSampleRate;
    header.blockAlign = kChannels * kBitsPerSample / 8;
    header.averageBytesPerSecond = quint32(kSampleRate) * header.blockAlign;
    header.bitsPerSample = kBitsPerSample;
    QFile file(path);
    const QByteArray bytes = header.toBytes();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

/// Whether a WAV file's header tells the size that the file has.
bool segmentWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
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
};

TavRecordVoiceTrack::TavRecordVoiceTrack(const QRect& area, const QString& folder, TavRecordTrackManager*)
    : TavRecordTrack(area, folder)
    , d(new Private) {
    d->settings.setCodec(kPcmCodec);
    d->settings.setSampleRate(kSampleRate);
    d->settings.setChannelCount(kChannels);
    d->settings.setQuality(QMultimedia::HighQuality);
    const QDateTime now = QDateTime::currentDateTime();
    d->folder = folder;
    d->systemAudioPath = TavRecordFolder::audioFile(folder, TavRecordFolder::kSystemAudioPrefix, now);
    d->microphonePath = TavRecordFolder::audioFile(folder, TavRecordFolder::kMicrophonePrefix, now);
    QDir().mkpath(folder);
    createRecorders();
}

TavRecordVoiceTrack::~TavRecordVoiceTrack() {
    if (d->recording || d->paused)
        stop(0, 0);
    destroyRecorders();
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
        d->systemAudio = new TavSystemAudioRecord(d->systemAudioPath, this);
    if (d->microphoneEnabled && !d->microphone) {
        std::string reason;
        if (!TavDefaultInputPresent(&reason)) {
            qWarning().noquote() << "The microphone is not recorded:" << QString::fromStdString(reason);
            return;
        }
        d->microphone = new QAudioRecorder(this);
        d->microphone->setEncodingSettings(d->settings, QVideoEncoderSettings(), kWavContainer);
        d->microphone->setOutputLocation(QUrl::fromLocalFile(d->microphonePath));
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
        d->microphone->setOutputLocation(QUrl::fromLocalFile(name));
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
    while (!settled() || (QFileInfo::exists(segment) && !segmentWhole(segment))) {
        if (settled()) {
            TavWavHeader::fitToFile(segment);
            return;
        }
        if (clock.elapsed() > kSegmentWaitMs) {
            // A recorder stuck after an error writes no more either: its file tells what it holds.
            qWarning().noquote() << "The microphone segment was not finished in time:" << segment;
            TavWavHeader::fitToFile(segment);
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
            if (!QFileInfo::exists(segment))
                continue;
            if (QFileInfo(segment).size() < TavWavHeader::kSize && !writeEmptyWav(segment)) {
                qWarning().noquote() << "The microphone segment holds no sound and is removed:" << segment;
                QFile::remove(segment);
                continue;
            }
            present.append(segment);
        }
        if (present.isEmpty())
            qWarning().noquote() << "The microphone wrote no sound:" << d->microphonePath;
        else
            TavWavMerge::merge(present, d->microphonePath, TavWavMerge::microphoneTexts());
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
    return QDir(d->folder).entryList(patterns, QDir::Files, QDir::Name);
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
