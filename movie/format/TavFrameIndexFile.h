#pragma once

#include <QByteArray>
#include <QVector>

/// "frame_indexes.dat": for every logic frame the number of the video frame that shows it, -1
/// before the first capture. Big-endian: version 1, the count, then one 32-bit number per frame.
namespace TavFrameIndexFile {
constexpr qint32 kVersion = 1;
/// The most logic frames a recording holds, and so a table: 256 MB of entries, 12 days at 60 fps.
/// The recorder stops at it; a reader refuses more.
constexpr qint32 kMaxEntries = 1 << 26;

QByteArray toBytes(const QVector<qint32>& entries);

enum class ReadResult { Ok, UnsupportedVersion, InvalidCount };
/// Reads the table; entries past the end of a short file read as 0.
ReadResult fromBytes(const QByteArray& bytes, QVector<qint32>& entries, qint32* badValue = nullptr);

/// Grows the table to count entries by repeating its last entry (-1 when empty).
void padTo(QVector<qint32>& entries, int count);
} // namespace TavFrameIndexFile
