/*
 * Turns the data chunk of a WAV file into sound on a QAudioOutput, one piece at a time. Bytes go
 * from the file into a short queue of raw pieces, through processChunk() into a pending buffer,
 * and from there to the output as far as it has room. A timer and the output's own notify signal
 * both drive processAudioData(), which does this work while playing is set. load() must succeed
 * before play() or seek() can do their work. The position is derived: a base set by seek() plus
 * the bytes the output has accepted since.
 */
#include "movie/audio/TavAmplifiedAudioPlayer.h"

#include "movie/audio/TavAudioSpeedProcessor.h"
#include "movie/audio/TavTimeStretch.h"
#include "movie/format/TavWavChunks.h"

#include <QAudioOutput>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <vector>

namespace {
constexpr float kClipThreshold = 0.95f;
// Share of the remaining distance to the target gain covered per processed piece: going from 1 to
// 2 gives 1.95, then 1.9975.
constexpr float kGainEase = 0.95f;
// A gain easing towards 0 shrinks to about a twentieth per piece; starting from 1 it drops below
// this limit at the tenth piece and counts as silence.
constexpr double kSilentGain = 1e-12;
constexpr int kQueuedPieces = 3; ///< read ahead of the output: about 1.5 s of CD sound
// Tried when the output reports no free space; write() then decides how much it takes.
constexpr int kDefaultBudget = 4096;
constexpr double kMinRate = 0.1;
constexpr double kMaxRate = 3.0;
} // namespace

struct TavAmplifiedAudioPlayer::Private {
    QAudioOutput* output = nullptr;
    QIODevice* device = nullptr;
    QFile* file = nullptr;
    QString path;
    // Start of the sound within the file. readOffset counts from here, so a file position is the
    // sum of the two.
    qint64 dataOffset = 0;
    qint64 dataSize = 0;
    qint64 readOffset = 0; ///< next byte of the data chunk to read
    bool loaded = false;
    QAudioFormat format;
    // Raw pieces as read from the file, oldest first.
    QList<QByteArray> queue;
    // What is left of the piece being written, after gain and stretch, so its length can differ
    // from that of the raw piece.
    QByteArray pending;
    // Not recursive: code that holds it must release it before calling bufferedBytes(),
    // topUpQueue(), clearQueue() or position(), which lock it themselves.
    mutable QMutex mutex;
    // Bytes the output has accepted since the last reset, counted after the time stretch.
    qint64 written = 0;
    // The position in milliseconds from which written counts on.
    qint64 basePosition = 0;
    qint64 duration = 0;
    // The gain in use now; processChunk() moves it towards targetGain, so a change comes in over a
    // few pieces.
    double currentGain = 1.0;
    double targetGain = 1.0;
    bool muted = false;
    double rate = 1.0;
    bool playing = false;
    QString lastError;
    QTimer* feed = nullptr;
};

TavAmplifiedAudioPlayer::TavAmplifiedAudioPlayer(QObject* parent)
    : QObject(parent)
    , d(new Private) {
    d->feed = new QTimer(this);
    d->feed->setInterval(kFeedIntervalMs);
    connect(d->feed, &QTimer::timeout, this, [this] {
        if (!d->playing || !d->format.isValid())
            return;
        // Reported before this tick's writes are counted.
        emit positionChanged(position());
        processAudioData();
    });
}

TavAmplifiedAudioPlayer::~TavAmplifiedAudioPlayer() {
    // stop() can emit signals whose receivers may ask for the state, so it runs while d still
    // exists.
    stop();
    releaseOutput();
    delete d->file;
    delete d;
}

void TavAmplifiedAudioPlayer::releaseOutput() {
    if (!d->output)
        return;
    // Deleted later: the output may be inside one of its own signals.
    d->output->stop();
    d->output->deleteLater();
    d->output = nullptr;
    d->device = nullptr;
}

// Returns false so that a caller can record, log and announce an error and leave in one statement.
bool TavAmplifiedAudioPlayer::fail(const QString& error) {
    d->lastError = error;
    qWarning().noquote() << error;
    emit errorOccurred(error);
    return false;
}

// The tanh part starts at the threshold with slope 1, so the curve has no step or kink there. For
// v = 1.0 the result is 0.95 + 0.05 × tanh(1), about 0.988; the negative half mirrors it.
float TavAmplifiedAudioPlayer::softClip(float v) {
    const float t = kClipThreshold;
    if (std::abs(v) <= t)
        return v;
    if (v > t)
        return t + (1 - t) * std::tanh((v - t) / (1 - t));
    return -t - (1 - t) * std::tanh((-v - t) / (1 - t));
}

