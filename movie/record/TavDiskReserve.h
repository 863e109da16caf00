#pragma once

#include "platform/utils/TavFolder.h"

#include <QByteArray>
#include <QString>

/// The room on its disk that a recording keeps for what it writes at the stop.
///
/// kBytes stay free while it records: a recording does not start with less, its screen video ends
/// rather than take the disk below it, and the recording stops when the disk falls below it. The
/// metadata, without which the folder does not load, does not depend even on that: its room is
/// taken at the start in a file of the folder, which becomes the metadata file at the stop, so a
/// disk that another program fills to the last byte still gets it.
class TavDiskReserve {
public:
    /// Room for the files written at the stop: the end of the video, the frame index, the mouse
    /// and key files, the sound's headers and the metadata.
    static constexpr qint64 kBytes = 32 * 1024 * 1024;
    /// The room held for the metadata, many times its size.
    static constexpr qint64 kHeldBytes = 64 * 1024;

    /// Bytes free for us on the disk of folder; -1 when that cannot be told.
    static qint64 freeBytes(const QString& folder);

    explicit TavDiskReserve(const TavFolder& folder);
    /// Gives the held room back.
    ~TavDiskReserve();
    TavDiskReserve(const TavDiskReserve&) = delete;
    TavDiskReserve& operator=(const TavDiskReserve&) = delete;

    /// Takes kHeldBytes in the folder; false (with nothing held) when the disk has not got them.
    bool hold();
    /// Writes the file name of the folder with these bytes, in the held room when they fit there
    /// (which is then used up: written through the descriptor held since hold() and renamed) and
    /// else as a new file. False with the reason when it could not be written.
    bool write(const QString& name, const QByteArray& bytes, QString& error);
    /// Gives the held room back, unused.
    void release();

private:
    TavFolder mFolder;
    int mHeld = -1;
};
