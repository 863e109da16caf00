// Sign-in against tavro-service as a person does it, by clicks and keys: register and bind a
// phone, sign out, sign in by password and by code, reset the password, sign in through each
// social path; and after a restart of the program the user is still signed in.

#include "auth/TavAuth.h"
#include "auth/TavAuthWidget.h"
#include "auth/session/Application.h"
#include "network/TavNetwork.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/TavServiceProcess.h"
#include "tests/support/TavTestSupport.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace AuthTest;

namespace {

const char kTest[] = "tst_signin_flows";
// The tests share this account: registerWithPhoneBinding creates it with this address and binds
// kPhone to it, and later sign-ins by address or by phone must both reach it.
const char kEmail[] = "flow.user@example.com";
const char kPhone[] = "13900001111";

/// The browser: remembers what the program asked it to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls its handler by name, so this has to stay a slot called open that
    // takes a single QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Finds the dialog among the top-level windows by its class name and returns null when there is
// none. A dialog that is closed but not yet deleted is no longer visible, so it does not count.
QWidget* loginDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "LoginDialog")
            return w;
    }
    return nullptr;
}

} // namespace

// Drives one service and one account through a user's whole life, so the tests build on each
// other. Qt Test runs the slots in the order of their declaration: registration creates the
// account, resetPassword changes mPassword for the tests after it, and the restart test comes last
// because it leaves the user signed in. The sign-in tests open the dialog, put a spy on
// sigUserLogined before they submit, and hand that spy to waitSignedIn.
class TestSignInFlows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void registerWithPhoneBinding();
    void signInByPassword();
    void signInByCode();
    void resetPassword();
    void socialSignIn_data();
    void socialSignIn();
    void embeddedWidget_data();
    void embeddedWidget();
    void stillSignedInAfterRestart();

private:
    QWidget* openDialog();
    void signOut();
    void waitSignedIn(QSignalSpy& spy);
    void confirmInBrowser(const QString& loginUrl, const QString& identity);

    TavServiceProcess mService;
    // Holds the login data for the whole run; stillSignedInAfterRestart gives the same directory
    // to a second process.
    QTemporaryDir mData;
    Browser mBrowser;
    // The account's current password: resetPassword replaces it, and later sign-ins type whatever
    // stands here.
    QString mPassword = QStringLiteral("Flow-pass-2468");
};

void TestSignInFlows::initTestCase() {
    QVERIFY(mData.isValid());
    // With this option the service asks a new account for its phone, a step that
    // registerWithPhoneBinding waits for.
    QVERIFY(mService.start({QStringLiteral("--require-phone")}));
    TavAuth::AuthConfig config;
    config.loginDataDir = mData.path();
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    const QString endpoint = mService.url();
    // The callback keeps its own copy of the address, because it is called after this function has
    // returned.
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &mBrowser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &mBrowser, "open");
}

// Qt Test calls this after each test and each data row, failed ones included. A dialog left open
// could otherwise be the one that loginDialog() finds in the next test.
void TestSignInFlows::cleanup() {
    if (QWidget* dialog = loginDialog())
        dialog->close();
    settle();
}

QWidget* TestSignInFlows::openDialog() {
    TavAuth::Application::instance()->openLoginDialog(nullptr, QStringLiteral("test"));
    // The dialog is looked up right after the call, without waiting, so openLoginDialog has to
    // show it before it returns. The QPointer turns null if the dialog is deleted while the test
    // waits for it to be exposed.
    QPointer<QWidget> dialog(loginDialog());
    if (!dialog || !TavTest::waitForExposed(dialog))
        return nullptr;
    return dialog;
}

// Does nothing when no user is signed in, so a test may call it in any state. A failed check in a
// helper like this one leaves only the helper: the test is marked as failed, but its next line
// still runs.
void TestSignInFlows::signOut() {
    if (!TavAuth::Application::instance()->isLogined())
        return;
    QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
    TavAuth::Application::instance()->logout();
    // wait() sees only a signal that arrives while it is waiting, so sigUserLogout has to come
    // after logout() has returned.
    QVERIFY(out.wait(10000));
    QVERIFY(!TavAuth::Application::instance()->isLogined());
}

