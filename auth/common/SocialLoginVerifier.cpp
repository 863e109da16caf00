#include "auth/common/SocialLoginVerifier.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>
#include <QtEndian>

QString socialLoginChallenge(const QString& verifier, qint64 msecsSinceEpoch) {
    QByteArray bytes = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    char time[8];
    qToLittleEndian<qint64>(msecsSinceEpoch, time);
    bytes.append(time, sizeof time);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding)).remove(QLatin1Char('='));
}

QPair<QString, QString> createSocialLoginVerifier() {
    const QString verifier =
        QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    return {verifier, socialLoginChallenge(verifier, QDateTime::currentMSecsSinceEpoch())};
}
