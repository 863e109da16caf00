#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QObject;
class TavNetworkReply;

/// How long an account request may take in each of its phases.
constexpr int kAuthRequestTimeoutMs = 60000;

using AuthReplyHandler = std::function<void(const QJsonObject& reply)>;
using AuthErrorHandler = std::function<void(const QString& error)>;

/// Posts a JSON object to a named endpoint of the account service, as a child of `owner`, and
/// calls exactly one handler with `owner` as context: `onReply` with the reply read as a JSON
/// object (a body that is none reads as an empty object), or `onError` with the failure text
/// (network failure, time-out, the service's "error" member). Deleting the owner ends the request
/// and neither handler runs, also when the owner goes while the request is being made. A request
/// that cannot be made at all (no such endpoint) calls `onError` on the next turn of the event loop.
TavNetworkReply* postJson(QObject* owner, const QString& endpoint, const QJsonObject& body,
                          AuthReplyHandler onReply, AuthErrorHandler onError,
                          int timeoutMs = kAuthRequestTimeoutMs);

/// A password as it travels: the lower-case hexadecimal SHA-1 of its UTF-8 bytes.
QString passwordDigest(const QString& password);

/// A reply body as a JSON object; empty when the body is not one.
QJsonObject replyObject(const QByteArray& body);
