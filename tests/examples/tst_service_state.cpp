// The loopback account service's logic without HTTP: codes tied to account and purpose, tokens
// that expire and are refused, the session-ended states, verifications and scan confirmations.

#include "examples/service/ServiceState.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QUuid>
#include <QtTest>

#include <xxhash.h>

namespace {

// The service's clock starts here in every test. It counts milliseconds, so tests move it in steps
// such as 301 * 1000 for 301 seconds, and no test has to wait in real time.
constexpr qint64 kStart = 1900000000000;

// Passwords go to the service as this digest and never as typed, so registration, sign-in and
// reset in these tests must all pass their password through here to be comparable.
QString sha1(const QString& text) {
    return ServiceState::sha1Hex(text);
}

} // namespace

// Drives a ServiceState directly through handle(), with no server and no real clock. The service
// calls back into this object for the time (mNow) and for each code it sends out (mCodes), so a
// test can expire something by adding to mNow and can read a code that a user would get by mail or
// phone. The login, registration and verification helpers build on call() and sendCode(), which
// leaves each test with the steps it is about.
class TestServiceState : public QObject {
    Q_OBJECT
private slots:
    void init();
    void requestTag_data();
    void requestTag();
    void codesBelongToAccountAndPurpose();
    void tokensExpireAndAreRefused();
    void endedStates_data();
    void endedStates();
    void bindAndChangeEmail();
    void wechatVerification_data();
    void wechatVerification();
    void socialSignIn();
    void phoneBindingAtSignIn();

private:
    // The bearer is the access token of the session that makes the request. Left out, it is an
    // empty string, which stands for a request without a token: /info/userinfo answers that with
    // Unauthorized.
    QJsonObject call(const QString& endpoint, const QJsonObject& body, const QString& bearer = QString()) {
        return mState->handle({endpoint, body, bearer});
    }
    // Asks for a code and returns the one that the service reported for this account and purpose.
    // The purpose must be the service's own word for it, such as Register for /login/code/send
    // with isregister, since it is half of the key in mCodes. sid must not be null: it is
    // overwritten with the reply's session_id, or with an empty string if the reply has none.
    QString sendCode(const QString& endpoint, const QJsonObject& body, const QString& account,
                     const QString& purpose, QString* sid, const QString& bearer = QString());
    /// Registers an account with a password and returns its login info.
    QJsonObject registerAccount(const QString& account,
                                const QString& password = QStringLiteral("Correct horse 42"));
    // Missing objects or keys read as empty on the way down, so a refused sign-in gives an empty
    // token and no crash. Tests that depend on the token check that it is not empty.
    QString access(const QJsonObject& loginInfo) const {
        return loginInfo.value(QLatin1String("token")).toObject().value(QLatin1String("access")).toString();
    }
    // Sends a code for the purpose and confirms it at once. The session id of a confirmed
    // verification is the proof that the bind and delete endpoints take as verifySession; the
    // result is empty if the service did not confirm it.
    QString verify(const QString& purpose, const QString& type, const QString& account,
                   const QString& bearer);

    // Replaced before every test function and every data row, so accounts, sessions and codes
    // never carry over from one to the next.
    QScopedPointer<ServiceState> mState;
    // The time that the service sees through its now callback. It moves only when a test adds to
    // it, so all requests between two additions happen at the same millisecond.
    qint64 mNow = kStart;
    QMap<QString, QString> mCodes; ///< "account purpose" -> code
};

// Qt Test runs this before each test function and again before each data row. Two devices are
// allowed so that the third sign-in in endedStates is one too many.
void TestServiceState::init() {
    ServiceState::Options options;
    options.maxDevices = 2;
    mState.reset(new ServiceState(options));
    mState->setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    mNow = kStart;
    // The callback reads the member each time it is called, so a later change of mNow reaches the
    // service without setting anything again.
    mState->now = [this] { return mNow; };
    mCodes.clear();
    // A newer code for the same account and purpose replaces the older one here, while codes for
    // different purposes are kept side by side.
    mState->onCode = [this](const QString& account, const QString& purpose, const QString& code) {
        mCodes.insert(account + QLatin1Char(' ') + purpose, code);
    };
}

