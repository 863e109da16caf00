// The sign-in pages against a scripted service: for each form, each kind of reply gives the
// right message, leaves the button usable and keeps what the user typed.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/signin/LoginWidget.h"
#include "network/TavNetwork.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/ScriptedService.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AuthTest;
using Reply = ScriptedService::Reply;

// Qt Test stores the values of a data column by their metatype, and Reply is a column type in most
// of the tables below. The macro specializes a Qt template, so it stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(ScriptedService::Reply)

namespace {

/// The seconds a "Resend (N)" link still shows; -1 for any other text.
int resendCount(const QString& text) {
    // "Resend (58)" gives 58, while "Get code" and "Sending..." give -1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Resend \\((\\d+)\\)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The address holds "%20" and "%1" on purpose: both look like place markers to QString::arg. Code
// that puts the address into a text and then calls arg() on the result would change it, and
// agreementLinksKeepTheirAddresses would no longer find it.
const char kTermsUrl[] = "https://example.com/docs/terms%20of%20service.html?lang=%1";
const char kPrivacyUrl[] = "https://example.com/docs/privacy%20policy.html";

// Builds the complete object that a successful sign-in carries. The tokens are derived from the
// user id, so "u-1" gets "access-u-1" and "refresh-u-1", and the far expiry dates keep them valid
// while the tests run.
QJsonObject loginInfo(const QString& userId) {
    return {{"token", QJsonObject{{"access", "access-" + userId},
                                  {"accessExpiresAt", "2099-01-01T00:00:00.000Z"},
                                  {"refresh", "refresh-" + userId},
                                  {"refreshExpiresAt", "2099-01-01T00:00:00.000Z"}}},
            {"userInfo", QJsonObject{{"userId", userId}, {"nickName", "Tester"}}}};
}

/// A login-info object that lacks "token" or "userInfo": the session cannot take it.
QJsonObject loginInfoWithout(const char* part) {
    QJsonObject info = loginInfo("u-9");
    info.remove(QLatin1String(part));
    return info;
}

/// Opens URLs in place of the desktop, so that nothing leaves the test.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Emptied by init() before each test and row, so a test sees only the addresses it caused
    // itself.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// Runs each form of LoginWidget against replies that the test chooses. A test opens the widget,
// walks to its page with the goTo helpers, scripts a reply per service path, fills in the form and
// submits it. It then checks the page and also the request bodies that the service recorded. The
// service and the Application session live for the whole run, so init() and cleanup() restore what
// a row changed, and tests compare request counts with a number taken beforehand.
class TestSignInForms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInReplies_data();
    void signInReplies();
    void sendCodeReplies_data();
    void sendCodeReplies();
    void bindPhoneReplies_data();
    void bindPhoneReplies();
    void createAccountReplies_data();
    void createAccountReplies();
    void resetPasswordReplies_data();
    void resetPasswordReplies();
    void socialSessionReplies_data();
    void socialSessionReplies();
    void socialCheckReplies_data();
    void socialCheckReplies();

    void agreementLinksKeepTheirAddresses();
    void registrationFieldRules();
    void enterSubmitsTheForm();
    void closingWithARequestInFlight();

private:
    // Returns null if the window does not get onto the screen. The helpers below work on mWidget,
    // so a test has to call this one first.
    LoginWidget* openWidget();
    void goToPasswordMode();
    void sendSignInCode();
    void goToRegistration();
    void goToReset();

    // Owned by the test object through its parent. Its record of requests grows from test to test.
    ScriptedService* mService = nullptr;
    // The widget under test; cleanup() destroys it, so no page passes from one row to the next.
    std::unique_ptr<LoginWidget> mWidget;
    UrlCatcher mUrls;
};

void TestSignInForms::initTestCase() {
    mService = new ScriptedService(this);
    TavAuth::AuthConfig config;
    config.termsUrl = QString::fromLatin1(kTermsUrl);
    config.privacyUrl = QString::fromLatin1(kPrivacyUrl);
    config.loginDataDir = QDir::tempPath() + QStringLiteral("/tst_signin_forms");
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    const QString endpoint = mService->endpoint();
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &mUrls, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &mUrls, "open");
    // A file address has to be caught as well: the "file url" row of socialSessionReplies expects
    // that nothing is opened, and only a handler for this scheme can show that.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &mUrls, "open");
}

void TestSignInForms::init() {
    mUrls.opened.clear();
    // sendSignInCode needs a reply that starts the countdown, while sendCodeReplies and
    // createAccountReplies put other replies under this path. It is therefore set again before
    // each row. bindPhoneReplies later looks for the session name "login-session" in a request.
    mService->script("/login/code/send",
                     Reply::json({{"session_id", "login-session"}, {"expireTimeS", 300}}));
}

// The widget goes first, so no page is left to react when the session is cleared. Without the
// clearing, a row that signed in would leave the next one with a user.
void TestSignInForms::cleanup() {
    mWidget.reset();
    settle();
    TavAuth::Application::instance()->clearLoginInfo();
}

LoginWidget* TestSignInForms::openWidget() {
    mWidget.reset(new LoginWidget);
    mWidget->show();
    if (!TavTest::waitForExposed(mWidget.get()))
        return nullptr;
    // The field rules and the Enter key depend on keyboard focus, which needs an active window.
    mWidget->activateWindow();
    return mWidget.get();
}

void TestSignInForms::goToPasswordMode() {
    // The second segment stands for the password; value(1) gives null when it is missing, which
    // the next check reports.
    QLabel* segment = mWidget->findChildren<QLabel*>("segmentLabel").value(1);
    QVERIFY(segment);
    QTest::mouseClick(segment, Qt::LeftButton);
    // A failed check here leaves only this helper, and the calling test goes on with its next
    // line. The same holds for the other helpers.
    QTRY_VERIFY(shown<QLineEdit>(mWidget.get(), "edtSignInPass"));
}

