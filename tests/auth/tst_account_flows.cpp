// The account page against tavro-service, driven as a person does it, by clicks and keys: bind,
// change and unbind the e-mail, change and bind the phone, bind and unbind WeChat, reset the
// password, sign out another device, delete the account by each proof; and the login ended by
// the service while each dialog, menu or box is open.

#include "auth/TavAuth.h"
#include "auth/TavAuthWidget.h"
#include "auth/account/BindButton.h"
#include "auth/account/BindStatusWidget.h"
#include "auth/account/UserPageWidgetGlobal.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfig.h"
#include "auth/session/OsInfo.h"
#include "auth/session/UserInfo.h"
#include "auth/signin/LoginWidget.h"
#include "network/TavNetwork.h"
#include "network/TavRequestTag.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/TavServiceProcess.h"
#include "tests/support/TavScriptedHttpServer.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace AuthTest;

namespace {

// Passed to scanScreen, which reads the QR code off a dialog in scanAndConfirm.
const char kTest[] = "tst_account_flows";

/// Steps that run inside the modal loops that a click opens: each is tried every 50 ms until it
/// returns true, then the next. A step that does not succeed within 90 s fails the script, which
/// then closes whatever is open so that the click returns.
class Script : public QObject {
public:
    // Build the script before the click it serves. Ticks arrive only while an event loop runs, so
    // the steps run inside the loop of the dialog or menu that the click opens. The 90 s for the
    // first step already count from here.
    explicit Script(QList<std::function<bool()>> steps)
        : mSteps(std::move(steps)) {
        connect(&mTimer, &QTimer::timeout, this, &Script::tick);
        mTimer.start(50);
        mDeadline.start();
    }
    // An empty list of steps counts as done at once, since 0 equals its size.
    bool done() const { return mNext == mSteps.size(); }
    int failedStep() const { return mFailed; }

private:
    void tick() {
        // After the last step or a failure the timer goes on firing until the script is destroyed,
        // and those ticks do nothing.
        if (mNext >= mSteps.size() || mFailed >= 0)
            return;
        // A step such as scanAndConfirm waits for a reply in a nested event loop, where this timer
        // fires again. Without the guard the same step would start a second time inside itself,
        // for example confirming one scan twice.
        if (mRunning)
            return;
        mRunning = true;
        // A step may itself open a modal loop (a click on a button); the timer keeps running.
        const bool ok = mSteps[mNext]();
        mRunning = false;
        if (ok) {
            ++mNext;
            // The deadline restarts with each success, so the 90 s apply to one step and not to
            // the whole script. Three steps of 60 s each would still pass.
            mDeadline.restart();
        } else if (mDeadline.elapsed() > 90000) {
            // The index counts from 0, and once it is set no further step is tried. The visible
            // labels of the active modal window are then logged, as the dialog's own error line
            // often tells why the step could not succeed.
            mFailed = mNext;
            if (QWidget* modal = QApplication::activeModalWidget())
                for (QLabel* label : modal->findChildren<QLabel*>())
                    if (label->isVisibleTo(modal) && !label->text().isEmpty())
                        qWarning().noquote()
                            << modal->metaObject()->className() << label->objectName() << label->text();
            // Modal windows can be stacked, for example a message box over a dialog. Closing the
            // top one makes the next one active, so the loop goes down up to five levels.
            for (int i = 0; i < 5; ++i)
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            // An open menu is a popup and not a modal window, so the loop above does not reach it.
            // Left open, it would keep the click from returning.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
    }

    // Tried strictly in order. A step that returns false is called again from its start on a later
    // tick, so whatever it does before returning false must bear being repeated.
    QList<std::function<bool()>> mSteps;
    QTimer mTimer;
    QElapsedTimer mDeadline;
    int mNext = 0;
    // Stays at -1 until a step runs out of time, then holds that step's index. Those who wait for
    // the script test for >= 0.
    int mFailed = -1;
    bool mRunning = false;
};

template <typename T> T* visible(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (top->objectName() == name)
            return qobject_cast<T*>(top);
        if (T* child = shown<T>(top, name))
            return child;
    }
    return nullptr;
}

// Finds the dialog by its meta-object class name, so the test needs no header of the dialog. A
// subclass matches too. The result is null while no such window is visible, and also when the
// match is no QDialog, as with a menu; loginEndedWithDialogOpen therefore looks up "QMenu" another
// way.
QDialog* openDialog(const char* className) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits(className))
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

/// Presses the shown button of that name in the dialog, when it is there and enabled.
bool press(QWidget* root, const QString& name) {
    // A null root is accepted, so the result of openDialog can be passed straight in. The step
    // then gets false and is tried again.
    QPushButton* button = root ? shown<QPushButton>(root, name) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    // Posted: a click that opens a modal loop must not hold up the script that made it.
    QTimer::singleShot(0, button, [button] { click(button); });
    // True means that the click is queued, not that it has had its effect. The next step has to
    // look for the effect itself.
    return true;
}

// Returns false while the dialog or the field is not shown, which makes a step wait for a page
// that has yet to appear.
bool typeIn(QWidget* root, const QString& name, const QString& text) {
    QLineEdit* field = root ? shown<QLineEdit>(root, name) : nullptr;
    if (!field)
        return false;
    typeInto(field, text);
    return true;
}

