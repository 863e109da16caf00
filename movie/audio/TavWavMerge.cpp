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

/// A regular file of the folder opened for reading; false for anything else (a pipe, a link).
bool openIn(const TavFolder& folder, const QString& name, QFile& file) {
    const int fd = folder.openExisting(name, TavFolder::Access::Read);
    if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (fd >= 0)
        TavFolder::close(fd);
    return false;
}

/// Looks at the result as a reader would, and names segments that are still there.
void checkResult(const TavFolder& folder, const QString& name, const Texts& texts) {
    const QString target = folder.filePath(name);
    if (folder.size(name) <= TavWavHeader::kSize) {
        qWarning().noquote() << QString::fromUtf8(texts.resultInvalid) << target;
        return;
    }
    QFile file;
    if (!openIn(folder, name, file)) {
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenResult) << target;
        return;
    }
    if (file.read(TavWavHeader::kSize).size() < TavWavHeader::kSize)
        qWarning().noquote() << QString::fromUtf8(texts.cannotReadResultHeader) << target;
    if (!texts.segmentsLeft)
        return;
    const QStringList left =
        folder.files({QFileInfo(name).completeBaseName() + QStringLiteral("_part*.wav")});
    if (!left.isEmpty())
        qWarning().noquote() << QString::fromUtf8(texts.segmentsLeft) << "(" + left.join(", ") + ")";
}

/// A segment to be joined, and where its sound lies.
struct Part {
    QString name;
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
void tellAllOfTheSound(const TavFolder& folder, const QString& name) {
    QFile file;
    if (!openIn(folder, name, file) || file.size() - TavWavHeader::kSize <= TavWavHeader::kRiffLimit ||
        !file.read(4).startsWith("RIFF"))
        return;
    file.close();
    if (!TavWavHeader::fitToFile(folder, name))
        qWarning().noquote() << "The WAV file does not tell all of its sound:" << folder.filePath(name);
}

} // namespace

bool merge(const QStringList& segments, const QString& target, const Texts& texts) {
    QString name;
    const TavFolder folder = TavFolder::openParent(target, name);
    if (!folder.isValid()) {
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenTarget) << target;
        return false;
    }
    // Every segment lies beside the target.
    const QString place = QFileInfo(target).absolutePath();
    QStringList names;
    for (const QString& segment : segments) {
        const QFileInfo info(segment);
        if (info.absolutePath() == place)
            names.append(info.fileName());
        else
            qWarning().noquote() << QString::fromUtf8(texts.cannotOpenSegment) << segment;
    }
    if (names.isEmpty() && !segments.isEmpty())
        return false;
    return merge(folder, names, name, texts);
}

bool merge(const TavFolder& folder, const QStringList& segments, const QString& targetName,
           const Texts& texts) {
    if (segments.isEmpty()) {
        qWarning().noquote() << QString::fromUtf8(texts.nothingToMerge);
        return false;
    }
    const QString target = folder.filePath(targetName);
    if (segments.size() == 1) {
        QString error;
        const bool renamed = folder.rename(segments.first(), targetName, -1, &error);
        if (!renamed)
            qWarning().noquote() << QString::fromUtf8(texts.renameFailed) << folder.filePath(segments.first())
                                 << "到" << target << error;
        else
            tellAllOfTheSound(folder, targetName);
        checkResult(folder, targetName, texts);
        return renamed;
    }
    const int made = folder.create(targetName);
    QFile out;
    if (made < 0 || !out.open(made, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (made >= 0)
            TavFolder::close(made);
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenTarget) << target;
        return false;
    }
    // The sizes first: past 4 GiB the header is the longer RF64 one, which must come before the sound.
    QVector<Part> parts;
    qint64 planned = 0;
    for (const QString& name : segments) {
        const QString segment = folder.filePath(name);
        QFile in;
        if (!openIn(folder, name, in)) {
            qWarning().noquote() << QString::fromUtf8(texts.cannotOpenSegment) << segment;
            continue;
        }
        if (in.size() < TavWavHeader::kSize) {
            qWarning().noquote() << QString::fromUtf8(texts.segmentTooShort) << segment;
            continue;
        }
        Part part;
        part.name = name;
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
        QFile in;
        if (!openIn(folder, part.name, in) || !in.seek(part.soundOffset)) {
            qWarning().noquote() << QString::fromUtf8(texts.cannotOpenSegment) << folder.filePath(part.name);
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
        copied.append(part.name);
    }
    whole = whole && TavWavHeader::patch(out, written, total) && out.flush();
    whole = whole && out.error() == QFileDevice::NoError && out.size() == header.size() + total;
    const bool ours = folder.holds(targetName, out.handle());
    out.close();
    if (!whole || !ours) {
        // A full disk or a failing drive: the sound stays in its segments.
        qWarning().noquote() << "The merged WAV file is not whole; its segments are kept:" << target;
        if (ours)
            folder.remove(targetName);
        return false;
    }
    for (const QString& segment : copied) {
        if (!folder.remove(segment))
            qWarning().noquote() << QString::fromUtf8(texts.removeFailed) << folder.filePath(segment);
    }
    checkResult(folder, targetName, texts);
    return true;
}

} // namespace TavWavMerge
