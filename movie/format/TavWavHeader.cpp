#include "movie/format/TavWavHeader.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

namespace {
constexpr int kRiffSizeOffset = 4;
constexpr int kDataSizeOffset = 40;
constexpr quint32 kRiffExtra = 36;

template <typename T> void put(QByteArray& bytes, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, int(sizeof(T)));
}
} // namespace

QByteArray TavWavHeader::toBytes() const {
    QByteArray bytes;
    bytes.reserve(kSize);
    bytes.append("RIFF", 4);
    put<quint32>(bytes, dataBytes + kRiffExtra);
    bytes.append("WAVEfmt ", 8);
    put<quint32>(bytes, 16);
    put<quint16>(bytes, formatTag);
    put<quint16>(bytes, channels);
    put<quint32>(bytes, samplesPerSecond);
    put<quint32>(bytes, averageBytesPerSecond);
    put<quint16>(bytes, blockAlign);
    put<quint16>(bytes, bitsPerSample);
    bytes.append("data", 4);
    put<quint32>(bytes, dataBytes);
    return bytes;
}

bool TavWavHeader::fromBytes(const QByteArray& bytes, TavWavHeader& header) {
    if (bytes.size() < kSize || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt ")
        return false;
    const char* d = bytes.constData();
    header.formatTag = qFromLittleEndian<quint16>(d + 20);
    header.channels = qFromLittleEndian<quint16>(d + 22);
    header.samplesPerSecond = qFromLittleEndian<quint32>(d + 24);
    header.averageBytesPerSecond = qFromLittleEndian<quint32>(d + 28);
    header.blockAlign = qFromLittleEndian<quint16>(d + 32);
    header.bitsPerSample = qFromLittleEndian<quint16>(d + 34);
    header.dataBytes = qFromLittleEndian<quint32>(d + kDataSizeOffset);
    return true;
}

bool TavWavHeader::patch(QIODevice& file, quint32 dataBytes) {
    const qint64 position = file.pos();
    char raw[4];
    bool ok = file.seek(kRiffSizeOffset);
    qToLittleEndian<quint32>(dataBytes + kRiffExtra, raw);
    ok = ok && file.write(raw, 4) == 4 && file.seek(kDataSizeOffset);
    qToLittleEndian<quint32>(dataBytes, raw);
    ok = ok && file.write(raw, 4) == 4;
    file.seek(position);
    return ok;
}

bool TavWavHeader::fitToFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    TavWavHeader header;
    if (!fromBytes(file.read(kSize), header))
        return false;
    const qint64 frame = header.blockAlign ? header.blockAlign : 1;
    const qint64 whole = (file.size() - kSize) / frame * frame;
    if (kSize + whole != file.size() && !file.resize(kSize + whole))
        return false;
    // Beyond 4 GB the sizes can only say as much as fits in them.
    const qint64 largest = (qint64(0xFFFFFFFF) - kRiffExtra) / frame * frame;
    return patch(file, quint32(qMin(whole, largest))) && file.flush();
}

qint64 TavWavHeader::durationMs() const {
    return averageBytesPerSecond ? qint64(dataBytes) * 1000 / averageBytesPerSecond : 0;
}