/// Picks the first entry of the open menu, which must read `action`.
std::function<bool()> menuStep(const QString& action) {
    // The text is captured by value because the step runs long after menuStep has returned.
    return [action] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().isEmpty())
            return false;
        // A wrong first entry is logged and the step tried again, so the warning repeats until the
        // script's deadline and the failure is then reported by clickBind or the test.
        if (menu->actions().first()->text() != action) {
            qWarning().noquote() << "the menu offers" << menu->actions().first()->text();
            return false;
        }
        // The click is posted for the same reason as in press. Made directly, a dialog opened by
        // the entry would run its loop inside this step, mRunning would stay set, and the steps
        // that should close the dialog would never run.
        const QPoint at = menu->actionGeometry(menu->actions().first()).center();
        QTimer::singleShot(0, menu, [menu, at] { QTest::mouseClick(menu, Qt::LeftButton, {}, at); });
        return true;
    };
}

} // namespace

// The slots run in the order declared here and share one window, one service and one main account.
// Each leaves state that the next one needs: changeEmail expects the address that bindEmail bound,
// unbindEmail the one that changeEmail left, and signOutAnotherDevice an account with no other
// login yet. Keep that order when adding a slot.
class TestAccountFlows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test function and after each data row, also when the test has failed.
    void cleanup();
    void bindEmail();
    void changeEmail();
    void unbindEmail();
    void changePhone();
    void bindAndUnbindWechat();
    void signOutAnotherDevice();
    void resetPassword();
    void loginEndedWithDialogOpen_data();
    void loginEndedWithDialogOpen();
    void bindPhoneWithoutOne();
    void deleteAccount_data();
    void deleteAccount();
    // Last: they end the service.
    void serviceGone_data();
    // Stops the service for good, so no later slot can sign in. deviceListFromANonsenseReply lives
    // on the login that is still open here.
    void serviceGone();
    void deviceListFromANonsenseReply();

private:
    QJsonObject call(const QString& path, const QJsonObject& body, const QString& bearer = QString());
    /// Signs in by code through the service's own interface; returns the login info.
    /// With a password: registers the account with it.
    QJsonObject codeLogin(const QString& account, const QString& password = QString());
    QJsonObject passwordLogin(const QString& account);
    /// Signs in here; an account other than the main one is registered by code, with a password
    /// when one is given.
    void signInHere(const QString& account, const QString& password = QString());
    QString codeAfter(int line, const QString& account, const QString& purpose);
    /// The steps that prove a code sent to `account` for `purpose` in the dialog's shown page.
    QList<std::function<bool()>> codeSteps(const char* dialog, const QString& account, const QString& purpose,
                                           const QString& typeAccount = QString());
    QList<std::function<bool()>> closeSteps(const char* dialog, const QString& expected);
    void clickBind(const QString& button, const QString& action, QList<std::function<bool()>> steps);
    void endThisLoginFromService(const QString& account);
    QString scanAndConfirm(QWidget* dialog, const QString& identity);
    TavAuth::TavAuthWidget* authWidget() { return mWidget; }
    // Null while the sign-in form is the current widget, so the tests also use it to ask whether
    // an account page is there to work on.
    UserPageWidgetGlobal* page() { return qobject_cast<UserPageWidgetGlobal*>(mWidget->currentWidget()); }

    TavServiceProcess mService;
    // Holds the login data of the run and is removed with the test object.
    QTemporaryDir mData;
    QWidget mWindow;
    // Owned by mWindow, its parent.
    TavAuth::TavAuthWidget* mWidget = nullptr;
    QNetworkAccessManager mNet;
    int mLine = 0;
    // The main account's number. changePhone replaces it, and later sign-ins and expected texts
    // follow the new value.
    QString mPhone = QStringLiteral("13911112222");
    QString mEmail = QStringLiteral("page.user@example.com");
    // The password in force for the main account, replaced by resetPassword.
    // loginEndedWithDialogOpen also registers its e-mail account with it, because passwordLogin
    // uses this one value for whichever account it is given.
    QString mPassword = QStringLiteral("Page-first-1357");
    // Set by the first sign-in of the main account, which registers it. It stays true when
    // changePhone changes the number, as the account remains the same.
    bool mRegistered = false;
};