// The spy has to exist before the form is submitted, or a quick sign-in would be missed. Its count
// must be exactly 1, so a sign-in announced twice fails here too.
void TestSignInFlows::waitSignedIn(QSignalSpy& spy) {
    QPointer<QWidget> dialog(loginDialog());
    // The message is built after the waiting has ended, so it quotes what the page says at that
    // time. By then the dialog may be gone, which is why the lambda holds a QPointer.
    QTRY_VERIFY2_WITH_TIMEOUT(spy.count() == 1, qPrintable([dialog] {
                                  QLabel* message = dialog ? shown<QLabel>(dialog, "lblErrorLabel") : nullptr;
                                  return QStringLiteral("no sign-in; the page says: ") +
                                         (message ? message->text() : QStringLiteral("nothing"));
                              }()),
                              30000);
    QVERIFY(TavAuth::Application::instance()->isLogined());
    // The dialog closes itself on the sign-in.
    QTRY_VERIFY(!loginDialog());
}

void TestSignInFlows::confirmInBrowser(const QString& loginUrl, const QString& identity) {
    // The service's page posts the form to ".../confirm"; the test stands in for the user there.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(loginUrl + QStringLiteral("/confirm")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = manager.post(request, "identity=" + QUrl::toPercentEncoding(identity));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    reply->deleteLater();
}

void TestSignInFlows::registerWithPhoneBinding() {
    QWidget* d = openDialog();
    QVERIFY(d);
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    QVERIFY(activateLink(shown<QLabel>(d, "lblCreteAccount")));
    settle();
    QTRY_VERIFY(shown<QLineEdit>(d, "edtAccount"));
    typeInto(shown<QLineEdit>(d, "edtAccount"), kEmail);
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    // The code comes straight from the service, which can have it before the page has handled its
    // own reply. Hence the wait for "Resend" before the code is typed.
    const QString code = mService.waitForCode(kEmail, QStringLiteral("Register"));
    QTRY_VERIFY(shown<QLabel>(d, "lblSendCode")->text().contains("Resend")); // the page has the answer
    QVERIFY(!code.isEmpty());
    typeInto(shown<QLineEdit>(d, "edtVerificationCode"), code);
    typeInto(shown<QLineEdit>(d, "edtPassword"), mPassword);
    typeInto(shown<QLineEdit>(d, "edtConfirmPassword"), mPassword);
    click(shown<QPushButton>(d, "btnCreateAccount"));

    // The service wants a phone before the new account may sign in.
    QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(d, "widLoginBindPhone"), 10000);
    // This step has a lblSendCode of its own, as the registration page has, so the widgets are
    // looked up again instead of being kept from the page before.
    typeInto(shown<QLineEdit>(d, "edtPhoneNumber"), kPhone);
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    const QString phoneCode = mService.waitForCode(kPhone, QStringLiteral("BindPhoneLogin"));
    QTRY_VERIFY(shown<QLabel>(d, "lblSendCode")->text().contains("Resend")); // the page has the answer
    QVERIFY(!phoneCode.isEmpty());
    typeInto(shown<QLineEdit>(d, "edtVerifyCode"), phoneCode);
    click(shown<QPushButton>(d, "btnBind"));
    waitSignedIn(logins);
    QCOMPARE(TavAuth::Application::instance()->userInfo()->email(), QString(kEmail));
    signOut();
}

void TestSignInFlows::signInByPassword() {
    QWidget* d = openDialog();
    QVERIFY(d);
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    // The second segment is the password mode. The page opens in code mode, which is why
    // signInByCode clicks no segment.
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    typeInto(shown<QLineEdit>(d, "edtSignInAccount"), kEmail);
    QLineEdit* password = shown<QLineEdit>(d, "edtSignInPass");
    typeInto(password, mPassword);
    // Submits with the Return key; stillSignedInAfterRestart covers the button in the same mode.
    QTest::keyClick(password, Qt::Key_Return);
    waitSignedIn(logins);
    signOut();
}

