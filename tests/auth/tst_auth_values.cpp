// The account library's small values and its set-up: tokens, the profile, a login session's time,
// the machine description, the exception, init() and the region's configuration.

#include "auth/TavAuth.h"
#include "auth/account/DeviceManageDialog.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/OsInfo.h"
#include "auth/session/TavAuthException.h"
#include "auth/session/Token.h"
#include "auth/session/UserInfo.h"
#include "network/TavNetwork.h"
#include "platform/utils/TavDeviceInfo.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/support/TavTestSupport.h"

#include <QJsonDocument>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QtTest>

using TavAuth::Token;
using TavAuth::UserInfo;

// Checks the account library's plain values against fixed inputs, then its set-up. Qt Test runs
// each slot ending in _data before its namesake, which reads one row per run through QFETCH. The
// slots share one process and therefore its singletons: the last error text, the region and the
// endpoint registry. exceptionLastError() empties the error text before and after its work.
// initAndConfig() leaves its region, configurations and endpoints behind, so a slot run after it
// would start from those.
class TestAuthValues : public QObject {
    Q_OBJECT
private slots:
    void tokenExpiry_data();
    void tokenExpiry();
    void tokenFromJson_data();
    void tokenFromJson();
    void tokenFromValue();
    void loginSessionTime_data();
    void loginSessionTime();
    void userInfoFromJson();
    void osInfo();
    void exceptionLastError();
    void initAndConfig();
};

void TestAuthValues::tokenExpiry_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("offsetMs"); ///< expiry relative to now; 0 means an expiry of 0
    // The margin is in seconds, while the offset beside it is in milliseconds.
    QTest::addColumn<qint64>("margin");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty value counts as expired")
        << QString() << qint64(3600000) << qint64(0) << true << false;
    // The value is present here, so the expiry of 0 alone must make isValid() false.
    QTest::newRow("expiry 0 counts as expired and invalid")
        << "t" << qint64(0) << qint64(-5) << true << false;
    // A margin of 600 s is 600000 ms, so 660000 ms leaves a minute to spare and a slow run can't
    // tip the result. With 540000 ms left, the next row is already inside the margin.
    QTest::newRow("eleven minutes left, margin 600") << "t" << qint64(660000) << qint64(600) << false << true;
    QTest::newRow("nine minutes left, margin 600") << "t" << qint64(540000) << qint64(600) << true << true;
    QTest::newRow("nine minutes left, margin 0") << "t" << qint64(540000) << qint64(0) << false << true;
    QTest::newRow("negative margin counts as none") << "t" << qint64(540000) << qint64(-600) << false << true;
    // isValid() doesn't consult the clock: a value with a non-zero expiry stays valid after it has
    // expired. Callers that care about time need isExpired().
    QTest::newRow("past expiry") << "t" << qint64(-1000) << qint64(0) << true << true;
}

void TestAuthValues::tokenExpiry() {
    QFETCH(QString, value);
    QFETCH(qint64, offsetMs);
    QFETCH(qint64, margin);
    QFETCH(bool, expired);
    QFETCH(bool, valid);
    // The offset is added to the clock only here, so time spent between building the rows and
    // running them doesn't count. An offset of 0 passes a literal 0, not the present moment.
    const Token token(value, offsetMs == 0 ? 0 : QDateTime::currentMSecsSinceEpoch() + offsetMs);
    QCOMPARE(token.isExpired(margin), expired);
    QCOMPARE(token.isValid(), valid);
    Token cleared = token;
    cleared.clear();
    QVERIFY(cleared.value().isEmpty() && cleared.expiresAt() == 0);
}

void TestAuthValues::tokenFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("expiresAt");
    // The fraction is cut off, not rounded: .9 would otherwise give 1735000000124.
    QTest::newRow("string and number")
        << QByteArray(R"({"value":"abc","expiresAt":1735000000123.9})") << "abc" << qint64(1735000000123);
    // Neither field is converted from another type: the number 12 gives an empty value and the
    // quoted digits give an expiry of 0.
    QTest::newRow("other JSON types are ignored")
        << QByteArray(R"({"value":12,"expiresAt":"1735000000123"})") << QString() << qint64(0);
    // Converting a double that qint64 can't hold is undefined in C++, so the range has to be
    // checked before the cast. Only the expiry falls back to 0; the value is kept.
    QTest::newRow("expiry past what qint64 holds")
        << QByteArray(R"({"value":"abc","expiresAt":1e300})") << "abc" << qint64(0);
    // The lowest qint64 is about -9.22e18, so -9.3e18 lies just outside and tests the lower bound
    // separately.
    QTest::newRow("expiry past qint64 below zero")
        << QByteArray(R"({"value":"abc","expiresAt":-9.3e18})") << "abc" << qint64(0);
}

void TestAuthValues::tokenFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, value);
    QFETCH(qint64, expiresAt);
    const Token token = Token::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(token.value(), value);
    QCOMPARE(token.expiresAt(), expiresAt);
    // The round trip must also hold for the rows that fell back to an empty value or 0, so
    // toJson() has to write those in a form that fromJson() reads back unchanged.
    const Token back = Token::fromJson(token.toJson());
    QCOMPARE(back.value(), value);
    QCOMPARE(back.expiresAt(), expiresAt);
}