// An empty or nonexistent path is refused before anything is touched, so the current file plays
// on. Past those two checks the old sound is dropped, even if the new file then fails to parse.
bool TavAmplifiedAudioPlayer::load(const QString& path) {
    if (path.isEmpty())
        return fail(QStringLiteral("File path is empty"));
    if (!QFile::exists(path))
        return fail(QStringLiteral("File does not exist: %1").arg(path));
    stop();
    // The output was built for the old file's format and cannot serve the next one; createOutput()
    // makes a new one after parsing.
    releaseOutput();
    d->basePosition = 0;
    d->duration = 0;
    d->written = 0;
    // The new file starts at the target gain at once instead of easing from the level the last one
    // had reached.
    d->currentGain = d->targetGain;
    d->loaded = false;
    clearQueue();
    d->format = QAudioFormat();
    d->path = path;
    if (!parseFile())
        return false;
    createOutput();
    return true;
}

// On success the file stays open, because topUpQueue() goes on reading from it during playback.
bool TavAmplifiedAudioPlayer::parseFile() {
    delete d->file;
    d->file = new QFile(d->path);
    // Every refusal drops the file object too: topUpQueue(), fillQueue() and seek() take a null
    // file as nothing to read.
    const auto failed = [this](const QString& error) {
        delete d->file;
        d->file = nullptr;
        return fail(error);
    };
    if (!d->file->open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Failed to open file: %1").arg(d->path));
    TavWavChunks chunks;
    switch (TavWavChunks::scan(*d->file, chunks)) {
    case TavWavChunks::Result::NotRiff:
        return failed(QStringLiteral("Invalid WAV file: RIFF header not found"));
    case TavWavChunks::Result::FormatTooSmall:
        return failed(QStringLiteral("Invalid WAV file: fmt chunk too small"));
    case TavWavChunks::Result::MissingChunk:
        return failed(QStringLiteral("Invalid WAV file: missing fmt or data chunk"));
    case TavWavChunks::Result::Ok:
        break;
    }
    QAudioFormat format;
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    const int tag = chunks.formatTag;
    // Without channels or a rate no sound can be timed or played.
    if (chunks.channels == 0 || chunks.sampleRate == 0)
        return failed(QStringLiteral("Unsupported audio format: %1").arg(tag));
    format.setChannelCount(chunks.channels);
    format.setSampleRate(int(chunks.sampleRate));
    if (tag == 1 || tag == 0xFFFE) {
        // 8-bit samples are unsigned and the wider ones signed. Other widths, such as 24, are
        // refused.
        switch (chunks.bitsPerSample) {
        case 8:
            format.setSampleSize(8);
            format.setSampleType(QAudioFormat::UnSignedInt);
            break;
        case 16:
        case 32:
            format.setSampleSize(chunks.bitsPerSample);
            format.setSampleType(QAudioFormat::SignedInt);
            break;
        default:
            return failed(QStringLiteral("Unsupported bits per sample: %1").arg(chunks.bitsPerSample));
        }
    } else if (tag == 3) {
        format.setSampleSize(32);
        format.setSampleType(QAudioFormat::Float);
    } else {
        return failed(QStringLiteral("Unsupported audio format: %1").arg(tag));
    }
    d->format = format;
    d->dataOffset = chunks.dataOffset;
    d->dataSize = chunks.dataSize;
    d->readOffset = 0;
    const qint64 frameBytes = format.bytesPerFrame();
    // Whole frames first, then milliseconds: 176400 bytes of 16-bit stereo at 44100 Hz are 44100
    // frames, which gives 1000 ms. A partial frame at the end is not counted.
    d->duration = frameBytes > 0 ? d->dataSize / frameBytes * 1000 / format.sampleRate() : 0;
    emit durationChanged(d->duration);
    d->loaded = true;
    return true;
}

void TavAmplifiedAudioPlayer::createOutput() {
    releaseOutput();
    d->output = new QAudioOutput(d->format, this);
    d->output->setVolume(d->muted ? 0.0 : 1.0);
    // The size has to be requested before start(); QAudioOutput ignores a later change.
    d->output->setBufferSize(kBufferBytes);
    connect(d->output, &QAudioOutput::stateChanged, this,
            &TavAmplifiedAudioPlayer::onAudioOutputStateChanged);
    // Without an argument start() selects push mode. The returned device belongs to the output, so
    // releaseOutput() clears both pointers together.
    d->device = d->output->start();
    if (!d->device) {
        fail(QStringLiteral("Failed to start audio output device"));
        return;
    }
    // play() makes the same connection when it restarts the output; the unique flag keeps one
    // notify from feeding twice.
    connect(d->output, &QAudioOutput::notify, this, &TavAmplifiedAudioPlayer::processAudioData,
            Qt::UniqueConnection);
    d->output->setNotifyInterval(kFeedIntervalMs);
}

void TavAmplifiedAudioPlayer::clearQueue() {
    QMutexLocker lock(&d->mutex);
    d->queue.clear();
    d->pending.clear();
    d->pending.squeeze();
}

void TavAmplifiedAudioPlayer::topUpQueue() {
    if (!d->file)
        return;
    QMutexLocker lock(&d->mutex);
    // A data chunk of 250000 bytes is read as 102400, 102400 and 45200. The last piece is cut at
    // the chunk's end, so other chunks behind it are not played as sound.
    while (d->queue.size() < kQueuedPieces && d->readOffset < d->dataSize) {
        if (!d->file->seek(d->dataOffset + d->readOffset))
            return;
        const QByteArray piece = d->file->read(std::min<qint64>(kPieceBytes, d->dataSize - d->readOffset));
        // An empty read before the declared end means no more sound can be had, as in a file cut
        // short. Moving readOffset to the end lets the end-of-sound checks succeed instead of
        // trying again on each feed.
        if (piece.isEmpty()) {
            d->readOffset = d->dataSize;
            return;
        }
        d->readOffset += piece.size();
        d->queue.append(piece);
    }
}

bool TavAmplifiedAudioPlayer::fillQueue() {
    if (!d->file || !d->loaded) {
        d->lastError = QStringLiteral("Cannot load audio data, file not loaded");
        qWarning().noquote() << d->lastError;
        return false;
    }
    if (!d->file->seek(d->dataOffset))
        return fail(QStringLiteral("Failed to seek to audio data"));
    clearQueue();
    d->readOffset = 0;
    topUpQueue();
    return true;
}

void TavAmplifiedAudioPlayer::play() {
    if (!d->loaded) {
        d->lastError = QStringLiteral("No audio source set");
        emit errorOccurred(d->lastError);
        return;
    }
    if (d->playing)
        return;
    // Set before feeding, since processAudioData() returns at once while it is false.
    d->playing = true;
    // Nothing buffered at offset 0 is the state after load() or stop(), so reading begins at the
    // first byte. After a pause or a seek the queue and readOffset mark the place, and filling
    // from the start would lose it.
    if (bufferedBytes() == 0 && d->readOffset == 0)
        fillQueue();
    else
        topUpQueue();
    if (d->output) {
        if (d->output->state() == QAudio::SuspendedState) {
            d->output->resume();
        } else if (d->output->state() == QAudio::StoppedState) {
            // A stopped output needs its device opened anew, while a suspended one resumes with
            // what it still holds.
            d->device = d->output->start();
            connect(d->output, &QAudioOutput::notify, this, &TavAmplifiedAudioPlayer::processAudioData,
                    Qt::UniqueConnection);
        }
    }
    processAudioData();
    d->feed->start();
    emit stateChanged(true);
}

void TavAmplifiedAudioPlayer::pause() {
    if (!d->playing)
        return;
    // Cleared before the output is suspended, so a feed that arrives meanwhile writes nothing. The
    // queue, the pending bytes and written stay as they are for play() to continue from.
    d->playing = false;
    if (d->output)
        d->output->suspend();
    d->feed->stop();
    emit stateChanged(false);
}

void TavAmplifiedAudioPlayer::stop() {
    if (!d->playing && d->basePosition == 0)
        return;
    d->playing = false;
    d->basePosition = 0;
    d->written = 0;
    // Together with the emptied queue this is what play() recognises as a start from the
    // beginning.
    d->readOffset = 0;
    if (d->output)
        d->output->stop();
    clearQueue();
    d->feed->stop();
    emit stateChanged(false);
    emit positionChanged(0);
}

void TavAmplifiedAudioPlayer::seek(qint64 ms) {
    if (!d->loaded)
        return;
    d->basePosition = std::min(std::max<qint64>(ms, 0), d->duration);
    const qint64 frameBytes = d->format.bytesPerFrame();
    // Multiplying by the frame size last keeps the offset on a frame boundary: 1500 ms at 44100 Hz
    // with 4-byte frames is frame 66150, byte 264600. An offset inside a frame would mix up
    // channels or sample bytes.
    const qint64 offset = std::min(d->basePosition * d->format.sampleRate() / 1000 * frameBytes, d->dataSize);
    const bool wasPlaying = d->playing;
    // Feeding is halted while queue and offsets change. Listeners therefore see
    // stateChanged(false) and then stateChanged(true) when a seek succeeds during playback.
    if (wasPlaying)
        pause();
    clearQueue();
    {
        QMutexLocker lock(&d->mutex);
        // position() adds written to the new base, so bytes from before the seek must not count
        // again.
        d->written = 0;
    }
    if (!d->file || !d->file->seek(d->dataOffset + offset)) {
        qWarning() << "TavAmplifiedAudioPlayer: Failed to seek in file";
        return;
    }
    d->readOffset = offset;
    topUpQueue();
    emit positionChanged(d->basePosition);
    if (wasPlaying)
        play();
}

qint64 TavAmplifiedAudioPlayer::position() const {
    const qint64 frameBytes = d->format.bytesPerFrame();
    const int rate = d->format.sampleRate();
    if (!d->format.isValid() || frameBytes <= 0 || rate <= 0)
        return d->basePosition;
    QMutexLocker lock(&d->mutex);
    // Written bytes are already stretched, and the rate turns them back into source bytes. At rate
    // 2, 176400 bytes of 16-bit stereo at 44100 Hz stand for 352800 source bytes, or 2000 ms. The
    // count covers what the output has accepted, which runs ahead of what is heard.
    return qint64(std::trunc(d->written * d->rate)) / frameBytes * 1000 / rate + d->basePosition;
}

qint64 TavAmplifiedAudioPlayer::duration() const {
    return d->duration;
}

bool TavAmplifiedAudioPlayer::isPlaying() const {
    return d->playing;
}

bool TavAmplifiedAudioPlayer::isLoaded() const {
    return d->loaded;
}

QString TavAmplifiedAudioPlayer::lastError() const {
    return d->lastError;
}

QAudioFormat TavAmplifiedAudioPlayer::format() const {
    return d->format;
}

void TavAmplifiedAudioPlayer::setGain(double gain) {
    d->targetGain = std::min(std::max(gain, 0.0), kMaxGain);
}

double TavAmplifiedAudioPlayer::gain() const {
    return d->targetGain;
}

void TavAmplifiedAudioPlayer::setMuted(bool muted) {
    d->muted = muted;
    // The volume acts on sound already handed to the output as well, which processChunk() can no
    // longer reach.
    if (d->output)
        d->output->setVolume(muted ? 0.0 : 1.0);
}

bool TavAmplifiedAudioPlayer::isMuted() const {
    return d->muted;
}

void TavAmplifiedAudioPlayer::setPlaybackRate(double rate) {
    // A request of 0 becomes 0.1. Bytes already pending keep the rate they were stretched at.
    d->rate = std::min(std::max(rate, kMinRate), kMaxRate);
}

double TavAmplifiedAudioPlayer::playbackRate() const {
    return d->rate;
}

// Adds stretched pending bytes to raw queued ones, so the sum serves to tell whether anything is
// left, not how long it will play.
qint64 TavAmplifiedAudioPlayer::bufferedBytes() const {
    QMutexLocker lock(&d->mutex);
    qint64 bytes = d->pending.size();
    for (const QByteArray& piece : d->queue)
        bytes += piece.size();
    return bytes;
}

QByteArray TavAmplifiedAudioPlayer::processChunk(const QByteArray& chunk) {
    if (chunk.isEmpty() || !d->format.isValid())
        return chunk;
    // Runs before the mute check, so the gain keeps moving to its target while muted.
    d->currentGain = d->currentGain + (d->targetGain - d->currentGain) * double(kGainEase);
    if (d->muted || std::abs(d->currentGain) <= kSilentGain)
        return QByteArray(chunk.size(), '\0');
    const bool unitRate = TavAudioSpeedProcessor::isUnitSpeed(d->rate);
    // With neither gain nor rate to apply, the bytes skip the conversion to float and back.
    if (TavAudioSpeedProcessor::isUnitSpeed(d->currentGain) && unitRate)
        return chunk;
    const bool int16 = d->format.sampleType() == QAudioFormat::SignedInt && d->format.sampleSize() == 16;
    const bool float32 = d->format.sampleType() == QAudioFormat::Float;
    if (!int16 && !float32)
        return chunk;
    const int sampleBytes = int16 ? 2 : 4;
    const int count = chunk.size() / sampleBytes;
    std::vector<float> samples(static_cast<size_t>(count));
    const float gain = float(d->currentGain);
    for (int i = 0; i < count; ++i) {
        const char* p = chunk.constData() + i * sampleBytes;
        float v = int16 ? qFromLittleEndian<qint16>(p) / 32768.0f * gain : qFromLittleEndian<float>(p) * gain;
        if (gain > 1.0f)
            v = softClip(v);
        samples[size_t(i)] = std::min(1.0f, std::max(-1.0f, v));
    }
    // Stretching changes the number of samples, so the result below is sized from the stretched
    // samples and not from the chunk.
    if (!unitRate)
        samples = TavTimeStretch::stretchChunk(samples, d->format.channelCount(), d->rate);
    QByteArray out(int(samples.size()) * sampleBytes, Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) {
        char* p = out.data() + i * sampleBytes;
        // 32768 is also the divisor on the way in, so both directions use the same scale. Full
        // scale 1.0 would become 32768, one more than 16 bits can hold, and is kept at 32767.
        if (int16)
            qToLittleEndian(
                qint16(std::min(32767.0f, std::max(-32768.0f, std::trunc(samples[i] * 32768.0f)))), p);
        else
            qToLittleEndian(samples[i], p);
    }
    return out;
}

void TavAmplifiedAudioPlayer::processAudioData() {
    if (!d->device || !d->output || !d->playing)
        return;
    qint64 budget = d->output->bytesFree();
    if (budget <= 0)
        budget = kDefaultBudget;
    // Goes on until the budget is spent, the output takes no more or nothing is left to send. With
    // 32768 bytes free and an unstretched piece of 102400, a full write leaves 69632 pending for
    // the next call.
    for (;;) {
        if (budget <= 0)
            break;
        QByteArray next;
        {
            QMutexLocker lock(&d->mutex);
            if (d->pending.isEmpty()) {
                if (d->queue.isEmpty())
                    next = QByteArray();
                else
                    next = d->queue.takeFirst();
            }
        }
        if (!next.isEmpty()) {
            // Gain and stretch run outside the lock, which is held to take the piece and again to
            // store the result.
            const QByteArray processed = processChunk(next);
            QMutexLocker lock(&d->mutex);
            d->pending = processed;
        }
        QMutexLocker lock(&d->mutex);
        if (d->pending.isEmpty()) {
            // topUpQueue() and bufferedBytes() lock the mutex themselves and would block for ever
            // if it were still held here.
            lock.unlock();
            if (d->readOffset >= d->dataSize)
                break;
            topUpQueue();
            if (bufferedBytes() == 0)
                break;
            continue;
        }
        const qint64 result =
            d->device->write(d->pending.constData(), std::min<qint64>(budget, d->pending.size()));
        if (result < 0)
            qWarning() << "TavAmplifiedAudioPlayer: Error writing audio data:" << result;
        if (result <= 0)
            break;
        // The output may take less than offered. The rest stays pending, and written grows by the
        // accepted bytes alone, so the position does not jump ahead.
        d->pending.remove(0, int(result));
        d->written += result;
        budget -= result;
    }
    topUpQueue();
}

void TavAmplifiedAudioPlayer::onAudioOutputStateChanged(QAudio::State state) {
    // The output also goes idle when it briefly runs dry. It is the end of the sound when, in
    // addition, nothing is buffered and the data chunk is read through; stop() then rewinds for
    // the next play().
    if (state == QAudio::IdleState && bufferedBytes() == 0 && d->readOffset >= d->dataSize) {
        stop();
    } else if (state == QAudio::StoppedState && d->output && d->output->error() != QAudio::NoError) {
        fail(QStringLiteral("Audio output error: %1").arg(int(d->output->error())));
    }
}

void TavAmplifiedAudioPlayer::unload() {
    stop();
    releaseOutput();
    // stop() returns early when nothing plays and the base is 0, so the queue and the counters are
    // cleared here in either case.
    clearQueue();
    delete d->file;
    d->file = nullptr;
    d->loaded = false;
    d->dataOffset = d->dataSize = d->readOffset = 0;
    d->duration = d->basePosition = d->written = 0;
}
