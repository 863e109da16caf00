#include "movie/format/TavWavHeader.h"

#include "platform/utils/TavFolder.h"

#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace {
constexpr int kRiffSizeOffset = 4;
constexpr int kDataSizeOffset = 40;
constexpr quint32 kRiffExtra = 36;
constexpr quint32 kSizeInDs64 = 0xFFFFFFFF;
constexpr quint32 kDs64Size = 28;
constexpr int kDs64SizesOffset = 20; ///< RIFF size, data size and frames, 64 bits each
constexpr qint64 kRf64Extra = TavWavHeader::kRf64Size - 8;
constexpr qint64 kMoveBlock = 1048576;

template <typename T> void put(QByteArray& bytes, T value) {
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, int(sizeof(T)));
}

void putFormat(QByteArray& bytes, const TavWavHeader& header) {
    bytes.append("fmt ", 4);
    put<quint32>(bytes, 16);
    put<quint16>(bytes, header.formatTag);
    put<quint16>(bytes, header.channels);
    put<quint32>(bytes, header.samplesPerSecond);
    put<quint32>(bytes, header.averageBytesPerSecond);
    put<quint16>(bytes, header.blockAlign);
    put<quint16>(bytes, header.bitsPerSample);
}

void getFormat(const char* fmt, TavWavHeader& header) {
    header.formatTag = qFromLittleEndian<quint16>(fmt + 8);
    header.channels = qFromLittleEndian<quint16>(fmt + 10);
    header.samplesPerSecond = qFromLittleEndian<quint32>(fmt + 12);
    header.averageBytesPerSecond = qFromLittleEndian<quint32>(fmt + 16);
    header.blockAlign = qFromLittleEndian<quint16>(fmt + 20);
    header.bitsPerSample = qFromLittleEndian<quint16>(fmt + 22);
}

qint64 frameBytes(const TavWavHeader& header) {
    return header.blockAlign ? header.blockAlign : 1;
}

/// The RIFF, data and frame sizes of the RF64 form.
QByteArray ds64Sizes(const TavWavHeader& header) {
    QByteArray bytes;
    put<quint64>(bytes, quint64(header.dataBytes + kRf64Extra));
    put<quint64>(bytes, quint64(header.dataBytes));
    put<quint64>(bytes, quint64(header.blockAlign ? header.dataBytes / header.blockAlign : 0));
    return bytes;
}

bool writeAt(QIODevice& file, qint64 offset, const QByteArray& bytes) {
    return file.seek(offset) && file.write(bytes) == bytes.size();
}

/// Puts the RF64 header in front of the sound of a file with the RIFF one: the sound moves 36 bytes
/// on, from its end backwards. The one write that needs room on the disk comes first, so that a
/// full disk leaves the file as it was.
bool widen(QFile& file, TavWavHeader header, qint64 soundBytes) {
    constexpr qint64 shift = TavWavHeader::kRf64Size - TavWavHeader::kSize;
    const qint64 end = TavWavHeader::kSize + soundBytes;
    if (!file.seek(end - shift) || !writeAt(file, end, file.read(shift))) {
        file.resize(end);
        return false;
    }
    // Silence, most of a long recording of what the computer played, already lies where it goes
    // but for its last 36 bytes.
    static const QByteArray zeros(int(kMoveBlock), '\0');
    for (qint64 to = end; to > TavWavHeader::kSize;) {
        const qint64 from = qMax<qint64>(TavWavHeader::kSize, to - kMoveBlock);
        if (!file.seek(from))
            return false;
        const QByteArray block = file.read(to - from);
        if (block.size() != to - from)
            return false;
        const bool silent = block.size() > shift &&
                            std::memcmp(block.constData(), zeros.constData(), size_t(block.size())) == 0;
        if (!(silent ? writeAt(file, to, block.right(int(shift))) : writeAt(file, from + shift, block)))
            return false;
        to = from;
    }
    header.rf64 = true;
    header.dataBytes = soundBytes;
    return writeAt(file, 0, header.toBytes());
}
} // namespace