// The page has the service's answer once it counts down to a resend. Which second it shows by the
// time the test looks depends on the machine's load: sendCodeReplies checks the countdown itself.
void TestSignInForms::sendSignInCode() {
    // signInReplies later expects this same address to be still in the field, in code mode as in
    // password mode.
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "user@example.com");
    QLabel* link = shown<QLabel>(mWidget.get(), "lblSendCode");
    QVERIFY(activateLink(link));
    // The countdown runs: the form holds the session. Which second it shows depends on how soon
    // a loaded machine looks; sendCodeReplies checks the count itself.
    QTRY_VERIFY2_WITH_TIMEOUT(
        link->text().contains("Resend ("),
        qPrintable(QStringLiteral("the link says \"%1\"; the service had %2 code requests")
                       .arg(link->text(), QString::number(mService->bodiesOf("/login/code/send").size()))),
        TavTest::kDisplayWaitMs);
}

// Works from the sign-in page, where the link is. The repeated password field tells that the
// registration page has arrived, since the sign-in page has none.
void TestSignInForms::goToRegistration() {
    QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblCreteAccount")));
    settle();
    QTRY_VERIFY(shown<QLineEdit>(mWidget.get(), "edtConfirmPassword"));
}

// Goes through password mode to reach the "forgot password" link, so it has to start on the
// sign-in page.
void TestSignInForms::goToReset() {
    goToPasswordMode();
    QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblForgotPass")));
    settle();
    QTRY_VERIFY(shown<QPushButton>(mWidget.get(), "btnResetPassword"));
}

// --- Password and code sign-in -------------------------------------------------------------

void TestSignInForms::signInReplies_data() {
    QTest::addColumn<bool>("codeMode");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outcome"); // "signedIn", "bindPhone" or "error"

    const QJsonObject info = loginInfo("u-1");
    QTest::newRow("password: signed in") << false << Reply::json({{"state", 2}, {"loginInfo", info}}) << ""
                                         << "signedIn";
    QTest::newRow("code: signed in") << true << Reply::json({{"state", 2}, {"loginInfo", info}}) << ""
                                     << "signedIn";
    QTest::newRow("password: state 4")
        << false << Reply::json({{"state", 4}}) << "Invalid account or password"
        << "error";
    QTest::newRow("code: state 4") << true << Reply::json({{"state", 4}}) << "Invalid verification code"
                                   << "error";
    QTest::newRow("state 2 without loginInfo")
        << false << Reply::json({{"state", 2}}) << "Login failed. Please try again."
        << "error";
    QTest::newRow("loginInfo without its token")
        << false << Reply::json({{"state", 2}, {"loginInfo", loginInfoWithout("token")}})
        << "Login failed. Please try again."
        << "error";
    QTest::newRow("code: loginInfo without its profile")
        << true << Reply::json({{"state", 2}, {"loginInfo", loginInfoWithout("userInfo")}})
        << "Login failed. Please try again."
        << "error";
    // A complete loginInfo alone is not enough: without state 2 it must not sign anyone in.
    QTest::newRow("no state") << true << Reply::json({{"loginInfo", info}})
                              << "Login failed. Please try again."
                              << "error";
    QTest::newRow("state 9") << false << Reply::json({{"state", 9}}) << "Login failed. Please try again."
                             << "error";
    QTest::newRow("noise") << false << Reply::raw("<html>502 Bad Gateway</html>")
                           << "Login failed. Please try again."
                           << "error";
    // The markup has to appear letter by letter, so the expected message is the raw text from the
    // service.
    QTest::newRow("service error is plain text")
        << false << Reply::json({{"error", "<b>Locked</b> <a href='x'>now</a>"}})
        << "<b>Locked</b> <a href='x'>now</a>"
        << "error";
    // The request for a phone wins even over state 2 with a complete loginInfo: nobody is signed
    // in before the phone is bound.
    QTest::newRow("needBindPhone with state 2")
        << false << Reply::json({{"state", 2}, {"needBindPhone", true}, {"loginInfo", info}}) << ""
        << "bindPhone";
    // The flag counts as set when it comes as the number 1 too, and no state is needed beside it.
    QTest::newRow("code: needBindPhone") << true << Reply::json({{"needBindPhone", 1}}) << ""
                                         << "bindPhone";
}

// Submits one reply in either mode and then takes one of three paths by outcome. The two early
// ones return, so the checks at the end belong to the error rows alone.
void TestSignInForms::signInReplies() {
    QFETCH(bool, codeMode);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    QFETCH(QString, outcome);
    QVERIFY(openWidget());
    QSignalSpy signedIn(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);

    if (codeMode) {
        sendSignInCode();
        mService->script("/login/code/verify", reply);
        typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInCode"), "123456");
    } else {
        goToPasswordMode();
        mService->script("/login/password", reply);
        typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "user@example.com");
        typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInPass"), "secret-pass");
    }
    QPushButton* button = shown<QPushButton>(mWidget.get(), "btnSignInWithPassword");
    QVERIFY(button->isEnabled());
    click(button);
    // Read right after the click, with no waiting: the button has to change its text before the
    // reply can arrive.
    QCOMPARE(button->text(), QString("Signing in..."));

    if (outcome == "signedIn") {
        QTRY_COMPARE(signedIn.count(), 1);
        settle();
        // A fresh sign-in page replaces the one used.
        QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInAccount")->text(), QString());
        // The last request has to be the sign-in itself, so a page that sent something more after
        // signing in would break this check.
        const QJsonObject body = mService->requests().last().body;
        QVERIFY(body.value("osinfo").isObject());
        // The request must carry this derived value in place of the typed "secret-pass". In code
        // mode there is no password to check.
        if (!codeMode)
            QCOMPARE(body.value("password").toString(), QString("d8eb4e79702a6f5a49812e6f48ec28ccce6bf195"));
        return;
    }
    if (outcome == "bindPhone") {
        QTRY_VERIFY(shown<QWidget>(mWidget.get(), "widLoginBindPhone"));
        QVERIFY(!shown<QWidget>(mWidget.get(), "widPassOrCode"));
        // Showing the phone step is not a sign-in yet, so no signal may have been sent.
        QCOMPARE(signedIn.count(), 0);
        // Back to the form: the button is usable again and the account is still there.
        QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblBackSignIn")));
        QTRY_VERIFY(shown<QWidget>(mWidget.get(), "widPassOrCode"));
        // The button pointer from before the step is still in use, so the form has to be hidden
        // and shown again, not rebuilt.
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QString("Sign in"));
        QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInAccount")->text(), QString("user@example.com"));
        return;
    }
    QLabel* error = nullptr;
    // QTRY_VERIFY repeats the whole expression, so the assignment runs until the label is visible
    // and error then points at it. The doubled parentheses mark the assignment as intended.
    QTRY_VERIFY((error = shown<QLabel>(mWidget.get(), "lblErrorLabel")));
    QCOMPARE(error->text(), message);
    // In Qt's automatic format a text such as "<b>Locked</b>" would be rendered as markup, so the
    // label has to be set to plain text.
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QString("Sign in"));
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInAccount")->text(), QString("user@example.com"));
    if (codeMode)
        QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInCode")->text(), QString("123456"));
    else
        QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInPass")->text(), QString("secret-pass"));
}

