#pragma once

#include "movie/audio/TavWavSegmentWriter.h"
#include "platform/utils/TavFolder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <chrono>

class TavSystemAudioRecord;
struct TavAudioFormat;
struct TavAudioPacket;

/// Captures what the default output plays into WAV segments, on a thread of its own. Packets are
/// written as the device delivers them; where none come, silence keeps the file in step with the
/// clock. The owner switches segments and pauses through the calls below, from its own thread.
class WasapiCaptureThread : public QThread {
    Q_OBJECT
public:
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

    using TimePoint = std::chrono::steady_clock::time_point;

    void requestStop();
    /// Where the current segment's first frame lies on the recording's monotonic clock: the start
    /// or the resume (the owner gives its own time as it starts or resumes, and may give a later
    /// one, its clock's, a moment after). Until it is known, what is captured comes before it and
    /// is dropped; the first frame written is put at its time, after silence or with what came
    /// before it cut off. An origin moved on after that is made up by leaving out as many frames
    /// of what comes next.
    void setTimeOrigin(TimePoint origin);
    /// A pause ends the segment's sound where it comes: what was not written by then is silence.
    void setPaused(bool paused);
    /// Resume: closes the current segment and goes on in path, with its own header and no lead-in.
    /// The switch and the end of the pause are one step, so no packet reaches the old file.
    void resumeInto(const QString& path);
    QByteArray deviceFormat() const;

    /// Frames of silence due so that framesWritten keeps pace with elapsedMs of recording; 0 when
    /// the file is not behind.
    static qint64 silenceFramesDue(qint64 elapsedMs, quint32 samplesPerSecond, qint64 framesWritten);
    /// Where a packet of frames captured up to capturedAt goes in a segment whose first frame lies
    /// at origin: the frames of silence to write before it (above 0), or the frames to leave out of
    /// its start (below 0).
    static qint64 framesFromOrigin(TimePoint origin, TimePoint capturedAt, quint32 frames,
                                   quint32 samplesPerSecond);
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
    void writePacket(const void* data, quint32 frames, bool silent, TimePoint capturedAt);
    void keepPace();
    /// The current segment's origin; false while it has none. Counts the frames to leave out when
    /// it moved on after the first frame was written.
    bool currentOrigin(TimePoint& origin);
    /// When the packet's last frame was heard: now, less its age where the sound system tells it.
    TimePoint capturedAt(const TavAudioPacket& packet) const;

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
    bool mHasOrigin = false; ///< guarded by mMutex, with mOrigin and mFillToMs
    TimePoint mOrigin;
    qint64 mFillToMs = -1;    ///< where the segment paused, in ms from its origin; -1 when filled
    bool mAligned = false;    ///< the current segment's first frame is written at its time
    TimePoint mAlignedOrigin; ///< the origin that it was written for
    qint64 mSkipFrames = 0;   ///< frames still to leave out, for an origin moved on since
    qint64 mPausedMs = 0;     ///< paused time inside the current segment
    QElapsedTimer mPauseClock;
    bool mWasPaused = false;
};
