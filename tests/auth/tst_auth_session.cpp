// The session against the loopback account service: sign-in, the profile, sign-out, a login that
// survives the process, the token refresh, and the session-ended states; and against a scripted
// server for what the service would never do, such as answering after the user signed out.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/OsInfo.h"
#include "auth/session/TavStorage.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"
#include "network/TavRequestTag.h"
#include "notification/TavNotificationWindow.h"
#include "tests/auth/TavServiceProcess.h"
#include "tests/support/TavScriptedHttpServer.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using TavAuth::Application;
using TavTest::ScriptedHttpServer;

namespace {

// Limit in milliseconds for one wait. call() also passes it as the request's own timeout and lets
// its event loop run twice as long, so a request that gets no answer reports its timeout error
// before the loop gives up.
constexpr int kWaitMs = 15000;
const QString kPassword = QStringLiteral("Correct horse 42");

QString sha1(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// The time is taken at the call, in UTC with milliseconds, so a value starts ageing as soon as it
// is built. isoIn(300) leaves five minutes, which is under the ten-minute limit at which a token
// counts as stale in these tests; isoIn(3600) is well above it.
QString isoIn(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

// Builds the object that Application::onReceiveLoginInfo() takes, without asking a service. The
// nickname starts out equal to the user id, so a different one such as "Seven" proves that a
// profile was fetched. The choice of `accessSec` steers a test: with 3600 the next signed-in
// request goes straight out with `access`, with 300 it first sends `refresh` to the service for a
// new token.
QJsonObject loginInfo(const QString& userId, const QString& access, qint64 accessSec, const QString& refresh,
                      qint64 refreshSec) {
    return QJsonObject{
        {QStringLiteral("token"), QJsonObject{{QStringLiteral("access"), access},
                                              {QStringLiteral("accessExpiresAt"), isoIn(accessSec)},
                                              {QStringLiteral("refresh"), refresh},
                                              {QStringLiteral("refreshExpiresAt"), isoIn(refreshSec)}}},
        {QStringLiteral("userInfo"),
         QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("nickName"), userId}}},
    };
}

// Maps the `how` column of endedStates to the error state that the service answers for it.
// "forgotten" has no branch of its own and takes the last line; "run out" would land there too,
// but the caller leaves that row out, because there the session ends without an answer from the
// service.
QString expectedState(const QString& how) {
    if (how == QLatin1String("devices"))
        return QStringLiteral("SessionLoginState.ForceLogout");
    if (how == QLatin1String("reset"))
        return QStringLiteral("SessionLoginState.Logout");
    if (how == QLatin1String("other device"))
        return QStringLiteral("SessionLoginState.AdminForceLogout");
    return QStringLiteral("SessionLoginState.Unknown");
}

/// What tavro-host did at a terminal.
struct HostRun {
    // Stays -1 when the process crashed or had to be killed after the time limit, so a comparison
    // with 0 or 1 fails for those runs as well.
    int exitCode = -1;
    QString out;
    QString err;
};

/// Runs `tavro-host account ACTION` against the service at `url`, with the login data in `dataDir`.
HostRun runHost(const QString& dataDir, const QString& url, const QStringList& arguments,
                const QString& input = QString()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The host is a GUI program as far as Qt is concerned; the offscreen platform lets it start on
    // a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(
        QStringLiteral(TAVRO_HOST_PATH),
        QStringList{QStringLiteral("account")} + arguments +
            QStringList{QStringLiteral("--api-endpoint"), url, QStringLiteral("--login-data-dir"), dataDir});
    // The newline completes the line for a command that reads the password; without input the host
    // gets an empty line. Closing the channel then gives end of file, so a command that reads on
    // does not wait for a terminal.
    process.write(input.toUtf8() + '\n');
    process.closeWriteChannel();
    // The event loop runs meanwhile, so that a server of this process can answer the host.
    QEventLoop loop;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A process that has already ended sends no further finished signal, and the loop would then
    // sit until the timer fires. The connection is made before this check, so an end in between is
    // not missed.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    HostRun run;
    // Still running means that the 60 seconds ran out. The process is killed and waited for, since
    // QProcess must not be destroyed while its child runs, and the caller gets the untouched
    // result: -1 and no output.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -1 here.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Text for a failed check. The three values go in with one arg() call, which replaces the markers
// in a single pass, so a "%2" inside the host's own output stays as it is. Of stderr the last 1500
// characters are kept, where the final messages stand.
QString describe(const HostRun& run) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(QString::number(run.exitCode), run.out, run.err.right(1500));
}

// An answer that leaves the request open until releaseHeld() is called. It gives a test a fixed
// point between a request and its answer, in which it can sign out, sign in somebody else or run
// another process.
ScriptedHttpServer::Answer held() {
    ScriptedHttpServer::Answer answer;
    answer.action = ScriptedHttpServer::Action::Hold;
    return answer;
}

} // namespace

class TestAuthSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void signalsInOrder();
    void callsBeforeInitFailAlone();
    void signInAndProfile();
    void loginSurvivesRestart();
    void hundredRequestsOneRefresh();
    void endedStates_data();
    void endedStates();
    void lateReplyChangesNothing_data();
    void lateReplyChangesNothing();
    void lateRefreshStillAnswersLogout();
    void lateEndedRefreshConfirmsLogout();
    void refreshFailureKeepsLogin_data();
    void refreshFailureKeepsLogin();
    void signOutTellsWhetherServiceEndedIt_data();
    void signOutTellsWhetherServiceEndedIt();
    void hostSeesSessionEnded_data();
    void hostSeesSessionEnded();
    void hostSignOutUnreached();
    void hostKilledDuringRefreshKeepsLogin();
    void commandsAtTheSameTimeKeepLogin();
    void anotherProcessOnTheLoginData_data();
    void anotherProcessOnTheLoginData();
    void refreshStoresBothTokensFirst();
    void failedRefreshSurvivesDeletedFetchers();
    void timedOutWaiterLeavesTheQueue();
    void serviceRefusesForgedRequests();
    void socialPageConfirmsSignIn();
    void noSecretsInLogOrFile();
    void cleanup();

private:
    void initOnce();
    /// Signs "u" in against the scripted server with five minutes left on the access token, so
    /// that the next signed-in request waits for a refresh, which the server holds unanswered.
    bool signInWithRefreshHeld();
    /// Posts to a named endpoint, or to an absolute URL with a bearer token of our own, and waits.
    QJsonObject call(const QString& name, const QJsonObject& body, const QString& bearer = QString(),
                     bool get = false);
    /// Registers an account with a password through the code exchange, signed out.
    bool registerAccount(const QString& account);
    QJsonObject signInDirectly(const QString& account);
    /// Resets the password through the code exchange, which ends every session of the account.
    bool resetPassword(const QString& account);
    QString loginFile() const { return mDir.filePath(QStringLiteral("LoginData.bin")); }

    // Holds the login data of this process's Application. Most tests that run tavro-host give it a
    // folder of its own; anotherProcessOnTheLoginData() hands it this one on purpose, so that both
    // work on the same file.
    QTemporaryDir mDir;
    TavServiceProcess mService;
    ScriptedHttpServer mScripted;
    // What the API_ENDPOINT variable resolves to. The callback reads it when asked, so assigning
    // it redirects later requests to the service, to the scripted server or to an address that
    // refuses connections. Tests assign it again after mService.start().
    QString mEndpoint;
    bool mInitDone = false;
    // Set by the onLoginRequested callback. endedStates() clicks the "Login" button, checks the
    // flag and puts it back to false, so that a later row cannot pass on an earlier click.
    bool mLoginRequested = false;
    // Codes, access tokens and refresh tokens as the helpers receive them. A new test that obtains
    // a token by another way should append it here, or the final search does not look for it.
    // Empty strings from a failed call may get in; they are removed before the search.
    QStringList mSecrets;
    // Created as the first step of initTestCase(), so that the messages of the whole run are there
    // for the search at the end.
    QScopedPointer<TavTest::MessageLog> mLog;
};

void TestAuthSession::initTestCase() {
    mLog.reset(new TavTest::MessageLog);
    QVERIFY(mDir.isValid());
    QVERIFY(mScripted.start());
    // The notification texts and the "Login" label are compared as English strings later, so the
    // language must not depend on the machine.
    qApp->setProperty("AppLanguage", QStringLiteral("en-us"));
    // The configuration is set up before init, so that nothing is looked for in the root folder.
    TavAuth::config().loginDataDir = mDir.path();
}

// Initialises the library once for the whole run, at the first test that asks for it. It is not
// part of initTestCase(), because callsBeforeInitFailAlone() has to see the Application before
// init. The callbacks capture `this`, which outlives every test function.
void TestAuthSession::initOnce() {
    if (mInitDone)
        return;
    mInitDone = true;
    TavAuth::AuthConfig config;
    config.loginDataDir = mDir.path();
    TavAuth::AuthCallback callback;
    callback.onLoginRequested = [this] { mLoginRequested = true; };
    TavAuth::init(callback, config, config);
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [this](const QString&) { return mEndpoint; });
}

// Leaves the next test a signed-out session and a server that holds nothing. clearLoginInfo() is
// called only while somebody is signed in, since a test may have ended the session itself.
void TestAuthSession::cleanup() {
    if (Application::instance()->isLogined())
        Application::instance()->clearLoginInfo();
    // The script is replaced before the held requests are released. With the old script in place,
    // a request that arrives during the release could be held again. Replacing it also drops
    // whatever state the old script captured. The loop ends when releaseHeld() finds nothing more
    // to answer.
    mScripted.script = [](const ScriptedHttpServer::Request&) { return ScriptedHttpServer::Answer(); };
    while (mScripted.releaseHeld("{}")) {
    }
}