// Posts JSON to the service under /auth3 and waits up to 10 s for the answer. A timeout or a reply
// that is not a JSON object gives an empty object, so callers notice a failure by the key they
// look for.
QJsonObject TestAccountFlows::call(const QString& path, const QJsonObject& body, const QString& bearer) {
    QNetworkRequest request(QUrl(mService.url() + QStringLiteral("/auth3") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const QByteArray data = QJsonDocument(body).toJson();
    // The tag is made from the URL and the very bytes that are posted. The body is therefore
    // serialised once and kept in a variable for both uses.
    request.setRawHeader("x-hash", TavRequestTag::tag(request.url(), data));
    QNetworkReply* reply = mNet.post(request, data);
    // The spy can be attached after the post because the reply finishes only when an event loop
    // runs, which first happens in wait().
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    // The deletion takes place when control is back in an event loop, so the reply can still be
    // read in the next statement.
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

QString TestAccountFlows::codeAfter(int line, const QString& account, const QString& purpose) {
    const QString prefix = QStringLiteral("code %1 %2: ").arg(account, purpose);
    const QStringList lines = mService.lines();
    for (int i = lines.size() - 1; i >= line; --i)
        if (lines[i].startsWith(prefix))
            return lines[i].mid(prefix.size());
    return QString();
}

QJsonObject TestAccountFlows::codeLogin(const QString& account, const QString& password) {
    // Taken before the request is sent. Taken afterwards, it could already lie past the line with
    // the code, which would then never be found.
    const int line = mService.lines().size();
    const bool registering = !password.isEmpty();
    const QJsonObject sent =
        call(QStringLiteral("/login/code/send"), {{"account", account}, {"isregister", registering}});
    // The service prints the purpose with the code, so the text awaited depends on whether this is
    // a registration.
    const QString purpose = registering ? QStringLiteral("Register") : QStringLiteral("Login");
    QString code;
    // An empty code fails the sign-in below, which the callers check.
    const bool told = QTest::qWaitFor(
        [&] {
            code = codeAfter(line, account, purpose);
            return !code.isEmpty();
        },
        TavTest::kDisplayWaitMs);
    Q_UNUSED(told)
    QJsonObject body{{"sid", sent.value("session_id")},
                     {"account", account},
                     {"verifyCode", code},
                     {"osinfo", TavAuth::buildOsInfo()}};
    // The password travels as the hex SHA-1 digest, the same form that passwordLogin sends later.
    // The two must match or the password set here would not sign in.
    if (registering)
        body.insert("registerPassword",
                    QString::fromLatin1(
                        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex()));
    const QJsonObject verified = call(QStringLiteral("/login/code/verify"), body);
    // Empty when the service refused the code, as a missing key converts to an empty object.
    return verified.value("loginInfo").toObject();
}

// Opens a further login of the account on the service without touching the one this program holds.
// It serves both as a sign-in and as "another device". Returns an empty object when refused.
QJsonObject TestAccountFlows::passwordLogin(const QString& account) {
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(mPassword.toUtf8(), QCryptographicHash::Sha1).toHex());
    return call(QStringLiteral("/login/password"),
                {{"account", account}, {"password", digest}, {"osinfo", TavAuth::buildOsInfo()}})
        .value("loginInfo")
        .toObject();
}

// A failed QVERIFY in here leaves only this helper, while the calling test runs on. That is why
// callers check page() again before they use it.
void TestAccountFlows::signInHere(const QString& account, const QString& password) {
    // Codes to one account are throttled; once it has a password, that signs in again.
    QJsonObject info;
    if (account == mPhone) {
        // The first call registers the main account by code together with mPassword. Each later
        // call uses the password, which avoids asking for another code.
        info = mRegistered ? passwordLogin(account) : codeLogin(account, mPassword);
        mRegistered = true;
    } else {
        info = codeLogin(account, password);
    }
    QVERIFY2(!info.isEmpty(), "the service signed nobody in");
    // Hands the login info to the program as if its own form had received it. The page appears,
    // and its ID label fills in, some time later, hence the two waits below.
    QVERIFY(TavAuth::Application::instance()->onReceiveLoginInfo(info));
    QTRY_VERIFY(page());
    QTRY_COMPARE(page()->findChild<QLabel*>("lblAccountID")->text(),
                 QStringLiteral("ID: ") + TavAuth::Application::instance()->userInfo()->userId());
}

// A failure here, also one inside signInHere, makes Qt Test skip all the test functions, which
// could do nothing without the signed-in page.
void TestAccountFlows::initTestCase() {
    QVERIFY(mData.isValid());
    QVERIFY(mService.start({QStringLiteral("--max-devices"), QStringLiteral("50")}));
    TavAuth::AuthConfig config;
    // Starts the program with an empty login store, so the sign-in form is the first page, as
    // checked below, and the run does not use the login data of whoever runs it.
    config.loginDataDir = mData.path();
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    // Copied into the callback by value, so the address stays as it is now.
    // deviceListFromANonsenseReply registers the same variable again to lead requests elsewhere.
    const QString endpoint = mService.url();
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    auto* layout = new QVBoxLayout(&mWindow);
    mWidget = new TavAuth::TavAuthWidget(TavAuth::TavAuthWidget::LoginOrUserPage, &mWindow);
    layout->addWidget(mWidget);
    mWindow.resize(560, 700);
    mWindow.show();
    // The steps find windows and widgets by their visibility and click on them, so the window has
    // to be on screen first.
    QVERIFY(TavTest::waitForExposed(&mWindow));
    QVERIFY(qobject_cast<LoginWidget*>(mWidget->currentWidget()));
    signInHere(mPhone);
}

void TestAccountFlows::cleanup() {
    // changeEmail, bindPhoneWithoutOne and deleteAccount turn this rule off. Restoring it here
    // covers tests that left early on a failed check; unbindEmail depends on finding it on.
    TavAuth::config().requirePhoneBinding = true;
    settle();
}

// Gives two steps: ask for the code, then enter it. `dialog` is captured as a bare pointer, so it
// must outlive the script; the callers pass string literals. An empty `typeAccount` means that the
// dialog already knows where to send the code, as when the old phone is proved.
QList<std::function<bool()>> TestAccountFlows::codeSteps(const char* dialog, const QString& account,
                                                         const QString& purpose, const QString& typeAccount) {
    // Shared on purpose: the first step writes the line index and the second reads it. A capture
    // by value would give each step its own copy, and one by reference would dangle once this
    // function has returned.
    auto line = std::make_shared<int>(0);
    return {
        [=] {
            // While the wanted page is not shown, the field is not found and the step is tried
            // again. This lets two runs of codeSteps be joined: the second waits at this point
            // until the dialog has moved on from the old address to the new one.
            QDialog* d = openDialog(dialog);
            if (!d || (!typeAccount.isEmpty() &&
                       !typeIn(d, shown<QLineEdit>(d, "edtEmail") ? "edtEmail" : "edtNewPhone", typeAccount)))
                return false;
            *line = mService.lines().size();
            // When the button is still disabled the whole step repeats, with the account typed
            // again and the line index taken anew.
            return press(d, "btnSendCode");
        },
        [=] {
            // The service tells the code before its reply reaches the form: the countdown shows
            // that the form holds the session that the code belongs to.
            QDialog* d = openDialog(dialog);
            QPushButton* send = d ? shown<QPushButton>(d, "btnSendCode") : nullptr;
            const QString code = codeAfter(*line, account, purpose);
            if (!send || !send->text().startsWith(QLatin1String("Resend")) || code.isEmpty() ||
                !typeIn(d, "edtVerifyCode", code))
                return false;
            // The dialogs name the confirming button differently. The second name is tried only
            // when the first could not be pressed, so a single click is queued.
            return press(d, "btnVerify") || press(d, "btnBind");
        },
    };
}

// The last step of a dialog: it waits for the status page, known by its Close button, checks the
// message and closes the dialog.
QList<std::function<bool()>> TestAccountFlows::closeSteps(const char* dialog, const QString& expected) {
    return {[=] {
        QDialog* d = openDialog(dialog);
        QLabel* message = d ? shown<QLabel>(d, "lblMessage") : nullptr;
        if (!message || !shown<QPushButton>(d, "btnClose"))
            return false;
        // A different message does not fail at once, since the text may still change. It is logged
        // on each try and fails the script when the deadline has passed.
        if (message->text() != expected) {
            qWarning().noquote() << "status page says" << message->text();
            return false;
        }
        return press(d, "btnClose");
    }};
}

// Clicks a bind button and sees the whole flow through. An empty `action` means that the button
// opens its dialog directly; otherwise the entry of that name is picked from its menu first. As in
// signInHere, a failed check ends only this helper, so the caller's own comparison still runs.
void TestAccountFlows::clickBind(const QString& button, const QString& action,
                                 QList<std::function<bool()>> steps) {
    // Moves the other steps up by one: with a menu, a reported step 0 is the menu and step 1 the
    // first step in the dialog.
    if (!action.isEmpty())
        steps.prepend(menuStep(action));
    Script script(steps);
    TavAuth::BindButton* target = page()->findChild<TavAuth::BindButton*>(button);
    QVERIFY(target);
    // wait() below counts only signals emitted while it runs. The refresh must therefore arrive
    // after the last step, and the button texts that callers compare are read after it.
    QSignalSpy refreshed(TavAuth::Application::instance(), &TavAuth::Application::sigUserInfoRefreshed);
    click(target);
    // The menu or the dialog opens once the release has been delivered.
    QTRY_VERIFY_WITH_TIMEOUT(script.done() || script.failedStep() >= 0, 100000);
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed").arg(script.failedStep())));
    QVERIFY(refreshed.wait(10000));
}

// Binds the address that changeEmail and unbindEmail go on to use. Afterwards the button shows the
// address in place of "Bind Email".
void TestAccountFlows::bindEmail() {
    QCOMPARE(page()->findChild<QPushButton*>("btnBindEmail")->text(), QStringLiteral("Bind Email"));
    clickBind("btnBindEmail", QString(),
              codeSteps("BindEmailDialog", mEmail, "BindEmailVey", mEmail) +
                  closeSteps("BindEmailDialog", "Email successfully bound"));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindEmail")->text(), mEmail);
}

void TestAccountFlows::changeEmail() {
    // With the phone rule off, "Change Email" opens ChangeEmailDialog. With it on, the same entry
    // leads to UnBindEmailDialog, as unbindEmail shows.
    TavAuth::config().requirePhoneBinding = false;
    const QString fresh = QStringLiteral("changed.user@example.com");
    // The current address is proved first, then the new one. Each code has its own purpose, so the
    // code for one cannot be taken for the other.
    clickBind("btnBindEmail", "Change Email",
              codeSteps("ChangeEmailDialog", mEmail, "BindEmailVeyOld") +
                  codeSteps("ChangeEmailDialog", fresh, "BindEmailVeyNew", fresh) +
                  closeSteps("ChangeEmailDialog", "Email successfully changed"));
    mEmail = fresh;
    QCOMPARE(page()->findChild<QPushButton*>("btnBindEmail")->text(), mEmail);
}

// Relies on cleanup having turned the phone rule on again after changeEmail. The code goes to the
// phone and not to the address being removed.
void TestAccountFlows::unbindEmail() {
    // The menu keeps the text it was built with; the rule in force picks the dialog.
    clickBind("btnBindEmail", "Change Email",
              codeSteps("UnBindEmailDialog", mPhone, "UnbindEmailVey") +
                  closeSteps("UnBindEmailDialog", "Email successfully unbound"));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindEmail")->text(), QStringLiteral("Bind Email"));
}

void TestAccountFlows::changePhone() {
    const QString fresh = QStringLiteral("13922223333");
    clickBind("btnBindPhone", "Change Phone",
              codeSteps("BindPhoneDialog", mPhone, "BindPhoneVeyOld") +
                  codeSteps("BindPhoneDialog", fresh, "BindPhoneVeyNew", fresh) +
                  closeSteps("BindPhoneDialog", "Successfully bound new phone number: " + fresh));
    // The later tests sign in by this number, so it must follow the change; the password remains
    // as it was.
    mPhone = fresh;
    QCOMPARE(page()->findChild<QPushButton*>("btnBindPhone")->text(), mPhone);
}

// Plays the part of the phone: reads the QR code from the dialog's picture and confirms it on the
// service under the given WeChat identity. Returns an empty string while no code of this service
// can be read, so a step that calls it tries again.
QString TestAccountFlows::scanAndConfirm(QWidget* dialog, const QString& identity) {
    const QString url = scanScreen(dialog, kTest, QStringLiteral("wechat-verify"));
    if (!url.startsWith(mService.url() + "/social/"))
        return QString();
    QNetworkRequest request(QUrl(url + QStringLiteral("/confirm")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The body is form data, so the identity is percent-encoded. "wx-page-user" passes unchanged.
    QNetworkReply* reply = mNet.post(request, "identity=" + QUrl::toPercentEncoding(identity));
    QSignalSpy done(reply, &QNetworkReply::finished);
    // The answer is not examined. Whether the confirmation was accepted shows in the page that the
    // dialog turns to next.
    done.wait(10000);
    reply->deleteLater();
    return url;
}

void TestAccountFlows::bindAndUnbindWechat() {
    const QString wechat = QStringLiteral("wx-page-user");
    clickBind("btnBindWechat", QString(),
              QList<std::function<bool()>>{[=] {
                  QDialog* d = openDialog("BingWechatDialog");
                  if (!d || !shown<QWidget>(d, "qrCode"))
                      return false;
                  return !scanAndConfirm(d, wechat).isEmpty();
              }} + closeSteps("BingWechatDialog",
                              "Your WeChat account has been successfully bound to this account."));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindWechat")->text(), wechat);
    // Unbinding is proved by a code to the phone and not by another scan, so the account still
    // needs its number here.
    clickBind("btnBindWechat", "Unbind Wechat",
              codeSteps("UnBingWechatDialog", mPhone, "UnbindWxVey") +
                  closeSteps("UnBingWechatDialog",
                             "Your WeChat account has been successfully unbound from this account."));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindWechat")->text(), QStringLiteral("Bind Wechat"));
}

void TestAccountFlows::resetPassword() {
    // Lets the test run from the sign-in form as well, should an earlier one have ended the login.
    if (!page())
        signInHere(mPhone);
    QVERIFY(page());
    auto line = std::make_shared<int>(0);
    const QString password = QStringLiteral("Page-reset-2468");
    Script script({
        [=] {
            QDialog* d = openDialog("ResetPasswordDialog");
            QLineEdit* account = d ? shown<QLineEdit>(d, "edtAccount") : nullptr;
            // The dialog must come with the signed-in account filled in and not open to change, so
            // that only this account's password can be reset from the page.
            if (!account || account->text() != mPhone || !account->isReadOnly())
                return false;
            *line = mService.lines().size();
            return activateLink(shown<QLabel>(d, "lblSendCode"));
        },
        [=] {
            QDialog* d = openDialog("ResetPasswordDialog");
            QLabel* send = d ? shown<QLabel>(d, "lblSendCode") : nullptr;
            const QString code = codeAfter(*line, mPhone, QStringLiteral("Reset"));
            if (!send || !send->text().contains(QLatin1String("Resend")) || code.isEmpty())
                return false;
            // The results of typing are not checked one by one. The button press decides, and when
            // it fails the fields are typed again on the next try.
            typeIn(d, "edtVerificationCode", code);
            typeIn(d, "edtPassword", password);
            typeIn(d, "edtConfirmPassword", password);
            return press(d, "btnResetPassword");
        },
        [=] {
            QDialog* d = openDialog("ResetPasswordDialog");
            // The form's button is no longer shown once the dialog has turned to its success page.
            // Closing the dialog then ends its loop and lets the click below return.
            if (!d || shown<QPushButton>(d, "btnResetPassword"))
                return false;
            // The success page: the dialog is done.
            d->close();
            return true;
        },
    });
    // Returns only when the dialog has closed, so the script can be checked straight away, unlike
    // in clickBind, which has to wait for it.
    click(page()->findChild<QPushButton*>("btnResetPassword"));
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed").arg(script.failedStep())));
    // From here on passwordLogin, and with it signInHere and endThisLoginFromService, must use the
    // new password.
    mPassword = password;
    // The new password signs in; this program stays signed in.
    const QJsonObject signedIn = call(
        QStringLiteral("/login/password"),
        {{"account", mPhone},
         {"password",
          QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex())},
         {"osinfo", TavAuth::buildOsInfo()}});
    QVERIFY2(signedIn.contains("loginInfo") || signedIn.value("state").toInt() == 2,
             QJsonDocument(signedIn).toJson().constData());
    QVERIFY(TavAuth::Application::instance()->isLogined());
}

void TestAccountFlows::signOutAnotherDevice() {
    // Creates the other device: a second login of the same account, whose token is kept to see
    // later what became of it.
    const QString token = passwordLogin(mPhone).value("token").toObject().value("access").toString();
    QVERIFY(!token.isEmpty());
    Script script({
        [] {
            QDialog* d = openDialog("DeviceManageDialog");
            if (!d)
                return false;
            const auto buttons = d->findChildren<QPushButton*>("btnDelete");
            // The list is loaded after the dialog opens, so this finds nothing on the first tries.
            // It then clicks the first button that is shown and enabled.
            for (QPushButton* b : buttons)
                if (b->isVisibleTo(d) && b->isEnabled()) {
                    QTimer::singleShot(0, b, [b] { click(b); });
                    return true;
                }
            return false;
        },
        [] {
            QDialog* d = openDialog("DeviceManageDialog");
            if (!d)
                return false;
            AuthTest::settle();
            // Only one button was clicked, so none may be left now. This holds because the account
            // has a single other login at this point; the tests before this one open none.
            int signOutButtons = 0;
            for (QPushButton* b : d->findChildren<QPushButton*>("btnDelete"))
                signOutButtons += b->isVisibleTo(d);
            if (signOutButtons != 0)
                return false;
            d->close();
            return true;
        },
    });
    click(page()->findChild<QPushButton*>("btnDeviceManage"));
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed").arg(script.failedStep())));
    // The other device's next request ends its login.
    QNetworkRequest request(QUrl(mService.url() + QStringLiteral("/auth3/info/userinfo")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A GET has no body, so the tag is made over the URL and an empty byte array.
    request.setRawHeader("x-hash", TavRequestTag::tag(request.url(), QByteArray()));
    QNetworkReply* reply = mNet.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // The sign-out has to take effect on the service and not just in the list. The last check
    // makes sure that it hit the other login and not this one.
    QVERIFY2(answer.contains("error"), QJsonDocument(answer).toJson().constData());
    QVERIFY(TavAuth::Application::instance()->isLogined());
}

// Ends the login only on the service. This program does not know until its next request fails,
// which the caller has to bring about. `account` must have mPassword as its password.
void TestAccountFlows::endThisLoginFromService(const QString& account) {
    // Another device of the same account signs this one out.
    const QString token = passwordLogin(account).value("token").toObject().value("access").toString();
    QNetworkRequest request(QUrl(mService.url() + QStringLiteral("/auth3/login_session/list")));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("x-hash", TavRequestTag::tag(request.url(), QByteArray()));
    QNetworkReply* reply = mNet.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    const QJsonObject list = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    // isCurrent is relative to the token used for the list, so it marks the login made just above.
    // All others are signed out: this program's, and those left by earlier calls.
    for (const QJsonValue& session : list.value("sessions").toArray())
        if (!session.toObject().value("isCurrent").toBool())
            call(QStringLiteral("/login_session/logout"), {{"sid", session.toObject().value("session_id")}},
                 token);
}

namespace {
/// The texts that the visible windows show, message boxes and error lines included.
QStringList shownTexts() {
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // The box may also hold its text in a label, so one text can appear twice. The callers
        // only search or print the list.
        if (auto* box = qobject_cast<QMessageBox*>(top))
            texts << box->text();
        for (QLabel* label : top->findChildren<QLabel*>())
            if (label->isVisibleTo(top) && !label->text().isEmpty())
                texts << label->text();
    }
    return texts;
}
} // namespace

// An empty `field` means that nothing is typed. An empty `request` means that no button is
// pressed, because the dialog makes its request on opening, as the device list does.
void TestAccountFlows::serviceGone_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("request");
    QTest::newRow("bind e-mail, code request") << "btnBindEmail"
                                               << "BindEmailDialog"
                                               << "edtEmail"
                                               << "btnSendCode";
    QTest::newRow("device list") << "btnDeviceManage"
                                 << "DeviceManageDialog"
                                 << ""
                                 << "";
    QTest::newRow("delete account, code request") << "btnDelete"
                                                  << "DeleteAccountDialog"
                                                  << ""
                                                  << "btnSendCode";
}

void TestAccountFlows::serviceGone() {
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    QFETCH(QString, request);
    // Must come before stop(), since nobody can sign in afterwards. The second and third rows rely
    // on the page having outlived the row before.
    if (!page())
        signInHere(mPhone);
    QVERIFY(page());
    mService.stop();
    // Counts through the dialog and the profile fetch, so a logout at either point fails the
    // comparison at the end.
    QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
    // A QByteArray, so that the steps hold their own copy of the name; openDialog takes a const
    // char*.
    const QByteArray className = dialog.toLatin1();
    auto seen = std::make_shared<QStringList>();
    Script script({
        [=] {
            QDialog* open = openDialog(className);
            if (!open || (!field.isEmpty() && !typeIn(open, field, QStringLiteral("gone@example.com"))))
                return false;
            return request.isEmpty() || press(open, request);
        },
        [=] {
            // The reason is shown, and the request can be made again.
            *seen = shownTexts();
            // The network error's own text is looked for in all visible windows, because some
            // dialogs show it in an error line and others in a message box.
            if (seen->filter(QStringLiteral("Connection refused")).isEmpty())
                return false;
            QDialog* open = openDialog(className);
            if (!request.isEmpty() && (!open || !shown<QPushButton>(open, request) ||
                                       !shown<QPushButton>(open, request)->isEnabled()))
                return false;
            // A message box may lie over the dialog and has to go first, or the nested loops would
            // not unwind and the click would not return.
            for (int i = 0; i < 5; ++i)
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            if (open)
                open->close();
            return true;
        },
    });
    QWidget* target = page()->findChild<QWidget*>(button);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(script.done() || script.failedStep() >= 0, 100000);
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed; shown: %2")
                                           .arg(script.failedStep())
                                           .arg(shownTexts().join(QStringLiteral(" | ")))));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // A service that is away ends no login: a profile fetch fails, and the page stays.
    TavTest::MessageLog log;
    TavAuth::Application::instance()->fetchUserInfo(false);
    QTRY_VERIFY(log.contains(QStringLiteral("Connection refused")));
    QCOMPARE(out.count(), 0);
    QVERIFY(page());
}

void TestAccountFlows::deviceListFromANonsenseReply() {
    QVERIFY(page());
    // Something else answers where the service was: a page that is no reply of the service.
    TavTest::ScriptedHttpServer other;
    QVERIFY(other.start());
    // The status is 200, so the request succeeds as HTTP and the failure can come only from the
    // content.
    other.script = [](const TavTest::ScriptedHttpServer::Request&) {
        return TavTest::ScriptedHttpServer::Answer{TavTest::ScriptedHttpServer::Action::Reply,
                                                   "<html>Service busy</html>", 200};
    };
    const QString endpoint = other.url().toString();
    // Registers the endpoint again, now with the scripted server's address, so the device list
    // asks there.
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    auto seen = std::make_shared<QStringList>();
    Script script({[=] {
        QDialog* open = openDialog("DeviceManageDialog");
        *seen = shownTexts();
        if (!open || seen->filter(QStringLiteral("Failed to load device list")).isEmpty())
            return false;
        open->close();
        return true;
    }});
    QTest::mouseClick(page()->findChild<QWidget*>("btnDeviceManage"), Qt::LeftButton);
    QVERIFY2(script.done(), qPrintable(seen->join(QStringLiteral(" | "))));
    // Shows that the message came after a request to this server. With the old endpoint the
    // stopped service could have led to a failed list too.
    QVERIFY(!other.requests.isEmpty());
}

void TestAccountFlows::loginEndedWithDialogOpen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuAction");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("typed");
    // dialog: the window that is open when the login ends; request: its button that then makes a
    // request, which learns that the login is gone (else a profile fetch does).
    QTest::addColumn<QString>("account");
    // How the bind button is let go: "left" on it, "right" on it, or "outside" it with the left button.
    QTest::addColumn<QString>("release");
    // Fills the columns in the order in which they were added, with an empty account, which stands
    // for the main one. The first row below is written out because it needs an account of its own.
    auto row = [](const char* name, const char* button, const char* menuAction, const char* dialog,
                  const char* request = "", const char* typed = "", const char* release = "left") {
        QTest::newRow(name) << button << menuAction << dialog << request << typed << QString() << release;
    };
    // No phone, and a phone must come first: a message box says so.
    QTest::newRow("bind WeChat, phone-first box open") << "btnBindWechat"
                                                       << ""
                                                       << "TavMsgBox"
                                                       << ""
                                                       << ""
                                                       << "box.user@example.com"
                                                       << "left";
    // The request here runs into the ended login itself. Rows without a request leave that to a
    // profile fetch behind the open window.
    row("bind e-mail", "btnBindEmail", "", "BindEmailDialog", "btnSendCode", "ended.user@example.com");
    row("bind e-mail, right button", "btnBindEmail", "", "BindEmailDialog", "", "", "right");
    // "QMenu" with no menu action leaves the menu open while the login ends, so the popup itself
    // has to be closed.
    row("change phone, menu open", "btnBindPhone", "", "QMenu");
    row("change phone, menu open, right button", "btnBindPhone", "", "QMenu", "", "", "right");
    row("change phone", "btnBindPhone", "Change Phone", "BindPhoneDialog", "btnSendCode");
    row("change phone, let go outside the button", "btnBindPhone", "Change Phone", "BindPhoneDialog", "", "",
        "outside");
    row("bind WeChat", "btnBindWechat", "", "BingWechatDialog");
    row("device list", "btnDeviceManage", "", "DeviceManageDialog", "btnDelete");
    row("reset password", "btnResetPassword", "", "ResetPasswordDialog");
    row("delete account", "btnDelete", "", "DeleteAccountDialog", "btnSendCode");
}

