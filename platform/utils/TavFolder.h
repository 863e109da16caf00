#pragma once

#include "platform/utils/TavUtilsExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

/// A folder held open by its descriptor: the one place where the files of a folder that others
/// may write in are made. A name is one component inside the folder, and no link is ever
/// followed at it:
/// - a new file is made where nothing stands, with O_EXCL; whatever stood at the name (a link, a
///   pipe, an earlier file) is removed first, the name itself and never what it points at;
/// - an existing file is opened only when it is a regular file that has no other name (a hard
///   link planted in the folder shares its writes with a file elsewhere);
/// - a file is put in place by renaming within the folder, after checking that the name still
///   holds the file that was written.
/// The folder itself is reached once, by the path its owner gives (links in that path are the
/// owner's); everything below it goes through the descriptor. Copies share the descriptor.
/// Safe to use from any thread.
class TAVUTILS_EXPORT TavFolder {
public:
    /// How an existing file is opened.
    enum class Access { Read, Write, ReadWrite };

    TavFolder() = default;

    /// Opens the folder at path. Links in the path are followed, but for a link at its end that
    /// another user made.
    static TavFolder open(const QString& path, QString* error = nullptr);
    /// The folder of path, and path's last component in name; for callers that hold a path.
    static TavFolder openParent(const QString& path, QString& name, QString* error = nullptr);

    /// The sub-folder name, made when missing; anything else standing at name is removed first.
    TavFolder sub(const QString& name, QString* error = nullptr) const;
    /// The sub-folder name when a folder stands there; invalid otherwise (a link is not followed).
    TavFolder existingSub(const QString& name) const;

    bool isValid() const { return d != nullptr; }
    int descriptor() const;
    /// The path it was opened by, for messages.
    QString path() const;
    QString filePath(const QString& name) const;

    /// A new, empty file at name, open for writing (and reading); the caller owns the descriptor.
    /// -1 with error when it cannot be made.
    int create(const QString& name, QString* error = nullptr) const;
    /// The regular file of one name at name, opened with flags (O_RDONLY, O_RDWR, O_WRONLY);
    /// -1 with error for anything else: a link, a pipe, a file that shares its bytes with another
    /// name, which may lie outside the folder.
    int openExisting(const QString& name, Access access, QString* error = nullptr) const;
    /// Makes name anew holding bytes.
    bool write(const QString& name, const QByteArray& bytes, QString* error = nullptr) const;
    /// Removes what stands at name unless it is a folder; true when nothing but a folder is left.
    bool remove(const QString& name, QString* error = nullptr) const;
    /// Renames from onto to, both in this folder, when from still holds the file open at fd
    /// (-1: whatever it holds). Afterwards to holds that file, or the call failed with error.
    bool rename(const QString& from, const QString& to, int fd = -1, QString* error = nullptr) const;

    /// Whether name is a regular file (a link is not looked through).
    bool isFile(const QString& name) const;
    /// Whether anything stands at name, a dangling link included.
    bool exists(const QString& name) const;
    /// Size of the regular file at name; -1 for anything else.
    qint64 size(const QString& name) const;
    /// Whether name holds the file open at fd.
    bool holds(const QString& name, int fd) const;
    /// Names of the entries that are not folders and match one of the wildcard patterns, sorted.
    QStringList files(const QStringList& patterns) const;

    /// What is done with a descriptor of these files. Each sets errno when it fails.
    /// Writes all of size bytes to fd; false when the file did not take them.
    static bool writeAll(int fd, const char* data, qint64 size);
    /// Writes bytes at offset, leaving fd's position where it was.
    static bool writeAt(int fd, qint64 offset, const QByteArray& bytes);
    /// Reads at most size bytes at offset; the count read, 0 at the end, -1 on failure.
    static qint64 readAt(int fd, qint64 offset, char* data, qint64 size);
    /// Moves fd's position as lseek does (whence SEEK_SET, SEEK_CUR or SEEK_END); -1 on failure.
    static qint64 seek(int fd, qint64 offset, int whence);
    static bool resize(int fd, qint64 size);
    /// The size of the file open at fd; -1 when it cannot be told.
    static qint64 sizeOf(int fd);
    /// A new descriptor of the same open file (close-on-exec); -1 on failure.
    static int duplicate(int fd);
    static bool close(int fd);
    /// A path that leads to the file open at fd, whatever stands at its name now: for a writer
    /// that takes only a path.
    static QString pathTo(int fd);
    /// Whether something that is no regular file stands at path, links followed (a pipe, a
    /// device): a reader would wait on it or misread it.
    static bool isOtherThanFile(const QString& path);
    /// The system's words for errno.
    static QString lastError();

private:
    struct Handle;
    std::shared_ptr<Handle> d;
};

/// A file that takes the place of a target once it is whole. It is written in a folder of its own
/// beside the target (".tavro-<hex>.part", mode 0700), which no other user can enter, and renamed
/// out of it onto the target through that folder's descriptor: the file put in place is the one
/// that was written, whatever others do with the names beside it meanwhile. A target that exists
/// and is no regular file (a pipe, a device, a link to one) is refused; the user's own file at the
/// name lends its permissions, and the umask decides for anything else (a link, another's file).
class TAVUTILS_EXPORT TavReplacement {
public:
    TavReplacement() = default;
    ~TavReplacement();
    TavReplacement(const TavReplacement&) = delete;
    TavReplacement& operator=(const TavReplacement&) = delete;

    /// Makes the file; false with error. Written through descriptor(), which stays ours.
    bool begin(const QString& target, QString* error = nullptr);
    int descriptor() const { return mFile; }
    bool isActive() const { return mFile >= 0; }
    /// Puts the file in place; false with error, after which it is gone.
    bool commit(QString* error = nullptr);
    /// Removes the file, and leaves the target as it was.
    void discard();

private:
    void removeFolder();

    TavFolder mFolder;
    QString mTarget;
    QString mName;
    QString mPartFolder;
    int mPart = -1;
    int mFile = -1;
};
