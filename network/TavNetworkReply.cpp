#include "network/TavNetworkReply.h"

#include "network/TavNetwork.h"
#include "network/TavNetworkInterfaceFetchJWT.h"
#include "network/TavRequestTag.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOperatingSystemVersion>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

namespace {

QPointer<TavNetworkReply> sInErrorHandler;
constexpr qint64 kBytesPerMebibyte = 1024 * 1024;
// Room in the read buffer above the body limit, so that a body past it shows as such.
constexpr qint64 kReadBufferMargin = kBytesPerMebibyte;

} // namespace

QString tavUserAgent() {
    QCoreApplication* app = QCoreApplication::instance();
    auto property = [app](const char* name) { return app ? app->property(name).toString() : QString(); };
    QString language = property("AppLanguage");
    if (language.isEmpty())
        language = QStringLiteral("en-us");
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // The service reads the system as "Windows" whatever the system is.
    const QString system = QStringLiteral("Windows %1.%2.%3")
                               .arg(os.majorVersion())
                               .arg(os.minorVersion())
                               .arg(os.microVersion());
    return QStringLiteral("Tavro;%1;%2;%3;%4;%5;%6")
        .arg(QCoreApplication::applicationVersion(), language, system, QSysInfo::currentCpuArchitecture(),
             property("AppDistRegion"), property("AppDistLanguage"));
}

TavNetworkReply::TavNetworkReply(RequestParams requestParams, QObject* parent)
    : QObject(parent)
    , params(std::move(requestParams))
    , timeoutTimer(new QTimer(this)) {
    timeoutTimer->setSingleShot(true);
    timeoutTimer->setInterval(params.timeoutMs);
    connect(timeoutTimer, &QTimer::timeout, this, &TavNetworkReply::onTimeout);
    QTimer::singleShot(0, this, [this] {
        if (mEnded)
            return;
        if (params.requiresJwt)
            startJwtRequest();
        else
            startRequest();
    });
}

TavNetworkReply::~TavNetworkReply() {
    releaseTransfer();
    releaseFetcher();
}

void TavNetworkReply::startJwtRequest() {
    jwtFetcher = TavNetwork::instance()->createFetchJWTInterface(this);
    if (!jwtFetcher) {
        finishWithError(QStringLiteral("JWT interface not available"), false);
        return;
    }
    connect(jwtFetcher, &TavNetworkInterfaceFetchJWT::sigJwtFetched, this, &TavNetworkReply::onJwtFetched);
    connect(jwtFetcher, &TavNetworkInterfaceFetchJWT::sigJwtFetchFailed, this,
            &TavNetworkReply::onJwtFetchFailed);
    timeoutTimer->start();
    // The answer may come inside this call, and a slot of the caller may then delete this object.
    jwtFetcher->fetchToken();
}

void TavNetworkReply::onJwtFetched(const QString& jwt) {
    timeoutTimer->stop();
    // Header names compare without regard to case: a caller's "authorization" must not win over the token.
    for (auto header = params.headers.begin(); header != params.headers.end();) {
        if (header.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0)
            header = params.headers.erase(header);
        else
            ++header;
    }
    params.headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + jwt);
    releaseFetcher();
    startRequest();
}

void TavNetworkReply::onJwtFetchFailed(const QString& reason) {
    timeoutTimer->stop();
    releaseFetcher();
    finishWithError(QStringLiteral("JWT fetch failed: ") + reason, false);
}

