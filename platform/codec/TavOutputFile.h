#pragma once

#include "platform/utils/TavFolder.h"

#include <QFile>
#include <QString>

namespace TavAV {

/// The file that an encoder makes. It is written beside its target, through the descriptor that
/// made it, and takes the target's place in one step when committed, so that a failed or
/// abandoned encoding leaves the target as it was. The folder may be one that others write in:
/// the file put in place is the one written (TavReplacement). A target that exists and is no
/// regular file (a pipe, a device, a link to one) is refused before anything is written. Every
/// write is checked; the first failure sticks. Beginning one removes what killed writers began in
/// the same folder (TavLeftovers).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Makes the temporary file. With openForWriting, it is written through write() and patch()
    /// (for writers of our own); without, a library writes through descriptor().
    bool begin(const QString& target, bool openForWriting);
    /// A new descriptor of the temporary file, which the caller owns; -1 when there is none.
    int descriptor() const;

    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool write(const char* data, qint64 size);
    /// Overwrites bytes at an earlier place and comes back to the end.
    bool patch(qint64 offset, const QByteArray& bytes);
    qint64 position() const { return mFile.isOpen() ? mFile.pos() : 0; }

    /// Flushes and closes what we wrote, then puts the file in place. False on any failure,
    /// after which the temporary file is gone.
    bool commit();
    /// Removes what was written.
    void discard();
    bool failed() const { return !mError.isEmpty(); }
    QString error() const { return mError; }
    bool fail(const QString& error);

private:
    QString writeError();

    QString mTarget;
    TavReplacement mReplacement;
    bool mActive = false;
    QFile mFile;
    QString mError;
};

} // namespace TavAV
