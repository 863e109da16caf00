#pragma once

#include "auth/session/Token.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>

class TavStorage;

namespace TavAuth {

/// Typed access to the login entries of the current region's login-data file.
class LoginStorage {
public:
    explicit LoginStorage(const QString& path);
    ~LoginStorage();

    const QString& path() const { return mPath; }

    QString accessToken() const;
    QDateTime accessTokenExpiresAt() const;
    QString refreshToken() const;
    QDateTime refreshTokenExpiresAt() const;
    /// True when no refresh expiry is stored, or when it lies in the past.
    bool isRefreshTokenExpired() const;

    void saveAccessToken(const Token& token);
    void saveRefreshToken(const Token& token);
    void saveUserInfo(const QJsonObject& object);
    QJsonObject userInfo() const;
    /// Reads the file again, for what another process (a second run of the host, a command at a
    /// terminal) stored since. True while it holds the login of `userId`, and when it cannot be
    /// read; `renewed` tells whether its tokens are others than those held before.
    bool reloadLoginOf(const QString& userId, bool* renewed = nullptr);
    /// Removes the six login entries in one save; where that fails, the file goes.
    void clear();

private:
    QString mPath;
    std::unique_ptr<TavStorage> mStorage;
};

/// The store of the current region's configuration, made anew when that path changes.
LoginStorage* loginStorage();

} // namespace TavAuth