void TestAccountFlows::loginEndedWithDialogOpen() {
    QFETCH(QString, button);
    QFETCH(QString, menuAction);
    QFETCH(QString, dialog);
    QFETCH(QString, request);
    QFETCH(QString, typed);
    QFETCH(QString, account);
    QFETCH(QString, release);
    // A row with its own account signs the present one out first. The new account is registered
    // with mPassword, because endThisLoginFromService signs in by password.
    if (!account.isEmpty()) {
        if (page()) {
            QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
            TavAuth::Application::instance()->logout();
            QVERIFY(out.wait(10000));
        }
        signInHere(account, mPassword);
    } else if (!page()) {
        signInHere(mPhone);
    }
    if (account.isEmpty())
        account = mPhone;
    QVERIFY(page());
    // Created after the sign-out above, so that only the logout caused by the service is counted.
    QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
    const QByteArray className = dialog.toLatin1();
    QList<std::function<bool()>> steps;
    if (!menuAction.isEmpty())
        steps << menuStep(menuAction);
    // Once the window is open this step returns true in either case, so the login is ended just
    // once.
    steps << [=] {
        QWidget* open = className == "QMenu" ? QApplication::activePopupWidget() : openDialog(className);
        if (!open)
            return false;
        endThisLoginFromService(account);
        // When typing or pressing is not possible, the profile fetch below takes over, so some
        // request always meets the ended login.
        if (!request.isEmpty() && (typed.isEmpty() || typeIn(open, "edtEmail", typed)) &&
            press(open, request))
            return true;
        TavAuth::Application::instance()->fetchUserInfo(false);
        return true;
    };
    Script script(steps);
    // Becomes null when the page is destroyed, which proves below that the old page is deleted and
    // not merely hidden.
    QPointer<UserPageWidgetGlobal> oldPage = page();
    QWidget* target = page()->findChild<QWidget*>(button);
    QVERIFY(target);
    // The page, and the button with it, is deleted inside what the release opens.
    if (release == QLatin1String("right")) {
        QTest::mouseClick(target, Qt::RightButton);
    } else if (release == QLatin1String("outside")) {
        QTest::mousePress(target, Qt::LeftButton);
        // The point lies 20 pixels beyond the right edge, at half the height: for a button 120
        // wide and 32 high, at (140, 16).
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(target->width() + 20, target->height() / 2));
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(script.done() || script.failedStep() >= 0, "nothing opened", 100000);
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed").arg(script.failedStep())));
    // Exactly one logout, although the open dialog and the page may both learn that the login is
    // gone.
    QTRY_COMPARE_WITH_TIMEOUT(out.count(), 1, 15000);
    // Whatever was open is closed; the sign-in form is back.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(oldPage.isNull());
    QVERIFY(qobject_cast<LoginWidget*>(mWidget->currentWidget()));
    // No window may be left over from the ended login. Only the main window and a notification may
    // still be visible.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible() || top == &mWindow || top->inherits("TavNotificationWindow"),
                 top->metaObject()->className());
}

