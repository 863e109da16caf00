/*
 * Stores the host's login callback and the two regional configurations, then turns a constant
 * table of service endpoints into registrations with TavNetwork. Each table row decides whether
 * its requests need a JWT and whether their errors go to Application. Other code names an endpoint
 * by the first column, as the account dialogs do when they post, so init() has to run before the
 * first request.
 */
#include "auth/TavAuth.h"

#include "auth/session/AccessTokenManage.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfigStore.h"
#include "network/TavNetwork.h"

#include <QtDebug>

namespace TavAuth {

namespace {

// A row names its error handler by enum, which keeps the table plain data; init() translates
// SessionError into Application::onSessionError.
enum class Handler { None, SessionError };

struct Endpoint {
    // The key callers pass when they post, such as "UserBindEmail" in BindEmailDialog; a rename
    // has to be made on both sides.
    const char* name;
    const char* path;
    bool requiresJwt;
    Handler handler;
};

// The rows up to NewAccessToken go out without a JWT, all later ones require it. Logout and
// UserConfigGet require one but have no handler, so this table does not route their errors to
// onSessionError.
const Endpoint kEndpoints[] = {
    {"LoginCreateSocialSession", "/login/social/new", false, Handler::None},
    {"LoginCheckSocialSession", "/login/social/check", false, Handler::None},
    {"LoginSendCode", "/login/code/send", false, Handler::None},
    {"LoginVerifyCode", "/login/code/verify", false, Handler::None},
    {"LoginBindPhoneSend", "/login/code/verify/bindphone/send", false, Handler::None},
    {"LoginBindPhoneVerify", "/login/code/verify/bindphone/verify", false, Handler::None},
    {"ResetPasswordSend", "/login/password/reset/send", false, Handler::None},
    {"ResetPasswordVerify", "/login/password/reset/verify", false, Handler::None},
    {"LoginPassword", "/login/password", false, Handler::None},
    {"NewAccessToken", "/token/new_access_token", false, Handler::None},
    {"Logout", "/logout", true, Handler::None},
    {"FetchUserInfo", "/info/userinfo", true, Handler::SessionError},
    {"UserVerifySend", "/verify/send", true, Handler::SessionError},
    {"UserVerifyCode", "/verify/verifyCode", true, Handler::SessionError},
    {"UserVerifyWxNew", "/verify/wx/new", true, Handler::SessionError},
    {"UserVerifyWxCheck", "/verify/wx/check", true, Handler::SessionError},
    {"UserBindPhone", "/bind/phone", true, Handler::SessionError},
    {"UserUnbindWeChat", "/bind/wechat/unbind", true, Handler::SessionError},
    {"UserBindWeChat", "/bind/wechat/bind", true, Handler::SessionError},
    {"UserChangeEmail", "/bind/email", true, Handler::SessionError},
    {"UserBindEmail", "/bind/email/bind", true, Handler::SessionError},
    {"UserUnbindEmail", "/bind/email/unbind", true, Handler::SessionError},
    {"GetLoginSessionList", "/login_session/list", true, Handler::SessionError},
    {"LogoutLoginSession", "/login_session/logout", true, Handler::SessionError},
    {"DestroyAccount", "/destroy/account", true, Handler::SessionError},
    {"UserConfigGet", "/config/get", true, Handler::None},
    {"UserConfigUpdate", "/config/update", true, Handler::SessionError},
};

} // namespace

void init(const AuthCallback& callback, const AuthConfig& mainlandConfig, const AuthConfig& globalConfig) {
    // Copied member by member: a callback added to AuthCallback reaches the library only if it is
    // copied here too.
    detail::storedCallback().onLoginRequested = callback.onLoginRequested;
    detail::storedConfig(RegionChinaMainland) = mainlandConfig;
    detail::storedConfig(RegionGlobal) = globalConfig;
    // The fallback is applied to the stored copies, so the caller's objects stay as they were, and
    // to each region on its own: one may use "." while the other keeps its directory.
    for (RegionType region : {RegionChinaMainland, RegionGlobal}) {
        AuthConfig& stored = detail::storedConfig(region);
        if (stored.loginDataDir.isEmpty()) {
            stored.loginDataDir = QStringLiteral(".");
            qWarning("!!!!!!!!!!!loginDataDir is empty, use current directory.");
        }
    }

    // The braces are ordinary text here, nothing in init() replaces them: "/login/password" is
    // registered as "{API_ENDPOINT}/auth3/login/password".
    const QString base = QStringLiteral("{API_ENDPOINT}/auth3");
    TavNetwork* network = TavNetwork::instance();
    for (const Endpoint& endpoint : kEndpoints) {
        TavNetwork::EndpointInfo info;
        info.url = base + QLatin1String(endpoint.path);
        info.requiresJwt = endpoint.requiresJwt;
        if (endpoint.handler == Handler::SessionError)
            info.errorHandler = &Application::onSessionError;
        network->registerEndpoint(QLatin1String(endpoint.name), info);
    }
    // Hands over the factory function itself; init() creates no token fetcher.
    network->registerFetchJWTInterface(&createFetchJWT);
}

} // namespace TavAuth