QByteArray TavWavHeader::toBytes() const {
    QByteArray bytes;
    bytes.reserve(size());
    if (!isRf64()) {
        bytes.append("RIFF", 4);
        put<quint32>(bytes, quint32(dataBytes + kRiffExtra));
        bytes.append("WAVE", 4);
        putFormat(bytes, *this);
        bytes.append("data", 4);
        put<quint32>(bytes, quint32(dataBytes));
        return bytes;
    }
    bytes.append("RF64", 4);
    put<quint32>(bytes, kSizeInDs64);
    bytes.append("WAVEds64", 8);
    put<quint32>(bytes, kDs64Size);
    bytes.append(ds64Sizes(*this));
    put<quint32>(bytes, 0); // no table of other chunks' sizes
    putFormat(bytes, *this);
    bytes.append("data", 4);
    put<quint32>(bytes, kSizeInDs64);
    return bytes;
}

bool TavWavHeader::fromBytes(const QByteArray& bytes, TavWavHeader& header) {
    const char* d = bytes.constData();
    if (bytes.size() >= kSize && bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt ") {
        getFormat(d + kFormatOffset, header);
        header.dataBytes = qFromLittleEndian<quint32>(d + kDataSizeOffset);
        header.rf64 = false;
        return true;
    }
    if (bytes.size() >= kRf64Size && bytes.startsWith("RF64") && bytes.mid(8, 8) == "WAVEds64" &&
        qFromLittleEndian<quint32>(d + 16) == kDs64Size && bytes.mid(kRf64FormatOffset, 4) == "fmt " &&
        bytes.mid(kRf64Size - 8, 4) == "data") {
        const quint64 data = qFromLittleEndian<quint64>(d + kDs64SizesOffset + 8);
        if (data > quint64(std::numeric_limits<qint64>::max() - kRf64Size))
            return false;
        getFormat(d + kRf64FormatOffset, header);
        header.dataBytes = qint64(data);
        header.rf64 = true;
        return true;
    }
    return false;
}

bool TavWavHeader::patch(QIODevice& file, const TavWavHeader& written, qint64 dataBytes) {
    const qint64 position = file.pos();
    TavWavHeader sized = written;
    bool ok;
    if (written.isRf64()) {
        sized.dataBytes = dataBytes;
        ok = writeAt(file, kDs64SizesOffset, ds64Sizes(sized));
    } else {
        // What the RIFF form cannot tell is left out whole frames at a time.
        const qint64 told = qMin(dataBytes, kRiffLimit / frameBytes(written) * frameBytes(written));
        QByteArray riff;
        put<quint32>(riff, quint32(told + kRiffExtra));
        QByteArray data;
        put<quint32>(data, quint32(told));
        ok = writeAt(file, kRiffSizeOffset, riff) && writeAt(file, kDataSizeOffset, data);
    }
    file.seek(position);
    return ok;
}

bool TavWavHeader::fitToFile(const QString& path) {
    QString name;
    const TavFolder folder = TavFolder::openParent(path, name);
    return folder.isValid() && fitToFile(folder, name);
}

bool TavWavHeader::fitToFile(const TavFolder& folder, const QString& name) {
    const int fd = folder.openExisting(name, TavFolder::Access::ReadWrite);
    QFile file;
    // Unbuffered: a write that the disk refuses must not linger and land after the next seek.
    if (fd < 0 ||
        !file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            TavFolder::close(fd);
        return false;
    }
    return fitToFile(file, folder.filePath(name));
}

bool TavWavHeader::fitToFile(QFile& file, const QString& path) {
    if (!file.seek(0))
        return false;
    TavWavHeader header;
    if (!fromBytes(file.read(kRf64Size), header))
        return false;
    header.dataBytes = 0; // as written: only its form and its frames count
    const qint64 frame = frameBytes(header);
    const qint64 whole = (file.size() - header.size()) / frame * frame;
    if (header.size() + whole != file.size() && !file.resize(header.size() + whole))
        return false;
    if (!header.isRf64() && whole > kRiffLimit) {
        if (widen(file, header, whole))
            return file.flush();
        if (file.size() != kSize + whole) {
            qWarning().noquote() << "The sound of a WAV file could not be moved behind a longer header:"
                                 << path;
            return false;
        }
        qWarning().noquote() << "No room to make the WAV file tell all of its sound; it tells 4 GiB:" << path;
    }
    return patch(file, header, whole) && file.flush();
}

qint64 TavWavHeader::durationMs() const {
    return averageBytesPerSecond ? dataBytes * 1000 / averageBytesPerSecond : 0;
}
