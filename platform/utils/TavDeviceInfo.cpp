/*
 * Derives the device id by hashing the machine id, or a random seed kept in LocalStorage when that
 * is empty, once per process.
 */
#include "platform/utils/TavDeviceInfo.h"

#include "platform/utils/TavLocalStorage.h"
#include "platform/utils/TavMachineId.h"

#include <QCryptographicHash>
#include <QUuid>

TavDeviceInfo* TavDeviceInfo::instance() {
    static TavDeviceInfo info;
    return &info;
}

QString TavDeviceInfo::devID() const {
    static const QString id = [] {
        QByteArray seed = tavMachineId();
        if (seed.isEmpty()) {
            const QString key = QStringLiteral("Tavro/deviceSeed");
            seed = LocalStorage.get(key).toByteArray();
            if (seed.isEmpty()) {
                // The seed has to outlast the process: a new one on the next run would give the
                // device another id.
                seed = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
                LocalStorage.set(key, seed);
                LocalStorage.save();
            }
        }
        // Hashed with the program's name, so the id says nothing of the machine id itself.
        const QByteArray digest =
            QCryptographicHash::hash("Tavro device\n" + seed, QCryptographicHash::Sha256);
        // SHA-256 gives 64 hexadecimal digits; the first 32 (128 bits) are kept.
        return QString::fromLatin1(digest.toHex().left(32));
    }();
    return id;
}
