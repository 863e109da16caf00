#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

/// An encrypted key/value file: every value is AES-256-CBC under a key derived from this
/// machine, stored under a hashed name, and the whole map is written again on every change.
/// GUI thread only; no other process is expected to write the file.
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

    bool load();
    /// Replaces the file in one step, readable and writable by its owner only.
    bool save();

    QString filePath() const { return mFilePath; }

private:
    QByteArray encryptWithIv(const QByteArray& bytes) const;
    QByteArray decryptWithIv(const QByteArray& bytes) const;
    QString hashKey(const QString& name) const;
    void migrate(const QString& oldPath);

    QByteArray mKey;
    QString mFilePath;
    QMap<QString, QByteArray> mEntries;
};