void TestAccountFlows::bindPhoneWithoutOne() {
    if (TavAuth::Application::instance()->isLogined()) {
        QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
        TavAuth::Application::instance()->logout();
        QVERIFY(out.wait(10000));
    }
    // Signs in by e-mail with no password, which gives an account with neither phone nor WeChat.
    signInHere(QStringLiteral("no.phone@example.com"));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindPhone")->text(), QStringLiteral("Bind Phone"));
    // Without a phone the account proves itself by its WeChat account, then binds the number.
    const QString wechat = QStringLiteral("wx-no-phone");
    // With the rule on, binding WeChat without a phone brings up the phone-first box, as the first
    // row of loginEndedWithDialogOpen_data shows.
    TavAuth::config().requirePhoneBinding = false;
    clickBind("btnBindWechat", QString(),
              QList<std::function<bool()>>{[=] {
                  QDialog* d = openDialog("BingWechatDialog");
                  return d && shown<QWidget>(d, "qrCode") && !scanAndConfirm(d, wechat).isEmpty();
              }} + closeSteps("BingWechatDialog",
                              "Your WeChat account has been successfully bound to this account."));
    const QString phone = QStringLiteral("13944445555");
    // The dialog first shows a QR code that must be confirmed by the WeChat identity bound above.
    // Only then does it ask for the new number, for which codeSteps waits.
    clickBind("btnBindPhone", QString(),
              QList<std::function<bool()>>{[=] {
                  QDialog* d = openDialog("BindPhoneDialog");
                  return d && shown<QWidget>(d, "qrCode") && !scanAndConfirm(d, wechat).isEmpty();
              }} + codeSteps("BindPhoneDialog", phone, "BindPhoneVeyNew", phone) +
                  closeSteps("BindPhoneDialog", "Successfully bound new phone number: " + phone));
    QCOMPARE(page()->findChild<QPushButton*>("btnBindPhone")->text(), phone);
}

