// Every page of the sign-in dialog and its error state, in both regions and both themes, as the
// screen shows them: nothing clipped, and a QR code that a scanner reads, logo and all.

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/signin/ResetPasswordDialog.h"
#include "network/TavNetwork.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/ScriptedService.h"
#include "tests/support/TavTestSupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>

using namespace AuthTest;
using Reply = ScriptedService::Reply;

namespace {

// Names this test in saveScreenshot and scanScreen, along with the name of each picture.
const char kTest[] = "tst_signin_looks";
// The scripted service hands this out as the session's url, and qrCodeReadsBack compares the
// scanned text with the same constant, so both sides of that check change together.
const char kQrUrl[] = "https://127.0.0.1:8443/social/confirm?sid=3f9a2c7e5b1d4f60&type=Wechat";

// Searches by class name, because openDialog takes no dialog from openLoginDialog itself. The name
// must match exactly, so a subclass is not found. Hidden dialogs are passed over, such as one that
// is closed but not yet deleted; the result is null when no visible one is left.
QWidget* loginDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "LoginDialog")
            return w;
    }
    return nullptr;
}

// Takes the https addresses that the dialog opens through QDesktopServices and drops them, so that
// no browser starts during a run. The handler is called by slot name, which is why open() must
// stay a slot with one QUrl argument.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl&) {}
};

} // namespace

// Qt Test runs initTestCase once and cleanup after each data row, so the service and the URL
// handler serve the whole run while each test opens its own widgets. The rows of everyPage take
// one dialog through its pages; the other tests look at the QR code, the separate reset dialog and
// the frame around the card.
class TestSignInLooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyPage_data();
    void everyPage();
    void qrCodeReadsBack_data();
    void qrCodeReadsBack();
    void resetDialogFitsItsPage();
    void dialogFrame();

private:
    // Gives null when no dialog appears, so callers check the result before they use it.
    QWidget* openDialog(int region, int theme);
    void shoot(QWidget* dialog, const QString& name);

    ScriptedService* mService = nullptr;
    // QDesktopServices keeps a plain pointer to its handler and does not own it, so this is a
    // member and not a local of initTestCase.
    UrlCatcher mUrls;
    // Ends each picture's name with the pixel ratio, for example "-x1.5", so that runs at
    // different ratios do not overwrite each other's pictures.
    QString mSuffix;
};

void TestSignInLooks::initTestCase() {
    mService = new ScriptedService(this);
    TavAuth::AuthConfig config;
    // The login data goes to a folder of its own under the temporary folder, apart from the data
    // of an installed program.
    config.loginDataDir = QDir::tempPath() + QStringLiteral("/tst_signin_looks");
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    const QString endpoint = mService->endpoint();
    // The lambda holds the endpoint by value because it is called for later requests, when this
    // function's locals are gone. Requests that look up API_ENDPOINT then reach the scripted
    // service.
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &mUrls, "open");
    mSuffix = QStringLiteral("-x%1").arg(getPixelRatio(QGuiApplication::primaryScreen()));
}

// Also runs after a row that failed half-way, whose dialog is still open. It closes hidden dialogs
// too, unlike the search in loginDialog. The theme goes back to Light; the region is left as it
// is, since every test sets its own.
void TestSignInLooks::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "LoginDialog")
            w->close();
    }
    settle();
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

QWidget* TestSignInLooks::openDialog(int region, int theme) {
    // Region and theme are set before the dialog is built. The region decides which social buttons
    // everyPage finds: signWithGoogle and signWithApple, or signWithWechat.
    TavMetaDataClass::instance()->setRegion(RegionType(region));
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
    TavAuth::Application::instance()->openLoginDialog(nullptr, QString());
    QWidget* dialog = loginDialog();
    if (dialog && TavTest::waitForExposed(dialog))
        return dialog;
    return nullptr;
}

// A failed check returns from this helper only: Qt Test marks the row as failed, and everyPage
// goes on to its next page, so one run can show several bad pages.
void TestSignInLooks::shoot(QWidget* dialog, const QString& name) {
    settle();
    QTest::qWait(400); // let the layout settle and the slider finish its slide before the picture
    // Measured before the picture is taken but judged after it, so that a page with clipped
    // widgets still leaves a picture to look at.
    const QStringList clipped = clippedWidgets(dialog);
    TavTest::saveScreenshot(dialog, kTest, name + mSuffix);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join(", ")));
    // The dialog's last row must lie above the last row of the usable screen area. With an area
    // that ends at row 1039, a dialog that ends at 1038 passes and one that ends at 1039 fails.
    QVERIFY2(dialog->geometry().bottom() < dialog->screen()->availableGeometry().bottom(), qPrintable(name));
}

