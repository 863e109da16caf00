#pragma once

#include <QByteArray>

class QIODevice;

/// Where the sound of a WAV file of any layout lies, RIFF or RF64 (whose "ds64" chunk holds the
/// 64-bit size of "data"): its chunks walked from byte 12 until both "fmt " and "data" were seen. Sizes that
/// the file cannot hold are cut to what it holds, so a file whose writer died reads up to its end and a bad
/// size never allocates beyond the file.
struct TavWavChunks {
    static constexpr int kMinFormatSize = 16;

    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint16 bitsPerSample = 0;
    qint64 formatOffset = 0; ///< of the "fmt " chunk's id, from the start of the file
    qint64 dataOffset = 0;   ///< from the start of the file
    qint64 dataSize = 0;     ///< bytes of sound, never past the end of the file
    bool hasFormat = false;
    bool hasData = false;

    enum class Result { Ok, NotRiff, FormatTooSmall, MissingChunk };
    /// Reads from the device's start; leaves its position anywhere.
    static Result scan(QIODevice& file, TavWavChunks& chunks);

    /// Bytes of one sample frame, 0 when the format names none.
    int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
};
