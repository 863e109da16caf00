#pragma once

#include "network/TavNetworkExport.h"

#include <QMap>
#include <QObject>
#include <QUrlQuery>

#include <functional>

class QImage;
class QNetworkAccessManager;
class QNetworkProxy;
class TavNetworkInterfaceFetchJWT;
class TavNetworkReply;

/// The process-wide HTTP client of the service API: named endpoints, URL variables written as
/// {NAME}, bearer tokens through a registered fetcher factory, and the request objects of GET and
/// POST. GUI thread only.
class TAVNETWORK_EXPORT TavNetwork : public QObject {
    Q_OBJECT
public:
    struct EndpointInfo {
        QString url;              ///< template; may hold {NAME} placeholders
        bool requiresJwt = false; ///< send a bearer token obtained through the fetcher factory
        /// Rewrites the failure texts that pass through it (service errors, transfer errors,
        /// time-outs); its result is the text reported. May be empty.
        std::function<QString(QString&)> errorHandler;
    };

    struct GetParams {
        QString url;           ///< an endpoint name, or an absolute URL beginning "http://" or "https://"
        QUrlQuery query;       ///< when not empty, replaces the query of the URL
        int timeoutMs = 30000; ///< of each phase: the token step and the transfer
        QMap<QString, QString> headers;
    };

    struct PostParams {
        QString url;
        QByteArray body;
        QUrlQuery query;
        int timeoutMs = 30000;
        QMap<QString, QString> headers;
    };

    explicit TavNetwork(QObject* parent = nullptr);
    ~TavNetwork() override;

    /// The singleton, created on the first call and never deleted.
    static TavNetwork* instance();

    /// A new request object, child of `parent`, that starts on the next event-loop turn; null for
    /// an unknown endpoint name, and when `parent` is destroyed while the box about an unregistered
    /// URL variable shows (then no request is made and no signal follows).
    TavNetworkReply* get(GetParams params, QObject* parent);
    TavNetworkReply* post(PostParams params, QObject* parent);

    /// Stores a copy; a name already registered keeps its first registration.
    void registerEndpoint(const QString& name, const EndpointInfo& info);
    bool hasEndpoint(const QString& name) const;
    /// The stored record, or a shared empty one.
    const EndpointInfo& getEndpointInfo(const QString& name) const;
    /// Adds or replaces the supplier of {name}.
    void registerVariableCallback(const QString& name, std::function<QString(const QString&)> callback);
    void registerFetchJWTInterface(std::function<TavNetworkInterfaceFetchJWT*(QObject*)> factory);
    /// A new fetcher from the factory, or null while none is registered.
    TavNetworkInterfaceFetchJWT* createFetchJWTInterface(QObject* parent);
    void setProxy(const QNetworkProxy& proxy);
    QNetworkAccessManager* networkAccessManager();

    /// The image as JPEG of quality 80 in standard Base64; empty for a null image.
    static QString imageToBase64(const QImage& image);
    /// "data:image/jpeg;base64," followed by imageToBase64(image).
    static QString imageToBase64Url(const QImage& image);

    static TavNetwork* sInstance;

private:
    TavNetworkReply* createReply(const char* method, const QString& url, QByteArray body, QUrlQuery query,
                                 int timeoutMs, QMap<QString, QString> headers, QObject* parent);
    QString resolveUrlVariables(const QString& url) const;

    QNetworkAccessManager* accessManager;
    std::function<TavNetworkInterfaceFetchJWT*(QObject*)> jwtFetcherFactory;
    QMap<QString, EndpointInfo> endpoints;
    QMap<QString, std::function<QString(const QString&)>> variableCallbacks;
};
