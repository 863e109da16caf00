#pragma once

#include "platform/codec/TavAVCodecExport.h"
#include "platform/codec/TavLeftovers.h"

#include <QString>
#include <memory>

class QTemporaryDir;

/// A folder of this user's own in the temporary folder for one writer's intermediate files:
/// made anew, locked for as long as it lives, then removed with everything in it. Making one
/// first removes those of the same prefix that killed writers left (TavLeftovers), with the files
/// that their writers had begun beside their targets.
class TAVAVCODEC_EXPORT TavScratchFolder {
public:
    /// A folder named prefix and six letters or digits.
    explicit TavScratchFolder(const QString& prefix);
    ~TavScratchFolder();
    TavScratchFolder(const TavScratchFolder&) = delete;
    TavScratchFolder& operator=(const TavScratchFolder&) = delete;

    bool isValid() const;
    QString errorString() const { return mError; }
    QString path() const;
    QString filePath(const QString& name) const;
    /// Tells whoever finds this folder left behind that its writer begins files beside target.
    bool noteTarget(const QString& target);

private:
    // Declared first, so that the lock goes only once the folder has gone.
    TavLeftovers::Lock mLock;
    std::unique_ptr<QTemporaryDir> mDir;
    QString mError;
};
