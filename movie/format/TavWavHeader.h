#pragma once

#include <QByteArray>

class QIODevice;
class QString;

/// The 44-byte header in front of a WAV file's samples: "RIFF", data bytes + 36, "WAVE", a 16-byte
/// "fmt " chunk, "data" and the data bytes, all little-endian.
struct TavWavHeader {
    static constexpr int kSize = 44;
    static constexpr int kFormatOffset = 12; ///< the "fmt " chunk: bytes 12 to 35
    static constexpr int kFormatSize = 24;
    static constexpr quint16 kPcm = 1;
    static constexpr quint16 kIeeeFloat = 3;
    static constexpr quint16 kExtensible = 0xFFFE;

    quint16 formatTag = kPcm;
    quint16 channels = 2;
    quint32 samplesPerSecond = 44100;
    quint32 averageBytesPerSecond = 44100 * 4;
    quint16 blockAlign = 4;
    quint16 bitsPerSample = 16;
    quint32 dataBytes = 0;

    QByteArray toBytes() const;
    /// False when bytes are shorter than 44 or do not start with "RIFF" ... "WAVE" "fmt ".
    static bool fromBytes(const QByteArray& bytes, TavWavHeader& header);
    /// Sets the sizes of a header written with 0 (n data bytes) in an open file; the position is kept.
    static bool patch(QIODevice& file, quint32 dataBytes);
    /// Makes the WAV file at path tell the sound that it holds, whatever its header says: a tail
    /// shorter than one frame is cut off and the sizes are set. Needs no free space on the disk,
    /// so it mends what a full disk or a stopped writer left. False when the file has no header.
    static bool fitToFile(const QString& path);
    /// Milliseconds of sound in dataBytes.
    qint64 durationMs() const;
};
