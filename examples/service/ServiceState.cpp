/*
 * Answers the requests of an account service from accounts, login sessions, code sessions and scan
 * sessions held in memory. A request enters at handle, which maps its path to a name, the name to
 * a handler and, where the handler needs a signed-in user, the bearer token to a live login
 * session. Most flows take two or more requests: the first stores a session under a random id, and
 * a later one quotes that id with a code or a confirmed scan, which is then consumed. Sign-in
 * flows end in signIn, which issues the token pair. The scan pages change the same scan sessions
 * that the check handlers poll.
 */
#include "examples/service/ServiceState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <xxhash.h>

namespace {

// Times are kept in milliseconds, the unit of now(); values in seconds, such as the TTL options,
// must be multiplied by this first.
constexpr qint64 kSecond = 1000;
constexpr qint64 kCodeTtl = 300 * kSecond;
// Counted from the sending of the code, not from its check: a code entered after 4 minutes leaves
// 11 minutes to use the verification.
constexpr qint64 kVerificationTtl = 900 * kSecond;
constexpr qint64 kResendAfter = 60 * kSecond;
constexpr int kMaxCodeAttempts = 5;

// Reply states of the service.
constexpr int kStateSent = 1;
// These numbers go to the client as they stand. sendCode returns 0 for "not refused", so no
// refusal may have the value 0.
constexpr int kStateOk = 2;
constexpr int kStateExpired = 3;
constexpr int kStateInvalid = 4;
constexpr int kStateBoundElsewhere = 5;
constexpr int kStateTooFrequent = 6;
constexpr int kStateRegistered = 7;
constexpr int kStateTooSimple = 8;
constexpr int kStateNotFound = 9;
constexpr int kStateBadRequest = 10;
// Set in confirmScan where the confirmed name differs from the WeChat name bound to the account.
constexpr int kStateWechatMismatch = 17;

// The reasons a login session can end with, sent to the client as the error text. An empty
// endedState means that the session is alive, so none of these may be empty.
const QString kEndedLogout = QStringLiteral("SessionLoginState.Logout");
// Given to the sessions that signIn ends to keep within the device limit.
const QString kEndedForce = QStringLiteral("SessionLoginState.ForceLogout");
const QString kEndedAdmin = QStringLiteral("SessionLoginState.AdminForceLogout");
// Serves two cases alike: a token that belongs to no session, and a session whose account was
// destroyed.
const QString kEndedUnknown = QStringLiteral("SessionLoginState.Unknown");

bool isEmail(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

// Eleven digits without a country prefix: a 1, a digit from 3 to 9, then nine more. Since an @ can
// never match, no text is both a phone number and an e-mail address.
bool isPhone(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^1[3-9]\\d{9}$"));
    return pattern.match(text).hasMatch();
}

// The reply for the outcome of a step; error() below is the other shape, used by handle and the
// handlers for trouble with the token or the session.
QJsonObject state(int value) {
    return QJsonObject{{QStringLiteral("state"), value}};
}

QJsonObject error(const QString& text) {
    return QJsonObject{{QStringLiteral("error"), text}};
}

// A missing key or a value that is not a string gives an empty string, so handlers see "absent"
// and "blank" as the same case.
QString str(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString().trimmed();
}

/// Passwords arrive as SHA-1; these are refused as too simple.
bool isTooSimple(const QString& sha1) {
    // The plain words are hashed on each call and compared with the hash that arrived, as the
    // password itself is not known here.
    static const char* const kSimple[] = {"12345678", "123456789", "password", "11111111",
                                          "00000000", "qwertyui",  "abcdefgh"};
    for (const char* simple : kSimple)
        if (ServiceState::sha1Hex(QLatin1String(simple)) == sha1)
            return true;
    // Also refuses what is not 40 lower-case hex digits, an empty string included. So a stored
    // password hash is always lower case, which loginPassword relies on when it lowers its input.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    return !hex.match(sha1).hasMatch();
}

// Purposes that prove control of something already bound: verifySend sends their code only to the
// account's own address. verifyWxNew takes them too, for a proof by scan.
bool isOldPurpose(const QString& purpose) {
    return purpose == QLatin1String("BindPhoneVeyOld") || purpose == QLatin1String("BindEmailVeyOld") ||
           purpose == QLatin1String("UnbindEmailVey") || purpose == QLatin1String("UnbindWxVey") ||
           purpose == QLatin1String("DeleteAccount");
}

// Purposes that prove control of an address about to be bound, which no account may have yet.
// BindWxVey is in neither list, because it is proved by a scan and only verifyWxNew takes it.
bool isNewPurpose(const QString& purpose) {
    return purpose == QLatin1String("BindEmailVey") || purpose == QLatin1String("BindEmailVeyNew") ||
           purpose == QLatin1String("BindPhoneVeyNew");
}

// The name is the key into the handler table in handle; a route whose name is not there is
// answered as an unknown endpoint.
struct Route {
    const char* path;
    const char* name;
};

// Paths are compared whole, not by prefix, so "/login/password" and "/login/password/reset/send"
// do not shadow each other whatever their order.
const Route kRoutes[] = {
    {"/login/social/new", "LoginCreateSocialSession"},
    {"/login/social/check", "LoginCheckSocialSession"},
    {"/login/code/send", "LoginSendCode"},
    {"/login/code/verify", "LoginVerifyCode"},
    {"/login/code/verify/bindphone/send", "LoginBindPhoneSend"},
    {"/login/code/verify/bindphone/verify", "LoginBindPhoneVerify"},
    {"/login/password/reset/send", "ResetPasswordSend"},
    {"/login/password/reset/verify", "ResetPasswordVerify"},
    {"/login/password", "LoginPassword"},
    {"/token/new_access_token", "NewAccessToken"},
    {"/logout", "Logout"},
    {"/info/userinfo", "FetchUserInfo"},
    {"/verify/send", "UserVerifySend"},
    {"/verify/verifyCode", "UserVerifyCode"},
    {"/verify/wx/new", "UserVerifyWxNew"},
    {"/verify/wx/check", "UserVerifyWxCheck"},
    {"/bind/phone", "UserBindPhone"},
    {"/bind/wechat/unbind", "UserUnbindWeChat"},
    {"/bind/wechat/bind", "UserBindWeChat"},
    {"/bind/email", "UserChangeEmail"},
    {"/bind/email/bind", "UserBindEmail"},
    {"/bind/email/unbind", "UserUnbindEmail"},
    {"/login_session/list", "GetLoginSessionList"},
    {"/login_session/logout", "LogoutLoginSession"},
    {"/destroy/account", "DestroyAccount"},
    {"/config/get", "UserConfigGet"},
    {"/config/update", "UserConfigUpdate"},
};

QString htmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

// Escapes the title only; content goes in as markup, so the caller must build it from text that
// needs no escaping. The two-argument arg() replaces both markers in one pass, so a "%1" inside
// the title is not replaced again.
QString page(const QString& title, const QString& content) {
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body><h1>%1</h1>%2</body></html>")
        .arg(htmlEscape(title), content);
}

} // namespace

// Every time limit is checked through the callable now, set here to the wall clock in milliseconds
// since the epoch.
ServiceState::ServiceState(const Options& options)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); })
    , mOptions(options) {}