void TestAuthSession::signalsInOrder() {
    // A host may connect by index or by name through the meta-object: the five signals that it
    // knows keep their places, and what came later follows them.
    const QMetaObject& meta = Application::staticMetaObject;
    // methodOffset() skips what is inherited from QObject, so the list starts with the class's own
    // signals, in the order of their declaration. A signal inserted before sigLoginInfoExpired
    // would move the ones behind it and fail the comparison; a new one belongs at the end, after
    // sigLogoutRequestFinished.
    QStringList signalNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            signalNames << QString::fromLatin1(meta.method(i).name());
    QCOMPARE(signalNames,
             (QStringList{"sigUserLogined", "sigUserLogout", "sigStartFetchUserInfo", "sigUserInfoRefreshed",
                          "sigLoginInfoExpired", "sigFetchUserInfoFinished", "sigLogoutRequestFinished"}));
}

// Must run before any test that calls initOnce(). A login can be taken already, because
// initTestCase() set the folder for the login data, but no endpoint is known yet. fetchUserInfo()
// then still emits its start signal, and the failed attempt must not leave the session believing
// that a fetch is under way, or the second fetch below would be swallowed.
void TestAuthSession::callsBeforeInitFailAlone() {
    Application* app = Application::instance();
    QVERIFY(!app->isLogined());
    QVERIFY(app->onReceiveLoginInfo(
        loginInfo(QStringLiteral("7"), QStringLiteral("a1"), 3600, QStringLiteral("r1"), 86400)));
    QSignalSpy started(app, &Application::sigStartFetchUserInfo);
    app->fetchUserInfo(true);
    QCOMPARE(started.count(), 1);

    // After init the next fetch really goes out: the failed call left nothing behind.
    initOnce();
    mEndpoint = mScripted.url().toString();
    // The list of seen requests is shared by all tests with the scripted server. It is emptied so
    // that index 0 below is the request of this test.
    mScripted.requests.clear();
    mScripted.script = [](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.body = R"({"userId":"7","nickName":"Seven"})";
        return answer;
    };
    QSignalSpy refreshed(app, &Application::sigUserInfoRefreshed);
    app->fetchUserInfo(true);
    QVERIFY(refreshed.wait(kWaitMs));
    QCOMPARE(app->userInfo()->nickname(), QStringLiteral("Seven"));
    // value(0) gives an empty request when none arrived, so the comparison fails with a message
    // where an index access would abort. The token has an hour left, so "a1" goes out as it is and
    // no refresh comes before it.
    QCOMPARE(mScripted.requests.value(0).target, QByteArray("/auth3/info/userinfo?active=true"));
    QCOMPARE(mScripted.requests.value(0).header("authorization"), QByteArray("Bearer a1"));
}

// Sends one request and runs an event loop until it is answered. Without `bearer` the endpoint
// goes by its name, and the network layer adds the token of the signed-in session where one is
// needed, refreshing it first if it is stale. With `bearer` the request speaks for another device
// and leaves this session's token alone. A failure comes back as the text under "__error"; if the
// outer limit runs out first, the result is an empty object. `body` is ignored for a GET.
QJsonObject TestAuthSession::call(const QString& name, const QJsonObject& body, const QString& bearer,
                                  bool get) {
    // Owner of the connections below. Their lambdas write to locals by reference, and the context
    // is destroyed on return, so an answer that comes later finds no connection left.
    QObject context;
    QMap<QString, QString> headers;
    QString url = name;
    if (!bearer.isEmpty()) {
        // Another device's request: an absolute URL with that device's own token.
        url = QString(TavNetwork::instance()->getEndpointInfo(name).url)
                  .replace(QStringLiteral("{API_ENDPOINT}"), mEndpoint);
        headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + bearer);
    }
    TavNetworkReply* reply = get ? TavNetwork::instance()->get({url, {}, kWaitMs, headers}, &context)
                                 : TavNetwork::instance()->post(
                                       {url, QJsonDocument(body).toJson(), {}, kWaitMs, headers}, &context);
    // The network layer may refuse a request at once and return no reply. Without this check the
    // loop would have nothing to wait for.
    if (!reply)
        return {{QStringLiteral("__error"), QStringLiteral("no request")}};
    QJsonObject result;
    QEventLoop loop;
    connect(reply, &TavNetworkReply::replyFinished, &context, [&](const QByteArray& data) {
        result = QJsonDocument::fromJson(data).object();
        loop.quit();
    });
    connect(reply, &TavNetworkReply::replyError, &context, [&](const QString& text) {
        result = {{QStringLiteral("__error"), text}};
        loop.quit();
    });
    QTimer::singleShot(kWaitMs * 2, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Three steps: ask for a code, pick it up from the service process, and send it back with the
// session id and the password hash. The login info in the last answer is only checked for, not
// handed to the Application, so a test has to sign in separately.
bool TestAuthSession::registerAccount(const QString& account) {
    const QJsonObject sent = call(QStringLiteral("LoginSendCode"), {{QStringLiteral("account"), account},
                                                                    {QStringLiteral("isregister"), true}});
    const QString sid = sent.value(QLatin1String("session_id")).toString();
    const QString code = mService.waitForCode(account, QStringLiteral("Register"));
    // Stops before the second request when a part of the first answer is missing. An empty code
    // means that the service gave none for this account and purpose.
    if (sid.isEmpty() || !sent.contains(QLatin1String("expireTimeS")) || code.isEmpty())
        return false;
    mSecrets << code;
    const QJsonObject verified =
        call(QStringLiteral("LoginVerifyCode"), {{QStringLiteral("sid"), sid},
                                                 {QStringLiteral("account"), account},
                                                 {QStringLiteral("verifyCode"), code},
                                                 {QStringLiteral("osinfo"), TavAuth::buildOsInfo()},
                                                 {QStringLiteral("registerPassword"), sha1(kPassword)}});
    // State 2 marks a finished exchange here, as it does in resetPassword() and at the end of the
    // social sign-in.
    return verified.value(QLatin1String("state")).toInt() == 2 &&
           verified.contains(QLatin1String("loginInfo"));
}

// Signs in at the service without telling the Application. Each call opens a session of its own,
// so the same function serves two purposes: its result can be passed to onReceiveLoginInfo() to
// become this process's login, or the call can be made for its effect, as a sign-in on another
// device. After a failure the returned object is empty.
QJsonObject TestAuthSession::signInDirectly(const QString& account) {
    const QJsonObject reply =
        call(QStringLiteral("LoginPassword"), {{QStringLiteral("account"), account},
                                               {QStringLiteral("password"), sha1(kPassword)},
                                               {QStringLiteral("osinfo"), TavAuth::buildOsInfo()}});
    const QJsonObject info = reply.value(QLatin1String("loginInfo")).toObject();
    const QJsonObject token = info.value(QLatin1String("token")).toObject();
    mSecrets << token.value(QLatin1String("access")).toString()
             << token.value(QLatin1String("refresh")).toString();
    return info;
}

// Sends the same kPassword as the new password. The sessions end all the same, and later calls of
// signInDirectly() work without having to know that a reset took place.
bool TestAuthSession::resetPassword(const QString& account) {
    const QJsonObject sent =
        call(QStringLiteral("ResetPasswordSend"), {{QStringLiteral("account"), account}});
    const QString code = mService.waitForCode(account, QStringLiteral("Reset"));
    mSecrets << code;
    const QJsonObject reset = call(QStringLiteral("ResetPasswordVerify"),
                                   {{QStringLiteral("sid"), sent.value(QLatin1String("session_id"))},
                                    {QStringLiteral("account"), account},
                                    {QStringLiteral("verifyCode"), code},
                                    {QStringLiteral("password"), sha1(kPassword)}});
    return reset.value(QLatin1String("state")).toInt() == 2;
}

// The account name holds a letter outside ASCII, so the comparison with email() also shows that it
// comes through the JSON bodies and the service unchanged.
void TestAuthSession::signInAndProfile() {
    initOnce();
    QVERIFY(mService.start());
    mEndpoint = mService.url();
    const QString account = QStringLiteral("zoë@example.com");
    QVERIFY(registerAccount(account));

    Application* app = Application::instance();
    QSignalSpy logined(app, &Application::sigUserLogined);
    // The slot already sees the stored login.
    bool sawLogin = false;
    QObject watcher;
    // The watcher is a local object, which ends the connection with the test; the lambda writes to
    // a local variable and must not outlive it. The login is read inside the slot, since a check
    // after onReceiveLoginInfo() could not tell whether it was stored before or after the signal.
    connect(app, &Application::sigUserLogined, &watcher, [&] { sawLogin = app->isLogined(); });
    QVERIFY(app->onReceiveLoginInfo(signInDirectly(account)));
    QVERIFY(sawLogin);
    QCOMPARE(app->userInfo()->email(), account);

    // Two fetches in a row: two start signals, one request.
    const int before = mService.requestCount(QStringLiteral("FetchUserInfo"));
    QSignalSpy started(app, &Application::sigStartFetchUserInfo);
    QSignalSpy refreshed(app, &Application::sigUserInfoRefreshed);
    // No event loop runs between the two calls, so the first request is still open when the second
    // is made. The second joins it: the start signal comes twice, and the service sees one request
    // more than before.
    app->fetchUserInfo(true);
    app->fetchUserInfo(true);
    QCOMPARE(started.count(), 2);
    QVERIFY(refreshed.wait(kWaitMs));
    QCOMPARE(mService.requestCount(QStringLiteral("FetchUserInfo")), before + 1);

    // A login-info object without a user id, or without tokens, changes nothing.
    QJsonObject noId = signInDirectly(account);
    // The tokens in this object are good and freshly issued; only the user id is gone. The refusal
    // must come before anything is stored, which the two checks after it confirm through the
    // earlier login.
    noId.insert(QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("nickName"), QStringLiteral("x")}});
    QVERIFY(!app->onReceiveLoginInfo(noId));
    QVERIFY(!app->onReceiveLoginInfo(
        {{QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("userId"), QStringLiteral("1")}}}}));
    QVERIFY(app->isLogined());
    QCOMPARE(app->userInfo()->email(), account);

    // Sign-out reaches the service, and afterwards the token no longer works there.
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    // The local sign-out and the request to the service are separate events with no fixed order
    // for the test. The signal is waited for first, then the request count is polled.
    app->logout();
    QVERIFY(loggedOut.wait(kWaitMs));
    QVERIFY(!app->isLogined());
    QTRY_COMPARE_WITH_TIMEOUT(mService.requestCount(QStringLiteral("Logout")), 1, kWaitMs);
    QVERIFY(mLog->contains(QStringLiteral("storage file path:")));
}

