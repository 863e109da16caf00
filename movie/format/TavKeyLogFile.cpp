#include "movie/format/TavKeyLogFile.h"

#include <QtEndian>

namespace TavKeyLogFile {

namespace {
template <typename T> void put(QByteArray& bytes, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, int(sizeof(T)));
}
template <typename T> T get(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}
} // namespace

QByteArray toBytes(const QVector<TavKeyRecord>& records, const QSize& area) {
    QByteArray bytes;
    bytes.reserve(kHeaderSize + kRecordSize * records.size());
    put<quint32>(bytes, kMagic);
    put<qint32>(bytes, records.size());
    put<qint32>(bytes, kFrameRateField);
    put<qint32>(bytes, 0);
    put<qint64>(bytes, qint64(records.size()) * kRecordSize);
    put<qint32>(bytes, area.width());
    put<qint32>(bytes, area.height());
    for (const TavKeyRecord& record : records) {
        put<qint32>(bytes, record.key);
        put<quint8>(bytes, record.pressed);
        bytes.append(3, '\0');
        put<qint32>(bytes, record.frame);
    }
    return bytes;
}

ReadResult fromBytes(const QByteArray& bytes, Header& header, QVector<TavKeyRecord>& records) {
    records.clear();
    if (bytes.size() < kHeaderSize)
        return ReadResult::TooShort;
    header.count = get<qint32>(bytes, 4);
    header.frameRate = get<qint32>(bytes, 8);
    header.area = QSize(get<qint32>(bytes, 24), get<qint32>(bytes, 28));
    if (header.count < 0 || qint64(bytes.size()) != kHeaderSize + qint64(kRecordSize) * header.count)
        return ReadResult::SizeMismatch;
    records.reserve(header.count);
    for (int i = 0; i < header.count; ++i) {
        const int at = kHeaderSize + kRecordSize * i;
        records.append({get<qint32>(bytes, at), get<quint8>(bytes, at + 4), get<qint32>(bytes, at + 8)});
    }
    return ReadResult::Ok;
}

} // namespace TavKeyLogFile