QString TestServiceState::sendCode(const QString& endpoint, const QJsonObject& body, const QString& account,
                                   const QString& purpose, QString* sid, const QString& bearer) {
    // The callback has to fill mCodes while this call runs, because the lookup follows directly.
    // If the service refuses to send, the lookup finds an earlier code for the same key, or an
    // empty string.
    const QJsonObject reply = call(endpoint, body, bearer);
    *sid = reply.value(QLatin1String("session_id")).toString();
    return mCodes.value(account + QLatin1Char(' ') + purpose);
}

// Registers in the two steps a user takes: ask for a code, then send it back with the password's
// digest. On refusal the reply has no loginInfo and the result is an empty object.
QJsonObject TestServiceState::registerAccount(const QString& account, const QString& password) {
    QString sid;
    const QString code =
        sendCode(QStringLiteral("/login/code/send"),
                 {{QStringLiteral("account"), account}, {QStringLiteral("isregister"), true}}, account,
                 QStringLiteral("Register"), &sid);
    const QJsonObject reply =
        call(QStringLiteral("/login/code/verify"), {{QStringLiteral("sid"), sid},
                                                    {QStringLiteral("account"), account},
                                                    {QStringLiteral("verifyCode"), code},
                                                    {QStringLiteral("registerPassword"), sha1(password)}});
    return reply.value(QLatin1String("loginInfo")).toObject();
}

QString TestServiceState::verify(const QString& purpose, const QString& type, const QString& account,
                                 const QString& bearer) {
    QString sid;
    const QString code = sendCode(QStringLiteral("/verify/send"),
                                  {{QStringLiteral("verifyFor"), purpose},
                                   {QStringLiteral("verifyType"), type},
                                   {QStringLiteral("account"), account}},
                                  account, purpose, &sid, bearer);
    const QJsonObject reply = call(QStringLiteral("/verify/verifyCode"),
                                   {{QStringLiteral("account"), account},
                                    {QStringLiteral("verifyCode"), code},
                                    {QStringLiteral("verifyFor"), purpose},
                                    {QStringLiteral("verifyType"), type},
                                    {QStringLiteral("sessionID"), sid}},
                                   bearer);
    // State 2 is success for this endpoint. Any other state gives an empty string, so a caller
    // cannot take a failed verification's session for a proof.
    return reply.value(QLatin1String("state")).toInt() == 2 ? sid : QString();
}

// The tag covers the target with its percent-encoding undone, followed directly by the body. For
// example, %C3%BC in the target counts as ü, and the target /auth3/logout with the body {} is
// covered as /auth3/logout{}.
void TestServiceState::requestTag_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("signedText");
    QTest::newRow("encoded non-ASCII path")
        << QByteArray("/auth3/b%C3%BCcher/%E6%95%B0") << QByteArray() << QStringLiteral("/auth3/bücher/数");
    QTest::newRow("query in its default form")
        << QByteArray("/auth3/info/userinfo?active=true&n=Zo%C3%AB") << QByteArray()
        << QStringLiteral("/auth3/info/userinfo?active=true&n=Zoë");
    QTest::newRow("body after the path")
        << QByteArray("/auth3/logout") << QByteArray("{}") << QStringLiteral("/auth3/logout");
}

void TestServiceState::requestTag() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, body);
    QFETCH(QString, signedText);
    // The hash runs over UTF-8 bytes, not characters: Zoë is three characters but four bytes. The
    // expected text is hexadecimal in lower case without leading zeros, as QByteArray::number
    // writes it.
    const QByteArray covered = signedText.toUtf8() + body;
    const quint64 seed = 0x1234;
    QCOMPARE(ServiceState::expectedTag(target, body, seed),
             QByteArray::number(quint64(XXH64(covered.constData(), size_t(covered.size()), seed)), 16));
}