// Here the process restart is real: each host() call starts a new tavro-host that shares nothing
// with the one before except the folder. The separate folder keeps this login apart from the one
// of the test process.
void TestAuthSession::loginSurvivesRestart() {
    initOnce();
    QVERIFY(mService.start());
    mEndpoint = mService.url();
    const QString account = QStringLiteral("13812345678");
    QVERIFY(registerAccount(account));
    QTemporaryDir hostData;
    // Both output streams are joined, so a check passes whichever of them carries the text, and a
    // failure shows everything the host wrote.
    auto host = [&](const QStringList& arguments, const QString& input = QString()) {
        const HostRun run = runHost(hostData.path(), mService.url(), arguments, input);
        return run.out + run.err;
    };
    // The password goes in on standard input.
    QVERIFY(host({QStringLiteral("signin"), QStringLiteral("--account"), account}, kPassword)
                .contains(QStringLiteral("Signed in as")));
    // A new process takes the login from the file and asks the service who it is.
    const int fetches = mService.requestCount(QStringLiteral("FetchUserInfo"));
    const QString status = host({QStringLiteral("status")});
    QVERIFY2(status.contains(QStringLiteral("Signed in as")) &&
                 status.contains(QStringLiteral("phone: ") + account),
             qPrintable(status));
    QTRY_COMPARE_WITH_TIMEOUT(mService.requestCount(QStringLiteral("FetchUserInfo")), fetches + 1, kWaitMs);
    QVERIFY(host({QStringLiteral("signout")}).contains(QStringLiteral("Signed out")));
    QTRY_COMPARE_WITH_TIMEOUT(mService.requestCount(QStringLiteral("Logout")), 1, kWaitMs);
    QVERIFY(host({QStringLiteral("status")}).contains(QStringLiteral("Signed out")));
}

// All hundred requests are made before the event loop gets a turn, so every one of them finds the
// stale token and has to wait. They must share one refresh, and each must then go out exactly
// once.
void TestAuthSession::hundredRequestsOneRefresh() {
    initOnce();
    // Every access token the service gives has less than ten minutes left: it is stale at once.
    QVERIFY(mService.start({QStringLiteral("--access-ttl"), QStringLiteral("300")}));
    mEndpoint = mService.url();
    const QString account = QStringLiteral("many@example.com");
    QVERIFY(registerAccount(account));
    QVERIFY(Application::instance()->onReceiveLoginInfo(signInDirectly(account)));

    QObject context;
    int finished = 0;
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
        TavNetworkReply* reply =
            TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, kWaitMs, {}}, &context);
        QVERIFY(reply);
        connect(reply, &TavNetworkReply::replyFinished, &context, [&](const QByteArray& body) {
            // An answer without "sessions" counts neither as finished nor as failed. The sum then
            // stays under 100 and the wait below runs out, so a wrong answer cannot pass
            // unnoticed.
            finished += QJsonDocument::fromJson(body).object().contains(QLatin1String("sessions")) ? 1 : 0;
        });
        connect(reply, &TavNetworkReply::replyError, &context, [&failed] { ++failed; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished + failed, 100, kWaitMs * 2);
    QCOMPARE(failed, 0);
    // The renewed token also has 300 seconds, so it is stale by the same rule when it arrives. The
    // waiting requests take it as it is; if each checked it again, the service would see further
    // refreshes and this count would exceed 1.
    QCOMPARE(mService.requestCount(QStringLiteral("NewAccessToken")), 1);
    QCOMPARE(mService.requestCount(QStringLiteral("GetLoginSessionList")), 100);
}

void TestAuthSession::endedStates_data() {
    // Selects how the session is brought to its end, in the branches of endedStates().
    // expectedState() and the choice of service options depend on the same words, so a new value
    // has to be added in those places too.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refreshFirst"); ///< the access token has less than ten minutes left
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hostCallback");
    const QString devices = "Your account has been logged out because it was used on too many devices.";
    const QString reset = "Your account has been logged out.";
    const QString otherDevice = "Your account has been logged out from this device.";
    const QString forgotten = "An unknown error occurred. Please log in again.";
    QTest::newRow("signed in on too many devices") << "devices" << false << devices << true;
    QTest::newRow("password reset ends every session") << "reset" << false << reset << true;
    QTest::newRow("signed out from another device") << "other device" << false << otherDevice << true;
    QTest::newRow("the service forgot the session") << "forgotten" << false << forgotten << true;
    QTest::newRow("signed out from another device, a host without a sign-in callback")
        << "other device" << false << otherDevice << false;
    // The same answers to the refresh that the request waits for end the session as well.
    QTest::newRow("signed in on too many devices, seen at the refresh")
        << "devices" << true << devices << true;
    QTest::newRow("password reset, seen at the refresh") << "reset" << true << reset << true;
    QTest::newRow("signed out from another device, seen at the refresh")
        << "other device" << true << otherDevice << true;
    QTest::newRow("the service forgot the session, seen at the refresh")
        << "forgotten" << true << forgotten << true;
    // Less than ten minutes left on the refresh token: no refresh can be made, and the session ends.
    QTest::newRow("the refresh token has run out")
        << "run out" << true << "Your sign-in has expired. Please log in again." << true;
    QTest::newRow("the refresh token has run out, a host without a sign-in callback")
        << "run out" << true << "Your sign-in has expired. Please log in again." << false;
}

// Each row signs in, ends the session behind the Application's back and then makes one ordinary
// request. From that request the test follows the consequences: the text for the caller, the
// cleared login and file, one sign-out signal and one notification. At the end it repeats the
// request to show that the user is not told twice.
void TestAuthSession::endedStates() {
    QFETCH(QString, how);
    QFETCH(bool, refreshFirst);
    QFETCH(QString, message);
    QFETCH(bool, hostCallback);
    initOnce();
    // A copy is taken before the callback is removed. The scope guard puts it back on every way
    // out, including the early return of a failed QVERIFY; otherwise the following rows would run
    // as a host without a callback.
    const std::function<void()> loginRequested = TavAuth::callback().onLoginRequested;
    if (!hostCallback)
        TavAuth::callback().onLoginRequested = nullptr;
    auto restore = qScopeGuard([loginRequested] { TavAuth::callback().onLoginRequested = loginRequested; });
    // Two is the smallest limit that still lets the "other device" row have this session and a
    // second one side by side, while the "devices" row can exceed it with two further sign-ins.
    QStringList options{QStringLiteral("--max-devices"), QStringLiteral("2")};
    // Every access token that the service gives then has a minute left: each request refreshes first.
    if (refreshFirst)
        options << QStringLiteral("--access-ttl") << QStringLiteral("60");
    // Five minutes for the refresh token as well: with the access token at 60 seconds and the
    // refresh token at 300, both are under the ten-minute limit, so there is nothing left to renew
    // with.
    if (how == QLatin1String("run out"))
        options << QStringLiteral("--refresh-ttl") << QStringLiteral("300");
    QVERIFY(mService.start(options));
    mEndpoint = mService.url();
    const QString account = QStringLiteral("ended@example.com");
    QVERIFY(registerAccount(account));
    Application* app = Application::instance();
    QVERIFY(app->onReceiveLoginInfo(signInDirectly(account)));

    // Two more sign-ins with a limit of two devices leave no room for the session under test. One
    // would not be enough, since two sessions are allowed.
    if (how == QLatin1String("devices")) {
        signInDirectly(account);
        signInDirectly(account);
    } else if (how == QLatin1String("reset")) {
        QVERIFY(resetPassword(account));
    } else if (how == QLatin1String("other device")) {
        // The list is requested with the other device's token, so the service marks that device's
        // session as current. The entry not marked is therefore the one of this process, and its
        // id is what the other device signs out.
        const QString other = signInDirectly(account)
                                  .value(QLatin1String("token"))
                                  .toObject()
                                  .value(QLatin1String("access"))
                                  .toString();
        const QJsonArray sessions = call(QStringLiteral("GetLoginSessionList"), {}, other, true)
                                        .value(QLatin1String("sessions"))
                                        .toArray();
        QCOMPARE(sessions.size(), 2);
        QString ours;
        for (const QJsonValue& session : sessions)
            if (!session.toObject().value(QLatin1String("isCurrent")).toBool())
                ours = session.toObject().value(QLatin1String("session_id")).toString();
        QCOMPARE(call(QStringLiteral("LogoutLoginSession"), {{QStringLiteral("sid"), ours}}, other)
                     .value(QLatin1String("result"))
                     .toString(),
                 QStringLiteral("ok"));
    } else if (how == QLatin1String("forgotten")) {
        // A fresh service process with the same options knows none of the tokens given out before,
        // so this session becomes unknown to it although the tokens have not expired.
        QVERIFY(mService.start(options));
        mEndpoint = mService.url();
    }

    // A notification of an earlier row may still be fading out; this row's comes in a new window.
    TavNotificationClear();
    // QPointer turns null when its window is deleted. With plain pointers, a new notification that
    // happened to be created at the address of a deleted one would be taken for an earlier window
    // and passed over.
    QList<QPointer<QWidget>> earlier;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TavNotificationWindow*>(widget))
            earlier << widget;

    // The caller receives the message (after a refresh, as the reason why no token came), the
    // session is cleared first, then the user is told.
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    // The baseline is taken right before the request under test, so refreshes caused by the
    // preparation do not count.
    const int refreshes = mService.requestCount(QStringLiteral("NewAccessToken"));
    const QJsonObject reply = call(QStringLiteral("FetchUserInfo"), {}, QString(), true);
    // The caller and the user can be told different things. For "reset" the caller gets the
    // message itself, or, when it was found at the refresh, "JWT fetch failed: Your account has
    // been logged out." For "run out" the caller learns the technical reason, while the
    // notification carries the text of the `message` column.
    QString callerText = message;
    if (how == QLatin1String("run out"))
        callerText = QStringLiteral("JWT fetch failed: signed in expired");
    else if (refreshFirst)
        callerText = QStringLiteral("JWT fetch failed: ") + message;
    QCOMPARE(reply.value(QLatin1String("__error")).toString(), callerText);
    // Read as: one refresh if the access token was stale, none if it was not. In the "run out"
    // rows the token is stale too, but the attempt is given up locally and the service sees no
    // request, hence 0.
    QCOMPARE(mService.requestCount(QStringLiteral("NewAccessToken")) - refreshes,
             refreshFirst && how != QLatin1String("run out") ? 1 : 0);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!app->isLogined());
    // Opened anew by its path, so the check sees what a later process would find and not what the
    // session keeps in memory. The name goes without the ".bin" that the file has on disk.
    TavStorage file(mDir.filePath(QStringLiteral("LoginData")));
    for (const char* entry : {"tavAccessToken", "tavRefreshToken", "tavUserInfo"})
        QVERIFY2(file.value(QLatin1String(entry)).isEmpty(), entry);

    // The corner notification tells the user, with a "Login" button when the host gave a callback.
    QVERIFY(TavNotificationExists());
    // Searches for the visible notification that was not there before the request. Windows that do
    // not fit leave the earlier find in place, so one that is fading out cannot replace it.
    TavNotificationWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* notification = qobject_cast<TavNotificationWindow*>(widget))
            window = notification->isVisible() && !earlier.contains(widget) ? notification : window;
    QVERIFY(window);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblText"))->text(), message);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblTitle"))->text(),
             QStringLiteral("Tavro Notification"));
    if (how == QLatin1String("devices") && !refreshFirst) {
        // The picture is for people to look at, once the window has slid in.
        auto sliding = [window] {
            // Qt has no single signal for all animations of a window, so the children are polled
            // until none is running; a picture taken earlier would show the window on its way.
            for (QPropertyAnimation* animation : window->findChildren<QPropertyAnimation*>())
                if (animation->state() == QAbstractAnimation::Running)
                    return true;
            return false;
        };
        QTRY_VERIFY(!sliding());
        TavTest::saveScreenshot(window, QStringLiteral("tst_auth_session"), QStringLiteral("session-ended"));
    }
    auto* login = window->findChild<QPushButton*>(QStringLiteral("btnMain"));
    if (hostCallback) {
        QVERIFY(login->isVisible());
        QCOMPARE(login->text(), QStringLiteral("Login"));
        login->click();
        QVERIFY(mLoginRequested);
        mLoginRequested = false;
    } else {
        QVERIFY(!login->isVisible());
        QVERIFY(window->findChild<QPushButton*>(QStringLiteral("btnClose"))->isVisible());
    }
    TavNotificationClear();

    // A second request that ends the same way only carries the message, and one made now finds
    // nobody signed in.
    QSignalSpy quiet(app, &Application::sigUserLogout);
    // onSessionError() is called directly with the state that the service would send, as a second
    // request answered at the same time would do. It still returns the text for its caller, but
    // the signal count and the notification check below show that it has no other effect. The "run
    // out" case has no such state.
    if (how != QLatin1String("run out")) {
        QString again = expectedState(how);
        QCOMPARE(Application::onSessionError(again), message);
    }
    QCOMPARE(call(QStringLiteral("FetchUserInfo"), {}, QString(), true).value(QLatin1String("__error")),
             QStringLiteral("JWT fetch failed: Not signed in"));
    QCOMPARE(quiet.count(), 0);
    QVERIFY(!TavNotificationExists());
}

