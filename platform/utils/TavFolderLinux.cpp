#include "platform/utils/TavFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegExp>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A name that another user keeps putting back is given up on after this many removals.
constexpr int kAttempts = 8;

QByteArray nameBytes(const QString& name) {
    return QFile::encodeName(name);
}

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

/// Takes the lock of the folder open at fd, waiting for a clean-up that holds it, and tells
/// whether name in the folder at dirFd still leads to it.
bool lockHeld(int dirFd, const QString& name, int fd) {
    int locked = 0;
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    struct stat held {};
    struct stat there {};
    // A file system without locks holds none: what is written there is never taken for a leftover.
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(dirFd, nameBytes(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

QString lastErrorText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString errorFor(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(what, path, TavFolder::lastError());
}
} // namespace

struct TavFolder::Handle {
    int fd = -1;
    QString path;
    ~Handle() {
        if (fd >= 0)
            ::close(fd);
    }
};

QString TavFolder::lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

TavFolder TavFolder::open(const QString& path, QString* error) {
    TavFolder folder;
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no folder given");
        return folder;
    }
    // Links in the path are the owner's, except one that another user made at its end: that one
    // was put in a folder they can write, to lead the owner's files elsewhere. The end is opened
    // from its folder without following it, and a link there is read through what was looked at:
    // a name that they swap between the look and the open is never followed.
    QString end = path;
    while (end.size() > 1 && end.endsWith(QLatin1Char('/')))
        end.chop(1);
    const QFileInfo info(end);
    const QString name = info.fileName();
    int fd = -1;
    bool theirs = false;
    if (!isPlainName(name)) {
        fd = ::open(nameBytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        const int parent =
            ::open(nameBytes(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            const QByteArray bytes = nameBytes(name);
            fd = ::openat(parent, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
                const int link = ::openat(parent, bytes.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                struct stat st {};
                if (link >= 0 && ::fstat(link, &st) == 0 && S_ISLNK(st.st_mode)) {
                    theirs = st.st_uid != ::geteuid();
                    char target[PATH_MAX + 1];
                    const ssize_t length = theirs ? -1 : ::readlinkat(link, "", target, PATH_MAX);
                    if (length > 0) {
                        target[length] = '\0';
                        // Relative to the folder that holds the link, as the system reads it.
                        fd = ::openat(parent, target, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    }
                } else if (link >= 0) {
                    errno = ENOTDIR;
                }
                const int saved = errno;
                if (link >= 0)
                    ::close(link);
                errno = saved;
            }
            const int saved = errno;
            ::close(parent);
            errno = saved;
        }
    }
    if (theirs) {
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = QStringLiteral("the folder %1 is a link that another user made").arg(path);
        return folder;
    }
    if (fd < 0) {
        if (error)
            *error = errorFor(QStringLiteral("cannot open the folder"), path);
        return folder;
    }
    folder.d = std::make_shared<Handle>();
    folder.d->fd = fd;
    folder.d->path = path;
    return folder;
}

TavFolder TavFolder::openParent(const QString& path, QString& name, QString* error) {
    const QFileInfo info(path);
    name = info.fileName();
    if (!isPlainName(name)) {
        if (error)
            *error = QStringLiteral("%1 names no file").arg(path);
        return TavFolder();
    }
    return open(info.absolutePath(), error);
}

int TavFolder::descriptor() const {
    return d ? d->fd : -1;
}

QString TavFolder::path() const {
    return d ? d->path : QString();
}

QString TavFolder::filePath(const QString& name) const {
    return path() + QLatin1Char('/') + name;
}

TavFolder TavFolder::sub(const QString& name, QString* error) const {
    TavFolder folder;
    if (!d || !isPlainName(name)) {
        if (error)
            *error = QStringLiteral("%1 names no folder").arg(filePath(name));
        return folder;
    }
    const QByteArray bytes = nameBytes(name);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::openat(d->fd, bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            folder.d = std::make_shared<Handle>();
            folder.d->fd = fd;
            folder.d->path = filePath(name);
            return folder;
        }
        if (errno == ENOENT) {
            if (::mkdirat(d->fd, bytes.constData(), 0777) != 0 && errno != EEXIST)
                break;
        } else if (errno == ELOOP || errno == ENOTDIR) {
            // A link or a file where the folder belongs: the name goes, never what it points at.
            if (::unlinkat(d->fd, bytes.constData(), 0) != 0 && errno != ENOENT)
                break;
        } else {
            break;
        }
    }
    if (error)
        *error = errorFor(QStringLiteral("cannot make the folder"), filePath(name));
    return folder;
}

TavFolder TavFolder::existingSub(const QString& name) const {
    TavFolder folder;
    if (!d || !isPlainName(name))
        return folder;
    const int fd =
        ::openat(d->fd, nameBytes(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        folder.d = std::make_shared<Handle>();
        folder.d->fd = fd;
        folder.d->path = filePath(name);
    }
    return folder;
}

int TavFolder::create(const QString& name, QString* error) const {
    if (!d || !isPlainName(name)) {
        if (error)
            *error = QStringLiteral("%1 names no file").arg(filePath(name));
        return -1;
    }
    const QByteArray bytes = nameBytes(name);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd =
            ::openat(d->fd, bytes.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
        struct stat st {};
        if (::fstatat(d->fd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            break;
        }
        if (::unlinkat(d->fd, bytes.constData(), 0) != 0 && errno != ENOENT)
            break;
    }
    if (error)
        *error = errorFor(QStringLiteral("cannot create"), filePath(name));
    return -1;
}

int TavFolder::openExisting(const QString& name, Access access, QString* error) const {
    const int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    if (!d || !isPlainName(name)) {
        if (error)
            *error = QStringLiteral("%1 names no file").arg(filePath(name));
        return -1;
    }
    // Not blocking: a pipe at the name would wait for a writer.
    const int fd = ::openat(d->fd, nameBytes(name).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errorFor(QStringLiteral("cannot open"), filePath(name));
        return -1;
    }
    struct stat st {};
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = lastError();
    else if (!S_ISREG(st.st_mode))
        reason = QStringLiteral("not a regular file");
    else if (st.st_nlink != 1)
        reason = QStringLiteral("the file has another name, outside the folder it may be");
    if (!reason.isEmpty()) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(filePath(name), reason);
        errno = EPERM;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool TavFolder::writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool TavFolder::writeAt(int fd, qint64 offset, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(left), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        offset += written;
        left -= written;
    }
    return true;
}

qint64 TavFolder::readAt(int fd, qint64 offset, char* data, qint64 size) {
    ssize_t got = 0;
    do {
        got = ::pread(fd, data, size_t(size), off_t(offset));
    } while (got < 0 && errno == EINTR);
    return qint64(got);
}

qint64 TavFolder::seek(int fd, qint64 offset, int whence) {
    return qint64(::lseek(fd, off_t(offset), whence));
}

bool TavFolder::resize(int fd, qint64 size) {
    return ::ftruncate(fd, off_t(size)) == 0;
}

qint64 TavFolder::sizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

int TavFolder::duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool TavFolder::close(int fd) {
    return fd >= 0 && ::close(fd) == 0;
}

QString TavFolder::pathTo(int fd) {
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

bool TavFolder::isOtherThanFile(const QString& path) {
    struct stat st {};
    return ::stat(nameBytes(path).constData(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool TavFolder::write(const QString& name, const QByteArray& bytes, QString* error) const {
    const int fd = create(name, error);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes.constData(), bytes.size());
    QString reason = lastError();
    if (::close(fd) != 0 && written) {
        written = false;
        reason = lastError();
    }
    if (!written && error)
        *error = QStringLiteral("cannot write %1: %2").arg(filePath(name), reason);
    return written;
}

bool TavFolder::remove(const QString& name, QString* error) const {
    if (!d || !isPlainName(name))
        return false;
    struct stat st {};
    const QByteArray bytes = nameBytes(name);
    if (::fstatat(d->fd, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return true;
    if (::unlinkat(d->fd, bytes.constData(), 0) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = errorFor(QStringLiteral("cannot remove"), filePath(name));
    return false;
}

bool TavFolder::holds(const QString& name, int fd) const {
    struct stat mine {};
    struct stat there {};
    return d && isPlainName(name) && ::fstat(fd, &mine) == 0 &&
           ::fstatat(d->fd, nameBytes(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool TavFolder::rename(const QString& from, const QString& to, int fd, QString* error) const {
    if (!d || !isPlainName(from) || !isPlainName(to)) {
        if (error)
            *error = QStringLiteral("%1 names no file").arg(filePath(to));
        return false;
    }
    const auto failWith = [&](const QString& reason) {
        if (error)
            *error = QStringLiteral("cannot put %1 in place: %2").arg(filePath(to), reason);
        return false;
    };
    int held = fd;
    if (held < 0) {
        // Whatever stands at from is taken, as long as it is a regular file of one name.
        held = openExisting(from, Access::Read);
        if (held < 0)
            return failWith(QStringLiteral("%1 is not a regular file of its own").arg(from));
    }
    bool ok = holds(from, held);
    QString reason = QStringLiteral("%1 was replaced while it was written").arg(filePath(from));
    if (ok) {
        ok = ::renameat(d->fd, nameBytes(from).constData(), d->fd, nameBytes(to).constData()) == 0;
        if (!ok)
            reason = lastError();
        else if (!holds(to, held)) {
            // Swapped between the look and the rename: what was put there is not ours, and goes.
            ok = false;
            reason = QStringLiteral("%1 was replaced while it was put in place").arg(filePath(from));
            ::unlinkat(d->fd, nameBytes(to).constData(), 0);
        }
    }
    if (held != fd)
        ::close(held);
    return ok || failWith(reason);
}

bool TavFolder::isFile(const QString& name) const {
    struct stat st {};
    return d && isPlainName(name) &&
           ::fstatat(d->fd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
}

bool TavFolder::exists(const QString& name) const {
    struct stat st {};
    return d && isPlainName(name) &&
           ::fstatat(d->fd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

qint64 TavFolder::size(const QString& name) const {
    struct stat st {};
    if (!d || !isPlainName(name) ||
        ::fstatat(d->fd, nameBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

QStringList TavFolder::files(const QStringList& patterns) const {
    QStringList names;
    if (!d)
        return names;
    const int copy = ::openat(d->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    QVector<QRegExp> matchers;
    for (const QString& pattern : patterns)
        matchers.append(QRegExp(pattern, Qt::CaseSensitive, QRegExp::Wildcard));
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isPlainName(name))
            continue;
        struct stat st {};
        if (::fstatat(d->fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        for (const QRegExp& matcher : qAsConst(matchers)) {
            if (matcher.exactMatch(name)) {
                names.append(name);
                break;
            }
        }
    }
    ::closedir(dir);
    names.sort();
    return names;
}

TavReplacement::~TavReplacement() {
    discard();
}

bool TavReplacement::begin(const QString& target, QString* error) {
    discard();
    mTarget = target;
    const auto failWith = [&](const QString& reason) {
        if (error)
            *error = reason;
        discard();
        return false;
    };
    // What the name leads to, links followed: only a regular file may be replaced.
    struct stat existing {};
    const bool exists = ::stat(nameBytes(target).constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return failWith(QStringLiteral("Cannot write %1: it exists and is not a regular file").arg(target));
    // Only the user's own file at the name itself lends its mode: a link or a hard link that another
    // user put there would have the export readable (or writable) by whoever they chose. The
    // set-id bits stay with the file they were given to.
    struct stat standing {};
    const bool lendsMode = exists && ::lstat(nameBytes(target).constData(), &standing) == 0 &&
                           S_ISREG(standing.st_mode) && standing.st_uid == ::geteuid();
    QString reason;
    mFolder = TavFolder::openParent(target, mName, &reason);
    if (!mFolder.isValid())
        return failWith(QStringLiteral("Cannot write %1: %2").arg(target, reason));
    for (int attempt = 0; attempt < kAttempts && mPart < 0; ++attempt) {
        // The target's own name is the file's inside: the folder's is short, so that it fits
        // wherever the target's name does.
        const QString name = QStringLiteral(".tavro-%1.part")
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (::mkdirat(mFolder.descriptor(), nameBytes(name).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        mPartFolder = name;
        mPart = ::openat(mFolder.descriptor(), nameBytes(name).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Locked for as long as it is held: whoever can take the lock of such a folder knows that
        // its writer is gone, and may remove it. Another writer's clean-up may have taken it in the
        // moment before the lock; then the name leads elsewhere, and another is made.
        if (mPart >= 0 && !lockHeld(mFolder.descriptor(), name, mPart)) {
            ::close(mPart);
            mPart = -1;
        }
    }
    if (mPart < 0)
        return failWith(QStringLiteral("Cannot write %1: %2").arg(target, lastErrorText()));
    // Ours alone: a folder that another put at the name in between is not used, nor removed. Its
    // owner tells; its mode would not, on a file system without modes (exFAT, FAT).
    struct stat part {};
    if (::fstat(mPart, &part) != 0 || part.st_uid != ::geteuid()) {
        ::close(mPart);
        mPart = -1;
        return failWith(
            QStringLiteral("Cannot write %1: another user's folder took the place of its own").arg(target));
    }
    mFile = ::openat(mPart, nameBytes(mName).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
    if (mFile < 0) {
        QString reason = lastErrorText();
        // exFAT and FAT answer so for a name that they do not take (a ':', say).
        if (errno == ENOENT)
            reason += QStringLiteral(" (the folder is there: its file system does not take this name)");
        return failWith(QStringLiteral("Cannot write %1: %2").arg(target, reason));
    }
    if (lendsMode && ::fchmod(mFile, standing.st_mode & 0777) != 0)
        return failWith(QStringLiteral("Cannot give %1 the mode of %2: %3")
                            .arg(mFolder.filePath(mPartFolder), target, lastErrorText()));
    return true;
}

bool TavReplacement::commit(QString* error) {
    if (mFile < 0) {
        if (error)
            *error = QStringLiteral("Nothing was written to %1").arg(mTarget);
        return false;
    }
    // The rename replaces the target in one step; the name it takes is in our own folder.
    if (::renameat(mPart, nameBytes(mName).constData(), mFolder.descriptor(), nameBytes(mName).constData()) !=
        0) {
        if (error)
            *error = QStringLiteral("Cannot put %1 in place: %2").arg(mTarget, lastErrorText());
        discard();
        return false;
    }
    ::close(mFile);
    mFile = -1;
    removeFolder();
    return true;
}

void TavReplacement::discard() {
    if (mFile >= 0) {
        ::unlinkat(mPart, nameBytes(mName).constData(), 0);
        ::close(mFile);
        mFile = -1;
    }
    removeFolder();
}

void TavReplacement::removeFolder() {
    if (mPart < 0)
        return;
    // By its name only while the name still leads to it; only an empty folder goes.
    struct stat mine {};
    struct stat there {};
    if (::fstat(mPart, &mine) == 0 &&
        ::fstatat(mFolder.descriptor(), nameBytes(mPartFolder).constData(), &there, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        mine.st_dev == there.st_dev && mine.st_ino == there.st_ino)
        ::unlinkat(mFolder.descriptor(), nameBytes(mPartFolder).constData(), AT_REMOVEDIR);
    ::close(mPart);
    mPart = -1;
}