// Lower-case hex of the UTF-8 bytes, the form that isTooSimple expects of passwords.
QString ServiceState::sha1Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Hashes the decoded path, the query if there is one, and the body as one run of bytes. For the
// target "/info/userinfo?x=1" and the body "{}" the hash covers "/info/userinfo?x=1{}". The host
// is there only to make a full URL to parse and is not covered. The tag is lower-case hex without
// leading zeros, so it can be shorter than 16 digits.
QByteArray ServiceState::expectedTag(const QByteArray& target, const QByteArray& body, quint64 seed) {
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromUtf8(target), QUrl::TolerantMode);
    QString text = url.path(QUrl::FullyDecoded);
    if (url.hasQuery())
        text += QLatin1Char('?') + url.query();
    const QByteArray covered = text.toUtf8() + body;
    return QByteArray::number(quint64(XXH64(covered.constData(), size_t(covered.size()), seed)), 16);
}

QString ServiceState::endpointName(const QString& endpoint) {
    for (const Route& route : kRoutes)
        if (endpoint == QLatin1String(route.path))
            return QLatin1String(route.name);
    // An empty name equals no entry in handle's table, which leads to the "Unknown endpoint"
    // reply.
    return QString();
}

QJsonObject ServiceState::handle(const Request& request) {
    // signedIn decides whether the handler gets a session. Handlers marked true use the pointer
    // without a null check, so the flag must stay true for them; the others are passed null.
    static const struct {
        const char* name;
        Handler handler;
        bool signedIn;
    } kHandlers[] = {
        {"LoginCreateSocialSession", &ServiceState::createSocialSession, false},
        {"LoginCheckSocialSession", &ServiceState::checkSocialSession, false},
        {"LoginSendCode", &ServiceState::loginSendCode, false},
        {"LoginVerifyCode", &ServiceState::loginVerifyCode, false},
        {"LoginBindPhoneSend", &ServiceState::loginBindPhoneSend, false},
        {"LoginBindPhoneVerify", &ServiceState::loginBindPhoneVerify, false},
        {"ResetPasswordSend", &ServiceState::resetPasswordSend, false},
        {"ResetPasswordVerify", &ServiceState::resetPasswordVerify, false},
        {"LoginPassword", &ServiceState::loginPassword, false},
        {"NewAccessToken", &ServiceState::newAccessToken, false},
        {"Logout", &ServiceState::logout, true},
        {"FetchUserInfo", &ServiceState::fetchUserInfo, true},
        {"UserVerifySend", &ServiceState::verifySend, true},
        {"UserVerifyCode", &ServiceState::verifyCode, true},
        {"UserVerifyWxNew", &ServiceState::verifyWxNew, true},
        {"UserVerifyWxCheck", &ServiceState::verifyWxCheck, true},
        {"UserBindPhone", &ServiceState::bindPhone, true},
        {"UserUnbindWeChat", &ServiceState::unbindWechat, true},
        {"UserBindWeChat", &ServiceState::bindWechat, true},
        {"UserChangeEmail", &ServiceState::changeEmail, true},
        {"UserBindEmail", &ServiceState::bindEmail, true},
        {"UserUnbindEmail", &ServiceState::unbindEmail, true},
        {"GetLoginSessionList", &ServiceState::loginSessionList, true},
        {"LogoutLoginSession", &ServiceState::logoutLoginSession, true},
        {"DestroyAccount", &ServiceState::destroyAccount, true},
        {"UserConfigGet", &ServiceState::configGet, true},
        {"UserConfigUpdate", &ServiceState::configUpdate, true},
    };
    const QString name = endpointName(request.endpoint);
    for (const auto& entry : kHandlers) {
        if (name != QLatin1String(entry.name))
            continue;
        LoginSession* session = nullptr;
        if (entry.signedIn) {
            if (request.bearer.isEmpty())
                return error(QStringLiteral("Unauthorized"));
            qint64 expiresAt = 0;
            // A session answers to its current access token and to those replaced by
            // newAccessToken, each with its own expiry. Both cases must set expiresAt, or a
            // replaced token would be judged by the wrong time.
            for (LoginSession& candidate : mSessions) {
                if (candidate.access == request.bearer) {
                    session = &candidate;
                    expiresAt = candidate.accessExpiresAt;
                } else if (candidate.earlierAccess.contains(request.bearer)) {
                    session = &candidate;
                    expiresAt = candidate.earlierAccess.value(request.bearer);
                }
            }
            if (!session)
                return error(kEndedUnknown);
            // Checked before the expiry, so a client whose session was ended learns the reason
            // rather than being told to renew its token.
            if (!session->endedState.isEmpty())
                return error(session->endedState);
            if (now() >= expiresAt)
                return error(QStringLiteral("AccessTokenExpired"));
            // Only accepted requests count as activity. signIn orders sessions by this time when
            // it has to end some.
            session->updateAt = now();
        }
        return (this->*entry.handler)(request.body, session);
    }
    return error(QStringLiteral("Unknown endpoint"));
}