// Each row combines what happens while the answer is held with the answer that then arrives. The
// profile carries the old user's id and a nickname that exists nowhere else, so any trace of it in
// the session would show.
void TestAuthSession::lateReplyChangesNothing_data() {
    QTest::addColumn<bool>("anotherUser");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("accessSec"); ///< what the old login's access token has left
    const QByteArray profile = R"({"userId":"old","nickName":"Late"})";
    const QByteArray ended = R"({"error":"SessionLoginState.Logout"})";
    QTest::newRow("profile after a sign-out") << false << profile << 3600;
    QTest::newRow("profile after another user signed in") << true << profile << 3600;
    QTest::newRow("session ended after another user signed in") << true << ended << 3600;
    // The held request is the refresh that the profile request waits for.
    QTest::newRow("session ended at the refresh, after another user signed in") << true << ended << 300;
}

// A request of the old login is held at the server, the login is replaced or cleared, and only
// then is the request answered. The session has to recognise that the answer belongs to a login
// that is gone. The second half guards against the opposite error: the same answer to a request of
// the current login must still take effect.
void TestAuthSession::lateReplyChangesNothing() {
    QFETCH(bool, anotherUser);
    QFETCH(QByteArray, reply);
    QFETCH(int, accessSec);
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.script = [](const ScriptedHttpServer::Request&) { return held(); };
    Application* app = Application::instance();
    // With 3600 the request that gets held is the profile request. With 300 it is the refresh in
    // front of it, and the profile request has not yet gone out.
    QVERIFY(app->onReceiveLoginInfo(loginInfo(QStringLiteral("old"), QStringLiteral("a-old"), accessSec,
                                              QStringLiteral("r-old"), 86400)));
    QSignalSpy request(&mScripted, &ScriptedHttpServer::requestReceived);
    app->fetchUserInfo(false);
    QVERIFY(request.wait(kWaitMs));

    if (anotherUser)
        QVERIFY(app->onReceiveLoginInfo(
            loginInfo(QStringLiteral("new"), QStringLiteral("a-new"), 3600, QStringLiteral("r-new"), 86400)));
    else
        app->clearLoginInfo();
    TavNotificationClear();
    // Both spies are created after the change of login, so the signals of that change itself are
    // not counted and the expected number below is 0.
    QSignalSpy refreshed(app, &Application::sigUserInfoRefreshed);
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    QVERIFY(mScripted.releaseHeld(reply));
    // The open replies are children of the Application. Once none is left, the late answer has
    // been handled in full, and the checks that nothing happened mean something.
    QTRY_VERIFY_WITH_TIMEOUT(app->findChildren<TavNetworkReply*>().isEmpty(), kWaitMs);
    QCOMPARE(refreshed.count(), 0);
    if (!anotherUser) {
        QVERIFY(!app->isLogined());
        TavStorage file(mDir.filePath(QStringLiteral("LoginData")));
        QVERIFY(file.value(QStringLiteral("tavUserInfo")).isEmpty());
        return;
    }
    // The old login's reply is told to nobody: the new login goes on, and stays stored.
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(!TavNotificationExists());
    QCOMPARE(app->userInfo()->userId(), QStringLiteral("new"));
    QCOMPARE(app->userInfo()->nickname(), QStringLiteral("new"));
    QVERIFY(!TavStorage(mDir.filePath(QStringLiteral("LoginData")))
                 .value(QStringLiteral("tavAccessToken"))
                 .isEmpty());

    // The reply was handled: the next fetch is free to go out, and the same answer to the new
    // login's own request ends that login.
    const bool ended = reply.contains("error");
    // The new login has an hour left, so its request goes out directly. In the profile rows the
    // answer lacks a user id, which changes nothing: no refreshed signal and the login stays. In
    // the "ended" rows the state now applies to the current login and signs it out once.
    mScripted.script = [ended, reply](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.body = ended ? reply : QByteArray(R"({"nickName":"no id"})");
        return answer;
    };
    // The exact number matters: seen + 1 shows that the old fetch no longer blocks a new one, and
    // also that the new one went out without a refresh.
    const int seen = mScripted.requests.size();
    app->fetchUserInfo(false);
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests.size(), seen + 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(app->findChildren<TavNetworkReply*>().isEmpty(), kWaitMs);
    QCOMPARE(loggedOut.count(), ended ? 1 : 0);
    QCOMPARE(app->isLogined(), !ended);
    QCOMPARE(refreshed.count(), 0);
    TavNotificationClear();
}

bool TestAuthSession::signInWithRefreshHeld() {
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.requests.clear();
    // Only the refresh is held; anything else gets the default answer at once. The requests that a
    // test finds open or recorded first are therefore the refresh, at index 0.
    mScripted.script = [](const ScriptedHttpServer::Request& request) {
        return request.target.endsWith("new_access_token") ? held() : ScriptedHttpServer::Answer();
    };
    Application* app = Application::instance();
    return app->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-stale"), 300, QStringLiteral("r-live"), 86400));
}

// The order is sign-out, held refresh, answer, sign-out request. The local login is cleared while
// the refresh is still open, and the renewed tokens arrive after that. They have to be used once,
// for the sign-out request that waits for them, and must not be stored.
void TestAuthSession::lateRefreshStillAnswersLogout() {
    // Five minutes left: the sign-out request waits for a refresh.
    QVERIFY(signInWithRefreshHeld());
    Application* app = Application::instance();
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    app->logout();
    // The signal arrives while the server is still holding the refresh: signing out here does not
    // wait for the service.
    QVERIFY(loggedOut.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.heldCount(), 1, kWaitMs);
    const QJsonObject refresh = QJsonDocument::fromJson(mScripted.requests.value(0).body).object();
    // The refresh token is sent although the local login has been cleared in the meantime; without
    // it the session could not be ended at the service.
    QCOMPARE(refresh.value(QLatin1String("refreshToken")).toString(), QStringLiteral("r-live"));
    QCOMPARE(refresh.value(QLatin1String("osinfo")).toObject().value(QLatin1String("os_type")).toString(),
             QStringLiteral("windows"));

    const QJsonObject renewed{{QStringLiteral("access"), QStringLiteral("a-late")},
                              {QStringLiteral("accessExpiresAt"), isoIn(3600)},
                              {QStringLiteral("refresh"), QStringLiteral("r-late")},
                              {QStringLiteral("refreshExpiresAt"), isoIn(86400)}};
    QVERIFY(mScripted.releaseHeld(QJsonDocument(renewed).toJson()));
    // The waiting sign-out still reaches the service, with the token it waited for.
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.requests.size(), 2, kWaitMs);
    QCOMPARE(mScripted.requests[1].target, QByteArray("/auth3/logout"));
    QCOMPARE(mScripted.requests[1].header("authorization"), QByteArray("Bearer a-late"));
    // But the login that was cleared does not come back.
    QVERIFY(!app->isLogined());
    // Storing "a-late" and "r-late" would sign the user in again at the next start, so both
    // entries must have stayed empty.
    TavStorage file(mDir.filePath(QStringLiteral("LoginData")));
    QVERIFY(file.value(QStringLiteral("tavAccessToken")).isEmpty());
    QVERIFY(file.value(QStringLiteral("tavRefreshToken")).isEmpty());
}