void TestServiceState::codesBelongToAccountAndPurpose() {
    const QString account = QStringLiteral("a@example.com");
    QString sid;
    const QString code = sendCode(QStringLiteral("/login/code/send"), {{QStringLiteral("account"), account}},
                                  account, QStringLiteral("Login"), &sid);
    QCOMPARE(code.size(), 6);
    // Hides the member function of the same name. It reads sid by reference, so after the second
    // sendCode below it asks about the new session without being changed.
    auto verify = [&](const QString& who, const QString& what) {
        return call(QStringLiteral("/login/code/verify"), {{QStringLiteral("sid"), sid},
                                                           {QStringLiteral("account"), who},
                                                           {QStringLiteral("verifyCode"), what}})
            .value(QLatin1String("state"))
            .toInt();
    };
    // The right code under another account is refused, and so is the right code for another
    // purpose in the next step. Neither attempt uses the code up: after the clock moves, the
    // answer is 3 for an expired code and no longer 4.
    QCOMPARE(verify(QStringLiteral("b@example.com"), code), 4);
    // A code sent for signing in does not reset a password.
    QCOMPARE(call(QStringLiteral("/login/password/reset/verify"),
                  {{QStringLiteral("sid"), sid},
                   {QStringLiteral("account"), account},
                   {QStringLiteral("verifyCode"), code},
                   {QStringLiteral("password"), sha1(QStringLiteral("New pass 9"))}})
                 .value(QLatin1String("state"))
                 .toInt(),
             4);
    // Sending again within a minute is too frequent.
    QCOMPARE(call(QStringLiteral("/login/code/send"), {{QStringLiteral("account"), account}})
                 .value(QLatin1String("state"))
                 .toInt(),
             6);
    // Five minutes and one second. This passes the life of the code and also the minute that must
    // lie between two sends, so the next sendCode succeeds.
    mNow += 301 * 1000;
    QCOMPARE(verify(account, code), 3);

    const QString fresh = sendCode(QStringLiteral("/login/code/send"), {{QStringLiteral("account"), account}},
                                   account, QStringLiteral("Login"), &sid);
    // The guess must differ from the real code, whatever that is. If the service happened to draw
    // 000000, a fixed guess of 000000 would be right and the loop below would fail.
    const QString wrong =
        fresh == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // These five guesses are the whole allowance, so the correct code that follows gets the same
    // answer as a wrong one. The clock stands still meanwhile, which rules out expiry as the
    // cause.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(verify(account, wrong), 4);
    // Five wrong guesses end the code.
    QCOMPARE(verify(account, fresh), 4);

    QCOMPARE(call(QStringLiteral("/login/code/send"),
                  {{QStringLiteral("account"), QStringLiteral("not an account")}})
                 .value(QLatin1String("state"))
                 .toInt(),
             10);
    // This password is refused although the service gets only its digest. The refusal shows as a
    // login info without a token.
    QVERIFY(!registerAccount(QStringLiteral("c@example.com"), QStringLiteral("12345678"))
                 .contains(QLatin1String("token")));
}

