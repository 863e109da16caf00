/*
 * Captures the computer's sound on its own thread and writes it to WAV segments whose length
 * follows the clock. The owner's calls only set flags, paths and times under mMutex; the capture
 * thread picks them up in prepareWrite, which it runs before it writes and on each turn of its
 * loop. writePacket places the first packet by the segment's time origin and appends the later
 * ones, and keepPace adds silence when the device sends nothing. The format helpers turn the
 * device's format into bytes, back again, and into a WAV header.
 */
#include "movie/audio/WasapiCaptureThread.h"

#include <QFileInfo>

#include "movie/audio/TavSystemAudioRecord.h"
#include "platform/audio/TavLoopbackCapture.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtEndian>

namespace {
constexpr int kWaveFormatSize = 18; // the fixed part of a wave format, before its extra bytes
constexpr int kExtensibleExtra = 22;
constexpr int kValidBitsOffset = 18;
constexpr int kChannelMaskOffset = 20;
// The sub-format GUIDs of an extensible format begin with the plain tag; the rest is the same for all.
constexpr int kSubFormatOffset = 24;
constexpr int kSubFormatTailOffset = 28;
const QByteArray kSubFormatTail = QByteArray::fromHex("00001000800000aa00389b71");
} // namespace

WasapiCaptureThread::WasapiCaptureThread(const QString& segmentPath, TavSystemAudioRecord* parent,
                                         const QByteArray& deviceFormat)
    : QThread(parent)
    , mSegmentPath(segmentPath)
    , mDeviceFormat(deviceFormat)
    , mRecorder(parent)
    , mFolder(parent->folder()) {}

// Qt does not allow a QThread to be destroyed while it runs, so the thread is stopped and waited
// for.
WasapiCaptureThread::~WasapiCaptureThread() {
    if (isRunning()) {
        requestStop();
        wait();
    }
}

// The flag is looked at once per turn of the loop in run, so the thread ends only after its
// current wait.
void WasapiCaptureThread::requestStop() {
    QMutexLocker lock(&mMutex);
    mStopRequested = true;
}

// Takes effect when the capture thread next calls prepareWrite; packets that reach it from then on
// are dropped. Without an origin there is no length to fill up to, so no fill is asked for.
void WasapiCaptureThread::setPaused(bool paused) {
    QMutexLocker lock(&mMutex);
    mPaused = paused;
    // The segment's sound lasts up to here: what was not written by then becomes silence.
    if (paused && mHasOrigin)
        mFillToMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mOrigin)
                .count();
}

// Only notes the wish: the writer is used by the capture thread, which closes the old segment and
// opens the new one in prepareWrite.
void WasapiCaptureThread::resumeInto(const QString& path) {
    QMutexLocker lock(&mMutex);
    mNextSegmentPath = path;
    mSwitchRequested = true;
    mPaused = false;
    // The resume's own time comes with setTimeOrigin.
    mHasOrigin = false;
}

// May be called again while a segment runs; currentOrigin then makes up for a later origin.
void WasapiCaptureThread::setTimeOrigin(TimePoint origin) {
    QMutexLocker lock(&mMutex);
    mOrigin = origin;
    mHasOrigin = true;
}

QByteArray WasapiCaptureThread::deviceFormat() const {
    QMutexLocker lock(&mMutex);
    return mDeviceFormat;
}

// At 48000 frames a second, 1500 ms call for 72000 frames; with 70000 written, 2000 are due. A
// file that is ahead of the clock gets none.
qint64 WasapiCaptureThread::silenceFramesDue(qint64 elapsedMs, quint32 samplesPerSecond,
                                             qint64 framesWritten) {
    const qint64 due = elapsedMs * qint64(samplesPerSecond) / 1000;
    return qMax<qint64>(0, due - framesWritten);
}

// Position of a packet's first frame in the segment, where capturedAt is the time of its last. 480
// frames at 48000 a second that end 15 ms after the origin give 720 - 480 = 240; a negative result
// means that the packet began before the origin.
qint64 WasapiCaptureThread::framesFromOrigin(TimePoint origin, TimePoint capturedAt, quint32 frames,
                                             quint32 samplesPerSecond) {
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(capturedAt - origin).count();
    // Whole seconds apart from the rest, so that no product overflows.
    const qint64 second = 1000000000;
    const qint64 end = ns / second * samplesPerSecond + ns % second * qint64(samplesPerSecond) / second;
    return end - qint64(frames);
}