// ---- accounts and sessions ----

ServiceState::Account* ServiceState::findAccount(const QString& accountText) {
    // Accounts without an e-mail address or phone number hold empty strings there, which an empty
    // text would match.
    if (accountText.isEmpty())
        return nullptr;
    // The WeChat name is not searched: it is no login name for codes or passwords, and
    // checkSocialSession looks it up itself.
    for (Account& account : mAccounts)
        if (account.email == accountText || account.phone == accountText)
            return &account;
    return nullptr;
}

// Null once the account is destroyed; login and code sessions can outlive it, so callers check.
ServiceState::Account* ServiceState::accountById(const QString& userId) {
    const auto found = mAccounts.find(userId);
    return found == mAccounts.end() ? nullptr : &*found;
}

// The form of the text decides which field it fills, and anything that is neither phone number nor
// e-mail address becomes the WeChat name. Callers make sure that no account has the text yet. The
// reference points into mAccounts, so changes made through it are kept.
ServiceState::Account& ServiceState::createAccount(const QString& accountText) {
    Account account;
    account.userId = QString::number(mNextUserId++);
    if (isPhone(accountText))
        account.phone = accountText;
    else if (isEmail(accountText))
        account.email = accountText;
    else
        account.wechat = accountText;
    account.nickname = QStringLiteral("User %1").arg(account.userId);
    return *mAccounts.insert(account.userId, account);
}

// Looks at all three fields, so a text can belong to one account only, whatever its kind.
// exceptUserId lets an account keep its own text; an empty one exempts nobody, as ids are never
// empty. The text must not be empty, since it would match every unset field.
bool ServiceState::accountTextTaken(const QString& accountText, const QString& exceptUserId) {
    for (const Account& account : mAccounts)
        if (account.userId != exceptUserId &&
            (account.email == accountText || account.phone == accountText || account.wechat == accountText))
            return true;
    return false;
}

// The config hash is taken over compact JSON, whose object keys Qt writes in sorted order, so
// equal configs give equal hashes however the client ordered them.
QJsonObject ServiceState::profile(const Account& account) const {
    return QJsonObject{
        {QStringLiteral("userId"), account.userId},
        {QStringLiteral("nickName"), account.nickname},
        {QStringLiteral("avatar"), QString()},
        {QStringLiteral("phone"), account.phone},
        {QStringLiteral("email"), account.email},
        {QStringLiteral("wechat"), account.wechat},
        {QStringLiteral("config_hash"),
         sha1Hex(QString::fromUtf8(QJsonDocument(account.config).toJson(QJsonDocument::Compact)))},
    };
}

QString ServiceState::randomToken() const {
    // 32 bytes filled as eight 32-bit words give 64 hex digits. The session ids are the first 24
    // or 32 digits of such a token.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

QString ServiceState::isoTime(qint64 ms) const {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject ServiceState::signIn(const Account& account, const QJsonObject& osinfo) {
    // Too many devices: the least recently active sessions end.
    QList<LoginSession*> alive;
    // Only live sessions count towards the limit. This runs before the new session is inserted, so
    // the new one can't be picked to end.
    for (LoginSession& session : mSessions)
        if (session.userId == account.userId && session.endedState.isEmpty())
            alive.append(&session);
    // Oldest activity first, as the loop below ends sessions from the front.
    std::sort(alive.begin(), alive.end(),
              [](const LoginSession* a, const LoginSession* b) { return a->updateAt < b->updateAt; });
    // Leaves room for the session about to be made. With maxDevices 3 and 3 alive, i = 0 gives 3
    // <= 3 and ends the oldest, i = 1 gives 4 <= 3 and stops: two stay and the new one is the
    // third. The second condition stops at the end of the list when maxDevices is 0.
    for (int i = 0; i + mOptions.maxDevices <= alive.size() && i < alive.size(); ++i)
        alive[i]->endedState = kEndedForce;

    LoginSession session;
    session.id = randomToken().left(24);
    session.userId = account.userId;
    session.access = randomToken();
    session.refresh = randomToken();
    session.accessExpiresAt = now() + mOptions.accessTtlSec * kSecond;
    session.refreshExpiresAt = now() + mOptions.refreshTtlSec * kSecond;
    session.updateAt = now();
    session.osinfo = osinfo;
    mSessions.insert(session.id, session);
    const QJsonObject token{
        {QStringLiteral("access"), session.access},
        {QStringLiteral("accessExpiresAt"), isoTime(session.accessExpiresAt)},
        {QStringLiteral("refresh"), session.refresh},
        {QStringLiteral("refreshExpiresAt"), isoTime(session.refreshExpiresAt)},
    };
    return QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("userInfo"), profile(account)}};
}

// Sessions that have already ended keep their first reason. The records stay in mSessions, so
// their tokens are still recognised and answered with that reason.
void ServiceState::endSessions(const QString& userId, const QString& endedState) {
    for (LoginSession& session : mSessions)
        if (session.userId == userId && session.endedState.isEmpty())
            session.endedState = endedState;
}

// ---- codes ----

