#include "tests/auth/ScriptedService.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

ScriptedService::Reply ScriptedService::Reply::json(const QJsonObject& object) {
    return {Json, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}
ScriptedService::Reply ScriptedService::Reply::raw(const QByteArray& bytes) {
    return {Raw, bytes};
}
ScriptedService::Reply ScriptedService::Reply::stall() {
    return {Stall, {}};
}
ScriptedService::Reply ScriptedService::Reply::close() {
    return {Close, {}};
}

ScriptedService::ScriptedService(QObject* parent)
    : QObject(parent)
    , mServer(new QTcpServer(this)) {
    mServer->listen(QHostAddress::LocalHost, 0);
    connect(mServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = mServer->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                mBuffers.remove(socket);
                mStalled.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
}

ScriptedService::~ScriptedService() = default;

QString ScriptedService::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(mServer->serverPort());
}

void ScriptedService::script(const QString& path, const Reply& reply) {
    mScript.insert(path, reply);
}

QList<QJsonObject> ScriptedService::bodiesOf(const QString& path) const {
    QList<QJsonObject> bodies;
    for (const Request& request : mRequests) {
        if (request.path == path)
            bodies << request.body;
    }
    return bodies;
}

void ScriptedService::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = mBuffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    int length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer.size() < headerEnd + 4 + length)
        return;
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    QString path = QString::fromUtf8(requestLine.value(1));
    path.remove(QRegularExpression(QStringLiteral("^/auth3")));
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    mRequests.append({path, QJsonDocument::fromJson(body).object()});

    const Reply reply = mScript.value(path, Reply::json({{"state", 0}}));
    switch (reply.kind) {
    case Reply::Stall:
        mStalled.append(socket);
        ++mStalledTotal;
        return;
    case Reply::Close:
        socket->abort();
        return;
    case Reply::Json:
    case Reply::Raw:
        break;
    }
    const QByteArray type = reply.kind == Reply::Json ? "application/json" : "text/html";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                  QByteArray::number(reply.body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + reply.body);
}
