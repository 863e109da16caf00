#include "movie/format/TavWavChunks.h"

#include <QIODevice>
#include <QtEndian>

namespace {
constexpr int kRiffHeaderSize = 12;
constexpr int kChunkHeaderSize = 8;
} // namespace

TavWavChunks::Result TavWavChunks::scan(QIODevice& file, TavWavChunks& chunks) {
    chunks = TavWavChunks();
    if (!file.seek(0))
        return Result::NotRiff;
    const QByteArray riff = file.read(kRiffHeaderSize);
    if (riff.size() < kRiffHeaderSize || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return Result::NotRiff;
    const qint64 fileSize = file.size();
    qint64 at = kRiffHeaderSize;
    while (!(chunks.hasFormat && chunks.hasData) && at + kChunkHeaderSize <= fileSize) {
        if (!file.seek(at))
            break;
        const QByteArray header = file.read(kChunkHeaderSize);
        if (header.size() < kChunkHeaderSize)
            break;
        const QByteArray id = header.left(4);
        const qint64 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 body = at + kChunkHeaderSize;
        const qint64 held = qMin(size, fileSize - body);
        if (id == "fmt ") {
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