void TestSignInLooks::everyPage_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("theme");
    // The row's name becomes the front of its pictures' names, as in
    // "global-light-01-signin-code". The enums are cast because the columns hold plain ints.
    QTest::newRow("global-light") << int(RegionGlobal) << int(TavStyleTheme::Light);
    QTest::newRow("global-dark") << int(RegionGlobal) << int(TavStyleTheme::Dark);
    QTest::newRow("mainland-light") << int(RegionChinaMainland) << int(TavStyleTheme::Light);
    QTest::newRow("mainland-dark") << int(RegionChinaMainland) << int(TavStyleTheme::Dark);
}

// One dialog goes through all the pages, and each step starts from the page where the step before
// it ended. The reply for a step is scripted just before the action that asks for it, so neither
// the steps nor the script calls can change places freely.
void TestSignInLooks::everyPage() {
    QFETCH(int, region);
    QFETCH(int, theme);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QWidget* d = openDialog(region, theme);
    QVERIFY(d);

    // Sign-in by code, then its error.
    shoot(d, tag + "-01-signin-code");
    mService->script("/login/code/send", Reply::json({{"session_id", "s"}, {"expireTimeS", 60}}));
    mService->script("/login/code/verify", Reply::json({{"state", 4}}));
    // Several pages use the same object names, such as lblSendCode and lblErrorLabel, so every
    // lookup goes through shown(), which finds the one on the visible page.
    typeInto(shown<QLineEdit>(d, "edtSignInAccount"), "someone@example.com");
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    // The label offers "Resend" once the service has answered, so the code is typed only after its
    // session exists.
    QTRY_VERIFY(shown<QLabel>(d, "lblSendCode")->text().contains("Resend"));
    typeInto(shown<QLineEdit>(d, "edtSignInCode"), "123456");
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    QTRY_VERIFY(shown<QLabel>(d, "lblErrorLabel"));
    // A form's messages are 14pt, as the account sheet gives every one of them.
    QCOMPARE(shown<QLabel>(d, "lblErrorLabel")->font().pixelSize(), qRound(14 * getPixelRatio(d)));
    shoot(d, tag + "-02-signin-code-error");

    // Password mode and its error.
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    // The account typed in code mode is not typed again here; only the password is new.
    mService->script("/login/password", Reply::json({{"state", 4}}));
    typeInto(shown<QLineEdit>(d, "edtSignInPass"), "wrong-password");
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    QTRY_VERIFY(shown<QLabel>(d, "lblErrorLabel"));
    shoot(d, tag + "-03-signin-password-error");

    // The phone binding step and its error.
    mService->script("/login/password", Reply::json({{"needBindPhone", true}}));
    // The same form is sent a second time with nothing changed. This time the reply asks for a
    // phone, which opens the binding page instead of an error.
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    QTRY_VERIFY(shown<QWidget>(d, "widLoginBindPhone"));
    shoot(d, tag + "-04-bind-phone");
    mService->script("/login/code/verify/bindphone/send", Reply::json({{"state", 5}}));
    typeInto(shown<QLineEdit>(d, "edtPhoneNumber"), "13812345678");
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    QTRY_VERIFY(shown<QLabel>(d, "lblErrorLabel"));
    shoot(d, tag + "-05-bind-phone-error");
    // Registration is reached from the sign-in page, so the binding page has to be left first.
    QVERIFY(activateLink(shown<QLabel>(d, "lblBackSignIn")));

    // Registration with every field message and the general one.
    QVERIFY(activateLink(shown<QLabel>(d, "lblCreteAccount")));
    settle();
    QTRY_VERIFY(shown<QLineEdit>(d, "edtAccount"));
    shoot(d, tag + "-06-register");
    // Each field gets a value that its own check should refuse: no address, a code of two digits,
    // a short password and a confirmation that differs from it.
    typeInto(shown<QLineEdit>(d, "edtAccount"), "not-an-address");
    typeInto(shown<QLineEdit>(d, "edtVerificationCode"), "12");
    typeInto(shown<QLineEdit>(d, "edtPassword"), "short");
    typeInto(shown<QLineEdit>(d, "edtConfirmPassword"), "other");
    // Takes the focus from the last field filled in, since a QLineEdit reports editingFinished
    // when it loses the focus.
    shown<QLineEdit>(d, "edtAccount")->setFocus();
    mService->script("/login/code/send", Reply::json({{"state", 7}}));
    // A well-formed address goes with the send request, so that the service's state 7 brings up
    // the general message while the other fields keep their bad values.
    typeInto(shown<QLineEdit>(d, "edtAccount"), "taken@example.com");
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    QTRY_VERIFY(shown<QLabel>(d, "lblErrorLabel"));
    shoot(d, tag + "-07-register-errors");
    QVERIFY(activateLink(shown<QLabel>(d, "lblBackToSignIn")));
    settle();

    // Password reset and its errors.
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    // The link to the reset page belongs to the password mode, hence the click on the second
    // segment first.
    QTRY_VERIFY(shown<QLabel>(d, "lblForgotPass"));
    QVERIFY(activateLink(shown<QLabel>(d, "lblForgotPass")));
    settle();
    QTRY_VERIFY(shown<QPushButton>(d, "btnResetPassword"));
    shoot(d, tag + "-08-reset");
    mService->script("/login/password/reset/send", Reply::json({{"state", 9}}));
    typeInto(shown<QLineEdit>(d, "edtAccount"), "nobody@example.com");
    typeInto(shown<QLineEdit>(d, "edtPassword"), "1234");
    shown<QLineEdit>(d, "edtAccount")->setFocus();
    QVERIFY(activateLink(shown<QLabel>(d, "lblSendCode")));
    QTRY_VERIFY(shown<QLabel>(d, "lblErrorLabel"));
    shoot(d, tag + "-09-reset-errors");
    QVERIFY(activateLink(shown<QLabel>(d, "lblBackToSignIn")));
    settle();

    // Social sign-in: connecting, the browser's tips, the error view.
    if (region == RegionGlobal) {
        // With no answer to the session request the dialog stays in its connecting view for as
        // long as the picture needs.
        mService->script("/login/social/new", Reply::stall());
        click(shown<QPushButton>(d, "signWithGoogle"));
        settle();
        shoot(d, tag + "-10-social-connecting");
        QVERIFY(activateLink(shown<QLabel>(d, "lblBackSignIn")));
        settle();
        // A reply with no type sends the user to the browser, where UrlCatcher takes the address;
        // the mainland branch adds the type "qrcode" and gets a code in the dialog instead.
        mService->script("/login/social/new", Reply::json({{"sid", "a"}, {"url", "https://127.0.0.1/a"}}));
        mService->script("/login/social/check", Reply::json({{"state", 1}}));
        click(shown<QPushButton>(d, "signWithApple"));
        settle();
        QTRY_VERIFY(shown<QLabel>(d, "lblSignInWithTips")->text().contains("confirm"));
        shoot(d, tag + "-11-social-browser");
        // No click follows: the dialog keeps asking for the session's state, so changing the
        // scripted reply is enough to move it to the next view.
        mService->script("/login/social/check", Reply::json({{"error", "The sign-in session has expired."}}));
        QTRY_VERIFY(shown<QWidget>(d, "errorContainer"));
        shoot(d, tag + "-12-social-error");
    } else {
        mService->script(
            "/login/social/new",
            Reply::json({{"sid", "w"}, {"url", QString::fromLatin1(kQrUrl)}, {"type", "qrcode"}}));
        // State 0 leaves the code standing, state 1 then asks for confirmation and state 3 ends in
        // the error view.
        mService->script("/login/social/check", Reply::json({{"state", 0}}));
        click(shown<QPushButton>(d, "signWithWechat"));
        settle();
        QTRY_VERIFY(shown<QWidget>(d, "qrCode"));
        // Waits until the dialog has asked at least once, so the picture shows a code that stays
        // while the checks run.
        QTRY_VERIFY(mService->bodiesOf("/login/social/check").size() > 0);
        shoot(d, tag + "-10-social-qrcode");
        mService->script("/login/social/check", Reply::json({{"state", 1}}));
        QTRY_VERIFY(shown<QWidget>(d, "confirmContainer"));
        shoot(d, tag + "-11-social-confirm");
        mService->script("/login/social/check", Reply::json({{"state", 3}}));
        QTRY_VERIFY(shown<QWidget>(d, "errorContainer"));
        shoot(d, tag + "-12-social-error");
    }
}

