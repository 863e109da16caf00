#pragma once

#include <QObject>
#include <QString>

/// Writes a copy of a WAV file played at another speed (shorter above 1, longer below), by
/// overlap-add of Hann-windowed grains, at the level of the input. 8- and 16-bit input keeps its
/// sample size; 32-bit input comes out as 16-bit PCM, scaled down when its peak exceeds full scale.
class TavAudioSpeedProcessor : public QObject {
    Q_OBJECT
public:
    explicit TavAudioSpeedProcessor(QObject* parent = nullptr);

    bool process(const QString& input, double speed, const QString& output);
    QString lastError() const { return mLastError; }

    /// |speed - 1| × 10^12 ≤ min(|speed|, 1).
    static bool isUnitSpeed(double speed);

signals:
    void progressChanged(int percent);
    void processingFinished(bool success);

private:
    bool fail(const QString& error);

    QString mLastError;
};
