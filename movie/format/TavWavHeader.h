#pragma once

#include <QByteArray>

class QFile;
class TavFolder;

class QIODevice;
class QString;

/// The header in front of a WAV file's samples, all little-endian. Up to 4 GiB of sound it is the
/// 44-byte RIFF form: "RIFF", data bytes + 36, "WAVE", a 16-byte "fmt " chunk, "data" and the data
/// bytes. Past that its 32-bit sizes cannot tell the sound, and it is the 80-byte RF64 form: "RF64"
/// and -1, "WAVE", a "ds64" chunk with the 64-bit sizes and the frame count, the same "fmt " chunk,
/// and "data" with -1.
struct TavWavHeader {
    static constexpr int kSize = 44;
    static constexpr int kRf64Size = 80;
    static constexpr int kFormatOffset = 12; ///< the "fmt " chunk of the RIFF form: bytes 12 to 35
    static constexpr int kRf64FormatOffset = 48;
    static constexpr int kFormatSize = 24;
    /// The most data bytes that the RIFF form tells.
    static constexpr qint64 kRiffLimit = 0xFFFFFFFFLL - 36;
    static constexpr quint16 kPcm = 1;
    static constexpr quint16 kIeeeFloat = 3;
    static constexpr quint16 kExtensible = 0xFFFE;

    quint16 formatTag = kPcm;
    quint16 channels = 2;
    quint32 samplesPerSecond = 44100;
    quint32 averageBytesPerSecond = 44100 * 4;
    quint16 blockAlign = 4;
    quint16 bitsPerSample = 16;
    qint64 dataBytes = 0;
    /// The RF64 form also for less sound; it is always that form past kRiffLimit.
    bool rf64 = false;

    bool isRf64() const { return rf64 || dataBytes > kRiffLimit; }
    /// kSize or kRf64Size: where the samples start.
    int size() const { return isRf64() ? kRf64Size : kSize; }

    QByteArray toBytes() const;
    /// False when bytes hold neither form: shorter than its size, or not "RIFF" ... "WAVE" "fmt ",
    /// or not "RF64" ... "WAVE" "ds64" (of 28 bytes) "fmt " "data".
    static bool fromBytes(const QByteArray& bytes, TavWavHeader& header);
    /// Sets the sizes in the header that written put at the start of an open file (its form and
    /// frame size count, not its sizes) to dataBytes; the position is kept. The RIFF form tells at
    /// most the whole frames that fit in it, so its sizes never wrap.
    static bool patch(QIODevice& file, const TavWavHeader& written, qint64 dataBytes);
    /// Makes the WAV file at path tell the sound that it holds, whatever its header says: a tail
    /// shorter than one frame is cut off and the sizes are set. Needs no free space on the disk,
    /// so it mends what a full disk or a stopped writer left; only a RIFF file that holds more than
    /// its form can tell needs 36 bytes more, to become RF64 (its sound moves behind the longer
    /// header). Without them it tells as much as fits. False when the file has no header.
    static bool fitToFile(const QString& path);
    /// The same for the file name of folder; only a regular file of one name is written.
    static bool fitToFile(const TavFolder& folder, const QString& name);
    /// The same for a file open for reading and writing, unbuffered; path names it in messages.
    static bool fitToFile(QFile& file, const QString& path);
    /// Milliseconds of sound in dataBytes.
    qint64 durationMs() const;
};