// Lays the format out as Windows does, little-endian: 18 bytes for a plain format and 40 for an
// extensible one. formatFrom and headerFor read the same layout.
QByteArray WasapiCaptureThread::waveFormatBytes(const TavAudioFormat& format) {
    const bool extensible = format.formatTag == TavAudioFormat::kExtensible;
    char plain[kWaveFormatSize] = {};
    qToLittleEndian<quint16>(format.formatTag, plain);
    qToLittleEndian<quint16>(format.channels, plain + 2);
    qToLittleEndian<quint32>(format.samplesPerSecond, plain + 4);
    qToLittleEndian<quint32>(format.averageBytesPerSecond(), plain + 8);
    qToLittleEndian<quint16>(format.blockAlign(), plain + 12);
    qToLittleEndian<quint16>(format.bitsPerSample, plain + 14);
    qToLittleEndian<quint16>(extensible ? kExtensibleExtra : 0, plain + 16);
    QByteArray bytes(plain, kWaveFormatSize);
    if (extensible) {
        char extra[kSubFormatTailOffset - kValidBitsOffset] = {};
        // A count of 0 valid bits means that none was given, so all bits of the sample are taken
        // as valid.
        qToLittleEndian<quint16>(format.validBitsPerSample ? format.validBitsPerSample : format.bitsPerSample,
                                 extra);
        qToLittleEndian<quint32>(format.channelMask, extra + kChannelMaskOffset - kValidBitsOffset);
        qToLittleEndian<quint32>(format.subFormat, extra + kSubFormatOffset - kValidBitsOffset);
        bytes.append(extra, sizeof extra);
        bytes.append(kSubFormatTail);
    }
    return bytes;
}

// The reverse of waveFormatBytes. Fewer than 18 bytes give a default format, and the extensible
// fields are read only when all 40 bytes are there.
TavAudioFormat WasapiCaptureThread::formatFrom(const QByteArray& waveFormat) {
    TavAudioFormat format;
    if (waveFormat.size() < kWaveFormatSize)
        return format;
    const char* d = waveFormat.constData();
    format.formatTag = qFromLittleEndian<quint16>(d);
    format.channels = qFromLittleEndian<quint16>(d + 2);
    format.samplesPerSecond = qFromLittleEndian<quint32>(d + 4);
    format.bitsPerSample = qFromLittleEndian<quint16>(d + 14);
    const quint16 extra = qFromLittleEndian<quint16>(d + 16);
    if (format.formatTag == TavAudioFormat::kExtensible && extra >= kExtensibleExtra &&
        waveFormat.size() >= kWaveFormatSize + kExtensibleExtra) {
        format.validBitsPerSample = qFromLittleEndian<quint16>(d + kValidBitsOffset);
        format.channelMask = qFromLittleEndian<quint32>(d + kChannelMaskOffset);
        const quint32 sub = qFromLittleEndian<quint32>(d + kSubFormatOffset);
        // The tag counts only when the rest of the GUID matches too; any other sub-format becomes
        // 0.
        const bool known = waveFormat.mid(kSubFormatTailOffset, kSubFormatTail.size()) == kSubFormatTail &&
                           (sub == TavAudioFormat::kPcm || sub == TavAudioFormat::kIeeeFloat);
        format.subFormat = known ? quint16(sub) : 0;
    }
    return format;
}

// An extensible format is written under the plain tag of its sub-format, because the short WAV
// header has no place for the extension. A sub-format that is neither PCM nor float keeps the
// extensible tag.
TavWavHeader WasapiCaptureThread::headerFor(const QByteArray& waveFormat) {
    TavWavHeader header;
    if (waveFormat.size() < kWaveFormatSize)
        return header;
    const char* d = waveFormat.constData();
    header.formatTag = qFromLittleEndian<quint16>(d);
    header.channels = qFromLittleEndian<quint16>(d + 2);
    header.samplesPerSecond = qFromLittleEndian<quint32>(d + 4);
    header.averageBytesPerSecond = qFromLittleEndian<quint32>(d + 8);
    header.blockAlign = qFromLittleEndian<quint16>(d + 12);
    header.bitsPerSample = qFromLittleEndian<quint16>(d + 14);
    const quint16 extra = qFromLittleEndian<quint16>(d + 16);
    if (header.formatTag == TavWavHeader::kExtensible && extra >= kExtensibleExtra &&
        waveFormat.size() >= kSubFormatOffset + 2) {
        const quint16 sub = qFromLittleEndian<quint16>(d + kSubFormatOffset);
        if (sub == TavWavHeader::kPcm || sub == TavWavHeader::kIeeeFloat)
            header.formatTag = sub;
    }
    return header;
}