int ServiceState::sendCode(CodeSession session, QString* id) {
    // The limit holds per address and purpose, so a login code does not delay a reset code to the
    // same address. The newline keeps the two parts apart.
    const QString throttleKey = session.account + QLatin1Char('\n') + session.purpose;
    const auto last = mLastSend.constFind(throttleKey);
    // After a send at 0 ms, one at 59,999 ms is refused and one at 60,000 ms goes through. A
    // refused try does not move the stored time, so asking again does not lengthen the wait.
    if (last != mLastSend.constEnd() && now() - *last < kResendAfter)
        return kStateTooFrequent;
    mLastSend.insert(throttleKey, now());
    session.id = randomToken().left(32);
    // Padded to six digits: 42 becomes "000042". Codes are compared as text, so the zeros matter.
    session.code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    session.codeExpiresAt = now() + kCodeTtl;
    session.useBefore = now() + kVerificationTtl;
    mCodes.insert(session.id, session);
    if (onCode)
        onCode(session.account, session.purpose, session.code);
    *id = session.id;
    // Zero means sent, and *id is set only then; any other value is the state to reply with.
    return 0;
}

// Marks the session verified but does not consume it; the caller does that when it acts on the
// code. A right code can thus be checked again until it expires.
int ServiceState::checkCode(CodeSession* session, const QString& code) {
    // Comes before the comparison, so after five wrong codes even the right one is refused and a
    // new code must be sent.
    if (session->consumed || session->failedAttempts >= kMaxCodeAttempts)
        return kStateInvalid;
    if (now() >= session->codeExpiresAt)
        return kStateExpired;
    if (session->code != code) {
        ++session->failedAttempts;
        return kStateInvalid;
    }
    session->verified = true;
    return kStateOk;
}

// Finds a proof that may back a change: checked, unused, in time, and made by this user for
// exactly this purpose. It does not consume the proof, so the caller can still refuse for another
// reason and leave it usable. Null covers every failure, an unknown id included.
ServiceState::CodeSession* ServiceState::usableVerification(const QString& id, const QString& userId,
                                                            const QString& purpose) {
    const auto found = mCodes.find(id);
    if (found == mCodes.end() || !found->verified || found->consumed ||
        found->kind != QLatin1String("Verify") || found->userId != userId || found->purpose != purpose ||
        now() >= found->useBefore)
        return nullptr;
    return &*found;
}

// ---- signed-out endpoints ----

QJsonObject ServiceState::loginSendCode(const QJsonObject& body, LoginSession*) {
    // Without isregister an unknown address gets a code too; loginVerifyCode then creates the
    // account.
    const QString account = str(body, "account");
    if (!isEmail(account) && !isPhone(account))
        return state(kStateBadRequest);
    const bool registering = body.value(QLatin1String("isregister")).toBool();
    if (registering && findAccount(account))
        return state(kStateRegistered);
    CodeSession session;
    session.kind = registering ? QStringLiteral("Register") : QStringLiteral("Login");
    session.account = account;
    // Kind and purpose are the same here, so sendCode limits login and registration separately.
    session.purpose = session.kind;
    QString id;
    if (const int refused = sendCode(session, &id))
        return state(refused);
    return QJsonObject{{QStringLiteral("session_id"), id},
                       {QStringLiteral("expireTimeS"), int(kCodeTtl / kSecond)}};
}

QJsonObject ServiceState::loginVerifyCode(const QJsonObject& body, LoginSession*) {
    const auto found = mCodes.find(str(body, "sid"));
    if (found == mCodes.end() ||
        (found->kind != QLatin1String("Login") && found->kind != QLatin1String("Register")) ||
        found->account != str(body, "account"))
        return state(kStateInvalid);
    CodeSession& session = *found;
    const bool registering = session.kind == QLatin1String("Register");
    const QString password = str(body, "registerPassword");
    // Looked up again, as the address may have been registered since the code was sent. This and
    // the password check come before checkCode, so a refusal here costs no attempt and the same
    // code can be sent again with a better password.
    if (registering && findAccount(session.account))
        return state(kStateRegistered);
    if (registering && isTooSimple(password))
        return state(kStateTooSimple);
    const int checked = checkCode(&session, str(body, "verifyCode"));
    if (checked != kStateOk)
        return state(checked);
    // Set before any account is made, so one code signs in once.
    session.consumed = true;
    Account* account = findAccount(session.account);
    if (!account)
        account = &createAccount(session.account);
    if (registering)
        account->passwordSha1 = password;
    if (mOptions.requirePhone && account->phone.isEmpty()) {
        // No tokens yet: the client goes on with the same sid to loginBindPhoneSend. The code is
        // spent, but pendingUserId keeps the session of use for that step until useBefore.
        session.pendingUserId = account->userId;
        return QJsonObject{{QStringLiteral("state"), kStateOk}, {QStringLiteral("needBindPhone"), true}};
    }
    return QJsonObject{
        {QStringLiteral("state"), kStateOk},
        {QStringLiteral("loginInfo"), signIn(*account, body.value(QLatin1String("osinfo")).toObject())}};
}

QJsonObject ServiceState::loginBindPhoneSend(const QJsonObject& body, LoginSession*) {
    // Proves the earlier login by pendingUserId, which loginVerifyCode sets only after a right
    // code. The consumed flag is already set at this point and is not looked at.
    const auto login = mCodes.constFind(str(body, "sid"));
    if (login == mCodes.constEnd() || login->pendingUserId.isEmpty() || now() >= login->useBefore)
        return state(kStateInvalid);
    const QString phone = str(body, "phoneNumber");
    if (!isPhone(phone))
        return state(kStateBadRequest);
    if (accountTextTaken(phone, login->pendingUserId))
        return state(kStateBoundElsewhere);
    CodeSession session;
    session.kind = QStringLiteral("BindPhoneLogin");
    session.purpose = session.kind;
    session.account = phone;
    // Read from the login session, not from the request, so the phone number can only go to the
    // account that signed in. The new code session has an id of its own, which the verify step
    // quotes.
    session.userId = login->pendingUserId;
    QString id;
    if (const int refused = sendCode(session, &id))
        return state(refused);
    return QJsonObject{{QStringLiteral("state"), kStateSent},
                       {QStringLiteral("session_id"), id},
                       {QStringLiteral("expireTimeS"), int(kCodeTtl / kSecond)}};
}

