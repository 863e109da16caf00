#include "auth/session/Application.h"

#include "auth/session/AccessTokenManage.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/LoginStorage.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"
#include "notification/TavNotificationWindow.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>
#include <QtDebug>

namespace TavAuth {

namespace {

bool fetchInFlight = false;

constexpr int kFetchTimeoutMs = 30000;
constexpr int kLogoutTimeoutMs = 5000;
constexpr int kClearAfterLogoutMs = 100;
constexpr int kNotificationMs = 30000;

const struct {
    const char* state;
    const char* message;
} kSessionEndedStates[] = {
    {"SessionLoginState.ForceLogout",
     QT_TRANSLATE_NOOP("QObject",
                       "Your account has been logged out because it was used on too many devices.")},
    {"SessionLoginState.Logout", QT_TRANSLATE_NOOP("QObject", "Your account has been logged out.")},
    {"SessionLoginState.AdminForceLogout",
     QT_TRANSLATE_NOOP("QObject", "Your account has been logged out from this device.")},
    {"SessionLoginState.Unknown",
     QT_TRANSLATE_NOOP("QObject", "An unknown error occurred. Please log in again.")},
};

Token storedToken(const QString& value, const QDateTime& expiresAt) {
    return Token(value, expiresAt.isValid() ? expiresAt.toMSecsSinceEpoch() : 0);
}

void showSessionEnded(const QString& message) {
    TavNotificationParams params;
    params.title = QCoreApplication::translate("QObject", "Tavro Notification");
    params.message = message;
    params.autoCloseMs = kNotificationMs;
    if (callback().onLoginRequested) {
        params.mainButtonText = QCoreApplication::translate("QObject", "Login");
        params.onMainButton = callback().onLoginRequested;
    }
    TavNotificationShow(params);
}

} // namespace

Application* Application::instance() {
    // Never deleted: requests that are its children may still run while the process ends.
    static Application* const app = new Application();
    return app;
}

Application::Application()
    : QObject(nullptr) {
    loadUserInfo();
}

bool Application::isLogined() const {
    return mUserInfo.isValid();
}

const UserInfo* Application::userInfo() const {
    return &mUserInfo;
}

void Application::loadUserInfo() {
    if (loginStorage()->isRefreshTokenExpired())
        return;
    mUserInfo.loadFromJson(loginStorage()->userInfo());
}

Token Application::getAccessToken() const {
    return storedToken(loginStorage()->accessToken(), loginStorage()->accessTokenExpiresAt());
}

Token Application::getRefreshToken() const {
    return storedToken(loginStorage()->refreshToken(), loginStorage()->refreshTokenExpiresAt());
}

void Application::fetchUserInfo(bool active) {
    if (!mUserInfo.isValid())
        return;
    emit sigStartFetchUserInfo();
    if (fetchInFlight)
        return;
    QUrlQuery query;
    if (active)
        query.addQueryItem(QStringLiteral("active"), QStringLiteral("true"));
    TavNetworkReply* reply =
        TavNetwork::instance()->get({QStringLiteral("FetchUserInfo"), query, kFetchTimeoutMs, {}}, this);
    if (!reply) {
        // The endpoint is not registered (init has not run): this call fails, the next may work.
        emit sigFetchUserInfoFinished();
        return;
    }
    fetchInFlight = true;
    const quint64 generation = mLoginGeneration;
    connect(reply, &TavNetworkReply::replyFinished, this, [this, generation](const QByteArray& body) {
        fetchInFlight = false;
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        UserInfo fresh;
        fresh.loadFromJson(object);
        // A reply that comes after a sign-out or another sign-in belongs to a login that is gone.
        if (object.contains(QLatin1String("userId")) && fresh.isValid() && generation == mLoginGeneration &&
            mUserInfo.isValid() && keepsStoredLogin()) {
            mUserInfo = fresh;
            loginStorage()->saveUserInfo(object);
            emit sigUserInfoRefreshed();
        }
        emit sigFetchUserInfoFinished();
    });
    connect(reply, &TavNetworkReply::replyError, this, [this](const QString& text) {
        qWarning().noquote() << "fetchUserInfo error" << text;
        fetchInFlight = false;
        emit sigFetchUserInfoFinished();
    });
}

void Application::logout() {
    const quint64 login = mLoginGeneration;
    mSigningOut = login;
    TavNetworkReply* reply = TavNetwork::instance()->post(
        {QStringLiteral("Logout"), QJsonDocument().toJson(), {}, kLogoutTimeoutMs, {}}, this);
    if (reply) {
        connect(reply, &TavNetworkReply::replyFinished, this,
                [this] { emit sigLogoutRequestFinished(QString()); });
        connect(reply, &TavNetworkReply::replyError, this, [this, login](const QString& text) {
            qWarning().noquote() << "logout error" << text;
            // A session that the service had ended already, by its answer to this request or to
            // the refresh that the request waited for, is not open there any more.
            const bool ended = !sessionEndedMessage(text).isNull() || mEndedByService == login;
            emit sigLogoutRequestFinished(ended ? QString() : text);
        });
    } else {
        const QString text = QStringLiteral("Logout endpoint not registered");
        qWarning().noquote() << "logout error" << text;
        QTimer::singleShot(0, this, [this, text] { emit sigLogoutRequestFinished(text); });
    }
    // Only the login that the user signed out of: the refresh may have ended it already, and
    // another may have begun since.
    QTimer::singleShot(kClearAfterLogoutMs, this, [this, login] {
        if (login == mLoginGeneration)
            clearLoginInfo();
    });
}

void Application::clearLoginInfo() {
    const QString userId = mUserInfo.userId();
    ++mLoginGeneration;
    mUserInfo.clear();
    // Another process may have signed in another user since: that login stays in the file.
    if (loginStorage()->reloadLoginOf(userId))
        loginStorage()->clear();
    emit sigUserLogout();
}

bool Application::onReceiveLoginInfo(const QJsonObject& loginInfo) {
    if (!loginInfo.contains(QLatin1String("token")) || !loginInfo.contains(QLatin1String("userInfo")))
        return false;
    const QJsonObject token = loginInfo.value(QLatin1String("token")).toObject();
    const QJsonObject profile = loginInfo.value(QLatin1String("userInfo")).toObject();
    UserInfo fresh;
    fresh.loadFromJson(profile);
    if (!fresh.isValid())
        return false;

    auto text = [&token](const char* key) { return token.value(QLatin1String(key)).toString(); };
    ++mLoginGeneration;
    loginStorage()->saveAccessToken(Token::fromValue(text("access"), text("accessExpiresAt")));
    loginStorage()->saveRefreshToken(Token::fromValue(text("refresh"), text("refreshExpiresAt")));
    loginStorage()->saveUserInfo(profile);
    mUserInfo = fresh;
    emit sigUserLogined();
    emit sigUserInfoRefreshed();
    return true;
}

bool Application::keepsStoredLogin(bool* renewed) {
    if (renewed)
        *renewed = false;
    if (!isLogined())
        return false;
    if (loginStorage()->reloadLoginOf(mUserInfo.userId(), renewed))
        return true;
    if (renewed)
        *renewed = false;
    ++mLoginGeneration;
    mUserInfo.clear();
    emit sigUserLogout();
    return false;
}

QString Application::sessionEndedMessage(const QString& text) {
    for (const auto& ended : kSessionEndedStates)
        if (text == QLatin1String(ended.state))
            return QCoreApplication::translate("QObject", ended.message);
    return QString();
}

void Application::endLogin(quint64 login, const QString& message, bool atService) {
    // Also for a login that is gone already: a sign-out of it that waited for this answer learns
    // that nothing of it is open at the service.
    if (atService)
        mEndedByService = login;
    // Several requests may end with the same state; the first one signs out and tells the user.
    if (!isLogined() || login != mLoginGeneration)
        return;
    // The session that the service ended may be one that the file no longer holds: another process
    // renewed its tokens or signed this user in again meanwhile, and the login goes on with those.
    bool renewed = false;
    if (!keepsStoredLogin(&renewed) || renewed)
        return;
    clearLoginInfo();
    if (mSigningOut != login)
        showSessionEnded(message);
}

QString Application::onSessionError(QString& errorText) {
    const QString message = sessionEndedMessage(errorText);
    if (message.isNull())
        return errorText;
    errorText = message;
    Application* app = instance();
    // A reply ends only the login that its request was sent for: one that went out before a
    // sign-out (and perhaps another sign-in) ends nothing now.
    quint64 sentFor = app->loginGeneration();
    AccessTokenManage::loginOf(TavNetworkReply::inErrorHandler(), &sentFor);
    app->endLogin(sentFor, errorText, true);
    return errorText;
}

} // namespace TavAuth