// Brings the writer in line with what the owner asked for since the last call, and tells whether
// sound may be written now. The order matters: the fill belongs to the old segment, so it comes
// before the switch that closes it.
bool WasapiCaptureThread::prepareWrite() {
    QMutexLocker lock(&mMutex);
    // The switch flag is tested as well because a quick resume may clear mPaused before this
    // thread has seen the pause; the old segment still gets its full length.
    if (mFillToMs >= 0 && (mPaused || mSwitchRequested)) {
        mWriter.writeSilence(silenceFramesDue(mFillToMs, mStreamHeader.samplesPerSecond, mWriter.frames()));
        mAligned = true;
        mFillToMs = -1;
    }
    if (mSwitchRequested) {
        mWriter.close();
        mSegmentPath = mNextSegmentPath;
        if (!mWriter.open(mFolder, QFileInfo(mSegmentPath).fileName(), mStreamHeader))
            qWarning().noquote() << "无法打开输出文件:" << mSegmentPath;
        mSwitchRequested = false;
        mNextSegmentPath.clear();
        // The new segment has its own origin, so its first packet must be placed afresh and
        // earlier pauses no longer count.
        mAligned = false;
        mPausedMs = 0;
        mWasPaused = mPaused;
        // The owner paused again before the switch was done, so this pause is timed from here.
        if (mPaused)
            mPauseClock.start();
    }
    // Paused time does not count towards the pace.
    if (mPaused && !mWasPaused) {
        mPauseClock.start();
        mWasPaused = true;
    } else if (!mPaused && mWasPaused) {
        mPausedMs += mPauseClock.elapsed();
        mWasPaused = false;
    }
    return !mPaused;
}

// False until the segment has an origin. The lock covers only the origin itself; mAligned,
// mAlignedOrigin and mSkipFrames are used by the capture thread alone.
bool WasapiCaptureThread::currentOrigin(TimePoint& origin) {
    {
        QMutexLocker lock(&mMutex);
        if (!mHasOrigin)
            return false;
        origin = mOrigin;
    }
    // An origin moved on after the first frame was written (the owner's clock started a little
    // after the capture): the frames of the difference are left out of what comes next.
    if (mAligned && origin > mAlignedOrigin) {
        // An origin moved on by 20 ms at 48000 frames a second adds 960 frames to skip. An origin
        // moved back changes nothing here.
        mSkipFrames += framesFromOrigin(mAlignedOrigin, origin, 0, mStreamHeader.samplesPerSecond);
        mAlignedOrigin = origin;
    }
    return true;
}

// The first packet of a segment is set in place by its time; the later ones follow without a look
// at the clock, less any frames that mSkipFrames still asks to leave out.
void WasapiCaptureThread::writePacket(const void* data, quint32 frames, bool silent, TimePoint capturedAt) {
    if (!prepareWrite())
        return;
    TimePoint origin;
    if (!currentOrigin(origin))
        return; // captured before the segment's time began
    qint64 skip = 0;
    if (!mAligned) {
        const qint64 at = framesFromOrigin(origin, capturedAt, frames, mStreamHeader.samplesPerSecond);
        // The whole packet lies before the origin; the next one is tried for the start.
        if (at + qint64(frames) <= 0)
            return;
        // With 480 frames at 48000 a second, a packet that ends 15 ms after the origin gets 240
        // frames of silence before it, while one that ends 4 ms after it loses its first 288
        // frames and keeps 192.
        if (at > 0)
            mWriter.writeSilence(at);
        else
            skip = -at;
        mAligned = true;
        mAlignedOrigin = origin;
        mSkipFrames = 0;
    }
    // One packet can give up no more frames than it has left, and the rest is carried over: 960
    // frames to skip use up two packets of 480.
    const qint64 behind = qMin(mSkipFrames, qint64(frames) - skip);
    skip += behind;
    mSkipFrames -= behind;
    const qint64 kept = qint64(frames) - skip;
    if (kept <= 0)
        return;
    // A silent packet still takes up its length in the file, or the sound after it would come too
    // early.
    if (silent || !data)
        mWriter.writeSilence(kept);
    else
        mWriter.write(static_cast<const char*>(data) + skip * mStreamHeader.blockAlign,
                      kept * mStreamHeader.blockAlign);
}

// Fills the file with silence up to the present. At 250 ms and 48000 frames a second 12000 frames
// are due, so a file of 4800 gets 7200 more.
void WasapiCaptureThread::keepPace() {
    if (!prepareWrite())
        return;
    TimePoint origin;
    if (!currentOrigin(origin))
        return;
    const qint64 elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin)
            .count() -
        mPausedMs;
    mWriter.writeSilence(silenceFramesDue(elapsed, mStreamHeader.samplesPerSecond, mWriter.frames()));
    // The silence already reaches from the origin to now, so the next packet is appended rather
    // than placed by its time, which would add the same gap twice.
    if (!mAligned) {
        mAligned = true;
        mAlignedOrigin = origin;
        mSkipFrames = 0;
    }
}

