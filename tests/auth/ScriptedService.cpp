/*
 * Answers HTTP requests from a table that maps paths to replies. The server's callback strips the
 * service prefix, records the request, looks up the reply and turns it into a body, a held
 * connection or a cut one. The table is read on each request, so a test can change a reply between
 * two requests.
 */
#include "tests/auth/ScriptedService.h"

#include "tests/support/TavScriptedHttpServer.h"

#include <QJsonDocument>

namespace {
const QByteArray kServicePrefix = "/auth3";
}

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
    , mServer(new TavTest::ScriptedHttpServer) {
    // The server is a child of this object and is deleted with it, so the destructor needs no
    // code.
    mServer->setParent(this);
    mServer->start();
    using Server = TavTest::ScriptedHttpServer;
    mServer->script = [this](const Server::Request& request) {
        // "/auth3/login/password" is looked up and recorded as "/login/password"; a target without
        // the prefix stays as it is.
        QByteArray target = request.target;
        if (target.startsWith(kServicePrefix))
            target.remove(0, kServicePrefix.size());
        const QString path = QString::fromUtf8(target);
        // Recorded before the reply is chosen, so stalled and cut requests are listed too. A body
        // that is not a JSON object is recorded as an empty object.
        mRequests.append({path, QJsonDocument::fromJson(request.body).object()});

        // A path without a script gets a state of 0.
        const Reply reply = mScript.value(path, Reply::json({{"state", 0}}));
        Server::Answer answer;
        switch (reply.kind) {
        case Reply::Stall:
            // Held and never released: the connection waits until the client gives up.
            ++mStalledTotal;
            answer.action = Server::Action::Hold;
            break;
        case Reply::Close:
            answer.action = Server::Action::Cut;
            break;
        case Reply::Json:
        case Reply::Raw:
            answer.body = reply.body;
            break;
        }
        return answer;
    };
}

ScriptedService::~ScriptedService() = default;

QString ScriptedService::endpoint() const {
    return mServer->url().toString();
}

void ScriptedService::script(const QString& path, const Reply& reply) {
    mScript.insert(path, reply);
}

int ScriptedService::stalled() const {
    // Comes from the server, unlike mStalledTotal, which the callback counts up and nothing
    // lowers.
    return mServer->heldCount();
}

QList<QJsonObject> ScriptedService::bodiesOf(const QString& path) const {
    QList<QJsonObject> bodies;
    for (const Request& request : mRequests) {
        if (request.path == path)
            bodies << request.body;
    }
    return bodies;
}
