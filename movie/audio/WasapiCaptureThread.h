#pragma once

#include "movie/audio/TavWavSegmentWriter.h"
#include "platform/utils/TavFolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

class TavSystemAudioRecord;
struct TavAudioFormat;

/// Captures what the default output plays into WAV segments, on a thread of its own. Packets are
/// written as the device delivers them; where none come, silence keeps the file in step with the
/// clock. The owner switches segments and pauses through the calls below, from its own thread.
class WasapiCaptureThread : public QThread {
    Q_OBJECT
public:
    /// Silence written when a segment begins.
    static constexpr int kLeadInMs = 100;
    /// Longest wait for a packet before silence is written and stop is looked at.
    static constexpr int kWaitMs = 200;
    /// Pause between two looks for packets where the device cannot be waited on.
    static constexpr int kPollMs = 5;
    /// Time without packets after which a polled device counts as silent.
    static constexpr int kSilentAfterMs = 100;

    /// deviceFormat: a format stored by an earlier thread (18 + extra bytes), or empty to ask the device.
    WasapiCaptureThread(const QString& segmentPath, TavSystemAudioRecord* parent,
                        const QByteArray& deviceFormat);
    ~WasapiCaptureThread() override;

    void requestStop();
    void setPaused(bool paused);
    /// Resume: closes the current segment and goes on in path, with its own header and no lead-in.
    /// The switch and the end of the pause are one step, so no packet reaches the old file.
    void resumeInto(const QString& path);
    QByteArray deviceFormat() const;

    /// Frames of silence due so that framesWritten keeps pace with elapsedMs of recording after a
    /// lead-in of leadInFrames; 0 when the file is not behind.
    static qint64 silenceFramesDue(qint64 elapsedMs, quint32 samplesPerSecond, qint64 framesWritten,
                                   qint64 leadInFrames);
    /// The WAV header for a stream format (extensible formats written as their plain tag).
    static TavWavHeader headerFor(const QByteArray& waveFormat);
    /// A format as the bytes of a device's wave format (18, or 40 for an extensible one) and back;
    /// a sub-format other than integer or float samples reads as 0.
    static QByteArray waveFormatBytes(const TavAudioFormat& format);
    static TavAudioFormat formatFrom(const QByteArray& waveFormat);

protected:
    void run() override;

private:
    /// Under the mutex: carries out a requested switch; returns whether packets are to be written.
    bool prepareWrite();
    void writePacket(const void* data, quint32 frames, bool silent);
    void keepPace();

    mutable QMutex mMutex;
    QString mSegmentPath;
    QString mNextSegmentPath;
    bool mStopRequested = false;
    bool mSwitchRequested = false;
    bool mPaused = false;
    QByteArray mDeviceFormat;
    TavSystemAudioRecord* mRecorder;
    TavFolder mFolder; ///< where the segments are made

    // Capture thread only.
    TavWavSegmentWriter mWriter;
    TavWavHeader mStreamHeader;
    QElapsedTimer mStretch; ///< running time of the current segment
    qint64 mPausedMs = 0;   ///< paused time inside the current segment
    QElapsedTimer mPauseClock;
    bool mWasPaused = false;
    qint64 mLeadInFrames = 0;
};
