#pragma once

#include "platform/codec/TavAVCodecExport.h"

#include <QString>

/// What a writer that was killed leaves behind: the hidden folder that it began beside its target
/// (".tavro-1a2b3c4d.part", which holds the file under the target's name) and its folder of
/// intermediate files in the temporary folder. A live
/// writer holds a lock (Lock) on each for as long as it uses it, so that whoever can take the lock
/// of one knows that no running writer uses it any more and may remove it; what a live writer
/// holds is never touched. Only entries of this user are looked at, and a link is never followed:
/// it is not taken for a leftover.
class TAVAVCODEC_EXPORT TavLeftovers {
public:
    /// An exclusive lock on one file or folder, held until release() or destruction. Where the
    /// file system has no locks, nothing is held, and what is written there is never taken for a
    /// leftover.
    class TAVAVCODEC_EXPORT Lock {
    public:
        Lock() = default;
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        /// Locks the file or folder that fd is open on, which this writer made a moment ago at
        /// path (fd stays the caller's). False when it is gone: a writer that finished its own
        /// clean-up in that moment took it for a leftover. The caller then makes another.
        bool take(int fd, const QString& path);
        /// The same for the folder at path, which this writer made a moment ago.
        bool takeFolder(const QString& path);
        bool isHeld() const { return mFd >= 0; }
        void release();

    private:
        int mFd = -1;
    };

    /// Whether name is one that a writer gives the folder that it begins beside its target.
    static bool isPartName(const QString& name);
    /// Removes the begun folders (isPartName) in folder that no live writer holds, with what they
    /// hold; how many went.
    static int removeAbandonedParts(const QString& folder);
    /// Removes the sub-folders of folder named prefix and six letters or digits (as QTemporaryDir
    /// makes them) that hold a kTargetsFile and that no live writer holds, with everything in
    /// them; how many went. One without the list is a writer's that takes no lock, and stays. The folders
    /// that a removed one names in its kTargetsFile lose their abandoned begun files too.
    static int removeAbandonedFolders(const QString& folder, const QString& prefix);

    /// In a folder of intermediate files: the folders, one a line, where its writer begins files.
    static const char* const kTargetsFile;
};