QJsonObject ServiceState::loginBindPhoneVerify(const QJsonObject& body, LoginSession*) {
    const auto found = mCodes.find(str(body, "sid"));
    if (found == mCodes.end() || found->kind != QLatin1String("BindPhoneLogin") ||
        found->account != str(body, "phoneNumber"))
        return state(kStateInvalid);
    // Asked again, because another account may have bound the number after the code was sent.
    if (accountTextTaken(found->account, found->userId))
        return state(kStateBoundElsewhere);
    const int checked = checkCode(&*found, str(body, "verifyCode"));
    if (checked != kStateOk)
        return state(checked);
    found->consumed = true;
    Account* account = accountById(found->userId);
    if (!account)
        return state(kStateNotFound);
    account->phone = found->account;
    return QJsonObject{
        {QStringLiteral("state"), kStateOk},
        {QStringLiteral("loginInfo"), signIn(*account, body.value(QLatin1String("osinfo")).toObject())}};
}

QJsonObject ServiceState::resetPasswordSend(const QJsonObject& body, LoginSession*) {
    const QString accountText = str(body, "account");
    const Account* account = findAccount(accountText);
    if (!account)
        return state(kStateNotFound);
    CodeSession session;
    session.kind = QStringLiteral("Reset");
    session.purpose = session.kind;
    session.account = accountText;
    // The code is tied to the account, so the reset reaches it even if its address has changed by
    // the time the code comes back.
    session.userId = account->userId;
    QString id;
    if (const int refused = sendCode(session, &id))
        return state(refused);
    return QJsonObject{{QStringLiteral("session_id"), id},
                       {QStringLiteral("expireTimeS"), int(kCodeTtl / kSecond)}};
}

QJsonObject ServiceState::resetPasswordVerify(const QJsonObject& body, LoginSession*) {
    const auto found = mCodes.find(str(body, "sid"));
    if (found == mCodes.end() || found->kind != QLatin1String("Reset") ||
        found->account != str(body, "account"))
        return state(kStateInvalid);
    const QString password = str(body, "password");
    // Before checkCode, so a password that is too simple uses up neither the code nor an attempt.
    if (isTooSimple(password))
        return state(kStateTooSimple);
    const int checked = checkCode(&*found, str(body, "verifyCode"));
    if (checked != kStateOk)
        return state(checked);
    found->consumed = true;
    Account* account = accountById(found->userId);
    if (!account)
        return state(kStateNotFound);
    account->passwordSha1 = password;
    // A new password ends every session of the account.
    endSessions(account->userId, kEndedLogout);
    return state(kStateOk);
}

QJsonObject ServiceState::loginPassword(const QJsonObject& body, LoginSession*) {
    const Account* account = findAccount(str(body, "account"));
    // Stored hashes are lower case, so a client may send upper-case hex here.
    const QString password = str(body, "password").toLower();
    // An account made by a code or a social sign-in has no password; without the isEmpty check, an
    // empty password in the request would match it. Unknown account, no password and wrong
    // password all get the same state.
    if (!account || account->passwordSha1.isEmpty() || account->passwordSha1 != password)
        return state(kStateInvalid);
    return QJsonObject{
        {QStringLiteral("state"), kStateOk},
        {QStringLiteral("loginInfo"), signIn(*account, body.value(QLatin1String("osinfo")).toObject())}};
}

// Needs no access token, so it works after that one has expired. As in handle, an ended session is
// reported with its reason before any expiry.
QJsonObject ServiceState::newAccessToken(const QJsonObject& body, LoginSession*) {
    const QString refresh = str(body, "refreshToken");
    LoginSession* session = nullptr;
    for (LoginSession& candidate : mSessions)
        if (!refresh.isEmpty() && candidate.refresh == refresh)
            session = &candidate;
    if (!session)
        return error(kEndedUnknown);
    if (!session->endedState.isEmpty())
        return error(session->endedState);
    if (now() >= session->refreshExpiresAt)
        return error(QStringLiteral("RefreshTokenExpired"));
    // Drops replaced tokens that have run out, so the list does not grow with every renewal.
    for (auto earlier = session->earlierAccess.begin(); earlier != session->earlierAccess.end();)
        earlier = now() >= earlier.value() ? session->earlierAccess.erase(earlier) : std::next(earlier);
    // Keeps the old token valid until its own expiry, so requests already under way with it still
    // pass in handle. It must be saved before the next line overwrites it.
    if (now() < session->accessExpiresAt)
        session->earlierAccess.insert(session->access, session->accessExpiresAt);
    session->access = randomToken();
    session->accessExpiresAt = now() + mOptions.accessTtlSec * kSecond;
    session->updateAt = now();
    QJsonObject reply{{QStringLiteral("access"), session->access},
                      {QStringLiteral("accessExpiresAt"), isoTime(session->accessExpiresAt)}};
    // The refresh token is renewed once less than half of its life is left.
    if (session->refreshExpiresAt - now() < mOptions.refreshTtlSec * kSecond / 2) {
        // With a life of 100 s, a renewal with 49 s left replaces the refresh token and one with
        // 50 s left keeps it. The old refresh token stops working at once, so the client must
        // store the new one whenever the reply has it.
        session->refresh = randomToken();
        session->refreshExpiresAt = now() + mOptions.refreshTtlSec * kSecond;
        reply.insert(QStringLiteral("refresh"), session->refresh);
        reply.insert(QStringLiteral("refreshExpiresAt"), isoTime(session->refreshExpiresAt));
    }
    return reply;
}