// Sending succeeds only when the reply has both a session and an expiry. One without the other
// counts as a failure, just like noise or a cut connection, and all failures share one message.
void TestSignInForms::sendCodeReplies_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("sent");
    QTest::newRow("session and expiry") << Reply::json({{"session_id", "s"}, {"expireTimeS", 60}}) << true;
    QTest::newRow("session without expiry") << Reply::json({{"session_id", "s"}}) << false;
    QTest::newRow("state only") << Reply::json({{"state", 6}}) << false;
    QTest::newRow("noise") << Reply::raw("not json at all") << false;
    QTest::newRow("connection cut") << Reply::close() << false;
}

void TestSignInForms::sendCodeReplies() {
    QFETCH(Reply, reply);
    QFETCH(bool, sent);
    QVERIFY(openWidget());
    mService->script("/login/code/send", reply);
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "13812345678");
    QLabel* link = shown<QLabel>(mWidget.get(), "lblSendCode");
    QVERIFY(link->isEnabled());
    QVERIFY(activateLink(link));
    // The link has to change at once and turn off, so that a second click cannot send another
    // request while the first one is open.
    QVERIFY(link->text().contains("Sending..."));
    QVERIFY(!link->isEnabled());
    if (sent) {
        // The count starts at 60; a loaded machine may show it a second or two late.
        QTRY_VERIFY(link->text().contains("Resend ("));
        // With an expiry of 60 the count starts at 60, and values down to 55 are accepted. A first
        // look that finds 54 fails, whether the start was wrong or the machine was more than five
        // seconds late.
        const int first = resendCount(link->text());
        QVERIFY2(first <= 60 && first >= 55, qPrintable(link->text()));
        // The count has to move by itself; three seconds leave room for at least two ticks.
        QTRY_VERIFY_WITH_TIMEOUT(resendCount(link->text()) < first, 3000);
        QVERIFY(!link->isEnabled());
        // Clearing the account greys the link; the countdown brings its text back.
        typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "");
        QVERIFY(link->text().contains("Get code"));
        QTRY_VERIFY_WITH_TIMEOUT(link->text().contains("Resend ("), 3000);
        return;
    }
    QLabel* error = nullptr;
    QTRY_VERIFY((error = shown<QLabel>(mWidget.get(), "lblErrorLabel")));
    QCOMPARE(error->text(), QString("Failed to send verification code. Please try again."));
    // After a failure the link works again at once, with its first text and no countdown, so the
    // user can retry.
    QVERIFY(link->isEnabled());
    QVERIFY(link->text().contains("Get code"));
    QCOMPARE(shown<QLineEdit>(mWidget.get(), "edtSignInAccount")->text(), QString("13812345678"));
}

// --- Phone binding ---------------------------------------------------------------------------

void TestSignInForms::bindPhoneReplies_data() {
    QTest::addColumn<Reply>("sendReply");
    QTest::addColumn<Reply>("verifyReply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signedIn");

    const Reply sent = Reply::json({{"state", 1}, {"session_id", "bind-session"}});
    QTest::newRow("bound") << sent << Reply::json({{"state", 2}, {"loginInfo", loginInfo("u-2")}}) << ""
                           << true;
    QTest::newRow("send: too frequent") << Reply::json({{"state", 6}}) << Reply::json({})
                                        << "Sending too frequently. Please try again later." << false;
    QTest::newRow("send: phone taken") << Reply::json({{"state", 5}}) << Reply::json({})
                                       << "This phone number is already bound to another account" << false;
    QTest::newRow("send: phone registered") << Reply::json({{"state", 7}}) << Reply::json({})
                                            << "This phone number is already registered" << false;
    // State 1 alone is not enough: without a session the code could not be verified later.
    QTest::newRow("send: state 1 without session")
        << Reply::json({{"state", 1}}) << Reply::json({})
        << "Failed to send verification code. Please try again." << false;
    QTest::newRow("send: noise") << Reply::raw("\x01\x02garbage") << Reply::json({})
                                 << "Failed to send verification code. Please try again." << false;
    QTest::newRow("verify: wrong code")
        << sent << Reply::json({{"state", 4}}) << "Invalid verification code" << false;
    QTest::newRow("verify: phone taken") << sent << Reply::json({{"state", 5}})
                                         << "This phone number is already bound to another account" << false;
    QTest::newRow("verify: state 2 without loginInfo")
        << sent << Reply::json({{"state", 2}}) << "Bind failed. Please try again." << false;
    // The message differs from the row above: loginInfo is there, but the session cannot take it,
    // so it is the sign-in that failed and not the binding.
    QTest::newRow("verify: loginInfo without its token")
        << sent << Reply::json({{"state", 2}, {"loginInfo", loginInfoWithout("token")}})
        << "Login failed. Please try again." << false;
    QTest::newRow("verify: noise") << sent << Reply::raw("]]") << "Bind failed. Please try again." << false;
    QTest::newRow("verify: service error")
        << sent << Reply::json({{"error", "Phone service down"}}) << "Phone service down" << false;
}

