// A service that never answers: every form waits out its request's time-out, then shows the
// time-out text, makes its button usable again and keeps what was typed. The forms wait side by
// side, so the whole test waits for one time-out.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/signin/LoginWidget.h"
#include "network/TavNetwork.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/ScriptedService.h"

#include <QDesktopServices>
#include <QDir>
#include <QTest>

#include <memory>

using namespace AuthTest;
using Reply = ScriptedService::Reply;

namespace {
/// The account requests' time-out and some room for the reply to reach the page.
constexpr int kWaitMs = 60000 + 10000;
const char kTimeout[] = "Request timeout";

/// The page's message line, or a note that none is shown.
QString messageOf(QWidget* page) {
    QLabel* label = shown<QLabel>(page, "lblErrorLabel");
    return label ? label->text() : QStringLiteral("<no message>");
}

// Swallows https addresses that a form opens, so that no browser starts. QDesktopServices finds
// open() by its name, so it must stay a slot.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl&) {}
};
} // namespace

class TestSignInTimeout : public QObject {
    Q_OBJECT
private slots:
    void everyFormAfterATimeout();
};

// Starts five forms one after another and waits until the request of each is held by the service,
// then checks them in the same order. Since all the time-outs run together, the first wait takes
// most of the time and the later ones find their forms finished or nearly so.
void TestSignInTimeout::everyFormAfterATimeout() {
    // Declared before the widgets, so it is destroyed after them and outlives the forms whose
    // requests it holds.
    ScriptedService service;
    TavAuth::AuthConfig config;
    config.loginDataDir = QDir::tempPath() + QStringLiteral("/tst_signin_timeout");
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    const QString endpoint = service.endpoint();
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    UrlCatcher urls;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    // These requests are held without an answer. Only sending a sign-in or registration code
    // succeeds, because two of the forms need that step to reach the request that waits.
    for (const char* path : {"/login/password", "/login/code/verify/bindphone/send",
                             "/login/password/reset/send", "/login/code/verify", "/login/social/new"})
        service.script(QString::fromLatin1(path), Reply::stall());
    service.script("/login/code/send", Reply::json({{"session_id", "s"}, {"expireTimeS", 300}}));

    // Owns the forms until the test ends. The plain pointers that open() returns stay valid when
    // the vector grows, since only the smart pointers move and not the widgets.
    std::vector<std::unique_ptr<LoginWidget>> widgets;
    // Only warns when a form does not appear: QVERIFY returns without a value, so it cannot stand
    // in a lambda that returns a pointer.
    const auto open = [&widgets]() {
        widgets.emplace_back(new LoginWidget);
        widgets.back()->show();
        if (!TavTest::waitForExposed(widgets.back().get()))
            qWarning() << "The form did not appear";
        return widgets.back().get();
    };

    // Password sign-in.
    QWidget* signIn = open();
    // Both segments carry the same object name; the second one switches to the password.
    QTest::mouseClick(signIn->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    typeInto(shown<QLineEdit>(signIn, "edtSignInAccount"), "user@example.com");
    typeInto(shown<QLineEdit>(signIn, "edtSignInPass"), "password1");
    click(shown<QPushButton>(signIn, "btnSignInWithPassword"));
    // The total goes up by one for each form. Waiting for it here makes sure that this request has
    // arrived before the next form starts.
    QTRY_COMPARE_WITH_TIMEOUT(service.stalledTotal(), 1, TavTest::kDisplayWaitMs);

    // Registration: the code request succeeds, creating the account waits.
    QWidget* reg = open();
    QVERIFY(activateLink(shown<QLabel>(reg, "lblCreteAccount")));
    settle();
    typeInto(shown<QLineEdit>(reg, "edtAccount"), "new@example.com");
    QVERIFY(activateLink(shown<QLabel>(reg, "lblSendCode")));
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(reg, "lblSendCode")->text().contains("Resend"),
                             TavTest::kDisplayWaitMs);
    typeInto(shown<QLineEdit>(reg, "edtVerificationCode"), "123456");
    typeInto(shown<QLineEdit>(reg, "edtPassword"), "abcd1234");
    typeInto(shown<QLineEdit>(reg, "edtConfirmPassword"), "abcd1234");
    QPushButton* create = shown<QPushButton>(reg, "btnCreateAccount");
    QVERIFY(create->isEnabled());
    click(create);
    // Checked at once, with no wait: the click itself must disable the button, so that a second
    // click cannot send the request again.
    QVERIFY(!create->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(service.stalledTotal(), 2, TavTest::kDisplayWaitMs);

    // Password reset: the code request waits.
    QWidget* reset = open();
    QTest::mouseClick(reset->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    QVERIFY(activateLink(shown<QLabel>(reset, "lblForgotPass")));
    settle();
    typeInto(shown<QLineEdit>(reset, "edtAccount"), "user@example.com");
    QVERIFY(activateLink(shown<QLabel>(reset, "lblSendCode")));
    QTRY_COMPARE_WITH_TIMEOUT(service.stalledTotal(), 3, TavTest::kDisplayWaitMs);

    // Social sign-in: the session request waits.
    QWidget* social = open();
    click(shown<QPushButton>(social, "signWithGoogle"));
    settle();

    QTRY_COMPARE_WITH_TIMEOUT(service.stalledTotal(), 4, TavTest::kDisplayWaitMs);

    // Phone binding: reached through a code sign-in whose verify waits... so it goes last,
    // after the first stall of "/login/code/verify" has been answered by the bind hand-over.
    QWidget* bind = open();
    typeInto(shown<QLineEdit>(bind, "edtSignInAccount"), "user@example.com");
    QVERIFY(activateLink(shown<QLabel>(bind, "lblSendCode")));
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(bind, "lblSendCode")->text().contains("Resend"),
                             TavTest::kDisplayWaitMs);
    // Replaces the stall for requests from now on. The registration's request to the same path is
    // already held and stays so, which the count of five below confirms.
    service.script("/login/code/verify", Reply::json({{"needBindPhone", true}}));
    typeInto(shown<QLineEdit>(bind, "edtSignInCode"), "123456");
    click(shown<QPushButton>(bind, "btnSignInWithPassword"));
    QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(bind, "widLoginBindPhone"), TavTest::kDisplayWaitMs);
    typeInto(shown<QLineEdit>(bind, "edtPhoneNumber"), "13812345678");
    QVERIFY(activateLink(shown<QLabel>(bind, "lblSendCode")));
    QTRY_COMPARE_WITH_TIMEOUT(service.stalledTotal(), 5, TavTest::kDisplayWaitMs);
    // The total counts every request ever held, and this one those held now. Both being five shows
    // that no form has timed out yet and that they really wait side by side.
    QCOMPARE(service.stalled(), 5);

    QPushButton* signInButton = shown<QPushButton>(signIn, "btnSignInWithPassword");
    // kWaitMs is an upper limit; the check goes on as soon as the button is enabled.
    QTRY_VERIFY_WITH_TIMEOUT(signInButton->isEnabled(), kWaitMs);
    QCOMPARE(messageOf(signIn), QString(kTimeout));
    QCOMPARE(shown<QLineEdit>(signIn, "edtSignInPass")->text(), QString("password1"));

    QTRY_VERIFY_WITH_TIMEOUT(shown<QPushButton>(reg, "btnCreateAccount")->isEnabled(), kWaitMs);
    QCOMPARE(messageOf(reg), QString(kTimeout));
    QCOMPARE(shown<QLineEdit>(reg, "edtConfirmPassword")->text(), QString("abcd1234"));

    // The request that waited here was the one for the code, so its link is what must become
    // usable again, not the reset button.
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(reset, "lblSendCode")->isEnabled(), kWaitMs);
    QCOMPARE(messageOf(reset), QString(kTimeout));
    QCOMPARE(shown<QLineEdit>(reset, "edtAccount")->text(), QString("user@example.com"));

    QLabel* socialError = nullptr;
    // The social view has its own error text and retry button in place of the forms' message line.
    QTRY_VERIFY_WITH_TIMEOUT((socialError = shown<QLabel>(social, "errorText")), kWaitMs);
    QCOMPARE(socialError->text(), QString(kTimeout));
    QVERIFY(shown<QPushButton>(social, "retryButton")->isEnabled());

    // As on the reset page, the send link is the control that was waiting.
    QTRY_VERIFY_WITH_TIMEOUT(shown<QLabel>(bind, "lblSendCode")->isEnabled(), kWaitMs);
    QCOMPARE(messageOf(bind), QString(kTimeout));
    QCOMPARE(shown<QLineEdit>(bind, "edtPhoneNumber")->text(), QString("13812345678"));
}

QTEST_MAIN(TestSignInTimeout)
#include "tst_signin_timeout.moc"
