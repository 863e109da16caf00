#include "auth/session/AccessTokenManage.h"

#include "auth/session/Application.h"
#include "auth/session/LoginStorage.h"
#include "auth/session/OsInfo.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QVariant>
#include <QtDebug>

namespace TavAuth {

namespace {

// The access token is refreshed once it has less than ten minutes left; the refresh token is used
// only while it has more.
constexpr qint64 kTokenMarginSec = 600;
constexpr int kRefreshTimeoutMs = 60000;
const char kRunOutMessage[] = QT_TRANSLATE_NOOP("QObject", "Your sign-in has expired. Please log in again.");
/// The property of a request object that names the login its token is of.
const char kLoginProperty[] = "tavAuthLogin";

} // namespace

AccessTokenManage* AccessTokenManage::instance() {
    // Never deleted: its refresh request may still run while the process ends.
    static AccessTokenManage* const manager = new AccessTokenManage();
    return manager;
}

void AccessTokenManage::fetch(TavNetworkInterfaceFetchJWT* fetcher) {
    Application* app = Application::instance();
    const Token access = app->getAccessToken();
    if (!access.isExpired(kTokenMarginSec)) {
        answer(fetcher, access.value(), app->loginGeneration());
        return;
    }
    if (!waitingFetchers.contains(fetcher)) {
        waitingFetchers.insert(fetcher, app->loginGeneration());
        // The pointer is only a key here: the fetcher is already torn down to its QObject part.
        connect(fetcher, &QObject::destroyed, this, [this, fetcher] { removeFetcher(fetcher); });
    }
    refresh();
}

void AccessTokenManage::refresh() {
    if (refreshing)
        return;
    refreshing = true;
    Application* app = Application::instance();
    // The login that this refresh is for: the session may end or change while it runs.
    const quint64 login = app->loginGeneration();
    // Another process may have refreshed meanwhile, and its access token serves here too; or it
    // signed out or in, and this login is over.
    if (app->isLogined() && !app->keepsStoredLogin()) {
        refreshing = false;
        failAll(login, QStringLiteral("Not signed in"));
        return;
    }
    const Token access = app->getAccessToken();
    if (!access.isExpired(kTokenMarginSec)) {
        refreshing = false;
        answerWaiting(login, true, access.value());
        return;
    }
    const Token refreshToken = app->getRefreshToken();
    if (!refreshToken.isValid() || refreshToken.isExpired(kTokenMarginSec)) {
        refreshing = false;
        // A login whose refresh token has run out can never be refreshed again: it ends here, as
        // one that the service has ended does, before the waiting requests are told.
        app->endLogin(login, QCoreApplication::translate("QObject", kRunOutMessage), false);
        failAll(login, refreshToken.isValid() ? QStringLiteral("signed in expired")
                                              : QStringLiteral("Not signed in"));
        return;
    }
    const QJsonObject body{{QStringLiteral("refreshToken"), refreshToken.value()},
                           {QStringLiteral("osinfo"), buildOsInfo()}};
    TavNetworkReply* reply = TavNetwork::instance()->post(
        {QStringLiteral("NewAccessToken"), QJsonDocument(body).toJson(), {}, kRefreshTimeoutMs, {}}, this);
    if (!reply) {
        refreshing = false;
        failAll(login, QStringLiteral("NewAccessToken endpoint not registered"));
        return;
    }
    connect(reply, &TavNetworkReply::replyFinished, this,
            [this, login](const QByteArray& reply) { onRefreshReply(login, reply); });
    connect(reply, &TavNetworkReply::replyError, this, [this, login](const QString& text) {
        refreshing = false;
        // The service's answer that the session has ended ends the login, and the waiting
        // requests are told the message, as a signed-in request with that answer is. Any other
        // failure (no connection, a server error) keeps the login for a later refresh.
        const QString message = Application::sessionEndedMessage(text);
        if (message.isNull()) {
            failAll(login, text);
            return;
        }
        // A refresh token that another process renewed while this refresh ran is refused as one
        // the service never gave: the login goes on with the renewed one.
        Application* app = Application::instance();
        app->endLogin(login, message, true);
        if (login == app->loginGeneration() && app->isLogined())
            refresh();
        else
            failAll(login, message);
    });
}

void AccessTokenManage::onRefreshReply(quint64 login, const QByteArray& body) {
    refreshing = false;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    auto text = [&object](const char* key) { return object.value(QLatin1String(key)).toString(); };
    const Token access = Token::fromValue(text("access"), text("accessExpiresAt"));
    if (!access.isValid()) {
        failAll(login, QStringLiteral("Invalid token"));
        return;
    }
    qInfo().noquote() << "Access token refreshed, ExpiresAt" << text("accessExpiresAt");
    // Both tokens are stored before anyone is answered. A reply that comes after a sign-out or
    // another sign-in stores nothing: the login it was made for is gone.
    if (login == Application::instance()->loginGeneration() && Application::instance()->keepsStoredLogin()) {
        loginStorage()->saveAccessToken(access);
        if (object.contains(QLatin1String("refresh")))
            loginStorage()->saveRefreshToken(Token::fromValue(text("refresh"), text("refreshExpiresAt")));
    }
    answerWaiting(login, true, access.value());
}

void AccessTokenManage::failAll(quint64 login, const QString& text) {
    answerWaiting(login, false, text);
}

void AccessTokenManage::removeFetcher(TavNetworkInterfaceFetchJWT* fetcher) {
    waitingFetchers.remove(fetcher);
}

void AccessTokenManage::answerWaiting(quint64 login, bool fetched, const QString& tokenOrText) {
    const quint64 current = Application::instance()->loginGeneration();
    // The answers go to a copy: a slot may open a modal box, start a request or delete a fetcher.
    QList<QPointer<TavNetworkInterfaceFetchJWT>> answered;
    QList<QPointer<TavNetworkInterfaceFetchJWT>> orphaned;
    bool anotherRefresh = false;
    for (auto waiting = waitingFetchers.begin(); waiting != waitingFetchers.end();) {
        if (waiting.value() == login) {
            answered.append(waiting.key());
        } else if (waiting.value() != current) {
            orphaned.append(waiting.key());
        } else {
            anotherRefresh = true;
            ++waiting;
            continue;
        }
        waiting = waitingFetchers.erase(waiting);
    }
    for (const QPointer<TavNetworkInterfaceFetchJWT>& fetcher : answered) {
        if (!fetcher)
            continue;
        if (fetched)
            answer(fetcher, tokenOrText, login);
        else
            emit fetcher->sigJwtFetchFailed(tokenOrText);
    }
    for (const QPointer<TavNetworkInterfaceFetchJWT>& fetcher : orphaned) {
        if (fetcher)
            emit fetcher->sigJwtFetchFailed(QStringLiteral("Not signed in"));
    }
    if (anotherRefresh)
        refresh();
}

void AccessTokenManage::answer(TavNetworkInterfaceFetchJWT* fetcher, const QString& token, quint64 login) {
    // The request object makes its fetcher as its child.
    if (QObject* request = fetcher->parent())
        request->setProperty(kLoginProperty, login);
    emit fetcher->sigJwtFetched(token);
}

bool AccessTokenManage::loginOf(const QObject* request, quint64* login) {
    const QVariant stored = request ? request->property(kLoginProperty) : QVariant();
    if (!stored.isValid())
        return false;
    *login = stored.toULongLong();
    return true;
}

FetchJWT::FetchJWT(QObject* parent)
    : TavNetworkInterfaceFetchJWT(parent) {}

void FetchJWT::fetchToken() {
    AccessTokenManage::instance()->fetch(this);
}

TavNetworkInterfaceFetchJWT* createFetchJWT(QObject* parent) {
    return new FetchJWT(parent);
}

} // namespace TavAuth