void TavNetworkReply::startRequest() {
    QUrl url(params.url, QUrl::TolerantMode);
    if (!params.query.isEmpty())
        url.setQuery(params.query);

    QNetworkRequest request(url);
    request.setRawHeader("user-agent", tavUserAgent().toUtf8());
    for (auto header = params.headers.constBegin(); header != params.headers.constEnd(); ++header)
        request.setRawHeader(header.key().toUtf8(), header.value().toUtf8());

    QNetworkAccessManager* manager = TavNetwork::instance()->networkAccessManager();
    if (!manager) {
        finishWithError(QStringLiteral("Network access manager not available"), false);
        return;
    }
    request.setRawHeader("x-hash", TavRequestTag::tag(url, params.body));

    if (params.method == QLatin1String("POST")) {
        if (!request.hasRawHeader("Content-Type"))
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        networkReply = manager->post(request, params.body);
    } else if (params.method == QLatin1String("GET")) {
        networkReply = manager->get(request);
    } else {
        finishWithError(QStringLiteral("Unsupported HTTP method: ") + params.method, false);
        return;
    }
    if (!networkReply) {
        finishWithError(QStringLiteral("Failed to create network request"), false);
        return;
    }
    connect(networkReply, &QNetworkReply::finished, this, &TavNetworkReply::onNetworkReplyFinished);
    // Qt would take a body of any length into memory, and one longer than a QByteArray holds
    // then reads as empty, as if the service had said nothing. The length is judged as announced
    // and as the bytes arrive (inflated, where the service compresses them).
    const auto limitBody = [this] {
        if (!networkReply)
            return;
        const QVariant announced = networkReply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.toLongLong() <= kMaxBodyBytes && networkReply->bytesAvailable() <= kMaxBodyBytes)
            return;
        releaseTransfer();
        finishWithError(
            QStringLiteral("Reply body too large: more than %1 MiB").arg(kMaxBodyBytes / kBytesPerMebibyte),
            true);
    };
    connect(networkReply, &QNetworkReply::metaDataChanged, this, limitBody);
    connect(networkReply, &QNetworkReply::readyRead, this, limitBody);
    // Qt's transfer thread otherwise reads on, far past the limit, until the abort reaches it.
    networkReply->setReadBufferSize(kMaxBodyBytes + kReadBufferMargin);
    timeoutTimer->start(params.timeoutMs);
}

void TavNetworkReply::onNetworkReplyFinished() {
    timeoutTimer->stop();
    if (!networkReply) {
        finishWithError(QStringLiteral("Network reply is null"), false);
        return;
    }
    QNetworkReply* reply = networkReply;
    networkReply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    const QByteArray body = reply->readAll();
    // The HTTP status is not consulted: the service reports its outcome in the body.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    if (object.contains(QLatin1String("error")))
        finishWithError(object.value(QLatin1String("error")).toString(), true);
    else if (reply->error() != QNetworkReply::NoError)
        finishWithError(reply->errorString(), true);
    else
        finishWithBody(body);
}

void TavNetworkReply::onTimeout() {
    releaseTransfer();
    releaseFetcher();
    finishWithError(QStringLiteral("Request timeout"), true);
}

TavNetworkReply* TavNetworkReply::inErrorHandler() {
    return sInErrorHandler;
}

void TavNetworkReply::abortAndDeleteLater() {
    timeoutTimer->stop();
    releaseTransfer();
    releaseFetcher();
    mEnded = true;
    deleteLater();
}

void TavNetworkReply::releaseTransfer() {
    if (!networkReply)
        return;
    QNetworkReply* reply = networkReply;
    networkReply = nullptr;
    // Disconnect first: abort() emits finished at once.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void TavNetworkReply::releaseFetcher() {
    if (!jwtFetcher)
        return;
    TavNetworkInterfaceFetchJWT* fetcher = jwtFetcher;
    jwtFetcher = nullptr;
    // A fetcher answered late (after a time-out) must not reach this object again.
    fetcher->disconnect(this);
    fetcher->deleteLater();
}

void TavNetworkReply::finishWithError(const QString& text, bool throughHandler) {
    if (mEnded)
        return;
    mEnded = true;
    timeoutTimer->stop();
    QString reported = text;
    QPointer<TavNetworkReply> self(this);
    // The handler may end the session, and a slot of that may delete the caller with this object.
    const std::function<QString(QString&)> handler = params.errorHandler;
    if (throughHandler && handler) {
        // A handler may spin an event loop in which another request fails.
        const QPointer<TavNetworkReply> outer = sInErrorHandler;
        sInErrorHandler = this;
        reported = handler(reported);
        sInErrorHandler = outer;
    }
    if (!self)
        return;
    emit replyError(reported);
    if (self)
        deleteLater();
}

void TavNetworkReply::finishWithBody(const QByteArray& body) {
    if (mEnded)
        return;
    mEnded = true;
    QPointer<TavNetworkReply> self(this);
    emit replyFinished(body);
    if (self)
        deleteLater();
}
