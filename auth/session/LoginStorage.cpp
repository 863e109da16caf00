/*
 * Maps the login onto six named text entries of a TavStorage, with expiry times as ISO text and
 * the profile as JSON. Getters read the entries held in memory, each setter call saves the store,
 * and reloadLoginOf() brings in what another process wrote. loginStorage() owns the current store
 * and replaces it when the configured path changes, so callers ask for it each time instead of
 * keeping the pointer.
 */
#include "auth/session/LoginStorage.h"

#include "auth/session/AuthConfig.h"
#include "auth/session/TavStorage.h"

#include <QJsonDocument>
#include <QtDebug>

namespace TavAuth {

namespace {

const QString kAccessToken = QStringLiteral("tavAccessToken");
const QString kAccessTokenExpiresAt = QStringLiteral("tavAccessTokenExpiresAt");
const QString kRefreshToken = QStringLiteral("tavRefreshToken");
const QString kRefreshTokenExpiresAt = QStringLiteral("tavRefreshTokenExpiresAt");
const QString kUserInfo = QStringLiteral("tavUserInfo");
const QString kUserAttributes = QStringLiteral("tavUserAttributes");

// Shared by the constructor's clean-up and clear(); a login entry left out of this list would
// survive both.
QStringList loginNames() {
    return {kAccessToken, kAccessTokenExpiresAt, kRefreshToken, kRefreshTokenExpiresAt,
            kUserInfo,    kUserAttributes};
}

} // namespace

LoginStorage::LoginStorage(const QString& path)
    : mPath(path)
    , mStorage(std::make_unique<TavStorage>(path)) {
    mStorage->removeEmptyIdCopies(loginNames());
}

LoginStorage::~LoginStorage() = default;

QString LoginStorage::accessToken() const {
    return mStorage->value(kAccessToken);
}

QDateTime LoginStorage::accessTokenExpiresAt() const {
    return QDateTime::fromString(mStorage->value(kAccessTokenExpiresAt), Qt::ISODate);
}

QString LoginStorage::refreshToken() const {
    return mStorage->value(kRefreshToken);
}

QDateTime LoginStorage::refreshTokenExpiresAt() const {
    return QDateTime::fromString(mStorage->value(kRefreshTokenExpiresAt), Qt::ISODate);
}

bool LoginStorage::isRefreshTokenExpired() const {
    const QString text = mStorage->value(kRefreshTokenExpiresAt);
    if (text.isEmpty())
        return true;
    return QDateTime::fromString(text, Qt::ISODate) < QDateTime::currentDateTime();
}

void LoginStorage::saveAccessToken(const Token& token) {
    mStorage->setValue(kAccessToken, token.value());
    // Qt::ISODate keeps whole seconds: an expiry of 12:00:05.900 reads back as 12:00:05, slightly
    // early and never late.
    mStorage->setValue(kAccessTokenExpiresAt, token.expiresAtDateTime().toString(Qt::ISODate));
}

void LoginStorage::saveRefreshToken(const Token& token) {
    mStorage->setValue(kRefreshToken, token.value());
    mStorage->setValue(kRefreshTokenExpiresAt, token.expiresAtDateTime().toString(Qt::ISODate));
}

void LoginStorage::saveUserInfo(const QJsonObject& object) {
    mStorage->setValue(kUserInfo, QString::fromUtf8(QJsonDocument(object).toJson()));
}

QJsonObject LoginStorage::userInfo() const {
    return QJsonDocument::fromJson(mStorage->value(kUserInfo).toUtf8()).object();
}

bool LoginStorage::reloadLoginOf(const QString& userId, bool* renewed) {
    // Taken before reload() replaces the entries that both getters read from.
    const QStringList held{accessToken(), refreshToken()};
    const bool read = mStorage->reload();
    // Another user's tokens in the file set this too; Application::keepsStoredLogin() resets it in
    // that case.
    if (renewed)
        *renewed = read && QStringList{accessToken(), refreshToken()} != held;
    // A failed read leaves the entries in memory as they were and counts as still holding the
    // login, so a missing or damaged file signs nobody out.
    return !read || userInfo().value(QLatin1String("userId")).toString() == userId;
}

void LoginStorage::clear() {
    // One save, so that there is no file in between that holds part of the login.
    mStorage->removeAll(loginNames());
}

LoginStorage* loginStorage() {
    static LoginStorage* current = nullptr;
    const QString path = config().loginDataDir + QLatin1Char('/') + config().storageName;
    // The path joins folder and file name, so a change of region or of either setting can end up
    // here. Pointers returned earlier are invalid after the delete.
    if (current && current->path() != path) {
        qInfo("TavStorage file path changed, recreate TavStorage instance");
        delete current;
        current = nullptr;
    }
    if (!current)
        current = new LoginStorage(path);
    return current;
}

} // namespace TavAuth
