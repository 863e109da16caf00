#pragma once

#include "network/TavNetworkInterfaceFetchJWT.h"

#include <QHash>
#include <QObject>

namespace TavAuth {

/// Hands the access token to the fetchers of signed-in requests: at once while it has more than
/// ten minutes left, otherwise after one refresh with the refresh token that answers every fetcher
/// waiting for it. A refresh that the service answers with a session-ended state, or that cannot
/// be made because the refresh token has run out (less than ten minutes left), ends the login.
class AccessTokenManage : public QObject {
public:
    static AccessTokenManage* instance();

    void fetch(TavNetworkInterfaceFetchJWT* fetcher);
    void refresh();

    /// The login (its generation) for which the request was handed its token; false for a request
    /// that got none from here.
    static bool loginOf(const QObject* request, quint64* login);

private:
    AccessTokenManage() = default;
    void onRefreshReply(quint64 login, const QByteArray& body);
    void failAll(quint64 login, const QString& text);
    /// A fetcher that is destroyed while it waits (its request timed out, was aborted or lost its
    /// parent) leaves the queue.
    void removeFetcher(TavNetworkInterfaceFetchJWT* fetcher);
    /// Answers the fetchers that waited for the refresh of `login` that just ended, fails those
    /// whose login is gone, and starts a new refresh for those of a login that began meanwhile.
    void answerWaiting(quint64 login, bool fetched, const QString& tokenOrText);
    /// Hands the token to the fetcher, and its request keeps the login that the token is of.
    static void answer(TavNetworkInterfaceFetchJWT* fetcher, const QString& token, quint64 login);

    /// Each waiting fetcher with the login generation it was asked in.
    QHash<TavNetworkInterfaceFetchJWT*, quint64> waitingFetchers;
    bool refreshing = false;
};

/// The fetcher of one request; it asks AccessTokenManage.
class FetchJWT : public TavNetworkInterfaceFetchJWT {
    Q_OBJECT
public:
    explicit FetchJWT(QObject* parent);
    void fetchToken() override;
};

/// The factory that TavAuth::init registers with TavNetwork.
TavNetworkInterfaceFetchJWT* createFetchJWT(QObject* parent);

} // namespace TavAuth