void TestAccountFlows::deleteAccount_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("proof");
    QTest::newRow("by phone") << "13933334444"
                              << "phone";
    QTest::newRow("by e-mail") << "delete.me@example.com"
                               << "email";
    // Registered by e-mail, with WeChat bound during the test, since a WeChat proof needs a bound
    // identity.
    QTest::newRow("by WeChat") << "wechat.proof@example.com"
                               << "wechat";
}

void TestAccountFlows::deleteAccount() {
    QFETCH(QString, account);
    QFETCH(QString, proof);
    // Each row deletes its own account, so the login of the test before, or of a row that failed,
    // has to end first.
    if (TavAuth::Application::instance()->isLogined()) {
        QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
        TavAuth::Application::instance()->logout();
        QVERIFY(out.wait(10000));
    }
    signInHere(account);
    // The identity is "wx-" + proof, that is "wx-wechat", both here and at the deletion below,
    // where the same one must confirm.
    if (proof == "wechat") {
        TavAuth::config().requirePhoneBinding = false;
        clickBind("btnBindWechat", QString(),
                  QList<std::function<bool()>>{[=] {
                      QDialog* d = openDialog("BingWechatDialog");
                      return d && shown<QWidget>(d, "qrCode") && !scanAndConfirm(d, "wx-" + proof).isEmpty();
                  }} + closeSteps("BingWechatDialog",
                                  "Your WeChat account has been successfully bound to this account."));
    }
    QList<std::function<bool()>> steps;
    if (proof == "wechat") {
        steps << [=] {
            QDialog* d = openDialog("DeleteAccountDialog");
            return d && shown<QWidget>(d, "qrCode") && !scanAndConfirm(d, "wx-" + proof).isEmpty();
        };
    } else {
        // For the e-mail row the address is typed into the dialog; for the phone row nothing is
        // typed.
        steps << codeSteps("DeleteAccountDialog", account, "DeleteAccount",
                           proof == "email" ? account : QString());
    }
    // Deletion cannot be pressed before the proof is accepted, so the step is tried until the
    // button is shown and enabled.
    steps << [] { return press(openDialog("DeleteAccountDialog"), "deleteButton"); };
    Script script(steps);
    QSignalSpy out(TavAuth::Application::instance(), &TavAuth::Application::sigUserLogout);
    click(page()->findChild<QPushButton*>("btnDelete"));
    QVERIFY2(script.done(), qPrintable(QStringLiteral("step %1 did not succeed").arg(script.failedStep())));
    // Compared without waiting: the logout must have been signalled by the time the click returns
    // from the dialog.
    QCOMPARE(out.count(), 1);
    QVERIFY(!TavAuth::Application::instance()->isLogined());
    QTRY_VERIFY(qobject_cast<LoginWidget*>(mWidget->currentWidget()));
    // The account is gone: the address may be registered again.
    const QJsonObject again =
        call(QStringLiteral("/login/code/send"), {{"account", account}, {"isregister", true}});
    QVERIFY2(again.contains("session_id"), QJsonDocument(again).toJson().constData());
}

QTEST_MAIN(TestAccountFlows)
#include "tst_account_flows.moc"
