#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace TavTest {
class ScriptedHttpServer;
}

/// The account service as a test scripts it, path by path, on the shared scripted HTTP server:
/// replies the real service would never give (noise, a missing member, a stall, a cut
/// connection). Requests are recorded for the test to look at.
class ScriptedService : public QObject {
    Q_OBJECT
public:
    /// What one path answers.
    struct Reply {
        enum Kind { Json, Raw, Stall, Close };
        Kind kind = Json;
        QByteArray body;
        static Reply json(const QJsonObject& object);
        static Reply raw(const QByteArray& bytes);
        static Reply stall();
        static Reply close();
    };
    struct Request {
        QString path;
        QJsonObject body;
    };

    explicit ScriptedService(QObject* parent = nullptr);
    ~ScriptedService() override;

    /// The address that "{API_ENDPOINT}" stands for.
    QString endpoint() const;
    /// The path below "/auth3" ("/login/password") answers with this from now on.
    void script(const QString& path, const Reply& reply);
    QList<Request> requests() const { return mRequests; }
    /// The requests made to one path, oldest first.
    QList<QJsonObject> bodiesOf(const QString& path) const;
    /// Connections that wait for an answer that never comes.
    int stalled() const;
    /// Requests that were ever left without an answer.
    int stalledTotal() const { return mStalledTotal; }

private:
    TavTest::ScriptedHttpServer* mServer;
    QHash<QString, Reply> mScript;
    QList<Request> mRequests;
    int mStalledTotal = 0;
};