void TestAuthValues::loginSessionTime_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("updateAt");
    // The same key may hold a number, read as milliseconds since the epoch, or ISO text.
    QTest::newRow("milliseconds") << QByteArray(R"({"updateAt":1798000000000})")
                                  << QDateTime::fromMSecsSinceEpoch(1798000000000);
    QTest::newRow("ISO text") << QByteArray(R"({"updateAt":"2026-12-01T08:00:00Z"})")
                              << QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    QTest::newRow("number past qint64") << QByteArray(R"({"updateAt":1e300})") << QDateTime();
    QTest::newRow("text that is no time") << QByteArray(R"({"updateAt":"yesterday"})") << QDateTime();
}

void TestAuthValues::loginSessionTime() {
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, updateAt);
    const LoginSessionInfo session = parseLoginSession(QJsonDocument::fromJson(json).object());
    // Validity is compared first, because the milliseconds of an invalid time say nothing. For
    // valid times the instants are compared, so the time zone in which the session keeps its time
    // doesn't matter.
    QCOMPARE(session.updateAt.isValid(), updateAt.isValid());
    if (updateAt.isValid())
        QCOMPARE(session.updateAt.toMSecsSinceEpoch(), updateAt.toMSecsSinceEpoch());
}

void TestAuthValues::tokenFromValue() {
    const Token withMs = Token::fromValue(QStringLiteral("v"), QStringLiteral("2030-01-02T03:04:05.678Z"));
    QCOMPARE(withMs.expiresAt(),
             QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toMSecsSinceEpoch());
    QCOMPARE(withMs.expiresAtDateTime().toUTC().time().msec(), 678);
    // This compares with the real clock and holds while that is more than 600 s before the time in
    // 2030.
    QVERIFY(!withMs.isExpired(600));
    // An unreadable expiry lies at or near the epoch.
    QVERIFY(Token::fromValue(QStringLiteral("v"), QString()).isExpired(0));
    QVERIFY(Token::fromValue(QStringLiteral("v"), QStringLiteral("tomorrow")).isExpired(0));
}

void TestAuthValues::userInfoFromJson() {
    UserInfo user;
    // The keys mix two spellings, nickName and config_hash, and must match exactly.
    user.loadFromJson(
        QJsonDocument::fromJson(R"({"avatar":"http://a/p.png","nickName":"Zoë","phone":"13800000000",
        "email":"z@example.com","wechat":"zwx","userId":"10001","config_hash":"h1"})")
            .object());
    QCOMPARE(user.avatar(), QStringLiteral("http://a/p.png"));
    // The name has a letter outside ASCII, so the compiler must treat this source as UTF-8 for the
    // JSON and the expected text to agree.
    QCOMPARE(user.nickname(), QStringLiteral("Zoë"));
    QCOMPARE(user.phone(), QStringLiteral("13800000000"));
    QCOMPARE(user.email(), QStringLiteral("z@example.com"));
    QCOMPARE(user.wechat(), QStringLiteral("zwx"));
    QCOMPARE(user.configHash(), QStringLiteral("h1"));
    QVERIFY(user.isValid());

    // The whole profile is replaced; a numeric id is no id.
    user.loadFromJson(QJsonDocument::fromJson(R"({"userId":10001,"nickName":"N"})").object());
    QVERIFY(!user.isValid());
    // Fields that the second object lacks must come out empty, not keep what the first one loaded.
    QVERIFY(user.email().isEmpty() && user.phone().isEmpty());
    QCOMPARE(user.nickname(), QStringLiteral("N"));
    user.clear();
    QVERIFY(user.nickname().isEmpty());
}

void TestAuthValues::osInfo() {
    const QJsonObject info = TavAuth::buildOsInfo();
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    // The service knows only this one system type.
    QCOMPARE(info.value(QLatin1String("os_type")).toString(), QStringLiteral("windows"));
    // The type is checked because toInt() gives 0 for a JSON string, which would pass unnoticed
    // wherever the real number is 0.
    QVERIFY(info.value(QLatin1String("os_ver_major")).isDouble());
    QCOMPARE(info.value(QLatin1String("os_ver_major")).toInt(), os.majorVersion());
    QCOMPARE(info.value(QLatin1String("os_ver_minor")).toInt(), os.minorVersion());
    QCOMPARE(info.value(QLatin1String("os_ver_patch")).toInt(), os.microVersion());
    QCOMPARE(info.value(QLatin1String("host_name")).toString(), QSysInfo::machineHostName());
    QCOMPARE(info.value(QLatin1String("id")).toString(), TavDeviceInfo::instance()->devID());
    // Six is the number of keys compared above, so a key added to the description fails here until
    // it gets its own check.
    QCOMPARE(info.size(), 6);
}