QJsonObject ServiceState::createSocialSession(const QJsonObject& body, LoginSession*) {
    const QString type = str(body, "type");
    if (type != QLatin1String("Wechat") && type != QLatin1String("Google") && type != QLatin1String("Apple"))
        return state(kStateBadRequest);
    // The client sends the SHA-256 digest of a text it keeps, in URL-safe Base64. 32 bytes is the
    // length of that digest; bytes beyond it are cut off.
    const QByteArray challenge =
        QByteArray::fromBase64(str(body, "challengeCode").toLatin1(), QByteArray::Base64UrlEncoding);
    if (challenge.size() < 32)
        return state(kStateBadRequest);
    ScanSession scan;
    scan.id = randomToken().left(32);
    scan.type = type;
    scan.challengeDigest = challenge.left(32);
    mScans.insert(scan.id, scan);
    const bool qrcode = type == QLatin1String("Wechat");
    return QJsonObject{
        {QStringLiteral("sid"), scan.id},
        {QStringLiteral("url"), mBaseUrl + QStringLiteral("/social/") + scan.id},
        {QStringLiteral("type"), qrcode ? QStringLiteral("qrcode") : QStringLiteral("browser")}};
}

QJsonObject ServiceState::checkSocialSession(const QJsonObject& body, LoginSession*) {
    const auto found = mScans.find(str(body, "sid"));
    // Scans made by verifyWxNew are refused here: they prove something for a signed-in user and
    // must not sign anyone in.
    if (found == mScans.end() || found->verification || found->consumed)
        return state(kStateInvalid);
    const QByteArray digest =
        QCryptographicHash::hash(str(body, "verify").toUtf8(), QCryptographicHash::Sha256);
    // Only the client that started the session knows the text behind the digest, so the sid alone,
    // which is part of the page's URL, does not get the tokens. Checked before the state is
    // reported.
    if (digest != found->challengeDigest)
        return state(kStateInvalid);
    // The client polls: the state is 0 until the page is opened, 1 after that, and 2 once it is
    // confirmed.
    if (found->state != kStateOk)
        return state(found->state);
    found->consumed = true;
    Account* account = nullptr;
    for (Account& candidate : mAccounts)
        if (found->type == QLatin1String("Wechat") ? candidate.wechat == found->identity
                                                   : candidate.email == found->identity)
            account = &candidate;
    if (!account) {
        account = &createAccount(found->identity);
        // createAccount goes by form, so a WeChat name that looks like a phone number or an e-mail
        // address lands in the wrong field; it is moved here. Other identities have passed isEmail
        // in confirmScan and need no move.
        if (found->type == QLatin1String("Wechat")) {
            account->email.clear();
            account->phone.clear();
            account->wechat = found->identity;
        }
    }
    return QJsonObject{
        {QStringLiteral("state"), kStateOk},
        {QStringLiteral("loginInfo"), signIn(*account, body.value(QLatin1String("osinfo")).toObject())}};
}

// ---- scan pages ----

QString ServiceState::scanPage(const QString& sessionId) {
    const auto found = mScans.find(sessionId);
    if (found == mScans.end() || found->consumed)
        return page(QStringLiteral("Unknown sign-in"), QStringLiteral("<p>This link has expired.</p>"));
    // Tells the polling client that the page was opened. Only state 0 moves, so reloading the page
    // after a confirmation does not take it back.
    if (found->state == 0)
        found->state = kStateSent;
    const bool wechat = found->type == QLatin1String("Wechat");
    const QString title = found->verification ? QStringLiteral("Verify with WeChat")
                                              : QStringLiteral("Sign in to Tavro with %1").arg(found->type);
    const QString label = wechat ? QStringLiteral("WeChat account") : QStringLiteral("E-mail address");
    // sessionId has matched a key of mScans here, so it is plain hex digits, and the label is one
    // of two fixed texts; neither needs escaping.
    return page(title, QStringLiteral("<form method=\"post\" action=\"/social/%1/confirm\">"
                                      "<label>%2 <input name=\"identity\"></label> "
                                      "<button type=\"submit\">Confirm</button></form>")
                           .arg(sessionId, label));
}

QString ServiceState::confirmScan(const QString& sessionId, const QString& identity) {
    const auto found = mScans.find(sessionId);
    const QString name = identity.trimmed();
    const bool wechat = found != mScans.end() && found->type == QLatin1String("Wechat");
    // Google and Apple identities must be e-mail addresses, as they are stored and matched as
    // such; a WeChat name can be any text that is not blank.
    if (found == mScans.end() || found->consumed || name.isEmpty() || (!wechat && !isEmail(name)))
        return page(QStringLiteral("Not confirmed"), QStringLiteral("<p>Nothing was confirmed.</p>"));
    found->identity = name;
    // The state says only that the user confirmed. For a verification, outcome says whether the
    // name will do, and verifyWxCheck reports it once the state is reached.
    found->state = kStateOk;
    if (found->verification) {
        const Account* account = accountById(found->userId);
        // To bind a name, it must be free or already the user's own. For the other purposes the
        // name must be the one bound to the account.
        if (found->purpose == QLatin1String("BindWxVey"))
            found->outcome = accountTextTaken(name, found->userId) ? kStateBoundElsewhere : kStateOk;
        else if (account && !account->wechat.isEmpty() && account->wechat != name)
            found->outcome = kStateWechatMismatch;
    }
    return page(QStringLiteral("Confirmed"), QStringLiteral("<p>You can return to Tavro now.</p>"));
}