// Time of the packet's last frame, worked out from the age of its first. 480 frames at 48000 a
// second last 10 ms, so an age of 15 ms puts the last frame 5 ms ago. Without an age or a sample
// rate, the present time stands in.
WasapiCaptureThread::TimePoint WasapiCaptureThread::capturedAt(const TavAudioPacket& packet) const {
    const TimePoint now = std::chrono::steady_clock::now();
    if (packet.ageUs < 0 || mStreamHeader.samplesPerSecond == 0)
        return now;
    // The packet's last frame came its own length after its first; none comes from the future.
    const qint64 lengthUs = qint64(packet.frames) * 1000000 / mStreamHeader.samplesPerSecond;
    const TimePoint last =
        now - std::chrono::microseconds(packet.ageUs) + std::chrono::microseconds(lengthUs);
    return std::min(last, now);
}

void WasapiCaptureThread::run() {
    std::unique_ptr<TavLoopbackCapture> capture = TavLoopbackCapture::create();
    std::string error;
    QByteArray deviceFormat = this->deviceFormat();
    // Empty for the first thread of a recorder, which asks for the mix format; a later thread is
    // given the stored one.
    if (deviceFormat.isEmpty()) {
        TavAudioFormat mix;
        if (!capture->mixFormat(mix, error)) {
            qWarning().noquote() << "System audio is not recorded:" << QString::fromStdString(error);
            return;
        }
        deviceFormat = waveFormatBytes(mix);
        {
            QMutexLocker lock(&mMutex);
            mDeviceFormat = deviceFormat;
        }
        // Called after mMutex is released, since the recorder takes its own mutex; the two locks
        // are not held together.
        mRecorder->setDeviceFormat(deviceFormat);
    }
    const TavAudioFormat device = formatFrom(deviceFormat);
    TavAudioFormat stream;
    bool eventMode = false;
    if (!capture->start(device, stream, eventMode, error)) {
        qWarning().noquote() << "System audio is not recorded:" << QString::fromStdString(error);
        return;
    }
    // Made from the format that start filled in, not the one asked for. It must be set before the
    // file is opened, because the header and the frame counts come from it.
    mStreamHeader = headerFor(waveFormatBytes(stream));
    {
        QMutexLocker lock(&mMutex);
        // The capture is running by now, so a file that cannot be made must also stop it before
        // run returns.
        if (!mWriter.open(mFolder, QFileInfo(mSegmentPath).fileName(), mStreamHeader)) {
            qWarning().noquote() << "无法打开输出文件:" << mSegmentPath;
            capture->stop();
            return;
        }
    }
    mAligned = false;

    bool deviceLost = false;
    QElapsedTimer lastPacket;
    lastPacket.start();
    const auto stopRequested = [this] {
        QMutexLocker lock(&mMutex);
        return mStopRequested;
    };
    const auto drain = [&] {
        TavAudioPacket packet;
        // Takes everything that is waiting, as one wake-up may stand for several packets. Each is
        // written before it is released, because packet.data is a pointer and not a copy.
        while (capture->nextPacket(packet)) {
            writePacket(packet.data, packet.frames, packet.silent, capturedAt(packet));
            capture->releasePacket();
        }
    };
    while (!stopRequested()) {
        // Called here too, so that a pause or a new segment takes effect while no packets come and
        // nothing is written.
        prepareWrite();
        if (deviceLost) {
            // The rest of the recording is silence, in step with the clock.
            msleep(kWaitMs / 2);
            keepPace();
            continue;
        }
        if (eventMode) {
            const TavLoopbackCapture::Wait result = capture->waitForPacket(kWaitMs);
            if (result == TavLoopbackCapture::Wait::Ready) {
                drain();
            } else if (result == TavLoopbackCapture::Wait::TimedOut) {
                keepPace();
            } else {
                qWarning() << "System audio capture ended: the default output went away";
                deviceLost = true;
            }
            continue;
        }
        // Polling: look for packets, sleeping between looks; a device that sends none for a
        // while is silent, and silence keeps the file in step with the clock.
        TavAudioPacket packet;
        if (capture->nextPacket(packet)) {
            writePacket(packet.data, packet.frames, packet.silent, capturedAt(packet));
            capture->releasePacket();
            // Restarted at each packet, so that only an unbroken gap of kSilentAfterMs counts as
            // silence.
            lastPacket.start();
            continue;
        }
        msleep(kPollMs);
        if (lastPacket.elapsed() >= kSilentAfterMs) {
            keepPace();
            // Restarted so that silence is added once per kSilentAfterMs and not at every poll.
            lastPacket.start();
        }
    }
    // Packets that came before the stop was seen are still fetched; a lost device is not asked
    // again.
    if (!deviceLost)
        drain();
    // The recorder pauses just before it asks for the stop, and the loop may end without having
    // seen that pause. If drain found no packet, the fill up to the pause is written here, before
    // the file is closed.
    prepareWrite();
    capture->stop();
    QMutexLocker lock(&mMutex);
    if (!mWriter.close())
        qWarning().noquote() << "System audio segment is not whole:" << mSegmentPath;
}