void TestSignInLooks::qrCodeReadsBack_data() {
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(TavStyleTheme::Light);
    QTest::newRow("dark") << int(TavStyleTheme::Dark);
}

// Reads the code from the screen and not from the widget's data, so theme colours, scaling and the
// logo in the middle all count. It uses the mainland region because the WeChat button is found
// there.
void TestSignInLooks::qrCodeReadsBack() {
    QFETCH(int, theme);
    QWidget* d = openDialog(RegionChinaMainland, theme);
    QVERIFY(d);
    mService->script("/login/social/new",
                     Reply::json({{"sid", "w"}, {"url", QString::fromLatin1(kQrUrl)}, {"type", "qrcode"}}));
    mService->script("/login/social/check", Reply::json({{"state", 0}}));
    click(shown<QPushButton>(d, "signWithWechat"));
    settle();
    QWidget* code = nullptr;
    // The assignment inside the condition is repeated with every try, so code holds the widget as
    // soon as the condition is true.
    QTRY_VERIFY_WITH_TIMEOUT((code = shown<QWidget>(d, "qrCode")), 3000);
    QCOMPARE(scanScreen(d, kTest, QStringLiteral("qrcode-%1%2").arg(QTest::currentDataTag(), mSuffix)),
             QString::fromLatin1(kQrUrl));
    QVERIFY(code->width() >= 210);
}