// Reaches the phone step as a user does, through a code sign-in that the service answers with
// needBindPhone, and then plays the sending and the verifying of the phone's code.
void TestSignInForms::bindPhoneReplies() {
    QFETCH(Reply, sendReply);
    QFETCH(Reply, verifyReply);
    QFETCH(QString, message);
    QFETCH(bool, signedIn);
    QVERIFY(openWidget());
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    sendSignInCode();
    mService->script("/login/code/verify", Reply::json({{"needBindPhone", true}}));
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInCode"), "654321");
    click(shown<QPushButton>(mWidget.get(), "btnSignInWithPassword"));
    QTRY_VERIFY(shown<QWidget>(mWidget.get(), "widLoginBindPhone"));

    QLineEdit* phone = shown<QLineEdit>(mWidget.get(), "edtPhoneNumber");
    QLineEdit* code = shown<QLineEdit>(mWidget.get(), "edtVerifyCode");
    QLabel* link = shown<QLabel>(mWidget.get(), "lblSendCode");
    QPushButton* bind = shown<QPushButton>(mWidget.get(), "btnBind");
    // Ten digits are one too few, so the link and the code field stay off. The single "8" typed
    // next makes it 13812345678, eleven digits, and both turn on.
    typeInto(phone, "1381234567");
    QVERIFY(!link->isEnabled());
    QVERIFY(!code->isEnabled());
    QTest::keyClicks(phone, "8");
    QVERIFY(link->isEnabled());
    // The code field depends on the phone alone; no code has been sent at this point.
    QVERIFY(code->isEnabled());

    mService->script("/login/code/verify/bindphone/send", sendReply);
    mService->script("/login/code/verify/bindphone/verify", verifyReply);
    QVERIFY(activateLink(link));
    // Only the shared reply named sent contains "bind-session", so its name in the scripted body
    // tells whether this row gets past the sending.
    const bool codeSent = sendReply.body.contains("bind-session");
    if (!codeSent) {
        QLabel* error = nullptr;
        QTRY_VERIFY((error = shown<QLabel>(mWidget.get(), "lblErrorLabel")));
        QCOMPARE(error->text(), message);
        QVERIFY(link->isEnabled());
        QCOMPARE(phone->text(), QString("13812345678"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->text().contains("Resend ("), TavTest::kDisplayWaitMs);
    // The step sends the session of the page's code request.
    QCOMPARE(mService->bodiesOf("/login/code/verify/bindphone/send").last().value("sid").toString(),
             QString("login-session"));
    // Six zeros have the right length but are refused as a code, so Bind stays off until "112233"
    // is typed.
    typeInto(code, "000000");
    QVERIFY(!bind->isEnabled());
    typeInto(code, "112233");
    QVERIFY(bind->isEnabled());
    click(bind);
    if (signedIn) {
        QTRY_COMPARE(logins.count(), 1);
        // Two sessions are in play: the send request carries "login-session" from the sign-in
        // code, and the verify request carries the one that the send reply returned.
        QCOMPARE(mService->bodiesOf("/login/code/verify/bindphone/verify").last().value("sid").toString(),
                 QString("bind-session"));
        return;
    }
    QLabel* error = nullptr;
    QTRY_VERIFY((error = shown<QLabel>(mWidget.get(), "lblErrorLabel")));
    QCOMPARE(error->text(), message);
    QVERIFY(bind->isEnabled());
    // After an error the step keeps both the phone and the code, so the user can correct one of
    // them and press Bind again.
    QCOMPARE(bind->text(), QString("Bind"));
    QCOMPARE(phone->text(), QString("13812345678"));
    QCOMPARE(code->text(), QString("112233"));
    QCOMPARE(logins.count(), 0);
}

// --- Registration ----------------------------------------------------------------------------

void TestSignInForms::createAccountReplies_data() {
    QTest::addColumn<Reply>("sendReply");
    QTest::addColumn<Reply>("verifyReply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outcome");

    const Reply sent = Reply::json({{"session_id", "reg-session"}, {"expireTimeS", 300}});
    QTest::newRow("registered") << sent << Reply::json({{"state", 2}, {"loginInfo", loginInfo("u-3")}}) << ""
                                << "signedIn";
    QTest::newRow("send: account exists") << Reply::json({{"state", 7}}) << Reply::json({})
                                          << "Account already exists. Please try signing in instead."
                                          << "error";
    QTest::newRow("send: too frequent") << Reply::json({{"state", 6}}) << Reply::json({})
                                        << "Sending too frequently. Please wait a moment and try again."
                                        << "error";
    QTest::newRow("send: noise") << Reply::raw("{") << Reply::json({})
                                 << "Failed to send verification code. Please try again."
                                 << "error";
    QTest::newRow("send: cut") << Reply::close() << Reply::json({}) << "*"
                               << "error";
    QTest::newRow("verify: account exists")
        << sent << Reply::json({{"state", 7}}) << "Account already exists. Please try signing in instead."
        << "error";
    QTest::newRow("verify: wrong code") << sent << Reply::json({{"state", 4}}) << "Invalid verification code"
                                        << "error";
    QTest::newRow("verify: weak password")
        << sent << Reply::json({{"state", 8}}) << "Password is too simple. Please use a stronger password."
        << "error";
    QTest::newRow("verify: state 2 without loginInfo")
        << sent << Reply::json({{"state", 2}}) << "Account creation failed. Please try again."
        << "error";
    // The account exists by now and only the session could not be taken, so the user is told to
    // sign in, not to register again.
    QTest::newRow("verify: loginInfo without its profile")
        << sent << Reply::json({{"state", 2}, {"loginInfo", loginInfoWithout("userInfo")}})
        << "Your account has been created, but signing in failed. Please sign in."
        << "error";
    QTest::newRow("verify: noise") << sent << Reply::raw("Service Unavailable")
                                   << "Account creation failed. Please try again."
                                   << "error";
    QTest::newRow("verify: needBindPhone") << sent << Reply::json({{"needBindPhone", true}}) << ""
                                           << "bindPhone";
}

// Plays registration from the empty page on. Rows whose first reply lacks "reg-session" end after
// the sending; the others fill in the rest of the form and branch by outcome.
void TestSignInForms::createAccountReplies() {
    QFETCH(Reply, sendReply);
    QFETCH(Reply, verifyReply);
    QFETCH(QString, message);
    QFETCH(QString, outcome);
    QVERIFY(openWidget());
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    goToRegistration();
    QWidget* w = mWidget.get();
    QPushButton* create = shown<QPushButton>(w, "btnCreateAccount");
    QLabel* link = shown<QLabel>(w, "lblSendCode");
    // On an empty page neither the button nor the link may work; the link turns on with the
    // account and the button with the complete form.
    QVERIFY(!create->isEnabled());
    QVERIFY(!link->isEnabled());

    mService->script("/login/code/send", sendReply);
    mService->script("/login/code/verify", verifyReply);
    typeInto(shown<QLineEdit>(w, "edtAccount"), "new@example.com");
    QVERIFY(activateLink(link));
    const bool codeSent = sendReply.body.contains("reg-session");
    QLabel* error = nullptr;
    if (!codeSent) {
        QTRY_VERIFY((error = shown<QLabel>(w, "lblErrorLabel")));
        if (message != "*")
            QCOMPARE(error->text(), message);
        QVERIFY(!error->text().isEmpty());
        // The link may come back slightly later than the message, so this check waits instead of
        // reading once.
        QTRY_VERIFY(link->isEnabled());
        QCOMPARE(shown<QLineEdit>(w, "edtAccount")->text(), QString("new@example.com"));
        // Sign-in codes go to the same path, so this flag is what tells the service that the code
        // is for a new account.
        QCOMPARE(mService->bodiesOf("/login/code/send").last().value("isregister").toBool(), true);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->text().contains("Resend ("), TavTest::kDisplayWaitMs);
    typeInto(shown<QLineEdit>(w, "edtVerificationCode"), "246810");
    typeInto(shown<QLineEdit>(w, "edtPassword"), "abcd1234");
    typeInto(shown<QLineEdit>(w, "edtConfirmPassword"), "abcd1234");
    // The button turns on only now, with an account, a code and two equal passwords of eight
    // characters in place.
    QVERIFY(create->isEnabled());
    click(create);
    QCOMPARE(create->text(), QString("Creating account..."));

    if (outcome == "signedIn") {
        QTRY_COMPARE(logins.count(), 1);
        const QJsonObject body = mService->bodiesOf("/login/code/verify").last();
        // The password travels as this derived value, not as the typed "abcd1234", and beside it
        // goes the session that the send reply gave.
        QCOMPARE(body.value("registerPassword").toString(),
                 QString("7ce0359f12857f2a90c7de465f40a95f01cb5da9"));
        QCOMPARE(body.value("sid").toString(), QString("reg-session"));
        return;
    }
    if (outcome == "bindPhone") {
        QTRY_VERIFY(shown<QWidget>(w, "widLoginBindPhone"));
        // The step takes the place of the inputs; the two must not be visible together.
        QVERIFY(!shown<QWidget>(w, "widAccountInputs"));
        // "Back to Sign In" of the step leaves registration for the sign-in page.
        QVERIFY(activateLink(shown<QLabel>(w, "lblBackSignIn")));
        settle();
        QTRY_VERIFY(shown<QLineEdit>(w, "edtSignInAccount"));
        return;
    }
    QTRY_VERIFY((error = shown<QLabel>(w, "lblErrorLabel")));
    QCOMPARE(error->text(), message);
    QVERIFY(create->isEnabled());
    QCOMPARE(create->text(), QString("Create account"));
    QCOMPARE(shown<QLineEdit>(w, "edtPassword")->text(), QString("abcd1234"));
    QCOMPARE(shown<QLineEdit>(w, "edtVerificationCode")->text(), QString("246810"));
    QCOMPARE(logins.count(), 0);
}

// --- Password reset --------------------------------------------------------------------------

void TestSignInForms::resetPasswordReplies_data() {
    QTest::addColumn<Reply>("sendReply");
    QTest::addColumn<Reply>("verifyReply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reset");

    const Reply sent = Reply::json({{"session_id", "reset-session"}, {"expireTimeS", 300}});
    QTest::newRow("reset") << sent << Reply::json({{"state", 2}}) << "" << true;
    QTest::newRow("send: no account")
        << Reply::json({{"state", 9}}) << Reply::json({})
        << "Account not found. Please check your email or phone number." << false;
    QTest::newRow("send: too frequent")
        << Reply::json({{"state", 6}}) << Reply::json({})
        << "Sending too frequently. Please wait a moment and try again." << false;
    QTest::newRow("send: session without expiry")
        << Reply::json({{"session_id", "x"}}) << Reply::json({})
        << "Failed to send verification code. Please try again." << false;
    QTest::newRow("verify: wrong code")
        << sent << Reply::json({{"state", 4}}) << "Invalid verification code" << false;
    QTest::newRow("verify: weak") << sent << Reply::json({{"state", 8}})
                                  << "Password is too simple. Please use a stronger password." << false;
    QTest::newRow("verify: no state")
        << sent << Reply::json({{"result", "ok"}}) << "Password reset failed. Please try again." << false;
    QTest::newRow("verify: noise") << sent << Reply::raw("<<>>") << "Password reset failed. Please try again."
                                   << false;
    QTest::newRow("verify: service error")
        << sent << Reply::json({{"error", "Try <i>later</i>"}}) << "Try <i>later</i>" << false;
}

// Fills in the whole form before a code is requested. One pass thus covers the early submit, the
// sending and the real submit, and shows that the typed values survive each of them.
void TestSignInForms::resetPasswordReplies() {
    QFETCH(Reply, sendReply);
    QFETCH(Reply, verifyReply);
    QFETCH(QString, message);
    QFETCH(bool, reset);
    QVERIFY(openWidget());
    goToReset();
    QWidget* w = mWidget.get();
    QPushButton* button = shown<QPushButton>(w, "btnResetPassword");
    QLabel* link = shown<QLabel>(w, "lblSendCode");
    mService->script("/login/password/reset/send", sendReply);
    mService->script("/login/password/reset/verify", verifyReply);

    typeInto(shown<QLineEdit>(w, "edtAccount"), "user@example.com");
    typeInto(shown<QLineEdit>(w, "edtVerificationCode"), "135790");
    typeInto(shown<QLineEdit>(w, "edtPassword"), "newpass99");
    typeInto(shown<QLineEdit>(w, "edtConfirmPassword"), "newpass99");
    // A complete form before any code was sent posts nothing.
    const int verifies = mService->bodiesOf("/login/password/reset/verify").size();
    QVERIFY(button->isEnabled());
    click(button);
    QLabel* error = shown<QLabel>(w, "lblErrorLabel");
    QVERIFY(error);
    QCOMPARE(error->text(), QString("Please send verification code first"));
    QCOMPARE(mService->bodiesOf("/login/password/reset/verify").size(), verifies);

    QVERIFY(activateLink(link));
    if (!sendReply.body.contains("reset-session")) {
        // The label already shows "Please send verification code first". Waiting until it is
        // visible would end at once with that old text, so the wait is for the new text itself.
        QTRY_COMPARE(error->text(), message);
        QTRY_VERIFY(link->isEnabled());
        QCOMPARE(shown<QLineEdit>(w, "edtPassword")->text(), QString("newpass99"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->text().contains("Resend ("), TavTest::kDisplayWaitMs);
    // Nothing is typed again: the form has been complete since before the code was sent.
    click(button);
    if (reset) {
        settle();
        QTRY_VERIFY(shown<QLineEdit>(w, "edtSignInAccount"));
        const QJsonObject body = mService->bodiesOf("/login/password/reset/verify").last();
        QCOMPARE(body.value("sid").toString(), QString("reset-session"));
        // The nine typed characters of "newpass99" leave as a value of 40 characters, so the typed
        // text itself is not what is sent.
        QCOMPARE(body.value("password").toString().size(), 40);
        return;
    }
    QTRY_COMPARE(error->text(), message);
    QCOMPARE(error->textFormat(), Qt::PlainText);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QString("Reset password"));
    QCOMPARE(shown<QLineEdit>(w, "edtConfirmPassword")->text(), QString("newpass99"));
}

// --- Social sign-in --------------------------------------------------------------------------

void TestSignInForms::socialSessionReplies_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message"); // empty: the login goes on
    QTest::addColumn<QString>("opened");  // the address given to the browser, if any

    QTest::newRow("browser") << "Google" << Reply::json({{"sid", "g"}, {"url", "https://127.0.0.1/social?g"}})
                             << ""
                             << "https://127.0.0.1/social?g";
    QTest::newRow("qr code") << "Wechat"
                             << Reply::json(
                                    {{"sid", "w"}, {"url", "https://127.0.0.1/wx"}, {"type", "qrcode"}})
                             << ""
                             << "";
    QTest::newRow("no sid") << "Apple" << Reply::json({{"url", "https://127.0.0.1/a"}})
                            << "Failed to get session id"
                            << "";
    QTest::newRow("no url") << "Apple" << Reply::json({{"sid", "a"}}) << "Failed to get login url"
                            << "";
    QTest::newRow("file url") << "Google" << Reply::json({{"sid", "g"}, {"url", "file:///etc/passwd"}})
                              << "Failed to get login url"
                              << "";
    QTest::newRow("program url") << "Apple" << Reply::json({{"sid", "a"}, {"url", "javascript:alert(1)"}})
                                 << "Failed to get login url"
                                 << "";
    QTest::newRow("noise") << "Google" << Reply::raw("nope") << "Failed to get session id"
                           << "";
    QTest::newRow("service error") << "Google" << Reply::json({{"error", "<b>busy</b>"}}) << "<b>busy</b>"
                                   << "";
}

// Presses the button of one provider and checks how the page handles the new session: it either
// shows an error with a retry, or goes on to ask the service about the login again and again.
void TestSignInForms::socialSessionReplies() {
    QFETCH(QString, type);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    QFETCH(QString, opened);
    QVERIFY(openWidget());
    mService->script("/login/social/new", reply);
    // State 0 leaves the login undecided, so the page keeps asking and the test can count more
    // than one check.
    mService->script("/login/social/check", Reply::json({{"state", 0}}));
    const int sessions = mService->bodiesOf("/login/social/new").size();
    const int checks = mService->bodiesOf("/login/social/check").size();
    const char* button = type == "Google"  ? "signWithGoogle"
                         : type == "Apple" ? "signWithApple"
                                           : "signWithWechat";
    click(shown<QPushButton>(mWidget.get(), button));
    settle();
    QWidget* w = mWidget.get();
    if (!message.isEmpty()) {
        QLabel* text = nullptr;
        QTRY_VERIFY((text = shown<QLabel>(w, "errorText")));
        QCOMPARE(text->text(), message);
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(mUrls.opened.isEmpty());
        // Retry asks for a new session with the same challenge.
        click(shown<QPushButton>(w, "retryButton"));
        // One request comes from the button and one from the retry. If 3 were recorded before, the
        // total has to reach 5; index 3 is then this row's first request and the last one is the
        // retry.
        QTRY_COMPARE(mService->bodiesOf("/login/social/new").size(), sessions + 2);
        const QList<QJsonObject> bodies = mService->bodiesOf("/login/social/new");
        // The challenge belongs to the page and not to a single request, so a retry has to send
        // the one from before.
        QCOMPARE(bodies.last().value("challengeCode"), bodies.at(sessions).value("challengeCode"));
        QCOMPARE(bodies.last().value("challengeCode").toString().size(), 54);
        QCOMPARE(bodies.last().value("type").toString(), type);
        return;
    }
    // Polling starts: one check after the other.
    QTRY_VERIFY(mService->bodiesOf("/login/social/check").size() >= checks + 2);
    const QJsonObject check = mService->bodiesOf("/login/social/check").last();
    QCOMPARE(check.value("verify").toString().size(), 64);
    if (opened.isEmpty()) {
        QVERIFY(mUrls.opened.isEmpty());
        // The code is on the page, not in a browser.
        QVERIFY(shown<QWidget>(w, "qrCode"));
        QVERIFY(shown<QWidget>(w, "lblSignInWithTips")->isVisible());
    } else {
        // value(0) gives an empty address when nothing was opened, so the comparison fails cleanly
        // instead of reading past the end of the list.
        QCOMPARE(mUrls.opened.value(0), QUrl(opened));
    }
}

// The outcome holds a kind and, after a colon, the text to look for; besides the kinds listed
// below, "tips:" names a text in the tips label. State 1 means that the user still has to confirm,
// which the QR page shows as a view of its own and the browser page as a changed tip.
void TestSignInForms::socialCheckReplies_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("outcome"); // "signedIn", "confirm", "error:<text>"

    QTest::newRow("signed in") << "Google" << Reply::json({{"state", 2}, {"loginInfo", loginInfo("u-4")}})
                               << "signedIn";
    QTest::newRow("state 2 without loginInfo")
        << "Apple" << Reply::json({{"state", 2}}) << "error:Failed to verify";
    QTest::newRow("signed in without a token")
        << "Google" << Reply::json({{"state", 2}, {"loginInfo", loginInfoWithout("token")}})
        << "error:Login failed. Please try again.";
    QTest::newRow("no state") << "Google" << Reply::json({{"loginInfo", loginInfo("u-5")}})
                              << "error:Failed to verify";
    QTest::newRow("state 5") << "Wechat" << Reply::json({{"state", 5}}) << "error:Failed to verify";
    QTest::newRow("noise") << "Wechat" << Reply::raw("~~~") << "error:Failed to verify";
    QTest::newRow("service error") << "Apple" << Reply::json({{"error", "Session expired"}})
                                   << "error:Session expired";
    QTest::newRow("wechat confirming") << "Wechat" << Reply::json({{"state", 1}}) << "confirm";
    QTest::newRow("browser confirming")
        << "Apple" << Reply::json({{"state", 1}}) << "tips:Please confirm on Apple";
}

// Starts a valid session in each row, so that only the reply to the check decides what happens,
// and then looks for the view that the outcome names.
void TestSignInForms::socialCheckReplies() {
    QFETCH(QString, type);
    QFETCH(Reply, reply);
    QFETCH(QString, outcome);
    QVERIFY(openWidget());
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    QJsonObject session{{"sid", "s-" + type}, {"url", "https://127.0.0.1/login/" + type}};
    // The provider named "Wechat" gets a QR session here, because its confirm view takes the place
    // of the tips on that page.
    if (type == "Wechat")
        session.insert("type", "qrcode");
    mService->script("/login/social/new", Reply::json(session));
    mService->script("/login/social/check", reply);
    const char* button = type == "Google"  ? "signWithGoogle"
                         : type == "Apple" ? "signWithApple"
                                           : "signWithWechat";
    click(shown<QPushButton>(mWidget.get(), button));
    settle();
    QWidget* w = mWidget.get();
    if (outcome == "signedIn") {
        QTRY_COMPARE(logins.count(), 1);
        settle();
        QVERIFY(shown<QLineEdit>(w, "edtSignInAccount"));
    } else if (outcome == "confirm") {
        QTRY_VERIFY(shown<QWidget>(w, "confirmContainer"));
        QVERIFY(!shown<QLabel>(w, "lblSignInWithTips"));
        const int checks = mService->bodiesOf("/login/social/check").size();
        // A second check with the same state 1 has to arrive first; then exactly one confirm view
        // may exist, so a repeated answer must not add another.
        QTRY_VERIFY(mService->bodiesOf("/login/social/check").size() > checks);
        QCOMPARE(w->findChildren<QWidget*>("confirmContainer").size(), 1);
    } else if (outcome.startsWith("tips:")) {
        QLabel* tips = shown<QLabel>(w, "lblSignInWithTips");
        // mid(5) cuts off "tips:", and mid(6) further down cuts off "error:" in the same way.
        QTRY_VERIFY(tips->text().contains(outcome.mid(5)));
    } else {
        QLabel* text = nullptr;
        QTRY_VERIFY((text = shown<QLabel>(w, "errorText")));
        QCOMPARE(text->text(), outcome.mid(6));
        // Polling ends with the error view.
        const int checks = mService->bodiesOf("/login/social/check").size();
        QTest::qWait(1500); // longer than one poll interval: no further check may come
        QCOMPARE(mService->bodiesOf("/login/social/check").size(), checks);
        // An error that ended the polling must not have signed anyone in on the way.
        QCOMPARE(logins.count(), 0);
    }
}

// --- Shared behaviour ------------------------------------------------------------------------

void TestSignInForms::agreementLinksKeepTheirAddresses() {
    QVERIFY(openWidget());
    for (const char* step : {"signIn", "register", "reset"}) {
        if (QByteArray(step) == "register")
            goToRegistration();
        if (QByteArray(step) == "reset") {
            QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblBackToSignIn")));
            settle();
            goToReset();
        }
        const QString html = shown<QLabel>(mWidget.get(), "lblAgree")->text();
        // Searches the label's source for the exact addresses, so one whose "%20" or "%1" was
        // replaced is not found and gives -1. The terms have to come first, with some text before
        // them.
        const int terms = html.indexOf(QString::fromLatin1(kTermsUrl));
        const int privacy = html.indexOf(QString::fromLatin1(kPrivacyUrl));
        QVERIFY2(terms > 0, qPrintable(html));
        QVERIFY2(privacy > terms, qPrintable(html));
    }
}

// A field reports its error when the focus leaves it. That is why each message is read only after
// the next field has been typed into, and why the focus is moved by hand after the last one.
void TestSignInForms::registrationFieldRules() {
    QVERIFY(openWidget());
    goToRegistration();
    QWidget* w = mWidget.get();
    QLineEdit* account = shown<QLineEdit>(w, "edtAccount");
    QLineEdit* code = shown<QLineEdit>(w, "edtVerificationCode");
    QLineEdit* password = shown<QLineEdit>(w, "edtPassword");
    QLineEdit* confirm = shown<QLineEdit>(w, "edtConfirmPassword");
    const auto message = [w](const char* name) {
        QLabel* label = shown<QLabel>(w, name);
        return label ? label->text() : QString();
    };

    typeInto(account, "someone@example");
    typeInto(code, "000000");
    QCOMPARE(message("lblAccountError"), QString("Must be a valid email address or phone number"));
    typeInto(password, "short");
    QCOMPARE(message("lblCodeError"), QString("Must be 6 digits"));
    typeInto(confirm, "shorter");
    QCOMPARE(message("lblPasswordError"), QString("Must be at least 8 characters"));
    account->setFocus();
    QCOMPARE(message("lblConfirmPasswordError"), QString("Passwords do not match"));
    // Changing the password against a non-empty repetition tells at once.
    typeInto(password, "shorter");
    QCOMPARE(message("lblConfirmPasswordError"), QString());
    QTest::keyClick(password, Qt::Key_X);
    QCOMPARE(message("lblConfirmPasswordError"), QString("Passwords do not match"));

    QPushButton* create = shown<QPushButton>(w, "btnCreateAccount");
    const int verifies = mService->bodiesOf("/login/code/verify").size();
    typeInto(account, "someone@example.com");
    typeInto(code, "123456");
    // Seven equal characters are one too few and keep the button off; with eight it turns on.
    typeInto(password, "1234567");
    typeInto(confirm, "1234567");
    QVERIFY(!create->isEnabled());
    typeInto(password, "12345678");
    typeInto(confirm, "12345678");
    QVERIFY(create->isEnabled());
    click(create);
    // The form is complete, but no code was requested, so the page answers by itself and posts
    // nothing to the service.
    QCOMPARE(message("lblErrorLabel"), QString("Please send verification code first"));
    QCOMPARE(mService->bodiesOf("/login/code/verify").size(), verifies);
}

void TestSignInForms::enterSubmitsTheForm() {
    QVERIFY(openWidget());
    // The keyboard alone: the arrow keys on the focused mode strip choose the password.
    QWidget* modes = shown<QWidget>(mWidget.get(), "segmentedControl");
    // The focus goes to the strip itself, since the arrow key is sent to it and not to one of its
    // segments.
    modes->setFocus(Qt::TabFocusReason);
    QTest::keyClick(modes, Qt::Key_Right);
    QTRY_VERIFY(shown<QLineEdit>(mWidget.get(), "edtSignInPass"));
    QTest::keyClick(modes, Qt::Key_Right); // already the last
    QVERIFY(shown<QLineEdit>(mWidget.get(), "edtSignInPass"));
    // With state 4 the user stays signed out and on the page, so only the number of requests
    // matters here.
    mService->script("/login/password", Reply::json({{"state", 4}}));
    const int before = mService->bodiesOf("/login/password").size();
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "13912345678");
    QLineEdit* pass = shown<QLineEdit>(mWidget.get(), "edtSignInPass");
    typeInto(pass, "12345");
    QTest::keyClick(pass, Qt::Key_Return);
    // Gives a request that should not be sent the time to reach the service; comparing at once
    // would prove nothing.
    QTest::qWait(50);
    QCOMPARE(mService->bodiesOf("/login/password").size(), before); // 5 characters: not enabled
    // The sixth character is enough for signing in, although registration asks for eight.
    QTest::keyClicks(pass, "6");
    QTest::keyClick(pass, Qt::Key_Return);
    QTRY_COMPARE(mService->bodiesOf("/login/password").size(), before + 1);
    QCOMPARE(mService->bodiesOf("/login/password").last().value("account").toString(),
             QString("13912345678"));
}

