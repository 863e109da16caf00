/*
 * Appends the low 16, 24 or 32 bits of a number byte by byte, so the output doesn't depend on the
 * host's byte order.
 */
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace TavAV {

/// Little- and big-endian numbers appended to a byte array.
inline void putLe16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
inline void putLe24(QByteArray& out, quint32 v) {
    putLe16(out, v);
    out.append(char((v >> 16) & 0xff));
}
inline void putLe32(QByteArray& out, quint32 v) {
    // 0x11223344 goes out as 44 33, then 22 11.
    putLe16(out, v);
    putLe16(out, v >> 16);
}
inline void putBe16(QByteArray& out, quint32 v) {
    out.append(char((v >> 8) & 0xff)).append(char(v & 0xff));
}
inline void putBe32(QByteArray& out, quint32 v) {
    putBe16(out, v >> 16);
    putBe16(out, v);
}

} // namespace TavAV