// ---- signed-in endpoints ----

QJsonObject ServiceState::logout(const QJsonObject&, LoginSession* session) {
    // Only this session ends; the user's other devices stay signed in. The record stays, so a
    // later request with its token gets this reason.
    session->endedState = kEndedLogout;
    return QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}};
}

QJsonObject ServiceState::fetchUserInfo(const QJsonObject&, LoginSession* session) {
    const Account* account = accountById(session->userId);
    return account ? profile(*account) : error(kEndedUnknown);
}

QJsonObject ServiceState::verifySend(const QJsonObject& body, LoginSession* session) {
    const Account* account = accountById(session->userId);
    const QString purpose = str(body, "verifyFor");
    const QString type = str(body, "verifyType");
    const QString accountText = str(body, "account");
    if (!account || (!isOldPurpose(purpose) && !isNewPurpose(purpose)))
        return state(kStateBadRequest);
    if ((type == QLatin1String("Email") && !isEmail(accountText)) ||
        (type == QLatin1String("Phone") && !isPhone(accountText)) ||
        (type != QLatin1String("Email") && type != QLatin1String("Phone")))
        return state(kStateBadRequest);
    // The code goes only to the address on the account. An unset address can't match, as
    // accountText has passed the form check and is not empty.
    if (isOldPurpose(purpose) &&
        accountText != (type == QLatin1String("Email") ? account->email : account->phone))
        return state(kStateNotFound);
    // Called without a user to exempt, so the user's own current address counts as taken too.
    if (isNewPurpose(purpose) && accountTextTaken(accountText))
        return state(kStateRegistered);
    CodeSession code;
    code.kind = QStringLiteral("Verify");
    code.purpose = purpose;
    code.account = accountText;
    code.userId = account->userId;
    QString id;
    if (const int refused = sendCode(code, &id))
        return state(refused);
    return QJsonObject{{QStringLiteral("session_id"), id},
                       {QStringLiteral("expireTimeS"), int(kCodeTtl / kSecond)}};
}

QJsonObject ServiceState::verifyCode(const QJsonObject& body, LoginSession* session) {
    const auto found = mCodes.find(str(body, "sessionID"));
    // Scan sessions carry no code to compare and are marked verified by verifyWxCheck alone, so
    // they are turned away here.
    if (found == mCodes.end() || found->kind != QLatin1String("Verify") || found->scan ||
        found->userId != session->userId || found->purpose != str(body, "verifyFor") ||
        found->account != str(body, "account"))
        return state(kStateInvalid);
    // The address may have been taken while the code was on its way. Checked first, so it costs no
    // attempt.
    if (isNewPurpose(found->purpose) && accountTextTaken(found->account))
        return state(kStateRegistered);
    return state(checkCode(&*found, str(body, "verifyCode")));
}

QJsonObject ServiceState::verifyWxNew(const QJsonObject& body, LoginSession* session) {
    const QString purpose = str(body, "verifyFor");
    if (purpose != QLatin1String("BindWxVey") && !isOldPurpose(purpose))
        return state(kStateBadRequest);
    ScanSession scan;
    scan.id = randomToken().left(32);
    scan.type = QStringLiteral("Wechat");
    scan.verification = true;
    scan.userId = session->userId;
    scan.purpose = purpose;
    mScans.insert(scan.id, scan);
    // The verification session that the final request quotes.
    CodeSession code;
    // Scan and code session share one id: the page works on the scan, while the binding requests
    // look up the code session with usableVerification. The client gets a single session_id for
    // both.
    code.id = scan.id;
    code.kind = QStringLiteral("Verify");
    code.purpose = purpose;
    code.userId = session->userId;
    code.scan = true;
    // sendCode is not used here, so the limit must be set by hand; usableVerification compares it.
    code.useBefore = now() + kVerificationTtl;
    mCodes.insert(code.id, code);
    return QJsonObject{{QStringLiteral("qrcode"), mBaseUrl + QStringLiteral("/social/") + scan.id},
                       {QStringLiteral("session_id"), scan.id}};
}

QJsonObject ServiceState::verifyWxCheck(const QJsonObject& body, LoginSession* session) {
    const auto found = mScans.find(str(body, "sessionID"));
    if (found == mScans.end() || !found->verification || found->userId != session->userId ||
        found->purpose != str(body, "verifyFor"))
        return state(kStateInvalid);
    if (found->state != kStateOk)
        return state(found->state);
    if (found->outcome == kStateOk) {
        // verifyWxNew stored this entry under the same id. Polling again writes the same values
        // and leaves consumed alone, so a spent proof does not come back.
        CodeSession& code = mCodes[found->id];
        code.verified = true;
        code.account = found->identity;
    }
    // The client must make this request after the confirmation, since confirmScan alone does not
    // make the proof usable.
    return state(found->outcome);
}

// Replaces a bound address and takes two proofs, one for the old address and one for the new. The
// field pointer chooses phone or e-mail, so both share the same checks.
QJsonObject ServiceState::changeBinding(const QJsonObject& body, LoginSession* session,
                                        const QString& oldPurpose, const QString& newPurpose,
                                        QString Account::*field) {
    CodeSession* old = usableVerification(str(body, "verifySessionOld"), session->userId, oldPurpose);
    CodeSession* fresh = usableVerification(str(body, "verifySessionNew"), session->userId, newPurpose);
    Account* account = accountById(session->userId);
    if (!old || !fresh || !account)
        return state(kStateInvalid);
    // Sending the code did not reserve the address, so it is checked again right before the
    // change.
    if (accountTextTaken(fresh->account, account->userId))
        return state(kStateBoundElsewhere);
    // Both proofs are spent together and only after every check has passed, so a refusal leaves
    // them usable for another try.
    old->consumed = fresh->consumed = true;
    account->*field = fresh->account;
    return state(kStateOk);
}