// Takes the page away twice while a request is open: first by rebuilding it for another region,
// then by deleting the whole widget.
void TestSignInForms::closingWithARequestInFlight() {
    // Each page is closed while its request waits for an answer that never comes.
    mService->script("/login/password", Reply::stall());
    mService->script("/login/social/new", Reply::stall());
    QVERIFY(openWidget());
    goToPasswordMode();
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInAccount"), "user@example.com");
    typeInto(shown<QLineEdit>(mWidget.get(), "edtSignInPass"), "password1");
    click(shown<QPushButton>(mWidget.get(), "btnSignInWithPassword"));
    // stalledTotal() counts the unanswered requests so far, and stalled() those still held open.
    // The exact totals of 1 and 2 hold because no other test here scripts a stall.
    QTRY_COMPARE(mService->stalledTotal(), 1);
    // Switching the region rebuilds the page under the request.
    QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblRegion")));
    settle();
    QCOMPARE(TavMetaDataClass::instance()->region(), RegionChinaMainland);
    QCOMPARE(shown<QLabel>(mWidget.get(), "lblAccount")->text(), QString("Email/Phone"));
    // The region belongs to the whole program and only initTestCase sets it, so the test switches
    // it back to where the other tests expect it.
    QVERIFY(activateLink(shown<QLabel>(mWidget.get(), "lblRegion")));
    settle();
    QCOMPARE(TavMetaDataClass::instance()->region(), RegionGlobal);
    click(shown<QPushButton>(mWidget.get(), "signWithApple"));
    QTRY_COMPARE(mService->stalledTotal(), 2);
    QCOMPARE(mService->stalled(), 1); // the rebuilt page ended the first request
    mWidget.reset();
    settle();
    // Lets the event loop run on after the widget is gone, so a late event from the open request
    // would still reach the code during this test.
    QTest::qWait(100);
}

QTEST_MAIN(TestSignInForms)
#include "tst_signin_forms.moc"
