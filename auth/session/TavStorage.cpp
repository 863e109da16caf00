#include "auth/session/TavStorage.h"

#include "platform/utils/TavMachineId.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QSysInfo>
#include <QtDebug>
#include <QtEndian>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kIvLength = 16;
constexpr quint32 kNullLength = 0xffffffffu;
// Each record holds at least its two 32-bit lengths.
constexpr qint64 kSmallestRecord = 8;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

QByteArray aesCrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv, bool encrypt) {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) !=
            1 ||
        key.size() != EVP_CIPHER_CTX_key_length(context.get()) ||
        iv.size() != EVP_CIPHER_CTX_iv_length(context.get()))
        throw std::runtime_error("wrong AES cipher parameters");
    if (EVP_CipherInit_ex(context.get(), nullptr, nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()),
                          reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) != 1)
        return QByteArray();
    QByteArray out(data.size() + 32, Qt::Uninitialized);
    int updated = 0;
    int finalLength = 0;
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(context.get(), buffer, &updated,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size()) != 1 ||
        EVP_CipherFinal_ex(context.get(), buffer + updated, &finalLength) != 1)
        return QByteArray();
    out.resize(updated + finalLength);
    return out;
}

/// The name under which the older settings file kept a hashed name: its keys lose leading and
/// trailing slashes, and several slashes in a row become one. A Base64 name may hold any of them.
QString settingsKeyOf(const QString& key) {
    QString kept;
    kept.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (kept.isEmpty() || kept.endsWith(QLatin1Char('/'))))
            continue;
        kept += c;
    }
    if (kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    return kept;
}

QByteArray randomBytes(int n) {
    if (n % 4 != 0)
        throw std::invalid_argument("Length must be a multiple of 4");
    QByteArray bytes(n, Qt::Uninitialized);
    // The IV of CBC must be unpredictable, so it comes from the system's cryptographic source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), n / 4);
    return bytes;
}

/// The name under which an entry is kept: the Base64 of the digest of the name and the key.
QString hashedName(const QString& name, const QByteArray& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8() + key, QCryptographicHash::Sha256).toBase64());
}

/// The id that the key rests on. Qt's comes first, taken as Qt gives it, so that a file written
/// under it keeps its key; Qt reads the D-Bus copy, which minimal systems and containers lack and
/// some images ship blank, and there the system's own id serves (on most systems the two are one
/// file). An id of white space alone is none: every machine with that file would share the key.
/// Empty where the machine has no id, and then nothing may be kept under the key.
QByteArray machineIdForKey() {
    const QByteArray qtId = QSysInfo::machineUniqueId();
    return qtId.trimmed().isEmpty() ? tavMachineId() : qtId;
}

/// Whether the 32-bit length ahead in the stream fits into what is left of the file, so that a
/// damaged length never makes the reader allocate more than the file holds.
bool lengthAheadFits(QIODevice* device) {
    const QByteArray head = device->peek(4);
    if (head.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    return length == kNullLength || qint64(length) <= device->bytesAvailable() - 4;
}

bool readEntries(QDataStream& in, QMap<QString, QByteArray>& entries) {
    QIODevice* device = in.device();
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > device->bytesAvailable() / kSmallestRecord)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray value;
        if (!lengthAheadFits(device))
            return false;
        in >> name;
        if (in.status() != QDataStream::Ok || !lengthAheadFits(device))
            return false;
        in >> value;
        if (in.status() != QDataStream::Ok)
            return false;
        entries.insert(name, value);
    }
    return true;
}

} // namespace

TavStorage::TavStorage(const QString& path) {
    const QFileInfo old(path);
    qInfo().noquote() << "storage file path:" << path;
    if (old.exists())
        qInfo().noquote() << "storage file last modified:" << old.lastModified().toString(Qt::ISODate);
    else
        qInfo() << "storage file does not exist.";

    mFilePath = path + QStringLiteral(".bin");
    const QByteArray id = machineIdForKey();
    if (id.isEmpty()) {
        mKeptOnDisk = false;
        mKey = randomBytes(32);
        qWarning().noquote() << "This machine has no id to derive the login-data key from: the login is kept"
                             << "in memory only and ends with the program; nothing is read from or written to"
                             << mFilePath;
        return;
    }
    mKey = QCryptographicHash::hash(id, QCryptographicHash::Sha256);

    const bool haveBin = QFileInfo::exists(mFilePath);
    if (haveBin) {
        if (!load())
            qWarning().noquote() << "Failed to load settings from file:" << mFilePath;
    } else if (old.exists()) {
        migrate(path);
    }
}

void TavStorage::migrate(const QString& oldPath) {
    {
        QSettings settings(oldPath, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("0"));
        // allKeys(), not childKeys(): hashed names are Base64 and may hold a "/".
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys) {
            const QByteArray sealed = QByteArray::fromBase64(settings.value(key).toString().toUtf8());
            QString text;
            try {
                text = QString::fromUtf8(decryptWithIv(sealed));
            } catch (const std::exception&) {
                text.clear();
            }
            mEntries.insert(key, encryptWithIv(text.toUtf8()));
        }
        settings.endGroup();
    }
    if (save())
        QFile::remove(oldPath);
    else
        qWarning().noquote() << "Failed to save settings to new format file:" << mFilePath;
}

bool TavStorage::load() {
    QMap<QString, QByteArray> read;
    const bool loaded = readFile(read);
    mEntries = read;
    return loaded;
}

