#pragma once

#include "movie/format/TavWavHeader.h"

#include "platform/utils/TavFolder.h"

#include <QFile>
#include <QString>

/// Writes one WAV file: the header with placeholder sizes when opened, samples as they come, and
/// the real sizes when closed.
class TavWavSegmentWriter {
public:
    TavWavSegmentWriter() = default;
    ~TavWavSegmentWriter();
    TavWavSegmentWriter(const TavWavSegmentWriter&) = delete;
    TavWavSegmentWriter& operator=(const TavWavSegmentWriter&) = delete;

    /// Makes the file name of folder anew (TavFolder::create) and writes the header; false when
    /// it cannot be made.
    bool open(const TavFolder& folder, const QString& name, const TavWavHeader& format);
    /// The same for the file at path.
    bool open(const QString& path, const TavWavHeader& format);
    bool isOpen() const { return mFile.isOpen(); }
    QString path() const { return mPath; }

    /// Appends sample bytes; false when the file did not take them all.
    bool write(const void* data, qint64 bytes);
    /// Appends frames of zeros.
    bool writeSilence(qint64 frames);
    /// Frames written since open.
    qint64 frames() const { return mBlockAlign ? mDataBytes / mBlockAlign : 0; }

    /// Sets the header's sizes and closes; false when the file is not whole.
    bool close();

private:
    QFile mFile;
    QString mPath;
    TavWavHeader mHeader;
    qint64 mDataBytes = 0;
    int mBlockAlign = 0;
    bool mFailed = false;
};
