#include "platform/codec/TavScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
/// Tries for a folder that no other writer's clean-up removes in the moment before it is locked.
constexpr int kAttempts = 8;
} // namespace

TavScratchFolder::TavScratchFolder(const QString& prefix) {
    const QString temp = QDir::tempPath();
    TavLeftovers::removeAbandonedFolders(temp, prefix);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        mDir = std::make_unique<QTemporaryDir>(temp + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        if (!mDir->isValid()) {
            mError = mDir->errorString();
            mDir.reset();
            return;
        }
        // The list of targets, empty for now, marks the folder as one that its writer locks: a
        // folder without it (a writer that holds no lock) is never taken for a leftover.
        if (mLock.takeFolder(mDir->path())) {
            QFile list(mDir->filePath(QString::fromLatin1(TavLeftovers::kTargetsFile)));
            if (list.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return;
            mError = QStringLiteral("cannot write in %1: %2").arg(mDir->path(), list.errorString());
            mDir.reset();
            mLock.release();
            return;
        }
        // Gone already; its QTemporaryDir finds nothing left to remove.
        mDir.reset();
    }
    mError = QStringLiteral("no folder of its own could be kept in %1").arg(temp);
}

TavScratchFolder::~TavScratchFolder() = default;

bool TavScratchFolder::isValid() const {
    return mDir != nullptr;
}

QString TavScratchFolder::path() const {
    return mDir ? mDir->path() : QString();
}

QString TavScratchFolder::filePath(const QString& name) const {
    return mDir ? mDir->filePath(name) : QString();
}

bool TavScratchFolder::noteTarget(const QString& target) {
    if (!mDir)
        return false;
    // The folder is this user's alone (mode 700): nobody else can put a link in place of the list.
    QFile list(mDir->filePath(QString::fromLatin1(TavLeftovers::kTargetsFile)));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = QFile::encodeName(QFileInfo(target).absolutePath()) + '\n';
    return list.write(line) == line.size() && list.flush();
}