void TestServiceState::tokensExpireAndAreRefused() {
    const QJsonObject info = registerAccount(QStringLiteral("t@example.com"));
    const QString token = access(info);
    QVERIFY(!token.isEmpty());
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("email")).toString(),
             QStringLiteral("t@example.com"));
    // No token and an unknown token are told apart: the first is Unauthorized, the second an
    // unknown session. An expired token gets a third answer below.
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}).value(QLatin1String("error")).toString(),
             QStringLiteral("Unauthorized"));
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, QStringLiteral("forged"))
                 .value(QLatin1String("error"))
                 .toString(),
             QStringLiteral("SessionLoginState.Unknown"));
    // One second more than an hour. The same token that worked above is now answered with
    // AccessTokenExpired, which tells a client to renew it and not to sign in again.
    mNow += 3601 * 1000;
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("error")).toString(),
             QStringLiteral("AccessTokenExpired"));

    const QString refresh =
        info.value(QLatin1String("token")).toObject().value(QLatin1String("refresh")).toString();
    // Only about an hour of the refresh token's life has passed, so the reply brings a new access
    // token alone. The client keeps using the refresh token it has, as the test does once more
    // after 16 days.
    const QJsonObject renewed =
        call(QStringLiteral("/token/new_access_token"), {{QStringLiteral("refreshToken"), refresh}});
    const QString next = renewed.value(QLatin1String("access")).toString();
    QVERIFY(!next.isEmpty() && next != token);
    QVERIFY(!renewed.contains(QLatin1String("refresh")));
    QVERIFY(!call(QStringLiteral("/info/userinfo"), {}, next).contains(QLatin1String("error")));
    QCOMPARE(call(QStringLiteral("/token/new_access_token"),
                  {{QStringLiteral("refreshToken"), QStringLiteral("x")}})
                 .value(QLatin1String("error"))
                 .toString(),
             QStringLiteral("SessionLoginState.Unknown"));
    // Past half of its life the refresh token is renewed with the access token.
    mNow += 16LL * 24 * 3600 * 1000;
    QVERIFY(call(QStringLiteral("/token/new_access_token"), {{QStringLiteral("refreshToken"), refresh}})
                .contains(QLatin1String("refresh")));
}

// Each row ends the first session in a different way and names the answer its token gets
// afterwards. The rows differ because a client has to tell its user why the session is gone.
void TestServiceState::endedStates_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("state");
    QTest::newRow("third device") << "devices"
                                  << "SessionLoginState.ForceLogout";
    QTest::newRow("password reset") << "reset"
                                    << "SessionLoginState.Logout";
    QTest::newRow("own sign-out") << "logout"
                                  << "SessionLoginState.Logout";
    QTest::newRow("signed out from the list") << "list"
                                              << "SessionLoginState.AdminForceLogout";
    QTest::newRow("account deleted") << "deleted"
                                     << "SessionLoginState.Unknown";
}

