#pragma once

#include "network/TavNetworkExport.h"

#include <QMap>
#include <QObject>
#include <QUrlQuery>

#include <functional>

class QNetworkReply;
class QTimer;
class TavNetworkInterfaceFetchJWT;

/// One request in flight, made by TavNetwork::get or post as a child of the caller's context
/// object. It starts on the next event-loop turn, so signals connected right after get/post are
/// never missed. It runs the optional token step, sends the request with the "user-agent" and
/// "x-hash" headers, guards each phase with the time-out, emits exactly one of replyFinished and
/// replyError and then deletes itself. Aborted, or with its parent destroyed, it emits nothing.
class TAVNETWORK_EXPORT TavNetworkReply : public QObject {
    Q_OBJECT
public:
    struct RequestParams {
        QString url;     ///< variables already expanded
        QString method;  ///< "GET" or "POST"
        QUrlQuery query; ///< when not empty, replaces the query of `url`
        QByteArray body;
        bool requiresJwt = false;
        int timeoutMs = 30000; ///< of each phase
        QMap<QString, QString> headers;
        std::function<QString(QString&)> errorHandler;
    };

    /// The largest reply body taken, far more than a JSON reply of the service needs. A longer one
    /// is a failure, reported by replyError as soon as its length is known or its bytes pass the
    /// limit, and its transfer stops there.
    static constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

    /// Ends the request without a signal, in any phase; the object deletes itself later.
    void abortAndDeleteLater();

    /// The request whose failure text its endpoint's error handler is rewriting right now, else
    /// null: the handler learns from it which request failed.
    static TavNetworkReply* inErrorHandler();

signals:
    void replyFinished(const QByteArray& responseData);
    void replyError(const QString& errorString);

private:
    friend class TavNetwork;
    TavNetworkReply(RequestParams params, QObject* parent);
    ~TavNetworkReply() override;

    void startJwtRequest();
    void startRequest();
    void onJwtFetched(const QString& jwt);
    void onJwtFetchFailed(const QString& reason);
    void onNetworkReplyFinished();
    void onTimeout();

    void releaseTransfer();
    void releaseFetcher();
    /// Emits the one result signal unless the request has ended already, then schedules deletion.
    void finishWithError(const QString& text, bool throughHandler);
    void finishWithBody(const QByteArray& body);

    RequestParams params;
    QNetworkReply* networkReply = nullptr;
    TavNetworkInterfaceFetchJWT* jwtFetcher = nullptr;
    QTimer* timeoutTimer;
    bool mEnded = false;
};
