#include "auth/common/AuthRequest.h"

#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

QJsonObject replyObject(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

QString passwordDigest(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

TavNetworkReply* postJson(QObject* owner, const QString& endpoint, const QJsonObject& body,
                          AuthReplyHandler onReply, AuthErrorHandler onError, int timeoutMs) {
    TavNetwork::PostParams params;
    params.url = endpoint;
    params.body = QJsonDocument(body).toJson();
    params.timeoutMs = timeoutMs;
    // The box about an unregistered URL variable may see the owner go: then nobody waits for an answer.
    const QPointer<QObject> context(owner);
    TavNetworkReply* reply = TavNetwork::instance()->post(params, owner);
    if (!context)
        return nullptr;
    if (!reply) {
        QTimer::singleShot(0, owner, [onError = std::move(onError)] {
            onError(QCoreApplication::translate("AuthRequest",
                                                "The service cannot be reached. Please try again."));
        });
        return nullptr;
    }
    QObject::connect(reply, &TavNetworkReply::replyFinished, owner,
                     [onReply = std::move(onReply)](const QByteArray& data) { onReply(replyObject(data)); });
    QObject::connect(reply, &TavNetworkReply::replyError, owner,
                     [onError = std::move(onError)](const QString& text) { onError(text); });
    return reply;
}
