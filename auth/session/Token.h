#pragma once

#include "auth/TavAuthExport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace TavAuth {

/// A token text with its expiry in milliseconds since the epoch (0 or less: none).
class TAVAUTH_EXPORT Token {
public:
    Token() = default;
    Token(const QString& value, qint64 expiresAt);

    QString value() const { return mValue; }
    qint64 expiresAt() const { return mExpiresAt; }
    /// The expiry in local time.
    QDateTime expiresAtDateTime() const;

    /// "value" when a JSON string, "expiresAt" when a JSON number of milliseconds (truncated); anything
    /// else, a number beyond qint64 included, is ignored.
    static Token fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    /// The token with the expiry of an ISO 8601 text with milliseconds, as the service gives it.
    static Token fromValue(QString value, QString isoText);

    /// True without a value or expiry, or from `marginSec` seconds before the expiry on (a margin
    /// below 1 counts as none).
    bool isExpired(qint64 marginSec) const;
    bool isValid() const;
    void clear();

private:
    QString mValue;
    qint64 mExpiresAt = 0;
};

} // namespace TavAuth
