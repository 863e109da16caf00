#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

/// An encrypted key/value file: every value is AES-256-CBC under a key derived from this
/// machine's id, stored under a hashed name, and the whole map is written again on every change.
/// On a machine without an id the values stay in memory, under a key of this run, and the file is
/// neither read for them nor written with them. GUI thread only. Another process may write the file
/// too (a second run of the host, a command at a terminal): reload() reads what it wrote.
///
/// Exported for the library's own tests; not part of the installed interface.
class TavStorage {
public:
    /// Opens `path` + ".bin", or migrates the older INI file at `path` when only that exists.
    explicit TavStorage(const QString& path);

    /// The decrypted text; empty when absent or when it does not decrypt.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& text);
    void remove(const QString& name);
    /// Erases the names in one save. Where that save fails the file is removed, and all that it
    /// held with it: no name comes back at the next start.
    void removeAll(const QStringList& names);
    /// Erases the names as they were kept under the key of an empty machine id, or of a D-Bus id
    /// of white space alone, which every copy of the file opens (earlier versions used them where
    /// the D-Bus id was missing or blank), in one save as removeAll() does. Nothing happens when
    /// there are none. On a machine without an id too, where the file is touched for this alone.
    void removeEmptyIdCopies(const QStringList& names);

    bool load();
    /// Reads the file again, for what another process wrote since. False, keeping what was held,
    /// where the file cannot be read and on a machine without an id.
    bool reload();
    /// Replaces the file in one step, readable and writable by its owner only.
    bool save();
    /// False on a machine without an id, where nothing goes to the file.
    bool isKeptOnDisk() const { return mKeptOnDisk; }

    QString filePath() const { return mFilePath; }

private:
    QByteArray encryptWithIv(const QByteArray& bytes) const;
    QByteArray decryptWithIv(const QByteArray& bytes) const;
    QString hashKey(const QString& name) const;
    void migrate(const QString& oldPath);
    void eraseAndSave(const QStringList& hashedNames, const QStringList& names);
    void removeFileAfterFailedSave(const QStringList& names) const;
    bool readFile(QMap<QString, QByteArray>& entries) const;
    bool writeFile(const QMap<QString, QByteArray>& entries) const;

    QByteArray mKey;
    bool mKeptOnDisk = true;
    QString mFilePath;
    QMap<QString, QByteArray> mEntries;
};