void TestServiceState::endedStates() {
    QFETCH(QString, how);
    QFETCH(QString, state);
    const QString account = QStringLiteral("e@example.com");
    // The session whose end is tested. The one in `other` belongs to the same account and acts as
    // a second device, and with maxDevices at 2 both fit.
    const QString ours = access(registerAccount(account));
    // The password has to be the default one of registerAccount, since the account was registered
    // with it.
    auto signIn = [&] {
        return access(call(QStringLiteral("/login/password"),
                           {{QStringLiteral("account"), account},
                            {QStringLiteral("password"), sha1(QStringLiteral("Correct horse 42"))}})
                          .value(QLatin1String("loginInfo"))
                          .toObject());
    };
    const QString other = signIn();
    QVERIFY(!other.isEmpty());
    if (how == QLatin1String("devices")) {
        // Both sessions began at the same millisecond. A request from `other` one second later
        // leaves ours as the one unused for longest, so the third sign-in ends ours and not the
        // other.
        mNow += 1000;
        call(QStringLiteral("/info/userinfo"), {}, other);
        signIn();
    } else if (how == QLatin1String("reset")) {
        QString sid;
        // The clock has not moved since the registration code went to this address. The reset code
        // is sent all the same, so the minute between two sends does not apply across these
        // purposes.
        const QString code =
            sendCode(QStringLiteral("/login/password/reset/send"), {{QStringLiteral("account"), account}},
                     account, QStringLiteral("Reset"), &sid);
        QCOMPARE(call(QStringLiteral("/login/password/reset/verify"),
                      {{QStringLiteral("sid"), sid},
                       {QStringLiteral("account"), account},
                       {QStringLiteral("verifyCode"), code},
                       {QStringLiteral("password"), sha1(QStringLiteral("New pass 99"))}})
                     .value(QLatin1String("state"))
                     .toInt(),
                 2);
    } else if (how == QLatin1String("logout")) {
        QCOMPARE(call(QStringLiteral("/logout"), {}, ours).value(QLatin1String("result")).toString(),
                 QStringLiteral("ok"));
    } else if (how == QLatin1String("list")) {
        const QJsonArray sessions =
            call(QStringLiteral("/login_session/list"), {}, other).value(QLatin1String("sessions")).toArray();
        QCOMPARE(sessions.size(), 2);
        // Every session in the list is tried, in whatever order they come. The request is always
        // made as `other`, which refuses to end itself, so it stays usable through the loop and
        // only ours is signed out.
        for (const QJsonValue& session : sessions) {
            const QJsonObject object = session.toObject();
            const QString result =
                call(QStringLiteral("/login_session/logout"),
                     {{QStringLiteral("sid"), object.value(QLatin1String("session_id"))}}, other)
                    .value(QLatin1String("result"))
                    .toString();
            // The current session is not signed out from the list.
            QCOMPARE(result, object.value(QLatin1String("isCurrent")).toBool() ? QStringLiteral("failed")
                                                                               : QStringLiteral("ok"));
        }
    } else {
        // The row "deleted" ends up here, as would any other name. Deleting needs a fresh proof
        // for DeleteAccount. Afterwards the account's tokens get the same answer as a forged one.
        const QString proof =
            verify(QStringLiteral("DeleteAccount"), QStringLiteral("Email"), account, other);
        QVERIFY(!proof.isEmpty());
        QCOMPARE(call(QStringLiteral("/destroy/account"), {{QStringLiteral("verifySession"), proof}}, other)
                     .value(QLatin1String("state"))
                     .toInt(),
                 2);
    }
    // All rows meet here: the token of the first session is tried, even where the second session
    // did the work.
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, ours).value(QLatin1String("error")).toString(),
             state);
}

void TestServiceState::bindAndChangeEmail() {
    // The account is registered with a phone number, so it starts without an email address and has
    // one free to bind.
    const QString token = access(registerAccount(QStringLiteral("13900000001")));
    registerAccount(QStringLiteral("taken@example.com"));
    // An address of another account cannot be bound.
    QCOMPARE(call(QStringLiteral("/verify/send"),
                  {{QStringLiteral("verifyFor"), QStringLiteral("BindEmailVey")},
                   {QStringLiteral("verifyType"), QStringLiteral("Email")},
                   {QStringLiteral("account"), QStringLiteral("taken@example.com")}},
                  token)
                 .value(QLatin1String("state"))
                 .toInt(),
             7);
    // The proof is tried three times below. Unbinding refuses it for its purpose but does not use
    // it up, the first bind accepts it, and the second bind is refused because it is spent.
    const QString bind = verify(QStringLiteral("BindEmailVey"), QStringLiteral("Email"),
                                QStringLiteral("mine@example.com"), token);
    QVERIFY(!bind.isEmpty());
    // A proof is for its own purpose and is used once.
    QCOMPARE(call(QStringLiteral("/bind/email/unbind"), {{QStringLiteral("verifySession"), bind}}, token)
                 .value(QLatin1String("state"))
                 .toInt(),
             4);
    QCOMPARE(call(QStringLiteral("/bind/email/bind"), {{QStringLiteral("verifySession"), bind}}, token)
                 .value(QLatin1String("state"))
                 .toInt(),
             2);
    QCOMPARE(call(QStringLiteral("/bind/email/bind"), {{QStringLiteral("verifySession"), bind}}, token)
                 .value(QLatin1String("state"))
                 .toInt(),
             4);
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("email")).toString(),
             QStringLiteral("mine@example.com"));

    // The old address must be the current one.
    QCOMPARE(call(QStringLiteral("/verify/send"),
                  {{QStringLiteral("verifyFor"), QStringLiteral("BindEmailVeyOld")},
                   {QStringLiteral("verifyType"), QStringLiteral("Email")},
                   {QStringLiteral("account"), QStringLiteral("other@example.com")}},
                  token)
                 .value(QLatin1String("state"))
                 .toInt(),
             9);
    // Changing an address takes two proofs: one for the address bound now and one for the new
    // address. Their purposes differ, so one cannot stand in for the other.
    const QString old = verify(QStringLiteral("BindEmailVeyOld"), QStringLiteral("Email"),
                               QStringLiteral("mine@example.com"), token);
    const QString fresh = verify(QStringLiteral("BindEmailVeyNew"), QStringLiteral("Email"),
                                 QStringLiteral("new@example.com"), token);
    QCOMPARE(call(QStringLiteral("/bind/email"),
                  {{QStringLiteral("verifySessionOld"), old}, {QStringLiteral("verifySessionNew"), fresh}},
                  token)
                 .value(QLatin1String("state"))
                 .toInt(),
             2);
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("email")).toString(),
             QStringLiteral("new@example.com"));

    // The old number is the one the account was registered with. The change follows the same
    // two-proof pattern as the email above.
    const QString oldPhone = verify(QStringLiteral("BindPhoneVeyOld"), QStringLiteral("Phone"),
                                    QStringLiteral("13900000001"), token);
    const QString newPhone = verify(QStringLiteral("BindPhoneVeyNew"), QStringLiteral("Phone"),
                                    QStringLiteral("13900000002"), token);
    QCOMPARE(
        call(QStringLiteral("/bind/phone"),
             {{QStringLiteral("verifySessionOld"), oldPhone}, {QStringLiteral("verifySessionNew"), newPhone}},
             token)
            .value(QLatin1String("state"))
            .toInt(),
        2);
    QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("phone")).toString(),
             QStringLiteral("13900000002"));
}

