#pragma once

#include <QByteArray>
#include <QSize>
#include <QVector>

/// One key event of "keyboard.keymeta". A marker (key 0) tells that capture was switched on
/// (pressed 1) or off (pressed 0) at that frame.
struct TavKeyRecord {
    qint32 key = 0;
    quint8 pressed = 0;
    qint32 frame = 0;

    bool operator==(const TavKeyRecord& o) const {
        return key == o.key && pressed == o.pressed && frame == o.frame;
    }
};

/// "keyboard.keymeta", little-endian: a 32-byte header ("TAVK", count, frame-rate field, 0,
/// record bytes as 64 bits, area width and height) and 12 bytes a record (key, pressed, 3 zero
/// bytes, frame).
namespace TavKeyLogFile {
constexpr quint32 kMagic = 0x4B564154; // "TAVK"
constexpr int kHeaderSize = 32;
constexpr int kRecordSize = 12;
/// The frame-rate field: readers turn frames into time with it, whatever the recording's rate.
constexpr qint32 kFrameRateField = 30;

struct Header {
    qint32 count = 0;
    qint32 frameRate = kFrameRateField;
    QSize area;
};

QByteArray toBytes(const QVector<TavKeyRecord>& records, const QSize& area);

enum class ReadResult { Ok, TooShort, SizeMismatch };
/// Reads header and records; the size must be 32 + 12 × count. The magic is not checked.
ReadResult fromBytes(const QByteArray& bytes, Header& header, QVector<TavKeyRecord>& records);
} // namespace TavKeyLogFile
