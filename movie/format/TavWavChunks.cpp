#include "movie/format/TavWavChunks.h"

#include <QIODevice>
#include <QtEndian>

namespace {
constexpr int kRiffHeaderSize = 12;
constexpr int kChunkHeaderSize = 8;
constexpr qint64 kSizeInDs64 = 0xFFFFFFFF;
constexpr int kDs64Sizes = 16; ///< the RIFF and the data sizes, 64 bits each
} // namespace

TavWavChunks::Result TavWavChunks::scan(QIODevice& file, TavWavChunks& chunks) {
    chunks = TavWavChunks();
    if (!file.seek(0))
        return Result::NotRiff;
    const QByteArray riff = file.read(kRiffHeaderSize);
    const bool rf64 = riff.startsWith("RF64");
    if (riff.size() < kRiffHeaderSize || !(riff.startsWith("RIFF") || rf64) || riff.mid(8, 4) != "WAVE")
        return Result::NotRiff;
    // RF64 keeps the 64-bit size of "data" in "ds64", and -1 in the chunk's own size.
    qint64 ds64DataSize = -1;
    const qint64 fileSize = file.size();
    qint64 at = kRiffHeaderSize;
    while (!(chunks.hasFormat && chunks.hasData) && at + kChunkHeaderSize <= fileSize) {
        if (!file.seek(at))
            break;
        const QByteArray header = file.read(kChunkHeaderSize);
        if (header.size() < kChunkHeaderSize)
            break;
        const QByteArray id = header.left(4);
        qint64 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (rf64 && id == "data" && size == kSizeInDs64 && ds64DataSize >= 0)
            size = ds64DataSize;
        const qint64 body = at + kChunkHeaderSize;
        const qint64 held = qMin(size, fileSize - body);
        if (rf64 && id == "ds64" && held >= kDs64Sizes) {
            const QByteArray sizes = file.read(kDs64Sizes);
            if (sizes.size() == kDs64Sizes)
                ds64DataSize =
                    qint64(qMin(qFromLittleEndian<quint64>(sizes.constData() + 8), quint64(fileSize)));
        } else if (id == "fmt ") {
            if (held < kMinFormatSize)
                return Result::FormatTooSmall;
            const QByteArray format = file.read(kMinFormatSize);
            if (format.size() < kMinFormatSize)
                return Result::FormatTooSmall;
            const char* f = format.constData();
            chunks.formatTag = qFromLittleEndian<quint16>(f);
            chunks.channels = qFromLittleEndian<quint16>(f + 2);
            chunks.sampleRate = qFromLittleEndian<quint32>(f + 4);
            chunks.bitsPerSample = qFromLittleEndian<quint16>(f + 14);
            chunks.formatOffset = at;
            chunks.hasFormat = true;
        } else if (id == "data") {
            chunks.dataOffset = body;
            chunks.dataSize = held;
            chunks.hasData = true;
        }
        at = body + size;
    }
    return chunks.hasFormat && chunks.hasData ? Result::Ok : Result::MissingChunk;
}