// Shows the reset page as a dialog of its own over another page, with the account given and
// locked, and checks its size before and after the field messages appear.
void TestSignInLooks::resetDialogFitsItsPage() {
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    // The account page that opens it carries the account sheet; its children inherit it.
    QWidget page;
    AppleStyleParams params;
    params.files = QStringList{QStringLiteral(":/TavAuthOS/qss/LoginWidget.qss")};
    TavStyleTheme::instance()->appleStyleTo(&page, params);
    page.resize(600, 400);
    page.show();
    QVERIFY(TavTest::waitForExposed(&page));
    // Declared after its parent page, so it is destroyed first and leaves the page's list of
    // children. In the other order the page would delete an object that lives on the stack.
    ResetPasswordDialog dialog(&page);
    dialog.setAccount("someone@example.com");
    dialog.setBackToSignInVisible(false);
    dialog.show();
    QVERIFY(TavTest::waitForExposed(&dialog));
    settle();
    const double ratio = getPixelRatio(&page);
    // The width is fixed and truncated to whole pixels: at a ratio of 1.25 it is 500, and the
    // height must then be above 375.
    QCOMPARE(dialog.width(), int(400 * ratio));
    QVERIFY(dialog.height() > int(300 * ratio));
    QVERIFY(!shown<QLabel>(&dialog, "lblBackToSignIn"));
    QVERIFY(shown<QLineEdit>(&dialog, "edtAccount")->isReadOnly());
    QTest::qWait(200);
    QStringList clipped = clippedWidgets(&dialog);
    TavTest::saveScreenshot(&dialog, kTest, "reset-dialog" + mSuffix);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));

    // Messages under the fields make the dialog taller, and it follows.
    const int before = dialog.height();
    // Two faults at once: a password of four characters, and a confirmation that does not equal
    // it.
    typeInto(shown<QLineEdit>(&dialog, "edtPassword"), "1234");
    typeInto(shown<QLineEdit>(&dialog, "edtConfirmPassword"), "12345");
    // The focus leaves the confirmation field, as a user's would, before the dialog is expected to
    // grow.
    shown<QLineEdit>(&dialog, "edtVerificationCode")->setFocus();
    QTRY_VERIFY(dialog.height() > before);
    QTest::qWait(200);
    clipped = clippedWidgets(&dialog);
    TavTest::saveScreenshot(&dialog, kTest, "reset-dialog-errors" + mSuffix);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
}

