#include "movie/audio/TavWavMerge.h"

#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavWavChunks.h"
#include "movie/format/TavWavHeader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

namespace TavWavMerge {

const Texts& systemAudioTexts() {
    static const Texts texts{"没有分段文件需要合并",
                             "重命名分段文件失败:",
                             "无法打开输出文件进行合并:",
                             "无法打开分段文件:",
                             "分段文件数据不足:",
                             "首分段头部读取失败:",
                             "WAV分段格式不匹配，播放可能失败!",
                             "删除分段文件失败:",
                             "无法打开合并后WAV文件计算时长:",
                             "无法读取WAV头部，无法计算时长:",
                             "合并后的文件无效或不存在:",
                             "目录下仍有残留分段文件:"};
    return texts;
}

const Texts& microphoneTexts() {
    static const Texts texts{"没有分段文件需要合并",
                             "重命名麦克风分段文件失败:",
                             "无法打开麦克风输出文件进行合并:",
                             "无法打开麦克风分段文件:",
                             "麦克风分段文件数据不足:",
                             "首分段头部读取失败:",
                             "麦克风WAV分段格式不匹配，播放可能失败!",
                             "删除麦克风分段文件失败:",
                             "无法打开合并后WAV文件计算时长:",
                             "无法读取WAV头部，无法计算时长:",
                             "合并后的麦克风文件无效或不存在:",
                             nullptr};
    return texts;
}

namespace {

/// Looks at the result as a reader would, and names segments that are still there.
void checkResult(const QString& target, const Texts& texts) {
    const QFileInfo info(target);
    if (!info.exists() || info.size() <= TavWavHeader::kSize) {
        qWarning().noquote() << QString::fromUtf8(texts.resultInvalid) << target;
        return;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenResult) << target;
        return;
    }
    if (file.read(TavWavHeader::kSize).size() < TavWavHeader::kSize)
        qWarning().noquote() << QString::fromUtf8(texts.cannotReadResultHeader) << target;
    if (!texts.segmentsLeft)
        return;
    const QStringList left = info.dir().entryList({info.completeBaseName() + QStringLiteral("_part*.wav")},
                                                  QDir::Files, QDir::Name);
    if (!left.isEmpty())
        qWarning().noquote() << QString::fromUtf8(texts.segmentsLeft) << "(" + left.join(", ") + ")";
}

bool renameOnto(const QString& segment, const QString& target) {
    if (QFile::exists(target) && !QFile::remove(target))
        return false;
    return QFile::rename(segment, target);
}

/// A segment to be joined, and where its sound lies.
struct Part {
    QString path;
    QByteArray header; ///< its first 44 bytes, or 80 when it is RF64
    QByteArray format; ///< its "fmt " chunk, header and body
    qint64 soundOffset = TavWavHeader::kSize;
    qint64 soundBytes = 0;
};

/// A RIFF segment is read as its writer made it: 44 bytes of header, whose sizes may still be
/// placeholders, then sound to the end. An RF64 one is walked for its chunks.
bool readLayout(QFile& in, Part& part) {
    part.header = in.read(TavWavHeader::kSize);
    if (!part.header.startsWith("RF64")) {
        part.format = part.header.mid(TavWavHeader::kFormatOffset, TavWavHeader::kFormatSize);
        return part.header.size() == TavWavHeader::kSize;
    }
    TavWavChunks chunks;
    if (TavWavChunks::scan(in, chunks) != TavWavChunks::Result::Ok || !in.seek(chunks.formatOffset))
        return false;
    part.format = in.read(TavWavHeader::kFormatSize);
    part.soundOffset = chunks.dataOffset;
    if (!in.seek(0))
        return false;
    part.header = in.read(TavWavHeader::kRf64Size);
    return part.header.size() == TavWavHeader::kRf64Size;
}

/// A RIFF file whose sound is more than its header can tell is given the RF64 header.
void tellAllOfTheSound(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() - TavWavHeader::kSize <= TavWavHeader::kRiffLimit ||
        !file.read(4).startsWith("RIFF"))
        return;
    file.close();
    if (!TavWavHeader::fitToFile(path))
        qWarning().noquote() << "The WAV file does not tell all of its sound:" << path;
}

} // namespace

