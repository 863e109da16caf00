#include "auth/session/Token.h"

#include "auth/session/JsonMilliseconds.h"

namespace TavAuth {

namespace {
// 2^63: the first double past qint64 on either side (-2^63 itself still fits).
constexpr double kQint64Limit = 9223372036854775808.0;
} // namespace

std::optional<qint64> millisecondsFromJson(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= -kQint64Limit && number < kQint64Limit))
        return std::nullopt;
    return qint64(number);
}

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
                 millisecondsFromJson(expiresAt).value_or(0));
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