// The names matter to the test below: wx-other and wx-mine get accounts there, while wx-new and
// wx-stranger have none. The last column is the state that the check reports after the scan is
// confirmed.
void TestServiceState::wechatVerification_data() {
    QTest::addColumn<QString>("purpose");
    QTest::addColumn<QString>("scannedBy");
    QTest::addColumn<int>("state");
    QTest::newRow("binding any free WeChat") << "BindWxVey"
                                             << "wx-new" << 2;
    QTest::newRow("binding a WeChat of another account") << "BindWxVey"
                                                         << "wx-other" << 5;
    QTest::newRow("deleting with the account's own WeChat") << "DeleteAccount"
                                                            << "wx-mine" << 2;
    QTest::newRow("deleting with another WeChat") << "DeleteAccount"
                                                  << "wx-stranger" << 17;
}

void TestServiceState::wechatVerification() {
    QFETCH(QString, purpose);
    QFETCH(QString, scannedBy);
    QFETCH(int, state);
    // Signs in with a WeChat name from start to finish, which creates its account, and returns the
    // access token. Each call makes a verifier of its own, 64 hexadecimal digits from two UUIDs.
    auto wechatAccount = [&](const QString& name) {
        const QPair<QString, QString> pair{QUuid::createUuid().toString(QUuid::Id128) +
                                               QUuid::createUuid().toString(QUuid::Id128),
                                           QString()};
        // The challenge is the verifier's 32-byte SHA-256 and eight more bytes in URL-safe Base64.
        // The 40 bytes give 54 characters once the two padding signs are left off.
        const QByteArray challenge =
            (QCryptographicHash::hash(pair.first.toUtf8(), QCryptographicHash::Sha256) + QByteArray(8, 0))
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString sid = call(QStringLiteral("/login/social/new"),
                                 {{QStringLiteral("type"), QStringLiteral("Wechat")},
                                  {QStringLiteral("challengeCode"), QString::fromLatin1(challenge)}})
                                .value(QLatin1String("sid"))
                                .toString();
        mState->scanPage(sid);
        mState->confirmScan(sid, name);
        return access(call(QStringLiteral("/login/social/check"),
                           {{QStringLiteral("sid"), sid}, {QStringLiteral("verify"), pair.first}})
                          .value(QLatin1String("loginInfo"))
                          .toObject());
    };
    // Only the account matters, not its token: it makes wx-other a WeChat that already belongs to
    // someone.
    wechatAccount(QStringLiteral("wx-other"));
    // For binding, the account must not have a WeChat yet, so it is registered by email. For
    // deleting, it must have one to compare the scan with.
    const QString token = purpose == QLatin1String("BindWxVey")
                              ? access(registerAccount(QStringLiteral("w@example.com")))
                              : wechatAccount(QStringLiteral("wx-mine"));
    const QJsonObject qr =
        call(QStringLiteral("/verify/wx/new"), {{QStringLiteral("verifyFor"), purpose}}, token);
    const QString sid = qr.value(QLatin1String("session_id")).toString();
    QVERIFY(qr.value(QLatin1String("qrcode")).toString().endsWith(sid));
    auto check = [&] {
        return call(QStringLiteral("/verify/wx/check"),
                    {{QStringLiteral("sessionID"), sid}, {QStringLiteral("verifyFor"), purpose}}, token)
            .value(QLatin1String("state"))
            .toInt();
    };
    // The states follow the user: 0 before the page is opened, 1 once it is open, and the row's
    // result after confirming. Asking does not use up the session, which still serves as proof
    // below.
    QCOMPARE(check(), 0);
    mState->scanPage(sid);
    QCOMPARE(check(), 1);
    mState->confirmScan(sid, scannedBy);
    QCOMPARE(check(), state);
    // A scan that ended in another state than 2 is no proof: the endpoint answers 4 and the
    // account stays as it was. A missing wechat entry reads as an empty string, which equals the
    // QString() expected here.
    if (purpose == QLatin1String("BindWxVey")) {
        QCOMPARE(call(QStringLiteral("/bind/wechat/bind"), {{QStringLiteral("verifySession"), sid}}, token)
                     .value(QLatin1String("state"))
                     .toInt(),
                 state == 2 ? 2 : 4);
        QCOMPARE(call(QStringLiteral("/info/userinfo"), {}, token).value(QLatin1String("wechat")).toString(),
                 state == 2 ? scannedBy : QString());
    } else {
        QCOMPARE(call(QStringLiteral("/destroy/account"), {{QStringLiteral("verifySession"), sid}}, token)
                     .value(QLatin1String("state"))
                     .toInt(),
                 state == 2 ? 2 : 4);
    }
}