void TestAuthValues::exceptionLastError() {
    // Drops any text that earlier code left, since the last error outlives the exception that set
    // it.
    TavAuthException::PopError();
    TavAuthException first(TavAuthExceptionService, QStringLiteral("first"));
    const TavAuthException second(TavAuthExceptionNetwork, QNetworkReply::TimeoutError,
                                  QStringLiteral("zweite"));
    TavAuthException copy(second);
    // Constructing an exception records its text, but assigning one must not. Were "first"
    // recorded again here, the next line would pop it instead of "zweite".
    copy = first;
    QCOMPARE(TavAuthException::PopError(), QStringLiteral("zweite"));
    // Popping also empties the store, while the exception itself keeps its text, as what() shows
    // next.
    QCOMPARE(TavAuthException::PopError(), QString());
    QCOMPARE(QString::fromUtf8(second.what()), QStringLiteral("zweite"));
    QCOMPARE(second.networkError(), QNetworkReply::TimeoutError);
    // Assignment replaces the network error too: copy held TimeoutError from second and now has
    // the NoError of first, which was built without one.
    QCOMPARE(copy.networkError(), QNetworkReply::NoError);
    QCOMPARE(QByteArray(TavAuthException(TavAuthExceptionUnknown, QString()).what()), QByteArray());
    TavAuthException::PopError();
}

void TestAuthValues::initAndConfig() {
    const TavAuth::AuthConfig defaults;
    QCOMPARE(QUrl(defaults.privacyUrl).host(), QStringLiteral("www.example.com"));
    QCOMPARE(QUrl(defaults.privacyUrl).path(), QStringLiteral("/docs/policy/privacy_zh_CN.html"));
    QCOMPARE(QUrl(defaults.termsUrl).path(), QStringLiteral("/docs/policy/tos_zh_CN.html"));
    // 0x3e sets the five bits from 0x02 to 0x20.
    QCOMPARE(defaults.accountFlags, 0x3e);
    QVERIFY(defaults.requirePhoneBinding);
    QCOMPARE(defaults.storageName, QStringLiteral("LoginData"));

    // The log has to exist before init() runs in order to catch its warnings.
    TavTest::MessageLog log;
    TavAuth::AuthConfig mainland;
    mainland.storageName = QStringLiteral("Mainland");
    TavAuth::AuthConfig global;
    global.storageName = QStringLiteral("Global");
    TavAuth::init(TavAuth::AuthCallback(), mainland, global);
    const QStringList warnings = log.messages(QtWarningMsg).filter(QStringLiteral("loginDataDir is empty"));
    // Neither configuration sets loginDataDir, so each brings one warning, and the directory falls
    // back to "." as checked below.
    QCOMPARE(warnings.size(), 2);

    TavMetaDataClass::instance()->setRegion(RegionChinaMainland);
    QCOMPARE(TavAuth::config().storageName, QStringLiteral("Mainland"));
    QCOMPARE(TavAuth::config().loginDataDir, QStringLiteral("."));
    // config() follows the region at the time of the call, so changing the region switches the
    // configuration without another init().
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    QCOMPARE(TavAuth::config().storageName, QStringLiteral("Global"));
    QVERIFY(!TavAuth::callback().onLoginRequested);

    TavNetwork* network = TavNetwork::instance();
    // The registry keeps the URL with its placeholder; it isn't resolved at registration.
    QCOMPARE(network->getEndpointInfo(QStringLiteral("FetchUserInfo")).url,
             QStringLiteral("{API_ENDPOINT}/auth3/info/userinfo"));
    QVERIFY(network->getEndpointInfo(QStringLiteral("FetchUserInfo")).errorHandler);
    // The two settings are independent: UserConfigGet needs a JWT yet has no error handler.
    QVERIFY(network->getEndpointInfo(QStringLiteral("UserConfigGet")).requiresJwt);
    QVERIFY(!network->getEndpointInfo(QStringLiteral("UserConfigGet")).errorHandler);
    QVERIFY(!network->getEndpointInfo(QStringLiteral("Logout")).errorHandler);
    QVERIFY(!network->getEndpointInfo(QStringLiteral("NewAccessToken")).requiresJwt);
    QCOMPARE(network->getEndpointInfo(QStringLiteral("LoginBindPhoneVerify")).url,
             QStringLiteral("{API_ENDPOINT}/auth3/login/code/verify/bindphone/verify"));
    QObject parent;
    QVERIFY(network->createFetchJWTInterface(&parent));

    // A second init replaces the copies; the endpoints keep their first registration.
    log.clear();
    TavAuth::AuthCallback callback;
    callback.onLoginRequested = [] {};
    // The configurations are swapped on purpose. The region is still RegionGlobal, which picks the
    // third argument, so config() must now return the one named "Mainland".
    TavAuth::init(callback, global, mainland);
    // Registering an endpoint again is reported as critical but doesn't stop init(), which still
    // takes over the new configurations and callback.
    QVERIFY(log.contains(QStringLiteral("TavNetwork: Endpoint already registered: FetchUserInfo"),
                         QtCriticalMsg));
    QCOMPARE(TavAuth::config().storageName, QStringLiteral("Mainland"));
    QVERIFY(bool(TavAuth::callback().onLoginRequested));
}

// The class with Q_OBJECT lives in this .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TestAuthValues)
#include "tst_auth_values.moc"