void TestAuthSession::lateEndedRefreshConfirmsLogout() {
    QVERIFY(signInWithRefreshHeld());
    Application* app = Application::instance();
    TavNotificationClear();
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    QSignalSpy finished(app, &Application::sigLogoutRequestFinished);
    app->logout();
    // Cleared here before the refresh that the sign-out waits for has its answer: the session had
    // ended at the service, so nothing of it is open there.
    QVERIFY(loggedOut.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(mScripted.heldCount(), 1, kWaitMs);
    QVERIFY(mScripted.releaseHeld(R"({"error":"SessionLoginState.Logout"})"));
    QVERIFY(finished.wait(kWaitMs));
    // An empty string means that the session is known to be closed at the service; any other text
    // is the reason why that is not certain.
    QCOMPARE(finished.first().first().toString(), QString());
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!TavNotificationExists());
    // The one request is the refresh. Its answer already settles the matter, so no sign-out
    // request follows it.
    QCOMPARE(mScripted.requests.size(), 1);
}

// Failures that say nothing about the session itself. The `reason` column is compared as a prefix,
// because the text after it can depend on the network library, as in the row with the server
// error.
void TestAuthSession::refreshFailureKeepsLogin_data() {
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason"); ///< the start of what the waiting request is told
    QTest::newRow("no connection") << true << 200 << QByteArray() << "JWT fetch failed: Connection refused";
    QTest::newRow("a server error") << false << 500 << QByteArray("<h1>Internal Server Error</h1>")
                                    << "JWT fetch failed: ";
    QTest::newRow("an error that ends no session")
        << false << 200 << QByteArray(R"({"error":"Internal"})") << "JWT fetch failed: Internal";
    // The states are matched by exact letters. In lower case the same word is an ordinary error:
    // the caller is given its text, and the login stays.
    QTest::newRow("a session-ended state in other letters")
        << false << 200 << QByteArray(R"({"error":"sessionloginstate.logout"})")
        << "JWT fetch failed: sessionloginstate.logout";
}

void TestAuthSession::refreshFailureKeepsLogin() {
    QFETCH(bool, serviceDown);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    initOnce();
    // The row without a connection uses an address where nothing answers; its `status` and `body`
    // values are then never sent.
    mEndpoint = serviceDown ? TavTest::refusingUrl() : mScripted.url().toString();
    mScripted.requests.clear();
    mScripted.script = [status, body](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    };
    Application* app = Application::instance();
    QVERIFY(app->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-1"), 300, QStringLiteral("r-1"), 86400)));
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    const QString error =
        call(QStringLiteral("FetchUserInfo"), {}, QString(), true).value(QLatin1String("__error")).toString();
    QVERIFY2(error.startsWith(reason), qPrintable(error));
    if (!serviceDown)
        QCOMPARE(mScripted.requests.value(0).target, QByteArray("/auth3/token/new_access_token"));
    // The login stays, to be refreshed when the service answers again.
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(app->isLogined());
    QVERIFY(!TavNotificationExists());
    // The old refresh token has to be the one in the file, since a later attempt needs it. "r-1"
    // here shows that the failure neither removed nor replaced it.
    QCOMPARE(TavStorage(mDir.filePath(QStringLiteral("LoginData"))).value(QStringLiteral("tavRefreshToken")),
             QStringLiteral("r-1"));
}

// An empty `failure` stands for a sign-out that the service confirmed or that had nothing left to
// end. The same column decides at the end of the test whether the session must still be open at
// the service.
void TestAuthSession::signOutTellsWhetherServiceEndedIt_data() {
    QTest::addColumn<QStringList>("options"); ///< of the service
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<bool>("endedBefore"); ///< a password reset ended the session at the service
    QTest::addColumn<QString>("failure");
    // Every access token of the service then has a minute left: the sign-out refreshes first.
    const QStringList stale{"--access-ttl", "60"};
    QTest::newRow("the service ends the session") << QStringList() << false << false << "";
    QTest::newRow("the service ends the session after a refresh") << stale << false << false << "";
    QTest::newRow("the service had ended the session") << QStringList() << false << true << "";
    QTest::newRow("the service had ended the session, seen at the refresh") << stale << false << true << "";
    QTest::newRow("the service out of reach") << QStringList() << true << false << "Connection refused";
    QTest::newRow("the service out of reach, the token to be refreshed first")
        << stale << true << false << "JWT fetch failed: Connection refused";
    // The session is still open there until its refresh token ends, minutes later.
    QTest::newRow("the refresh token has run out") << (stale + QStringList{"--refresh-ttl", "300"}) << false
                                                   << false << "JWT fetch failed: signed in expired";
}

// Compares two things that must agree: what sigLogoutRequestFinished reports, and whether the
// service really dropped the session. The second is found out independently, by trying the old
// refresh token once the sign-out is over.
void TestAuthSession::signOutTellsWhetherServiceEndedIt() {
    QFETCH(QStringList, options);
    QFETCH(bool, serviceDown);
    QFETCH(bool, endedBefore);
    QFETCH(QString, failure);
    initOnce();
    QVERIFY(mService.start(options));
    mEndpoint = mService.url();
    const QString account = QStringLiteral("leaving@example.com");
    QVERIFY(registerAccount(account));
    Application* app = Application::instance();
    const QJsonObject login = signInDirectly(account);
    QVERIFY(app->onReceiveLoginInfo(login));
    if (endedBefore)
        QVERIFY(resetPassword(account));
    // Changed only now, because registering, signing in and resetting need the real service. From
    // here on the Application's requests are refused.
    if (serviceDown)
        mEndpoint = TavTest::refusingUrl();
    TavNotificationClear();

    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    QSignalSpy finished(app, &Application::sigLogoutRequestFinished);
    app->logout();
    QVERIFY(finished.wait(kWaitMs));
    // The report may come before or after the local clearing, depending on how quickly the service
    // answers or fails. The first is waited for, the second polled, so either order passes.
    QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, kWaitMs);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toString(), failure);
    // The login is gone here whatever the service did, and the user asked for that: no notification.
    QVERIFY(!app->isLogined());
    QVERIFY(TavStorage(mDir.filePath(QStringLiteral("LoginData")))
                .value(QStringLiteral("tavRefreshToken"))
                .isEmpty());
    QVERIFY(!TavNotificationExists());
    // The sign-out's own clearing, 100 ms after logout(), has run by now and ended nothing twice.
    QTest::qWait(200);
    QCOMPARE(loggedOut.count(), 1);

    // Where the service did not end the session, it is still open there.
    mEndpoint = mService.url();
    // Taken from the login info that was kept from the start, since the Application has already
    // deleted its own copy.
    const QString refresh =
        login.value(QLatin1String("token")).toObject().value(QLatin1String("refresh")).toString();
    const QJsonObject renewed =
        call(QStringLiteral("NewAccessToken"),
             {{QStringLiteral("refreshToken"), refresh}, {QStringLiteral("osinfo"), TavAuth::buildOsInfo()}});
    // A new access token is given only while the session is open. With `failure` "Connection
    // refused" the session was not reached, so "access" must be there; with an empty `failure` it
    // must be missing. In the row with the expired token the service still renews, because only
    // the ten-minute margin was passed and not the end of its 300 seconds.
    QCOMPARE(renewed.contains(QLatin1String("access")), !failure.isEmpty());
    mSecrets << renewed.value(QLatin1String("access")).toString();
}

void TestAuthSession::hostSeesSessionEnded_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("reset");
    QTest::newRow("password reset, the access token to be refreshed first")
        << QStringList{"--access-ttl", "60"} << true;
    QTest::newRow("the service restarted since the sign-in") << QStringList{"--access-ttl", "60"} << false;
    QTest::newRow("the refresh token has run out")
        << QStringList{"--access-ttl", "60", "--refresh-ttl", "300"} << false;
}

// The session ends while no host is running, so the next start has to find out by itself. With 60
// seconds on the access token, that start cannot simply use the stored token; it has to try a
// refresh, or see that the refresh token has too little time left.
void TestAuthSession::hostSeesSessionEnded() {
    QFETCH(QStringList, options);
    QFETCH(bool, reset);
    initOnce();
    QVERIFY(mService.start(options));
    mEndpoint = mService.url();
    const QString account = QStringLiteral("terminal@example.com");
    QVERIFY(registerAccount(account));
    QTemporaryDir hostData;
    const HostRun signIn =
        runHost(hostData.path(), mService.url(), {"signin", "--account", account}, kPassword);
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));
    // The third row needs neither a reset nor a restart: its tokens are under the ten-minute limit
    // from the moment they are issued.
    if (reset)
        QVERIFY(resetPassword(account));
    else if (!options.contains(QStringLiteral("--refresh-ttl")))
        QVERIFY(mService.start(options)); // the new service knows no session
    mEndpoint = mService.url();

    // Every later start finds the user signed out, and the file holds no login.
    for (int start = 0; start < 2; ++start) {
        // The first start discovers the end and clears the file; the second must come to the same
        // answer from the cleared file. An ended session is a normal result of "status", so the
        // exit code is 0 and stdout has exactly one line.
        const HostRun status = runHost(hostData.path(), mService.url(), {"status"});
        QVERIFY2(status.exitCode == 0 && status.out == QLatin1String("Signed out\n"),
                 qPrintable(describe(status)));
    }
    TavStorage file(hostData.filePath(QStringLiteral("LoginData")));
    for (const char* entry : {"tavAccessToken", "tavRefreshToken", "tavUserInfo"})
        QVERIFY2(file.value(QLatin1String(entry)).isEmpty(), entry);
}

