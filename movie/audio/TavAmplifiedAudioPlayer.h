#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QObject>
#include <QString>

class QAudioOutput;

/// Plays one WAV file through an audio output in push mode, with a gain that may exceed 1
/// (soft-clipped), mute and a playback rate (time stretch). The file is read a few pieces ahead
/// of the output, never all at once. Lives on its owner's thread.
class TavAmplifiedAudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kPieceBytes = 102400;
    static constexpr int kBufferBytes = 32768;
    static constexpr int kFeedIntervalMs = 20;
    static constexpr double kMaxGain = 5.0;

    explicit TavAmplifiedAudioPlayer(QObject* parent = nullptr);
    ~TavAmplifiedAudioPlayer() override;

    bool load(const QString& path);
    void unload();
    void play();
    void pause();
    void stop();
    void seek(qint64 ms);
    qint64 position() const;
    qint64 duration() const;
    bool isPlaying() const;
    bool isLoaded() const;
    QString lastError() const;
    QAudioFormat format() const;

    void setGain(double gain);
    double gain() const;
    void setMuted(bool muted);
    bool isMuted() const;
    void setPlaybackRate(double rate);
    double playbackRate() const;

    /// One piece of sound as it leaves the queue: gain (eased towards the target), soft clip and
    /// time stretch. 8-bit and 32-bit integer sound passes unchanged.
    QByteArray processChunk(const QByteArray& chunk);
    /// Bytes read from the file and not yet written to the output.
    qint64 bufferedBytes() const;

    /// |v| up to 0.95 unchanged; beyond, it bends towards 1 and never passes it.
    static float softClip(float v);

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void stateChanged(bool playing);
    void errorOccurred(const QString& error);

public slots:
    void onAudioOutputStateChanged(QAudio::State state);
    void processAudioData();

private:
    bool fail(const QString& error);
    bool parseFile();
    void createOutput();
    void releaseOutput();
    void clearQueue();
    /// Reads pieces until a few are queued or the sound ends.
    void topUpQueue();
    bool fillQueue();

    struct Private;
    Private* d;
};
