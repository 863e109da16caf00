#pragma once

#include "platform/codec/TavLeftovers.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace TavAV {

/// The file that an encoder makes. It is written beside its target under a hidden temporary
/// name and takes the target's place in one step when committed, so that a failed or abandoned
/// encoding leaves the target as it was. A target that exists and is no regular file (a device,
/// a pipe) is written directly. Every write is checked; the first failure sticks. The temporary
/// file is locked while it is written, and beginning one removes those of killed writers in the
/// same folder (TavLeftovers).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Chooses where to write. With openForWriting, opens that file too (for writers of our own);
    /// without, a library opens writingPath() itself.
    bool begin(const QString& target, bool openForWriting);
    QString writingPath() const { return mWritingPath; }

    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool write(const char* data, qint64 size);
    /// Overwrites bytes at an earlier place and comes back to the end.
    bool patch(qint64 offset, const QByteArray& bytes);
    qint64 position() const { return mFile.isOpen() ? mFile.pos() : 0; }

    /// Flushes and closes what we wrote, then puts the file in place. False on any failure,
    /// after which the temporary file is gone.
    bool commit();
    /// Removes what was written (the target, when it was written directly, stays).
    void discard();
    bool failed() const { return !mError.isEmpty(); }
    QString error() const { return mError; }
    bool fail(const QString& error);

    /// The longest name, in bytes, that the common file systems take.
    static constexpr int kNameMax = 255;
    /// The hidden name beside the target that an encoding is written under: ".NAME.RANDOM.part",
    /// NAME cut where the whole would not fit in kNameMax bytes or UTF-16 units.
    static QString partName(const QString& targetName, quint32 random);

private:
    bool createBeside(const QFileInfo& target);
    QString writeError();

    QString mTarget;
    QString mWritingPath;
    bool mDirect = false;
    bool mActive = false;
    QFile mFile;
    TavLeftovers::Lock mLock;
    QString mError;
};

} // namespace TavAV