void TestSignInFlows::signInByCode() {
    QWidget* d = openDialog();
    QVERIFY(d);
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    typeInto(shown<QLineEdit>(d, "edtSignInAccount"), kPhone);
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    const QString code = mService.waitForCode(kPhone, QStringLiteral("Login"));
    QTRY_VERIFY(shown<QLabel>(d, "lblSendCode")->text().contains("Resend")); // the page has the answer
    QVERIFY(!code.isEmpty());
    typeInto(shown<QLineEdit>(d, "edtSignInCode"), code);
    // The same button submits both modes, whatever its object name says.
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    waitSignedIn(logins);
    // The user typed only the phone, so the address proves that the binding made at registration
    // leads to the same account.
    QCOMPARE(TavAuth::Application::instance()->userInfo()->email(), QString(kEmail));
    signOut();
}

void TestSignInFlows::resetPassword() {
    QWidget* d = openDialog();
    QVERIFY(d);
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    QVERIFY(activateLink(shown<QLabel>(d, "lblForgotPass")));
    settle();
    QTRY_VERIFY(shown<QPushButton>(d, "btnResetPassword"));
    typeInto(shown<QLineEdit>(d, "edtAccount"), kEmail);
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    const QString code = mService.waitForCode(kEmail, QStringLiteral("Reset"));
    QTRY_VERIFY(shown<QLabel>(d, "lblSendCode")->text().contains("Resend")); // the page has the answer
    QVERIFY(!code.isEmpty());
    // From here on the later tests type the new password, so they depend on this reset going
    // through.
    mPassword = QStringLiteral("Renewed-pass-1357");
    typeInto(shown<QLineEdit>(d, "edtVerificationCode"), code);
    typeInto(shown<QLineEdit>(d, "edtPassword"), mPassword);
    typeInto(shown<QLineEdit>(d, "edtConfirmPassword"), mPassword);
    click(shown<QPushButton>(d, "btnResetPassword"));
    // Back on the sign-in page, where the new password works.
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLineEdit>(d, "edtSignInAccount"), 10000);
    // signInByPassword opens a dialog of its own, and loginDialog() returns the first visible one,
    // so this one has to be gone before.
    d->close();
    settle();
    signInByPassword();
}

void TestSignInFlows::socialSignIn_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("identity");
    QTest::newRow("Google in the browser") << "signWithGoogle"
                                           << "google.user@example.com";
    QTest::newRow("Apple in the browser") << "signWithApple"
                                          << "apple.user@example.com";
    QTest::newRow("WeChat by QR code") << "signWithWechat"
                                       << "wechat-user-7";
}

void TestSignInFlows::socialSignIn() {
    QFETCH(QString, button);
    QFETCH(QString, identity);
    // The list grows over the whole run; without this, first() below would return the address of
    // an earlier row.
    mBrowser.opened.clear();
    QWidget* d = openDialog();
    QVERIFY(d);
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    click(shown<QPushButton>(d, button));
    settle();
    QString loginUrl;
    if (button == "signWithWechat") {
        // A phone reads the code off the screen.
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(d, "qrCode"), 10000);
        loginUrl = scanScreen(d, kTest, QStringLiteral("wechat-qrcode"));
        QVERIFY(mBrowser.opened.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!mBrowser.opened.isEmpty(), 10000);
        loginUrl = mBrowser.opened.first().toString();
    }
    QVERIFY2(loginUrl.startsWith(mService.url() + "/social/"), qPrintable(loginUrl));
    confirmInBrowser(loginUrl, identity);
    waitSignedIn(logins);
    // The WeChat identity "wechat-user-7" is not an email address, so there is nothing to compare
    // it with.
    if (button != "signWithWechat")
        QCOMPARE(TavAuth::Application::instance()->userInfo()->email(), identity);
    signOut();
}