bool merge(const QStringList& segments, const QString& target, const Texts& texts) {
    if (segments.isEmpty()) {
        qWarning().noquote() << QString::fromUtf8(texts.nothingToMerge);
        return false;
    }
    if (segments.size() == 1) {
        const bool renamed = renameOnto(segments.first(), target);
        if (!renamed)
            qWarning().noquote() << QString::fromUtf8(texts.renameFailed) << segments.first() << "到"
                                 << target;
        else
            tellAllOfTheSound(target);
        checkResult(target, texts);
        return renamed;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenTarget) << target;
        return false;
    }
    // The sizes first: past 4 GiB the header is the longer RF64 one, which must come before the sound.
    QVector<Part> parts;
    qint64 planned = 0;
    for (const QString& segment : segments) {
        QFile in(segment);
        if (!in.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QString::fromUtf8(texts.cannotOpenSegment) << segment;
            continue;
        }
        if (in.size() < TavWavHeader::kSize) {
            qWarning().noquote() << QString::fromUtf8(texts.segmentTooShort) << segment;
            continue;
        }
        Part part;
        part.path = segment;
        const bool readable = readLayout(in, part);
        if (parts.isEmpty()) {
            if (!readable) {
                qWarning().noquote() << QString::fromUtf8(texts.firstHeaderUnreadable) << segment;
                continue;
            }
        } else if (!readable) {
            qWarning().noquote() << QString::fromUtf8(texts.segmentTooShort) << segment;
            continue;
        } else if (part.format != parts.first().format) {
            qWarning().noquote() << QString::fromUtf8(texts.formatMismatch);
        }
        part.soundBytes = qMax<qint64>(0, in.size() - part.soundOffset);
        planned += part.soundBytes;
        parts.append(part);
    }
    // The first segment's RIFF header is kept as it is, its sizes set at the end. Past 4 GiB, or
    // after an RF64 segment, the header is made anew from its format.
    QByteArray header = parts.isEmpty() ? QByteArray() : parts.first().header;
    TavWavHeader written;
    if (TavWavHeader::fromBytes(header, written)) {
        written.dataBytes = 0;
        written.rf64 = planned > TavWavHeader::kRiffLimit;
        if (written.rf64 || header.startsWith("RF64"))
            header = written.toBytes();
    }
    qint64 total = 0;
    bool whole = !parts.isEmpty() && out.write(header) == header.size();
    QStringList copied;
    QByteArray block;
    for (const Part& part : qAsConst(parts)) {
        QFile in(part.path);
        if (!in.open(QIODevice::ReadOnly) || !in.seek(part.soundOffset)) {
            qWarning().noquote() << QString::fromUtf8(texts.cannotOpenSegment) << part.path;
            continue;
        }
        qint64 left = part.soundBytes;
        while (left > 0 && whole) {
            block = in.read(qMin(left, kBlockSize));
            if (block.isEmpty())
                break;
            whole = out.write(block) == block.size();
            total += block.size();
            left -= block.size();
        }
        copied.append(part.path);
    }
    whole = whole && TavWavHeader::patch(out, written, total) && out.flush();
    out.close();
    whole = whole && out.error() == QFileDevice::NoError && QFileInfo(target).size() == header.size() + total;
    if (!whole) {
        // A full disk or a failing drive: the sound stays in its segments.
        qWarning().noquote() << "The merged WAV file is not whole; its segments are kept:" << target;
        if (QFileInfo(target).isFile())
            QFile::remove(target);
        return false;
    }
    for (const QString& segment : copied) {
        if (!QFile::remove(segment))
            qWarning().noquote() << QString::fromUtf8(texts.removeFailed) << segment;
    }
    checkResult(target, texts);
    return true;
}

} // namespace TavWavMerge
