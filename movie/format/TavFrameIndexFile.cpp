#include "movie/format/TavFrameIndexFile.h"

#include <QDataStream>

namespace TavFrameIndexFile {

namespace {
constexpr int kStreamVersion = 19; // QDataStream::Qt_5_12 .. Qt_5_15 share it
}

QByteArray toBytes(const QVector<qint32>& entries) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << kVersion << qint32(entries.size());
    for (qint32 entry : entries)
        stream << entry;
    return bytes;
}

ReadResult fromBytes(const QByteArray& bytes, QVector<qint32>& entries, qint32* badValue) {
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    qint32 version = 0;
    stream >> version;
    if (version != kVersion) {
        if (badValue)
            *badValue = version;
        return ReadResult::UnsupportedVersion;
    }
    qint32 count = 0;
    stream >> count;
    if (count < 1 || count > kMaxEntries) {
        if (badValue)
            *badValue = count;
        return ReadResult::InvalidCount;
    }
    entries.clear();
    entries.reserve(count);
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        qint32 entry = 0;
        stream >> entry;
        entries.append(entry);
    }
    // What a short file lacks reads as 0, without reading on past its end a million times.
    entries.resize(count);
    return ReadResult::Ok;
}

void padTo(QVector<qint32>& entries, int count) {
    const qint32 last = entries.isEmpty() ? -1 : entries.last();
    if (entries.size() < count)
        entries.insert(entries.size(), count - entries.size(), last);
}

} // namespace TavFrameIndexFile
