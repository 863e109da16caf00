#pragma once

#include "platform/utils/TavFolder.h"

#include <QObject>
#include <QStringList>

#include <chrono>

class WasapiCaptureThread;

/// Records what the computer plays into the system audio file of a recording: one WAV segment per
/// stretch of recording, merged when it stops.
class TavSystemAudioRecord : public QObject {
    Q_OBJECT
public:
    /// Records into the file name of folder, and its segments beside it.
    TavSystemAudioRecord(const TavFolder& folder, const QString& name, QObject* parent);
    /// The same for the file at outputPath.
    TavSystemAudioRecord(const QString& outputPath, QObject* parent);
    ~TavSystemAudioRecord() override;

    /// False while paused.
    bool isRunning() const;
    bool start();
    void pause();
    void resume();
    /// Ends the capture and merges the segments; blocks for one wait period and the merge.
    void stop();

    /// Where the running segment's first frame lies on the recording's clock (see
    /// WasapiCaptureThread::setTimeOrigin): start and resume take their own time, and the owner
    /// may give its clock's a moment after.
    void setTimeOrigin(std::chrono::steady_clock::time_point origin);
    /// Set by the capture thread before its first packet.
    void setDeviceFormat(const QByteArray& format);
    /// The folder of the file and its segments.
    TavFolder folder() const;

private:
    /// Ends an old capture thread and starts one for the current segment, from the stored format.
    void startThread();
    void endThread();
    QString segmentName(int number) const;

    struct Private;
    Private* d;
};