void TestSignInLooks::dialogFrame() {
    QWidget* d = openDialog(RegionGlobal, TavStyleTheme::Light);
    QVERIFY(d);
    // One dialog, brought to the front by a second call.
    TavAuth::Application::instance()->openLoginDialog(nullptr, QString());
    // Hidden dialogs count as well, so a second one that was made but not shown would also fail
    // the check.
    int dialogs = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        dialogs += QByteArray(w->metaObject()->className()) == "LoginDialog" ? 1 : 0;
    QCOMPARE(dialogs, 1);

    const double ratio = getPixelRatio(d);
    // The window is wider than its card by this margin on both sides. At a ratio of 1.5 the margin
    // is 36 and the window is 600 + 72 = 672 wide.
    const int margin = int(ratio * 24);
    QCOMPARE(d->width(), int(ratio * 400) + 2 * margin);
    QWidget* close = d->findChild<QWidget*>("closeButton");
    const int side = int(ratio * 32);
    // The button sits 12 x ratio inside the card's top right corner. At a ratio of 1.5 its side is
    // 48, x is 36 + 600 - 48 - 18 = 570 and y is 36 + 18 = 54.
    QCOMPARE(close->geometry(),
             QRect(int(margin + int(ratio * 400) - side - ratio * 12), int(margin + ratio * 12), side, side));
    // A Designer form keeps its margins and spacing at every ratio; the mode strip spaces its two
    // segments by 24 x ratio.
    QCOMPARE(shown<QWidget>(d, "SignInWidget")->layout()->contentsMargins(), QMargins(24, 28, 24, 8));
    QCOMPARE(shown<QWidget>(d, "SignInWidget")->layout()->spacing(), 12);
    QCOMPARE(shown<QWidget>(d, "segmentedControl")->layout()->spacing(), int(ratio * 24));

    // Dragging by the card moves the window; a press on a field does not.
    const QPoint start = d->pos();
    QWidget* card = d->findChild<QWidget*>("LoginDialogCentral");
    QWidget* title = shown<QLabel>(d, "title");
    // The events go to the dialog itself, so a point on the title has to be given in the dialog's
    // coordinates.
    const QPoint grip = title->mapTo(d, QPoint(2, 2));
    QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, grip);
    // Built by hand to say that the left button is held down while no button changes during the
    // move, which is what a drag looks like. The global position has to agree with the local one.
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(30, 20), d->mapToGlobal(grip + QPoint(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d, &move);
    QTest::mouseRelease(d, Qt::LeftButton, Qt::NoModifier, grip + QPoint(30, 20));
    // The window system may carry out a move with some delay, so the position is polled.
    QTRY_COMPARE(d->pos(), start + QPoint(30, 20));
    QVERIFY(card);
    QLineEdit* field = shown<QLineEdit>(d, "edtSignInAccount");
    const QPoint inField = field->mapTo(d, QPoint(5, 5));
    QTest::mousePress(d, Qt::LeftButton, Qt::NoModifier, inField);
    QMouseEvent stay(QEvent::MouseMove, inField + QPoint(40, 0), d->mapToGlobal(inField + QPoint(40, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d, &stay);
    QTest::mouseRelease(d, Qt::LeftButton, Qt::NoModifier, inField);
    // A move that must not happen cannot be waited for, so the test gives it 100 ms to show before
    // it compares the position with the end of the first drag.
    QTest::qWait(100);
    QCOMPARE(d->pos(), start + QPoint(30, 20));

    // The close button ends the dialog, here with a sign-in request waiting for its answer;
    // the next call makes a new dialog.
    mService->script("/login/password", Reply::stall());
    QTest::mouseClick(d->findChildren<QLabel*>("segmentLabel").value(1), Qt::LeftButton);
    typeInto(shown<QLineEdit>(d, "edtSignInAccount"), "user@example.com");
    typeInto(shown<QLineEdit>(d, "edtSignInPass"), "password1");
    // The total also holds requests stalled by earlier tests, so only the step of one from here
    // counts.
    const int stalled = mService->stalledTotal();
    click(shown<QPushButton>(d, "btnSignInWithPassword"));
    QTRY_COMPARE(mService->stalledTotal(), stalled + 1);
    // A QPointer turns null when its object is destroyed, so this tells a deleted dialog from one
    // that is merely hidden. After the click on the close button, d and close must not be used any
    // more.
    QPointer<QWidget> old(d);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(old.isNull());
    QTRY_COMPARE(mService->stalled(), 0); // the request ended with its dialog
    QVERIFY(openDialog(RegionGlobal, TavStyleTheme::Light));
}

// The moc file is included below because the Q_OBJECT classes are declared in this source file and
// not in a header.
QTEST_MAIN(TestSignInLooks)
#include "tst_signin_looks.moc"
