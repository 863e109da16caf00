#include "platform/codec/TavLeftovers.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const TavLeftovers::kTargetsFile = "targets";

namespace {

/// The longest list of target folders that is read back.
constexpr qint64 kTargetsMaxBytes = 1 << 20;

/// A descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }
    bool isValid() const { return mFd >= 0; }

private:
    int mFd;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The names in the folder open at fd, but "." and "..".
std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

/// Opens name in the folder at dirFd when it is this user's and of the kind asked, a regular file
/// or a folder; a link or anything else is left alone.
int openOwnEntry(int dirFd, const char* name, bool folder) {
    struct stat seen {};
    if (::fstatat(dirFd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || seen.st_uid != ::geteuid())
        return -1;
    if (folder ? !S_ISDIR(seen.st_mode) : !S_ISREG(seen.st_mode))
        return -1;
    const int fd = ::openat(
        dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || !sameFile(seen, opened))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Takes the lock of what fd is open on when no live writer holds it, and checks that name in
/// the folder at dirFd still is that file: only then is it a leftover.
bool lockAbandoned(int dirFd, const char* name, int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false; // held, or a file system without locks, where nothing is known
    struct stat at {};
    struct stat held {};
    return ::fstat(fd, &held) == 0 && ::fstatat(dirFd, name, &at, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(at, held);
}

/// Removes what the folder open at fd holds: files and links as names, folders with their contents.
void emptyFolder(int fd) {
    for (const std::string& name : namesIn(fd)) {
        struct stat seen {};
        if (::fstatat(fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(seen.st_mode)) {
            const Descriptor sub(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (sub.isValid())
                emptyFolder(sub.get());
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

/// The folders that the folder of intermediate files at fd names in its list of targets.
QStringList targetFolders(int fd) {
    const Descriptor list(
        ::openat(fd, TavLeftovers::kTargetsFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat seen {};
    if (!list.isValid() || ::fstat(list.get(), &seen) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_size > kTargetsMaxBytes)
        return {};
    QByteArray bytes(int(seen.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(list.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(int(done));
    QStringList folders;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.isEmpty())
            folders << QFile::decodeName(line);
    }
    folders.removeDuplicates();
    return folders;
}

} // namespace

TavLeftovers::Lock::~Lock() {
    release();
}

void TavLeftovers::Lock::release() {
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
}

bool TavLeftovers::Lock::take(int fd, const QString& path) {
    release();
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return true; // unlocked: it is never taken for a leftover either
    int locked = 0;
    do
        locked = ::flock(held, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(held);
        return true;
    }
    // Another writer's clean-up may have locked and removed it before this lock was taken.
    struct stat mine {};
    struct stat at {};
    if (::fstat(held, &mine) != 0 || ::lstat(QFile::encodeName(path).constData(), &at) != 0 ||
        !sameFile(mine, at)) {
        ::close(held);
        return false;
    }
    mFd = held;
    return true;
}

bool TavLeftovers::Lock::takeFolder(const QString& path) {
    release();
    const Descriptor folder(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder.isValid() && take(folder.get(), path);
}

bool TavLeftovers::isPartName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.tavro-[0-9a-f]{8}\\.part$"));
    return pattern.match(name).hasMatch();
}

int TavLeftovers::removeAbandonedParts(const QString& folder) {
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return 0;
    int removed = 0;
    for (const std::string& name : namesIn(dir.get())) {
        if (!isPartName(QFile::decodeName(name.c_str())))
            continue;
        const Descriptor begun(openOwnEntry(dir.get(), name.c_str(), true));
        if (!begun.isValid() || !lockAbandoned(dir.get(), name.c_str(), begun.get()))
            continue;
        emptyFolder(begun.get());
        if (::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

int TavLeftovers::removeAbandonedFolders(const QString& folder, const QString& prefix) {
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        return 0;
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                     QStringLiteral("[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const std::string& name : namesIn(dir.get())) {
        if (!pattern.match(QFile::decodeName(name.c_str())).hasMatch())
            continue;
        const Descriptor sub(openOwnEntry(dir.get(), name.c_str(), true));
        // Only a folder that holds the list of targets is one whose writer locks it while it lives.
        struct stat list {};
        if (!sub.isValid() ||
            ::fstatat(sub.get(), TavLeftovers::kTargetsFile, &list, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(list.st_mode) || !lockAbandoned(dir.get(), name.c_str(), sub.get()))
            continue;
        for (const QString& targets : targetFolders(sub.get()))
            removeAbandonedParts(targets);
        emptyFolder(sub.get());
        if (::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}