// A sign-out that does not reach the service has two sides: the login is gone from the folder, but
// the session stays open at the service. The test checks both by saving the login file beforehand
// and putting it back, first after the unreached sign-out and then after one that was reached.
void TestAuthSession::hostSignOutUnreached() {
    initOnce();
    QVERIFY(mService.start());
    mEndpoint = mService.url();
    const QString account = QStringLiteral("away@example.com");
    QVERIFY(registerAccount(account));
    QTemporaryDir hostData;
    const HostRun signIn =
        runHost(hostData.path(), mService.url(), {"signin", "--account", account}, kPassword);
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));
    const QString file = hostData.filePath(QStringLiteral("LoginData.bin"));
    const QString copy = hostData.filePath(QStringLiteral("copy.bin"));
    // Stands in for the state of the folder before the sign-out. Whether the session behind it is
    // still open can then be asked of the service with a plain "status".
    QVERIFY(QFile::copy(file, copy));

    // Signed out here, told that the service was not reached, and the exit code says so.
    const HostRun signOut = runHost(hostData.path(), TavTest::refusingUrl(), {"signout"});
    QVERIFY2(signOut.exitCode == 1 && signOut.out == QLatin1String("Signed out\n"),
             qPrintable(describe(signOut)));
    // Keeps the lines that the command itself addresses to the user. Other output on stderr, such
    // as log lines, may vary and is not counted, so the size of 1 means one message and no more.
    const QStringList said =
        signOut.err.split('\n').filter(QRegularExpression(QStringLiteral("^tavro-host: ")));
    QVERIFY2(said.size() == 1 && said.first().contains(QStringLiteral("was not reached")) &&
                 said.first().contains(QStringLiteral("Connection refused")) &&
                 said.first().contains(QStringLiteral("may still be open")),
             qPrintable(describe(signOut)));
    QVERIFY2(runHost(hostData.path(), mService.url(), {"status"}).out == QLatin1String("Signed out\n"),
             "the login came back");

    // Which is true: the copy made before still signs in. Signed out with the service there, it does not.
    QVERIFY(QFile::remove(file));
    // QFile::copy() does not overwrite, so the emptied file has to be removed before the saved one
    // can take its place.
    QVERIFY(QFile::copy(copy, file));
    const HostRun status = runHost(hostData.path(), mService.url(), {"status"});
    QVERIFY2(status.exitCode == 0 && status.out.startsWith(QStringLiteral("Signed in as")),
             qPrintable(describe(status)));
    const HostRun reached = runHost(hostData.path(), mService.url(), {"signout"});
    QVERIFY2(reached.exitCode == 0 && reached.out == QLatin1String("Signed out\n") &&
                 !reached.err.contains(QStringLiteral("tavro-host: ")),
             qPrintable(describe(reached)));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::copy(copy, file));
    QVERIFY2(runHost(hostData.path(), mService.url(), {"status"}).out == QLatin1String("Signed out\n"),
             "the service kept the session");
}

// A refresh replaces tokens at the service and in the file at slightly different moments. A kill
// between the two must not leave a file that is damaged or whose refresh token the service no
// longer accepts. Ten kills hit different moments of the exchange, and since each run starts from
// what the last one left, damage would carry over to the final "status".
void TestAuthSession::hostKilledDuringRefreshKeepsLogin() {
    initOnce();
    QVERIFY(mService.start({QStringLiteral("--access-ttl"), QStringLiteral("60")}));
    mEndpoint = mService.url();
    const QString account = QStringLiteral("killed@example.com");
    QVERIFY(registerAccount(account));
    QTemporaryDir hostData;
    const HostRun signIn =
        runHost(hostData.path(), mService.url(), {"signin", "--account", account}, kPassword);
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));
    // Killed as soon as the service has seen its refresh: before, during or after the answer.
    for (int kill = 0; kill < 10; ++kill) {
        const int refreshes = mService.requestCount(QStringLiteral("NewAccessToken"));
        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(environment);
        host.start(QStringLiteral(TAVRO_HOST_PATH), {"account", "status", "--api-endpoint", mService.url(),
                                                     "--login-data-dir", hostData.path()});
        // Also ends when the host stops by itself before the kill, or without having made a
        // refresh; waiting for the count alone would then use up the whole time limit.
        QTRY_VERIFY_WITH_TIMEOUT(mService.requestCount(QStringLiteral("NewAccessToken")) > refreshes ||
                                     host.state() == QProcess::NotRunning,
                                 kWaitMs);
        host.kill();
        QVERIFY(host.waitForFinished(kWaitMs));
    }
    // Runs to its end, with a refresh of its own, so success needs both a readable file and a
    // refresh token that the service takes.
    const HostRun status = runHost(hostData.path(), mService.url(), {"status"});
    QVERIFY2(status.exitCode == 0 && status.out.startsWith(QStringLiteral("Signed in as")),
             qPrintable(describe(status)));
}

