#include "tests/support/TavScriptedHttpServer.h"

#include <QSslSocket>

namespace TavTest {

ScriptedHttpServer::ScriptedHttpServer()
    : script([](const Request&) { return Answer(); }) {}

ScriptedHttpServer::~ScriptedHttpServer() {
    for (const QPointer<QTcpSocket>& socket : mSockets)
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
}

bool ScriptedHttpServer::start() {
    return listen(QHostAddress::LocalHost, 0);
}

void ScriptedHttpServer::useTls(const QSslCertificate& certificate, const QSslKey& key) {
    mTls = true;
    mCertificate = certificate;
    mKey = key;
}

QUrl ScriptedHttpServer::url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(mTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort()));
}

void ScriptedHttpServer::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = nullptr;
    if (mTls) {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        tls->setLocalCertificate(mCertificate);
        tls->setPrivateKey(mKey);
        tls->startServerEncryption();
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    mSockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        ++mClosedByClient;
        mBuffers.remove(socket);
        socket->deleteLater();
        emit connectionClosed();
    });
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = mBuffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const int length = request.header("content-length").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        requests.append(request);
        const Answer scripted = script(request);
        emit requestReceived();
        switch (scripted.action) {
        case Action::Reply:
            answer(socket, scripted.body, scripted.status);
            break;
        case Action::Stall:
            break;
        case Action::Cut:
            socket->abort();
            return;
        case Action::Noise:
            static const char noise[] = "\x16\x03\x01"
                                        "garbage\0\xff\xfe not http at all\r\n\r\n";
            socket->write(noise, sizeof(noise) - 1);
            socket->disconnectFromHost();
            return;
        case Action::Hold:
            mHeld.append(socket);
            break;
        }
    }
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const QByteArray& body, int status) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Failed") + "\r\n";
    head +=
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
}

bool ScriptedHttpServer::releaseHeld(const QByteArray& body, int status) {
    while (!mHeld.isEmpty()) {
        QPointer<QTcpSocket> socket = mHeld.takeFirst();
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            answer(socket, body, status);
            return true;
        }
    }
    return false;
}

int ScriptedHttpServer::heldCount() const {
    int count = 0;
    for (const QPointer<QTcpSocket>& socket : mHeld)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    return count;
}

QString refusingUrl() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return QString();
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

} // namespace TavTest
