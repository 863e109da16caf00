#include "movie/audio/TavWavMerge.h"

#include "movie/format/TavRecordFolder.h"
#include "movie/format/TavWavHeader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        checkResult(target, texts);
        return renamed;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << QString::fromUtf8(texts.cannotOpenTarget) << target;
        return false;
    }
    QByteArray reference;
    qint64 total = 0;
    bool whole = true;
    QStringList copied;
    QByteArray block;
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
        const QByteArray header = in.read(TavWavHeader::kSize);
        if (reference.isEmpty()) {
            if (header.size() < TavWavHeader::kSize) {
                qWarning().noquote() << QString::fromUtf8(texts.firstHeaderUnreadable) << segment;
                continue;
            }
            whole = whole && out.write(header) == header.size();
            reference = header.mid(TavWavHeader::kFormatOffset, TavWavHeader::kFormatSize);
        } else if (header.mid(TavWavHeader::kFormatOffset, TavWavHeader::kFormatSize) != reference) {
            qWarning().noquote() << QString::fromUtf8(texts.formatMismatch);
        }
        qint64 left = in.size() - TavWavHeader::kSize;
        while (left > 0 && whole) {
            block = in.read(qMin(left, kBlockSize));
            if (block.isEmpty())
                break;
            whole = out.write(block) == block.size();
            total += block.size();
            left -= block.size();
        }
        copied.append(segment);
    }
    whole = whole && !reference.isEmpty() && TavWavHeader::patch(out, quint32(total)) && out.flush();
    out.close();
    whole = whole && out.error() == QFileDevice::NoError &&
            QFileInfo(target).size() == TavWavHeader::kSize + total;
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
