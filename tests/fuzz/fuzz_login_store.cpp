// The login-data store: any bytes as its file (or as the older INI file it migrates) read without
// harm, every login entry asked for, and a value written after that read back.
#include "auth/session/TavStorage.h"
#include "auth/session/Token.h"
#include "auth/session/UserInfo.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavFuzz::silenceQtLog();
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("login"));
    const QString binary = path + QStringLiteral(".bin");
    QFile::remove(path);
    QFile::remove(binary);
    const QByteArray bytes = TavFuzz::bytesOf(data, size);
    {
        // An INI file begins with a group; anything else stands for the current binary file.
        QFile file(bytes.startsWith('[') ? path : binary);
        TavFuzz::check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                       "the store's file is written");
    }

    TavStorage storage(path);
    for (const char* name : {"tavAccessToken", "tavRefreshToken", "tavUserAttributes"})
        storage.value(QLatin1String(name));
    for (const char* name : {"tavAccessTokenExpiresAt", "tavRefreshTokenExpiresAt"})
        TavAuth::Token::fromValue(QStringLiteral("token"), storage.value(QLatin1String(name))).isExpired(60);
    TavAuth::UserInfo user;
    user.loadFromJson(
        QJsonDocument::fromJson(storage.value(QStringLiteral("tavUserInfo")).toUtf8()).object());

    const QString probe = QStringLiteral("fuzzProbe");
    storage.setValue(probe, QStringLiteral("written after a damaged file"));
    TavFuzz::check(TavStorage(path).value(probe) == QStringLiteral("written after a damaged file"),
                   "a value saved after loading reads back");
    return 0;
}