void TestServiceState::socialSignIn() {
    const QString verifier =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    const QByteArray challenge =
        (QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256) + QByteArray(8, 1))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject created = call(QStringLiteral("/login/social/new"),
                                     {{QStringLiteral("type"), QStringLiteral("Google")},
                                      {QStringLiteral("challengeCode"), QString::fromLatin1(challenge)},
                                      {QStringLiteral("verifyUse"), QStringLiteral("Google")}});
    QCOMPARE(created.value(QLatin1String("type")).toString(), QStringLiteral("browser"));
    const QString sid = created.value(QLatin1String("sid")).toString();
    // The address is built on the base URL that init() sets.
    QCOMPARE(created.value(QLatin1String("url")).toString(),
             QStringLiteral("http://127.0.0.1:1/social/") + sid);
    auto check = [&](const QString& proof) {
        return call(QStringLiteral("/login/social/check"),
                    {{QStringLiteral("sid"), sid}, {QStringLiteral("verify"), proof}});
    };
    // A wrong verifier is refused without ending the sign-in, as the right one gets state 0
    // straight after.
    QCOMPARE(check(QStringLiteral("wrong")).value(QLatin1String("state")).toInt(), 4);
    QCOMPARE(check(verifier).value(QLatin1String("state")).toInt(), 0);
    QVERIFY(mState->scanPage(sid).contains(QLatin1String("Sign in to Tavro with Google")));
    QCOMPARE(check(verifier).value(QLatin1String("state")).toInt(), 1);
    // An invalid address confirms nothing and leaves the sign-in open, so the valid address can
    // still be given next.
    QVERIFY(mState->confirmScan(sid, QStringLiteral("not an address"))
                .contains(QLatin1String("Nothing was confirmed")));
    mState->confirmScan(sid, QStringLiteral("g@example.com"));
    // The login info is handed out once, so the reply is kept and every check reads this copy.
    // Asking again would get state 4.
    const QJsonObject done = check(verifier);
    QCOMPARE(done.value(QLatin1String("state")).toInt(), 2);
    QCOMPARE(done.value(QLatin1String("loginInfo"))
                 .toObject()
                 .value(QLatin1String("userInfo"))
                 .toObject()
                 .value(QLatin1String("email"))
                 .toString(),
             QStringLiteral("g@example.com"));
    // A finished sign-in cannot be collected twice.
    QCOMPARE(check(verifier).value(QLatin1String("state")).toInt(), 4);
}

