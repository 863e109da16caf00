#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace TavTest {

/// An HTTP/1.1 server on 127.0.0.1 that answers as each test scripts it, also in the ways a real
/// service would not: it may stall, cut the connection, answer with noise or hold a reply back.
/// With a certificate and key it speaks TLS.
class ScriptedHttpServer : public QTcpServer {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; ///< names in lower case
        QByteArray body;
        QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
    };

    enum class Action { Reply, Stall, Cut, Noise, Hold };

    struct Answer {
        Action action = Action::Reply;
        QByteArray body = "{}";
        int status = 200;
    };

    ScriptedHttpServer();
    ~ScriptedHttpServer() override;

    /// Listens on a free port of 127.0.0.1.
    bool start();
    void useTls(const QSslCertificate& certificate, const QSslKey& key);
    /// "http://127.0.0.1:PORT" (or https).
    QUrl url() const;

    /// Decides each answer; by default every request gets "{}".
    std::function<Answer(const Request&)> script;
    QList<Request> requests;

    /// Answers the oldest request that was held back; false when none waits.
    bool releaseHeld(const QByteArray& body, int status = 200);
    int heldCount() const;
    /// Connections that the client closed.
    int closedByClient() const { return mClosedByClient; }

signals:
    void requestReceived();
    void connectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& body, int status);

    bool mTls = false;
    QSslCertificate mCertificate;
    QSslKey mKey;
    QMap<QTcpSocket*, QByteArray> mBuffers;
    QList<QPointer<QTcpSocket>> mHeld;
    QList<QPointer<QTcpSocket>> mSockets;
    int mClosedByClient = 0;
};

/// A URL of 127.0.0.1 where nothing listens: the port was free a moment ago. Empty when no port
/// could be had.
QString refusingUrl();

} // namespace TavTest