bool TavStorage::reload() {
    QMap<QString, QByteArray> read;
    if (!mKeptOnDisk || !QFileInfo::exists(mFilePath) || !readFile(read))
        return false;
    mEntries = read;
    return true;
}

bool TavStorage::readFile(QMap<QString, QByteArray>& entries) const {
    QFile file(mFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot open file for reading:" << mFilePath << file.errorString();
        return false;
    }
    QDataStream in(&file);
    if (!readEntries(in, entries) || in.status() != QDataStream::Ok) {
        entries.clear();
        qWarning().noquote() << "Error reading data from file:" << mFilePath;
        return false;
    }
    return true;
}

bool TavStorage::save() {
    return !mKeptOnDisk || writeFile(mEntries);
}

bool TavStorage::writeFile(const QMap<QString, QByteArray>& entries) const {
    const QFileInfo info(mFilePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qWarning().noquote() << "Cannot create directory for file:" << mFilePath;
        return false;
    }
    // The new content goes to a temporary file that replaces the old one in one step, so that a
    // crash or a full disk leaves the previous login in place.
    QSaveFile file(mFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "Cannot open file for writing:" << mFilePath << file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&file);
    out << entries;
    // commit() does not see a failure of the last buffered bytes (a full disk): a 0-byte file
    // would take the old one's place. flush() does.
    if (out.status() != QDataStream::Ok || !file.flush() || !file.commit()) {
        file.cancelWriting();
        qWarning().noquote() << "Error writing data to file:" << mFilePath;
        return false;
    }
    return true;
}

QString TavStorage::value(const QString& name) const {
    const QString key = hashKey(name);
    auto found = mEntries.constFind(key);
    // A value migrated from the older file may be under the form that that file gave its name.
    if (found == mEntries.constEnd())
        found = mEntries.constFind(settingsKeyOf(key));
    if (found == mEntries.constEnd())
        return QString();
    try {
        return QString::fromUtf8(decryptWithIv(*found));
    } catch (const std::exception&) {
        return QString();
    }
}

void TavStorage::setValue(const QString& name, const QString& text) {
    const QString key = hashKey(name);
    if (settingsKeyOf(key) != key)
        mEntries.remove(settingsKeyOf(key));
    mEntries.insert(key, encryptWithIv(text.toUtf8()));
    if (!save())
        qWarning().noquote() << "Failed to save settings after writing key:" << name;
}

void TavStorage::remove(const QString& name) {
    const QString key = hashKey(name);
    mEntries.remove(key);
    mEntries.remove(settingsKeyOf(key));
    if (!save())
        qWarning().noquote() << "Failed to save settings after removing key:" << name;
}

void TavStorage::removeAll(const QStringList& names) {
    QStringList keys;
    for (const QString& name : names)
        keys << hashKey(name) << settingsKeyOf(hashKey(name));
    eraseAndSave(keys, names);
}

void TavStorage::removeEmptyIdCopies(const QStringList& names) {
    // Without an id the file is none of this store's, but an earlier version may have written it
    // under the empty id's key all the same: it is read only to take those records out.
    QMap<QString, QByteArray> fileEntries;
    if (!mKeptOnDisk && (!QFileInfo::exists(mFilePath) || !readFile(fileEntries)))
        return;
    QMap<QString, QByteArray>& entries = mKeptOnDisk ? mEntries : fileEntries;
    // Earlier versions also took a D-Bus file of white space alone, as Qt reads it, for an id.
    QList<QByteArray> blankIds{QByteArray()};
    const QByteArray qtId = QSysInfo::machineUniqueId();
    if (!qtId.isEmpty() && qtId.trimmed().isEmpty())
        blankIds.append(qtId);
    int erased = 0;
    for (const QByteArray& id : qAsConst(blankIds)) {
        const QByteArray blankIdKey = QCryptographicHash::hash(id, QCryptographicHash::Sha256);
        for (const QString& name : names) {
            const QString key = hashedName(name, blankIdKey);
            erased += entries.remove(key);
            erased += entries.remove(settingsKeyOf(key));
        }
    }
    if (erased == 0)
        return;
    qWarning().noquote() << "Removing login values kept under the key of a blank machine id from"
                         << mFilePath;
    if (!writeFile(entries)) {
        entries.clear();
        removeFileAfterFailedSave(names);
    }
}

void TavStorage::eraseAndSave(const QStringList& hashedNames, const QStringList& names) {
    for (const QString& key : hashedNames)
        mEntries.remove(key);
    if (!save()) {
        mEntries.clear();
        removeFileAfterFailedSave(names);
    }
}

void TavStorage::removeFileAfterFailedSave(const QStringList& names) const {
    // The old file still holds the names; without it they are gone for good.
    qWarning().noquote() << "Failed to save settings after removing keys:" << names.join(QStringLiteral(", "))
                         << "- removing" << mFilePath;
    if (QFile::exists(mFilePath) && !QFile::remove(mFilePath))
        qWarning().noquote() << "Cannot remove file:" << mFilePath;
}

QByteArray TavStorage::encryptWithIv(const QByteArray& bytes) const {
    const QByteArray iv = randomBytes(kIvLength);
    return aesCrypt(bytes, mKey, iv, true) + iv;
}

QByteArray TavStorage::decryptWithIv(const QByteArray& bytes) const {
    if (bytes.size() < kIvLength)
        return QByteArray();
    return aesCrypt(bytes.left(bytes.size() - kIvLength), mKey, bytes.right(kIvLength), false);
}

QString TavStorage::hashKey(const QString& name) const {
    return hashedName(name, mKey);
}
