// The account service's reply bodies: any bytes read without harm by everything that turns a reply
// into results: the sign-in reply's token and profile, the refreshed token, the device list and
// the outcome of an account deletion.
#include "auth/account/DeleteAccountDialog.h"
#include "auth/account/DeviceManageDialog.h"
#include "auth/common/AuthRequest.h"
#include "auth/session/Token.h"
#include "auth/session/UserInfo.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QJsonArray>

namespace {

// Reads one object in two ways: as flat value and expiry texts, a pair for each kind of token, and
// then whole through fromJson.
void readToken(const QJsonObject& token) {
    // A missing key or a value that is not a string becomes an empty text, so fromValue is also
    // tried with nothing to read.
    const auto text = [&token](const char* key) { return token.value(QLatin1String(key)).toString(); };
    for (const auto& [value, expiresAt] :
         {std::pair{"access", "accessExpiresAt"}, {"refresh", "refreshExpiresAt"}}) {
        const TavAuth::Token read = TavAuth::Token::fromValue(text(value), text(expiresAt));
        read.isValid();
        read.isExpired(60);
        read.expiresAtDateTime();
    }
    TavAuth::Token::fromJson(token).isExpired(60);
}

void readLogin(const QJsonObject& login) {
    readToken(login.value(QLatin1String("token")).toObject());
    TavAuth::UserInfo user;
    user.loadFromJson(login.value(QLatin1String("userInfo")).toObject());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TavFuzz::silenceQtLog();
    const QByteArray body = TavFuzz::bytesOf(data, size);
    const QJsonObject reply = replyObject(body);
    // The same body is tried in three shapes: a login at the top level, a login under "loginInfo"
    // and a bare token. A missing member gives an empty object, so each reader runs for any input.
    readLogin(reply);
    readLogin(reply.value(QLatin1String("loginInfo")).toObject());
    readToken(reply);
    TavAuth::UserInfo profile;
    profile.loadFromJson(reply);

    QList<LoginSessionInfo> sessions;
    for (const QJsonValue& element : reply.value(QLatin1String("sessions")).toArray())
        sessions << parseLoginSession(element.toObject());
    sortLoginSessions(sessions);
    // Taken once, so that all sessions are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const LoginSessionInfo& session : sessions) {
        osDisplayText(session);
        relativeTimeText(session.updateAt, now);
        session.isActive();
    }

    // This takes the raw body, not the object parsed above.
    const DeletionOutcome outcome = deletionOutcome(body, QStringLiteral("failed"));
    TavFuzz::check(!outcome.completed || outcome.error.isEmpty(), "a completed deletion names no error");
    return 0;
}
