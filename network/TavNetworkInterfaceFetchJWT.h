#pragma once

#include "network/TavNetworkExport.h"

#include <QObject>

/// Obtains the bearer token of one request. The request object creates the fetcher as its child,
/// calls fetchToken() once after both signals are connected, and releases it after the answer, on
/// time-out or on abort; a fetcher may therefore be destroyed while it waits.
class TAVNETWORK_EXPORT TavNetworkInterfaceFetchJWT : public QObject {
    Q_OBJECT
public:
    explicit TavNetworkInterfaceFetchJWT(QObject* parent = nullptr);
    ~TavNetworkInterfaceFetchJWT() override;

    /// Starts obtaining a token. The answer, one of the two signals, may come inside this call.
    virtual void fetchToken() = 0;

signals:
    /// The bare token, without "Bearer ".
    void sigJwtFetched(const QString& jwt);
    void sigJwtFetchFailed(const QString& errorString);
};
