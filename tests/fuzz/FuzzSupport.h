#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace TavFuzz {

/// The input as bytes, without a copy.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
}

/// Readers log every damaged file; millions of inputs would drown the findings.
void silenceQtLog();

/// A broken promise of a reader: reported like a crash, so that the input is kept.
inline void check(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

} // namespace TavFuzz
