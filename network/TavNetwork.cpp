#include "network/TavNetwork.h"

#include "network/TavNetworkInterfaceFetchJWT.h"
#include "network/TavNetworkReply.h"

#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

TavNetwork* TavNetwork::sInstance = nullptr;

TavNetwork::TavNetwork(QObject* parent)
    : QObject(parent)
    , accessManager(new QNetworkAccessManager(this)) {}

TavNetwork::~TavNetwork() {
    if (sInstance == this)
        sInstance = nullptr;
}

TavNetwork* TavNetwork::instance() {
    static QMutex mutex;
    QMutexLocker locker(&mutex);
    if (!sInstance)
        sInstance = new TavNetwork(nullptr);
    return sInstance;
}

TavNetworkReply* TavNetwork::get(GetParams params, QObject* parent) {
    return createReply("GET", params.url, QByteArray(), params.query, params.timeoutMs,
                       std::move(params.headers), parent);
}

TavNetworkReply* TavNetwork::post(PostParams params, QObject* parent) {
    return createReply("POST", params.url, std::move(params.body), params.query, params.timeoutMs,
                       std::move(params.headers), parent);
}

TavNetworkReply* TavNetwork::createReply(const char* method, const QString& url, QByteArray body,
                                         QUrlQuery query, int timeoutMs, QMap<QString, QString> headers,
                                         QObject* parent) {
    // An unregistered variable shows a box, whose event loop may destroy the caller's context.
    const QPointer<QObject> context(parent);
    TavNetworkReply::RequestParams request;
    request.method = QLatin1String(method);
    request.query = std::move(query);
    request.body = std::move(body);
    request.timeoutMs = timeoutMs;
    request.headers = std::move(headers);

    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) {
        request.url = resolveUrlVariables(url);
    } else {
        const auto found = endpoints.constFind(url);
        if (found == endpoints.constEnd()) {
            qWarning().noquote() << QStringLiteral("%1: Endpoint not found:").arg(request.method) << url;
            return nullptr;
        }
        request.url = resolveUrlVariables(found->url);
        request.requiresJwt = found->requiresJwt;
        request.errorHandler = found->errorHandler;
    }
    if (parent && !context) {
        qWarning().noquote()
            << QStringLiteral("%1: Request not made, its context object was destroyed:").arg(request.method)
            << url;
        return nullptr;
    }
    return new TavNetworkReply(std::move(request), parent);
}

QString TavNetwork::resolveUrlVariables(const QString& url) const {
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]+)\\}"));
    QString result = url;
    QRegularExpressionMatchIterator matches = placeholder.globalMatch(url);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString name = match.captured(1);
        const auto callback = variableCallbacks.constFind(name);
        if (callback != variableCallbacks.constEnd() && *callback) {
            result.replace(match.captured(0), (*callback)(name), Qt::CaseSensitive);
        } else {
            qWarning().noquote() << "[TavNetwork::resolveUrlVariables] Variable callback not found:" << name;
            QMessageBox::warning(
                nullptr, tr("Network Error"),
                tr("URL variable '{%1}' is not registered. Please check the configuration.").arg(name),
                QMessageBox::Ok);
        }
    }
    return result;
}

void TavNetwork::registerEndpoint(const QString& name, const EndpointInfo& info) {
    if (endpoints.contains(name)) {
        qCritical().noquote() << "TavNetwork: Endpoint already registered:" << name;
        return;
    }
    endpoints.insert(name, info);
}

bool TavNetwork::hasEndpoint(const QString& name) const {
    return endpoints.contains(name);
}

const TavNetwork::EndpointInfo& TavNetwork::getEndpointInfo(const QString& name) const {
    static const EndpointInfo empty;
    const auto found = endpoints.constFind(name);
    if (found == endpoints.constEnd()) {
        qWarning().noquote() << "Endpoint not found:" << name;
        return empty;
    }
    return *found;
}

void TavNetwork::registerVariableCallback(const QString& name,
                                          std::function<QString(const QString&)> callback) {
    variableCallbacks.insert(name, callback);
}

void TavNetwork::registerFetchJWTInterface(std::function<TavNetworkInterfaceFetchJWT*(QObject*)> factory) {
    jwtFetcherFactory = std::move(factory);
}

TavNetworkInterfaceFetchJWT* TavNetwork::createFetchJWTInterface(QObject* parent) {
    return jwtFetcherFactory ? jwtFetcherFactory(parent) : nullptr;
}

void TavNetwork::setProxy(const QNetworkProxy& proxy) {
    accessManager->setProxy(proxy);
}

QNetworkAccessManager* TavNetwork::networkAccessManager() {
    return accessManager;
}

QString TavNetwork::imageToBase64(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    buffer.close();
    return QString::fromLatin1(bytes.toBase64());
}

QString TavNetwork::imageToBase64Url(const QImage& image) {
    return QStringLiteral("data:image/jpeg;base64,%1").arg(imageToBase64(image));
}
