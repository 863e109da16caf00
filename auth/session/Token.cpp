#include "auth/session/Token.h"

namespace TavAuth {

Token::Token(const QString& value, qint64 expiresAt)
    : mValue(value)
    , mExpiresAt(expiresAt) {}

QDateTime Token::expiresAtDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(mExpiresAt);
}

Token Token::fromJson(const QJsonObject& object) {
    const QJsonValue value = object.value(QLatin1String("value"));
    const QJsonValue expiresAt = object.value(QLatin1String("expiresAt"));
    return Token(value.isString() ? value.toString() : QString(),
                 expiresAt.isDouble() ? qint64(expiresAt.toDouble()) : 0);
}

QJsonObject Token::toJson() const {
    return QJsonObject{{QStringLiteral("value"), mValue}, {QStringLiteral("expiresAt"), double(mExpiresAt)}};
}

Token Token::fromValue(QString value, QString isoText) {
    return Token(value, QDateTime::fromString(isoText, Qt::ISODateWithMs).toMSecsSinceEpoch());
}

bool Token::isExpired(qint64 marginSec) const {
    if (mValue.isEmpty() || mExpiresAt < 1)
        return true;
    const qint64 marginMs = marginSec < 1 ? 0 : marginSec * 1000;
    return QDateTime::currentMSecsSinceEpoch() >= mExpiresAt - marginMs;
}

bool Token::isValid() const {
    return !mValue.isEmpty() && mExpiresAt > 0;
}

void Token::clear() {
    mValue.clear();
    mExpiresAt = 0;
}

} // namespace TavAuth