void TestAuthSession::commandsAtTheSameTimeKeepLogin() {
    // Five commands at once on one login, each refreshing the token (it has under ten minutes):
    // each refresh gives the session a new access token while the others still use theirs.
    initOnce();
    QVERIFY(mService.start({QStringLiteral("--access-ttl"), QStringLiteral("60")}));
    const QString account = QStringLiteral("together@example.com");
    mEndpoint = mService.url();
    QVERIFY(registerAccount(account));
    QTemporaryDir hostData;
    const HostRun signIn =
        runHost(hostData.path(), mService.url(), {"signin", "--account", account}, kPassword);
    QVERIFY2(signIn.exitCode == 0, qPrintable(describe(signIn)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The later rounds start from the file that five competing processes left behind, so a bad
    // write in one round shows in the next.
    for (int round = 0; round < 3; ++round) {
        // QProcess can be neither copied nor moved, so the vector holds pointers. Leaving the
        // round destroys all five, which have ended by then.
        std::vector<std::unique_ptr<QProcess>> commands;
        for (int i = 0; i < 5; ++i) {
            commands.push_back(std::make_unique<QProcess>());
            commands.back()->setProcessEnvironment(environment);
            commands.back()->start(
                QStringLiteral(TAVRO_HOST_PATH),
                {"account", "status", "--api-endpoint", mService.url(), "--login-data-dir", hostData.path()});
        }
        for (const auto& command : commands) {
            // The processes run on while one of them is waited for, so waiting in sequence does
            // not serialise them. On failure the message names the round and shows the end of
            // stderr.
            QVERIFY(command->waitForFinished(60000));
            const QString out = QString::fromUtf8(command->readAllStandardOutput());
            QVERIFY2(command->exitCode() == 0 && out.startsWith(QStringLiteral("Signed in as")),
                     qPrintable(QStringLiteral("round %1: exit %2\n%3\n%4")
                                    .arg(QString::number(round), QString::number(command->exitCode()), out,
                                         QString::fromUtf8(command->readAllStandardError()).right(800))));
        }
    }
}

// A row describes what the other process does and when, relative to a refresh of this process, and
// then what each side is left with. `accessSec` decides whether this process needs a refresh: 300
// does, 3600 does not. `nextStart` is the beginning of what a further "status" prints.
void TestAuthSession::anotherProcessOnTheLoginData_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<qint64>("accessSec");
    QTest::addColumn<bool>("atTheSameTime");
    QTest::addColumn<bool>("hostSignsOut");
    // The token of the host's next request; empty when the host is signed out.
    QTest::addColumn<QByteArray>("hostGoesOnWith");
    QTest::addColumn<QString>("nextStart");
    // The test splits each command at its spaces, so an argument must not contain one. The
    // commands run one after the other.
    const QStringList ursula{"signout", "signin --account ursula@example.com"};
    const QStringList vera{"signin --account vera@example.com"};
    QTest::newRow("it refreshed while the host ran") << QStringList{"status"} << qint64(300) << false << false
                                                     << QByteArray("a-2") << "Signed in as Ursula";
    QTest::newRow("the host's refresh answered after its refresh")
        << QStringList{"status"} << qint64(300) << true << false << QByteArray("a-2")
        << "Signed in as Ursula";
    QTest::newRow("it refreshed, then the host signed out")
        << QStringList{"status"} << qint64(300) << false << true << QByteArray() << "Signed out";
    QTest::newRow("it signed in another user, the host's token to be refreshed")
        << vera << qint64(300) << false << false << QByteArray() << "Signed in as Vera";
    QTest::newRow("it signed in another user")
        << vera << qint64(3600) << false << false << QByteArray() << "Signed in as Vera";
    QTest::newRow("it signed out") << QStringList{"signout"} << qint64(3600) << false << false << QByteArray()
                                   << "Signed out";
    QTest::newRow("it signed out while the host's refresh ran, answered after")
        << QStringList{"signout"} << qint64(300) << true << false << QByteArray() << "Signed out";
    QTest::newRow("it signed out and in again, the service ending the host's session")
        << ursula << qint64(3600) << false << false << QByteArray("c-1") << "Signed in as Ursula";
}

void TestAuthSession::anotherProcessOnTheLoginData() {
    // The host runs with the login while the user runs tavro-host at a terminal on the same login
    // data. A refresh there renews the refresh token, and the service refuses the old one from
    // then on, as it refuses a token that it never gave; a sign-out there ends the session at the
    // service. What the commands leave in the file is what the next start finds, and the host's
    // own login goes on only while the file holds it.
    QFETCH(QStringList, commands);
    QFETCH(qint64, accessSec);
    QFETCH(bool, atTheSameTime);
    QFETCH(bool, hostSignsOut);
    QFETCH(QByteArray, hostGoesOnWith);
    QFETCH(QString, nextStart);
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.requests.clear();
    // The script keeps copies of its captures and stays installed until cleanup(), so its changing
    // state lives behind shared pointers. The test body holds the same pointers and can read what
    // the script recorded, as it does with `ended`.
    auto current = std::make_shared<QString>(QStringLiteral("r-1"));
    // Makes the script hold a single refresh, the first one. The commands refresh as well, and
    // theirs must be answered, or they would never finish.
    auto holdNext = std::make_shared<bool>(atTheSameTime);
    auto ended = std::make_shared<QSet<QByteArray>>();
    // The service knows only the access token that it gave last for the host's session.
    auto currentAccess = std::make_shared<QByteArray>("Bearer a-1");
    const QJsonObject vera =
        loginInfo(QStringLiteral("Vera"), QStringLiteral("b-1"), 3600, QStringLiteral("s-1"), 86400);
    const QJsonObject ursulaAgain =
        loginInfo(QStringLiteral("u"), QStringLiteral("c-1"), 3600, QStringLiteral("t-1"), 86400);
    mScripted.script = [=](const ScriptedHttpServer::Request& request) {
        ScriptedHttpServer::Answer answer;
        const QByteArray bearer = request.header("authorization");
        // Comes before the checks by target, so an ended session is refused whatever it asks for,
        // a second sign-out and the profile included.
        if (ended->contains(bearer)) {
            answer.body = R"({"error":"SessionLoginState.Logout"})";
            return answer;
        }
        // Applies to the tokens of the original session alone. Once a refresh has given out "a-2",
        // a request with "a-1" is answered as unknown. The "b-" and "c-" tokens of the other
        // sign-ins are not touched by this rule.
        if (bearer.startsWith("Bearer a-") && bearer != *currentAccess) {
            answer.body = R"({"error":"SessionLoginState.Unknown"})";
            return answer;
        }
        if (request.target.endsWith("/logout")) {
            ended->insert(bearer);
            return answer;
        }
        if (request.target.endsWith("/login/password")) {
            const bool isVera = request.body.contains("vera@");
            answer.body =
                QJsonDocument(QJsonObject{{"state", 2}, {"loginInfo", isVera ? vera : ursulaAgain}}).toJson();
            return answer;
        }
        if (request.target.contains("/info/userinfo")) {
            answer.body = bearer.startsWith("Bearer b-") ? R"({"userId":"Vera","nickName":"Vera"})"
                                                         : R"({"userId":"u","nickName":"Ursula"})";
            return answer;
        }
        if (!request.target.endsWith("new_access_token"))
            return answer;
        // Returns before the refresh token is looked at, so holding the request changes nothing at
        // the service. The command that runs meanwhile can still send "r-1" and have it renewed.
        if (*holdNext) {
            *holdNext = false;
            answer.action = ScriptedHttpServer::Action::Hold;
            return answer;
        }
        // Example: the first refresh with "r-1" is answered with "a-2" and the new refresh token
        // "r-2". A refresh with "r-2" then gets "a-2" again without a new refresh token. A process
        // that still sends "r-1" no longer matches and is told that its session is unknown.
        const QString sent = QJsonDocument::fromJson(request.body).object().value("refreshToken").toString();
        QJsonObject renewed{{"access", "a-2"}, {"accessExpiresAt", isoIn(3600)}};
        if (sent != *current) {
            answer.body = R"({"error":"SessionLoginState.Unknown"})";
        } else {
            *currentAccess = "Bearer a-2";
            if (*current == QLatin1String("r-1")) {
                *current = QStringLiteral("r-2");
                renewed.insert("refresh", *current);
                renewed.insert("refreshExpiresAt", isoIn(86400));
            }
            answer.body = QJsonDocument(renewed).toJson();
        }
        return answer;
    };
    Application* app = Application::instance();
    // Writes the login to mDir, the folder that the commands below are given too. This is how the
    // second process comes to share it.
    QVERIFY(app->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-1"), accessSec, QStringLiteral("r-1"), 86400)));
    QSignalSpy loggedOut(app, &Application::sigUserLogout);
    QSignalSpy fetched(app, &Application::sigFetchUserInfoFinished);
    if (atTheSameTime) {
        // The refresh of this process must be open at the server before the first command starts;
        // waiting for the held request makes sure of that order.
        app->fetchUserInfo(true);
        QTRY_COMPARE_WITH_TIMEOUT(mScripted.heldCount(), 1, kWaitMs);
    }
    for (const QString& command : commands) {
        // The password is written for every command; "status" and "signout" have no use for it.
        // runHost() keeps the event loop going, without which the scripted server in this process
        // could not answer.
        const HostRun run = runHost(mDir.path(), mEndpoint, command.split(' '), kPassword);
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    }
    // The service answers the host's refresh that it held as it would have: refused, when the
    // command renewed the refresh token first, and renewed otherwise (the command's sign-out
    // ended the session after it).
    const QJsonObject heldRenewed{{"access", "a-3"},
                                  {"accessExpiresAt", isoIn(3600)},
                                  {"refresh", "r-3"},
                                  {"refreshExpiresAt", isoIn(86400)}};
    // Two cases: after "status" the command has already exchanged "r-1" for "r-2", so the held
    // request with "r-1" is refused, and this process must go on with "a-2" from the file. After
    // "signout" the held refresh succeeds with "a-3" and "r-3", and those must not bring the login
    // back.
    if (atTheSameTime)
        QVERIFY(mScripted.releaseHeld(commands.contains("signout")
                                          ? QJsonDocument(heldRenewed).toJson()
                                          : R"({"error":"SessionLoginState.Unknown"})"));
    else if (!hostSignsOut)
        app->fetchUserInfo(true);
    if (hostSignsOut) {
        // The sign-out reaches the service with the token that it gave last.
        QSignalSpy answered(app, &Application::sigLogoutRequestFinished);
        app->logout();
        QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!app->isLogined(), kWaitMs);
        QCOMPARE(answered.first().first().toString(), QString());
        // This process still has "a-1" in memory, which the service no longer accepts after the
        // command's refresh. Finding "a-2" among the ended tokens shows that the sign-out used the
        // newer token from the file.
        QVERIFY2(ended->contains("Bearer a-2"), "the service did not end the session");
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, kWaitMs);
    }
    // Counted before the next start. If that start finds no login, the number must not change: a
    // leftover login in the file would show itself as a request.
    const int requestsBefore = mScripted.requests.size();
    const HostRun next = runHost(mDir.path(), mEndpoint, {"status"});
    QVERIFY2(next.exitCode == 0 && next.out.startsWith(nextStart), qPrintable(describe(next)));
    // Signed out, the file holds no login that the service would first have to refuse.
    if (nextStart == QLatin1String("Signed out"))
        QCOMPARE(mScripted.requests.size(), requestsBefore);

    // The host goes on with the login that the file holds, or is signed out when it holds none of
    // this user's.
    QCOMPARE(loggedOut.count(), hostGoesOnWith.isEmpty() ? 1 : 0);
    QCOMPARE(app->isLogined(), !hostGoesOnWith.isEmpty());
    if (hostGoesOnWith.isEmpty())
        return;
    QSignalSpy refreshed(app, &Application::sigUserInfoRefreshed);
    app->fetchUserInfo(true);
    QVERIFY(refreshed.wait(kWaitMs));
    QCOMPARE(app->userInfo()->nickname(), QStringLiteral("Ursula"));
    // Tells where the login came from: "a-2" is the token that the other process refreshed, and
    // "c-1" the one from its new sign-in as the same user. Neither was ever handed to this process
    // directly.
    QCOMPARE(mScripted.requests.last().header("authorization"), "Bearer " + hostGoesOnWith);
}

// The order inside a refresh matters: whoever is answered from it may read the file or end the
// process. The request made here is such a waiter, and it reads the stored refresh token at the
// moment of its own answer. If the waiters were served before the storing, it would read "r-1",
// and since the slot runs once, the wait for "r-2" would time out.
void TestAuthSession::refreshStoresBothTokensFirst() {
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.requests.clear();
    const QJsonObject renewed{{QStringLiteral("access"), QStringLiteral("a-2")},
                              {QStringLiteral("accessExpiresAt"), isoIn(3600)},
                              {QStringLiteral("refresh"), QStringLiteral("r-2")},
                              {QStringLiteral("refreshExpiresAt"), isoIn(86400)}};
    mScripted.script = [renewed](const ScriptedHttpServer::Request& request) {
        ScriptedHttpServer::Answer answer;
        if (request.target.endsWith("new_access_token"))
            answer.body = QJsonDocument(renewed).toJson();
        else
            answer.body = R"({"sessions":[]})";
        return answer;
    };
    QVERIFY(Application::instance()->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-1"), 300, QStringLiteral("r-1"), 86400)));
    QObject context;
    QString refreshSeenByFetcher;
    TavNetworkReply* reply =
        TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, kWaitMs, {}}, &context);
    // The fetcher of this request is answered from inside the refresh: by then both tokens are stored.
    connect(reply, &TavNetworkReply::replyFinished, &context, [&] {
        refreshSeenByFetcher =
            TavStorage(mDir.filePath(QStringLiteral("LoginData"))).value(QStringLiteral("tavRefreshToken"));
    });
    QTRY_COMPARE_WITH_TIMEOUT(refreshSeenByFetcher, QStringLiteral("r-2"), kWaitMs);
    QCOMPARE(mScripted.requests.last().header("authorization"), QByteArray("Bearer a-2"));
}