// Binds where nothing has to be proved about an earlier value: one proof is enough, and its
// account text becomes the new value. For WeChat that text was put there by verifyWxCheck.
QJsonObject ServiceState::bindWithProof(const QJsonObject& body, LoginSession* session,
                                        const QString& purpose, QString Account::*field) {
    CodeSession* proof = usableVerification(str(body, "verifySession"), session->userId, purpose);
    Account* account = accountById(session->userId);
    if (!proof || !account)
        return state(kStateInvalid);
    if (accountTextTaken(proof->account, account->userId))
        return state(kStateBoundElsewhere);
    proof->consumed = true;
    account->*field = proof->account;
    return state(kStateOk);
}

QJsonObject ServiceState::unbindWithProof(const QJsonObject& body, LoginSession* session,
                                          const QString& purpose, QString Account::*field) {
    CodeSession* proof = usableVerification(str(body, "verifySession"), session->userId, purpose);
    Account* account = accountById(session->userId);
    // With nothing bound there is nothing to unbind, and the proof is not spent.
    if (!proof || !account || (account->*field).isEmpty())
        return state(kStateInvalid);
    proof->consumed = true;
    (account->*field).clear();
    return state(kStateOk);
}

QJsonObject ServiceState::bindPhone(const QJsonObject& body, LoginSession* session) {
    return changeBinding(body, session, QStringLiteral("BindPhoneVeyOld"), QStringLiteral("BindPhoneVeyNew"),
                         &Account::phone);
}

// The proof may come from a code or from a scan, as verifySend and verifyWxNew both accept this
// purpose.
QJsonObject ServiceState::unbindWechat(const QJsonObject& body, LoginSession* session) {
    return unbindWithProof(body, session, QStringLiteral("UnbindWxVey"), &Account::wechat);
}

QJsonObject ServiceState::bindWechat(const QJsonObject& body, LoginSession* session) {
    return bindWithProof(body, session, QStringLiteral("BindWxVey"), &Account::wechat);
}

QJsonObject ServiceState::changeEmail(const QJsonObject& body, LoginSession* session) {
    return changeBinding(body, session, QStringLiteral("BindEmailVeyOld"), QStringLiteral("BindEmailVeyNew"),
                         &Account::email);
}

QJsonObject ServiceState::bindEmail(const QJsonObject& body, LoginSession* session) {
    return bindWithProof(body, session, QStringLiteral("BindEmailVey"), &Account::email);
}

QJsonObject ServiceState::unbindEmail(const QJsonObject& body, LoginSession* session) {
    return unbindWithProof(body, session, QStringLiteral("UnbindEmailVey"), &Account::email);
}

QJsonObject ServiceState::loginSessionList(const QJsonObject&, LoginSession* session) {
    QJsonArray sessions;
    for (const LoginSession& other : mSessions) {
        // Ended sessions stay in mSessions for their reasons but are not shown as devices.
        if (other.userId != session->userId || !other.endedState.isEmpty())
            continue;
        // JSON numbers are doubles, which hold a time in milliseconds exactly up to 2^53. The
        // current session shows the time of this very request, as handle has just set it.
        sessions.append(QJsonObject{{QStringLiteral("session_id"), other.id},
                                    {QStringLiteral("osinfo"), other.osinfo},
                                    {QStringLiteral("updateAt"), double(other.updateAt)},
                                    {QStringLiteral("isCurrent"), other.id == session->id}});
    }
    return QJsonObject{{QStringLiteral("sessions"), sessions}};
}

QJsonObject ServiceState::logoutLoginSession(const QJsonObject& body, LoginSession* session) {
    const auto found = mSessions.find(str(body, "sid"));
    // A user can end only their own other sessions; the current one ends through logout. Every
    // refusal gives the same reply.
    if (found == mSessions.end() || found->userId != session->userId || found->id == session->id ||
        !found->endedState.isEmpty())
        return QJsonObject{{QStringLiteral("result"), QStringLiteral("failed")}};
    found->endedState = kEndedAdmin;
    return QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}};
}

QJsonObject ServiceState::destroyAccount(const QJsonObject& body, LoginSession* session) {
    CodeSession* proof =
        usableVerification(str(body, "verifySession"), session->userId, QStringLiteral("DeleteAccount"));
    if (!proof)
        return state(kStateInvalid);
    proof->consumed = true;
    const QString userId = session->userId;
    // Ends every session of the user, the calling one included. Their tokens then get the same
    // answer as tokens that were never issued.
    endSessions(userId, kEndedUnknown);
    mAccounts.remove(userId);
    return state(kStateOk);
}

QJsonObject ServiceState::configGet(const QJsonObject&, LoginSession* session) {
    const Account* account = accountById(session->userId);
    if (!account)
        return error(kEndedUnknown);
    // The hash is taken from profile, so it equals the one in the user info and a client can
    // compare the two to see whether its copy is current.
    return QJsonObject{
        {QStringLiteral("config"), account->config},
        {QStringLiteral("config_hash"), profile(*account).value(QLatin1String("config_hash"))}};
}

QJsonObject ServiceState::configUpdate(const QJsonObject& body, LoginSession* session) {
    Account* account = accountById(session->userId);
    if (!account || !body.value(QLatin1String("config")).isObject())
        return state(kStateBadRequest);
    // Replaces the whole config rather than merging it: keys left out of the request are gone. An
    // empty object is accepted and clears it.
    account->config = body.value(QLatin1String("config")).toObject();
    return QJsonObject{
        {QStringLiteral("state"), kStateOk},
        {QStringLiteral("config_hash"), profile(*account).value(QLatin1String("config_hash"))}};
}