void TestSignInFlows::embeddedWidget_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("signedInShows");
    QTest::newRow("login only: the form stays")
        << int(TavAuth::TavAuthWidget::LoginOnly) << QByteArray("LoginWidget");
    QTest::newRow("login or user page: the account page follows")
        << int(TavAuth::TavAuthWidget::LoginOrUserPage) << QByteArray("UserPageWidgetGlobal");
}

void TestSignInFlows::embeddedWidget() {
    QFETCH(int, type);
    QFETCH(QByteArray, signedInShows);
    const auto shows = [](const TavAuth::TavAuthWidget& widget) {
        return QByteArray(widget.currentWidget()->metaObject()->className());
    };
    signOut(); // whatever an earlier row left
    // A host's settings page with the account area in it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The window owns the embedded widget and deletes it at the end of the test.
    auto* embedded = new TavAuth::TavAuthWidget(TavAuth::TavAuthWidget::WidgetType(type), &window);
    layout->addWidget(embedded);
    window.resize(560, 700);
    window.show();
    QVERIFY(TavTest::waitForExposed(&window));
    QCOMPARE(shows(*embedded), QByteArray("LoginWidget"));

    // Signing in through the embedded form.
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    // This pointer is used after the sign-in only in the LoginOnly case, where the form stays; in
    // the other case the account page has taken its place.
    QWidget* form = embedded->currentWidget();
    QTest::mouseClick(form->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    typeInto(shown<QLineEdit>(form, "edtSignInAccount"), kEmail);
    QLineEdit* password = shown<QLineEdit>(form, "edtSignInPass");
    typeInto(password, mPassword);
    QTest::keyClick(password, Qt::Key_Return);
    // waitSignedIn takes its failure text from a login dialog, and there is none here.
    QTRY_COMPARE_WITH_TIMEOUT(logins.count(), 1, 30000);
    settle();
    QCOMPARE(shows(*embedded), signedInShows);
    if (type == TavAuth::TavAuthWidget::LoginOnly) {
        // The same form, on a fresh sign-in page.
        QCOMPARE(embedded->currentWidget(), form);
        QCOMPARE(shown<QLineEdit>(form, "edtSignInAccount")->text(), QString());
    }
    // One made while signed in shows the same and asks for a fresh profile once.
    QSignalSpy fetches(TavAuth::Application::instance(), &TavAuth::Application::sigStartFetchUserInfo);
    TavAuth::TavAuthWidget second{TavAuth::TavAuthWidget::WidgetType(type)};
    QCOMPARE(fetches.count(), 1);
    QCOMPARE(shows(second), signedInShows);

    // Both widgets have to follow the sign-out, including the second one, which was never shown.
    signOut();
    settle();
    QCOMPARE(shows(*embedded), QByteArray("LoginWidget"));
    QCOMPARE(shows(second), QByteArray("LoginWidget"));
}

void TestSignInFlows::stillSignedInAfterRestart() {
    QWidget* d = openDialog();
    QVERIFY(d);
    QSignalSpy logins(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogined);
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    typeInto(shown<QLineEdit>(d, "edtSignInAccount"), kEmail);
    typeInto(shown<QLineEdit>(d, "edtSignInPass"), mPassword);
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    waitSignedIn(logins);

    // Another run of the program on the same login data.
    QProcess host;
    // There is no signOut() before this: the second process must find the session that this one
    // stored in mData.
    host.start(QStringLiteral(TAVRO_HOST_PATH),
               {QStringLiteral("account"), QStringLiteral("status"), QStringLiteral("--api-endpoint"),
                mService.url(), QStringLiteral("--login-data-dir"), mData.path()});
    QVERIFY(host.waitForFinished(60000));
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("Signed in as")), qPrintable(out + host.readAllStandardError()));
}

QTEST_MAIN(TestSignInFlows)
#include "tst_signin_flows.moc"