// Answering the waiting requests runs foreign code, which may delete objects that are still in the
// queue. Here the failure of the first request deletes the context of five others, and going on
// through the queue must not touch what is gone. The error used is not a session-ended state, so
// the login has to stay.
void TestAuthSession::failedRefreshSurvivesDeletedFetchers() {
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.script = [](const ScriptedHttpServer::Request&) {
        ScriptedHttpServer::Answer answer;
        answer.body = R"({"error":"RefreshTokenExpired"})";
        return answer;
    };
    Application* app = Application::instance();
    QVERIFY(app->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-1"), 300, QStringLiteral("r-1"), 86400)));
    // The first request's failure slot deletes the context of the others while their fetchers wait.
    auto* others = new QObject;
    // Becomes null when the slot has deleted the context, which is how the test learns that the
    // deletion took place.
    QPointer<QObject> guard(others);
    QObject first;
    QStringList errors;
    TavNetworkReply* reply =
        TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, kWaitMs, {}}, &first);
    // Bound to `first` and not to `others`, so the slot does not delete the context of its own
    // connection. The text is recorded before the deletion and is therefore at the front of the
    // list.
    connect(reply, &TavNetworkReply::replyError, &first, [&](const QString& text) {
        errors << text;
        delete others;
    });
    for (int i = 0; i < 5; ++i) {
        TavNetworkReply* other =
            TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, kWaitMs, {}}, others);
        connect(other, &TavNetworkReply::replyError, others, [&](const QString& text) { errors << text; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kWaitMs);
    // A refused refresh does not sign the user out by itself.
    QVERIFY(app->isLogined());
    QVERIFY(!errors.isEmpty());
    QCOMPARE(errors.first(), QStringLiteral("JWT fetch failed: RefreshTokenExpired"));
}

// Two requests wait for the same held refresh, one with 200 ms and one with the full limit. The
// short one gives up while waiting. It must be told once, must leave the queue, and must not be
// sent when the refresh is answered after all.
void TestAuthSession::timedOutWaiterLeavesTheQueue() {
    initOnce();
    mEndpoint = mScripted.url().toString();
    mScripted.requests.clear();
    mScripted.script = [](const ScriptedHttpServer::Request& request) {
        if (request.target.endsWith("new_access_token"))
            return held();
        ScriptedHttpServer::Answer answer;
        answer.body = R"({"sessions":[]})";
        return answer;
    };
    QVERIFY(Application::instance()->onReceiveLoginInfo(
        loginInfo(QStringLiteral("u"), QStringLiteral("a-1"), 300, QStringLiteral("r-1"), 86400)));
    QObject context;
    QStringList impatient;
    QStringList patient;
    TavNetworkReply* quick =
        TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, 200, {}}, &context);
    connect(quick, &TavNetworkReply::replyError, &context, [&](const QString& text) { impatient << text; });
    TavNetworkReply* slow =
        TavNetwork::instance()->get({QStringLiteral("GetLoginSessionList"), {}, kWaitMs, {}}, &context);
    connect(slow, &TavNetworkReply::replyFinished, &context, [&] { patient << QStringLiteral("finished"); });
    connect(slow, &TavNetworkReply::replyError, &context, [&](const QString& text) { patient << text; });
    QTRY_COMPARE_WITH_TIMEOUT(impatient, QStringList{QStringLiteral("Request timeout")}, kWaitMs);
    // This answer brings no new refresh token, which is allowed: the service may renew the access
    // token alone.
    const QJsonObject renewed{{QStringLiteral("access"), QStringLiteral("a-2")},
                              {QStringLiteral("accessExpiresAt"), isoIn(3600)}};
    QVERIFY(mScripted.releaseHeld(QJsonDocument(renewed).toJson()));
    QTRY_COMPARE_WITH_TIMEOUT(patient, QStringList{QStringLiteral("finished")}, kWaitMs);
    // Still one entry after the refresh was released: the request that timed out did not get a
    // second answer.
    QCOMPARE(impatient.size(), 1);
    // One refresh served both; the one that gave up never went out.
    QCOMPARE(mScripted.requests.size(), 2);
    QCOMPARE(mScripted.requests[1].header("authorization"), QByteArray("Bearer a-2"));
}

void TestAuthSession::serviceRefusesForgedRequests() {
    initOnce();
    QVERIFY(mService.start());
    mEndpoint = mService.url();
    QNetworkAccessManager manager;
    // Goes around TavNetwork, which would add the right tag and token by itself. An empty `tag`
    // means that the right one is computed, and an empty `bearer` that no Authorization header is
    // sent. Reading after deleteLater() works because the deletion waits for the event loop.
    auto raw = [&](const QByteArray& path, const QByteArray& body, const QByteArray& tag,
                   const QByteArray& bearer) {
        QNetworkRequest request(QUrl(mService.url() + QString::fromLatin1(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("x-hash", tag.isEmpty() ? TavRequestTag::tag(request.url(), body) : tag);
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkReply* reply = manager.post(request, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(kWaitMs);
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("error")).toString();
    };
    const QByteArray body = R"({"account":"x@example.com","password":"0"})";
    QCOMPARE(raw("/auth3/login/password", body, "1234abcd", {}), QStringLiteral("Request hash mismatch"));
    // The tag covers the body: the right tag of another body is refused too.
    QCOMPARE(raw("/auth3/login/password", body,
                 TavRequestTag::tag(QUrl(mService.url() + "/auth3/login/password"), "{}"), {}),
             QStringLiteral("Request hash mismatch"));
    // The counterpart to the refusals: the same body with the right tag gets past the check. The
    // password is wrong, but the answer has no "error" entry for that, so the text is empty.
    QCOMPARE(raw("/auth3/login/password", body, {}, {}), QString());
    // An unknown token and a missing one are told apart. The first is answered with a session
    // state, which would end a login; the second is a plain error.
    QCOMPARE(raw("/auth3/info/userinfo", {}, {}, "forged"), QStringLiteral("SessionLoginState.Unknown"));
    QCOMPARE(raw("/auth3/info/userinfo", {}, {}, {}), QStringLiteral("Unauthorized"));
}

// Plays both sides of a sign-in by QR code. The client creates a session and polls it, while a
// plain QNetworkAccessManager takes the part of the phone. The state moves from 0 to 1 when the
// page is opened and to 2 when it is confirmed, and the login info then comes with the answer to
// the poll.
void TestAuthSession::socialPageConfirmsSignIn() {
    initOnce();
    QVERIFY(mService.start());
    mEndpoint = mService.url();
    const QString verifier =
        QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");
    // The client sends this value when it creates the session and shows the verifier itself only
    // when it polls, so the service can tie the two together. The hash has 32 bytes and 8 more are
    // appended; the 40 bytes give 54 characters in the URL alphabet without padding.
    const QByteArray challenge =
        (QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256) + QByteArray(8, 2))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject created = call(QStringLiteral("LoginCreateSocialSession"),
                                     {{QStringLiteral("type"), QStringLiteral("Wechat")},
                                      {QStringLiteral("challengeCode"), QString::fromLatin1(challenge)},
                                      {QStringLiteral("verifyUse"), QStringLiteral("Wechat")}});
    QCOMPARE(created.value(QLatin1String("type")).toString(), QStringLiteral("qrcode"));
    const QUrl page(created.value(QLatin1String("url")).toString());
    // One poll per call, with the same session id and verifier. It asks the service anew each
    // time, so the three results below show the progress.
    auto check = [&] {
        return call(QStringLiteral("LoginCheckSocialSession"),
                    {{QStringLiteral("sid"), created.value(QLatin1String("sid"))},
                     {QStringLiteral("verify"), verifier},
                     {QStringLiteral("osinfo"), TavAuth::buildOsInfo()}});
    };
    QCOMPARE(check().value(QLatin1String("state")).toInt(), 0);
    // What the phone does: open the page (the scan), then confirm on it.
    QNetworkAccessManager manager;
    QNetworkReply* opened = manager.get(QNetworkRequest(page));
    QVERIFY(QSignalSpy(opened, &QNetworkReply::finished).wait(kWaitMs));
    QVERIFY(opened->readAll().contains("<form"));
    QCOMPARE(check().value(QLatin1String("state")).toInt(), 1);
    QNetworkRequest confirm(QUrl(page.toString() + QStringLiteral("/confirm")));
    confirm.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Form encoding: "%C3%AB" is the UTF-8 form of "ë" and "+" stands for a space, so the name
    // must arrive as "Zoë W", which is compared further down.
    QNetworkReply* confirmed = manager.post(confirm, "identity=Zo%C3%AB+W");
    QVERIFY(QSignalSpy(confirmed, &QNetworkReply::finished).wait(kWaitMs));
    const QJsonObject done = check();
    QCOMPARE(done.value(QLatin1String("state")).toInt(), 2);
    QVERIFY(Application::instance()->onReceiveLoginInfo(done.value(QLatin1String("loginInfo")).toObject()));
    mSecrets << done.value(QLatin1String("loginInfo"))
                    .toObject()
                    .value(QLatin1String("token"))
                    .toObject()
                    .value(QLatin1String("access"))
                    .toString();
    QCOMPARE(Application::instance()->userInfo()->wechat(), QStringLiteral("Zoë W"));
    delete opened;
    delete confirmed;
}

// Works on what the whole run left behind, so it has to stay the last test. Started alone it knows
// just the password and its hash, and the size check fails.
void TestAuthSession::noSecretsInLogOrFile() {
    // Every token, code and password the tests used so far.
    mSecrets << kPassword << sha1(kPassword);
    // Every string contains the empty one, so a single empty entry would make the first log line
    // fail.
    mSecrets.removeAll(QString());
    // Guards against passing for lack of anything to search for, for instance if the helpers
    // stopped recording.
    QVERIFY(mSecrets.size() > 10);
    for (const QString& line : mLog->messages())
        for (const QString& secret : qAsConst(mSecrets))
            QVERIFY2(!line.contains(secret), qPrintable(line));
    // Takes in every file of the shared folder, not just the login file, so other files written
    // beside it are searched too.
    QDirIterator files(mDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const QString& secret : qAsConst(mSecrets)) {
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file.fileName()));
            // Qt may write strings as UTF-16, where a search for the UTF-8 bytes finds nothing, so
            // the memory form is searched as well. A code unit has two bytes: the 16 characters of
            // kPassword make 32 bytes.
            QVERIFY(!bytes.contains(
                QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
        }
    }
}

// With Qt Widgets in the build this creates a QApplication, which the notification windows in
// endedStates() need. The include after it is required because the class with Q_OBJECT is declared
// in a source file and not in a header.
QTEST_MAIN(TestAuthSession)
#include "tst_auth_session.moc"