void TestServiceState::phoneBindingAtSignIn() {
    ServiceState::Options options;
    options.requirePhone = true;
    // This replaces the service that init() made, and the callbacks went with it, so both have to
    // be set again before the first request. The base URL is not needed, as no link is read here.
    mState.reset(new ServiceState(options));
    mState->now = [this] { return mNow; };
    mState->onCode = [this](const QString& account, const QString& purpose, const QString& code) {
        mCodes.insert(account + QLatin1Char(' ') + purpose, code);
    };
    QString sid;
    const QString account = QStringLiteral("p@example.com");
    const QString code = sendCode(QStringLiteral("/login/code/send"), {{QStringLiteral("account"), account}},
                                  account, QStringLiteral("Login"), &sid);
    // The code is right, but the sign-in is held back: the reply asks for a phone number and gives
    // no tokens yet.
    const QJsonObject first =
        call(QStringLiteral("/login/code/verify"), {{QStringLiteral("sid"), sid},
                                                    {QStringLiteral("account"), account},
                                                    {QStringLiteral("verifyCode"), code}});
    QVERIFY(first.contains(QLatin1String("needBindPhone")));
    QVERIFY(!first.contains(QLatin1String("loginInfo")));
    // The session of the email code is what links the phone number to the waiting sign-in. The
    // reply opens a second session for the phone's code, and the last step takes that one and not
    // the first.
    const QJsonObject sent =
        call(QStringLiteral("/login/code/verify/bindphone/send"),
             {{QStringLiteral("sid"), sid}, {QStringLiteral("phoneNumber"), QStringLiteral("13700000000")}});
    QCOMPARE(sent.value(QLatin1String("state")).toInt(), 1);
    const QString bindSid = sent.value(QLatin1String("session_id")).toString();
    // The code is looked up in mCodes by hand because the request above went through call() and
    // not sendCode(). Its key is the phone number, a space and the purpose BindPhoneLogin. Only
    // this step returns the login info, with the number already in it.
    const QJsonObject bound =
        call(QStringLiteral("/login/code/verify/bindphone/verify"),
             {{QStringLiteral("sid"), bindSid},
              {QStringLiteral("phoneNumber"), QStringLiteral("13700000000")},
              {QStringLiteral("verifyCode"), mCodes.value(QStringLiteral("13700000000 BindPhoneLogin"))}});
    QCOMPARE(bound.value(QLatin1String("state")).toInt(), 2);
    QCOMPARE(bound.value(QLatin1String("loginInfo"))
                 .toObject()
                 .value(QLatin1String("userInfo"))
                 .toObject()
                 .value(QLatin1String("phone"))
                 .toString(),
             QStringLiteral("13700000000"));
}

QTEST_MAIN(TestServiceState)
#include "tst_service_state.moc"
