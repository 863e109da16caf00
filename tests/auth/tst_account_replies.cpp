// The account widgets and dialogs against a scripted service: for each request, each kind of
// reply gives the right text (plain, whatever the service wrote), brings the right buttons back
// and fires the right signals. Also the choice of dialog for a binding row, the device list's
// order and texts, and how a deletion reply is read.

#include "auth/TavAuth.h"
#include "auth/account/AccountDialogs.h"
#include "auth/account/BindButton.h"
#include "auth/account/BindStatusWidget.h"
#include "auth/account/CodeVerifyWidget.h"
#include "auth/account/DeleteAccountDialog.h"
#include "auth/account/DeviceManageDialog.h"
#include "auth/account/UserPageWidgetGlobal.h"
#include "auth/account/VerifyWechatWidget.h"
#include "auth/common/LoadingIndicator.h"
#include "auth/session/Application.h"
#include "auth/session/AuthConfig.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/ScriptedService.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace AuthTest;
using Reply = ScriptedService::Reply;

// Runs the account widgets against a local ScriptedService and checks what they show, emit and
// send. Before a row, init starts a new service, points API_ENDPOINT at it, signs a test user in
// and starts a ModalCatcher; cleanup takes these down with the widget first and the service last.
// A test scripts a reply for a path, opens the widget, clicks or fires a page's signal, waits for
// the outcome, and then reads the recorded request bodies. The reply has to be scripted before the
// click that sends the request. This declaration lets a Reply travel in a QVariant, which the data
// tables and QFETCH need.
Q_DECLARE_METATYPE(ScriptedService::Reply)

namespace {

// The phone that init signs in with. The old-phone widget is never given a number by the tests, so
// finding this one in its request shows that it took it from the profile.
const char kPhone[] = "13800000001";
const char kNewPhone[] = "13900000002";
const char kEmail[] = "old@example.com";
/// What a service might write where a plain text belongs.
const char kMarkup[] = "<b>Locked</b> <a href='x'>now</a>";
// The text expected for an unanswered request in stalledRequestsTimeOut, alone or behind a prefix
// such as "Failed to load device list: ".
const char kTimeout[] = "Request timeout";
/// The service's word that this login has ended, and what the user is told.
const char kEndedState[] = "SessionLoginState.Logout";
// Also works as a switch: several tests expect the login to be gone exactly when the row's
// expected message equals this text.
const char kEnded[] = "Your account has been logged out.";

// Reads the shared Application singleton, so it tells whether a reply ended the login behind the
// widget's back. Init signs in afresh for the next row.
bool signedIn() {
    return TavAuth::Application::instance()->isLogined();
}

// Only the phone varies; e-mail and WeChat are bound in each profile built here. A test that needs
// another state changes the returned object, as deletionProof does with "wechat".
QJsonObject profile(const QString& phone) {
    return {{"userId", "u-1"},
            {"nickName", "Tester"},
            {"phone", phone},
            {"email", kEmail},
            {"wechat", "wx-user"}};
}

// Wraps a profile in the shape that onReceiveLoginInfo takes. The expiry times lie far ahead so
// that the tokens do not run out while the tests run.
QJsonObject loginInfo(const QJsonObject& user) {
    return {{"token", QJsonObject{{"access", "access-u-1"},
                                  {"accessExpiresAt", "2099-01-01T00:00:00.000Z"},
                                  {"refresh", "refresh-u-1"},
                                  {"refreshExpiresAt", "2099-01-01T00:00:00.000Z"}}},
            {"userInfo", user}};
}

/// Notes and closes the message boxes and menus that open in modal loops of their own.
class ModalCatcher : public QObject {
public:
    // One noted message box. `plain` is true only if a text label was found and its format is
    // Qt::PlainText; a box without that label gives an empty text and false.
    struct Box {
        QString title;
        QString text;
        bool plain;
    };
    // Filled in the order in which the boxes were seen. The list only grows, so its size at a
    // given moment also tells whether a box came before a signal.
    QList<Box> boxes;
    // The text of the first action of each menu, noted just before that action is clicked.
    QStringList menus;
    /// When set, any other dialog that opens is noted by class and closed.
    bool closeDialogs = false;
    // Class names taken from the meta-object, such as "ChangeEmailDialog", so a test can compare
    // them with the name that BindButton::dialogFor returns.
    QStringList dialogs;

    // A modal box or menu holds up the test code that caused it, but its nested event loop still
    // delivers timer events. The 20 ms timer therefore reaches the window from inside that loop
    // and closes it, which lets the blocked call return.
    ModalCatcher() {
        connect(&mTimer, &QTimer::timeout, this, &ModalCatcher::tick);
        mTimer.start(20);
    }

private:
    // Handles an open menu first and returns, so a dialog which the menu's action opens is left
    // for a later tick. Without a menu it goes through the visible top-level windows and may close
    // more than one in the same tick.
    void tick() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // A menu without actions is closed here because first() on an empty list is not
            // allowed, and an open menu would keep its loop running.
            if (menu->actions().isEmpty()) {
                menu->close();
                return;
            }
            QAction* first = menu->actions().first();
            menus << first->text();
            // The click goes to the middle of the action's rectangle, so the action fires as it
            // would for a user. The text is stored before it, as the click may close the menu.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Windows that were closed but not yet destroyed are still in the list; skipping
            // hidden ones keeps a box from being noted twice.
            if (!top->isVisible())
                continue;
            QLabel* text = nullptr;
            QString title;
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                title = box->windowTitle();
                // The object name is the one Qt gives the text label inside a QMessageBox. Reading
                // the label gives both the text and the format it is drawn in.
                text = box->findChild<QLabel*>("qt_msgbox_label");
            } else if (top->inherits("TavMsgBox")) {
                // The application's own box is recognised by class name and read through its named
                // labels. If a label is missing, the title or text is noted as empty and no null
                // pointer is followed.
                QLabel* label = top->findChild<QLabel*>("lblTitle");
                title = label ? label->text() : QString();
                text = top->findChild<QLabel*>("lblText");
            } else {
                // Off by default, because the dialog under test is itself a visible top-level
                // QDialog and would be closed within 20 ms. Tests turn it on when the window they
                // opened is a plain widget and the dialog is what the click should bring.
                if (closeDialogs && qobject_cast<QDialog*>(top)) {
                    dialogs << top->metaObject()->className();
                    // Result 0 is QDialog::Rejected, so the code that opened the dialog sees a
                    // user who backed out.
                    static_cast<QDialog*>(top)->done(0);
                }
                continue;
            }
            // The box is noted before it is closed, since the caller goes on once its loop ends
            // and may delete the box.
            boxes << Box{title, text ? text->text() : QString(), text && text->textFormat() == Qt::PlainText};
            // Hides the box and ends its modal loop with result 0. As it is no longer visible, the
            // next tick passes over it.
            static_cast<QDialog*>(top)->done(0);
        }
    }
    QTimer mTimer;
};

// Builds the widget for a kind and fills in its account field, so that "Get Code" has an address
// or number to send to. The caller takes ownership, through open() or through `keep` in the
// time-out test. A kind other than "email" and "old phone" gives the new-phone widget.
CodeVerifyWidget* codeWidget(const QString& kind) {
    if (kind == "email") {
        auto* widget = new VerifyEmailWidget;
        typeInto(widget->findChild<QLineEdit*>("edtEmail"), "new@example.com");
        return widget;
    }
    // Nothing is typed for this kind: the request is expected to carry the phone of the signed-in
    // profile.
    if (kind == "old phone")
        return new VerifyOldPhoneWidget;
    auto* widget = new VerifyNewPhoneWidget;
    typeInto(widget->findChild<QLineEdit*>("edtNewPhone"), kNewPhone);
    return widget;
}

// The verifyFor value each kind must send with both the send and the check request. As in
// codeWidget, an unknown kind counts as the new phone.
QString purposeOf(const QString& kind) {
    return kind == "email" ? "BindEmailVey" : kind == "old phone" ? "BindPhoneVeyOld" : "BindPhoneVeyNew";
}

// The button that submits the code has one of two object names depending on the widget, so the
// second is tried when the first is not found. The result is null if neither exists, and the
// callers use it without a check.
QPushButton* verifyButton(QWidget* widget) {
    QPushButton* button = widget->findChild<QPushButton*>("btnVerify");
    return button ? button : widget->findChild<QPushButton*>("btnBind");
}

// Turns the class name from a data row into a dialog that the caller owns. A name not listed here
// falls through to BindPhoneDialog, so a misspelt row would test the wrong dialog.
AccountBindDialog* bindDialog(const QString& name) {
    if (name == "BindEmailDialog")
        return new BindEmailDialog;
    if (name == "BingWechatDialog")
        return new BingWechatDialog;
    if (name == "ChangeEmailDialog")
        return new ChangeEmailDialog;
    if (name == "UnBindEmailDialog")
        return new UnBindEmailDialog;
    if (name == "UnBingWechatDialog")
        return new UnBingWechatDialog;
    return new BindPhoneDialog;
}

/// The widget's own request has ended (answered or not) and its object is gone.
bool noRequestOf(QObject* owner) {
    // Reply objects live below the widget that made the request, and findChildren searches the
    // whole subtree. Tests wait for this before they check that something did not happen;
    // otherwise the check could pass simply because the reply was still on its way.
    return owner->findChildren<TavNetworkReply*>().isEmpty();
}

/// The spinner has no meta-object of its own, so it is found by its C++ type.
LoadingIndicator* spinnerOf(QWidget* widget) {
    // Returns the first match or null. Null means that the spinner was destroyed; one that is only
    // hidden is still found, and deviceListReplies relies on that.
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (auto* spinner = dynamic_cast<LoadingIndicator*>(child))
            return spinner;
    return nullptr;
}

// Found by its settings, as a single-shot timer of 1000 ms, and not by name. The callers use the
// result directly, so a new polling interval in the widget has to be followed here, or they would
// work on a null pointer.
QTimer* pollTimer(QWidget* widget) {
    for (QTimer* timer : widget->findChildren<QTimer*>())
        if (timer->isSingleShot() && timer->interval() == 1000)
            return timer;
    return nullptr;
}

// Builds one element of the "sessions" list as the service sends it. updateAt is a QJsonValue so
// that a row can give an ISO text, a number of milliseconds or a text that is no time at all.
QJsonObject session(const QString& id, const QString& os, int major, int minor, int patch,
                    const QString& host, const QJsonValue& updateAt, bool current) {
    return {{"session_id", id},
            {"updateAt", updateAt},
            {"isCurrent", current},
            {"osinfo", QJsonObject{{"os_type", os},
                                   {"os_ver_major", major},
                                   {"os_ver_minor", minor},
                                   {"os_ver_patch", patch},
                                   {"host_name", host}}}};
}

// Local time some seconds ago. It is worked out when the data table is built, a little before the
// row runs, so the ages stay clear of the next limit: 50 seconds leaves ten before "Just now"
// turns into "1 minutes ago".
QString agoIso(qint64 seconds) {
    return QDateTime::currentDateTime().addSecs(-seconds).toString(Qt::ISODateWithMs);
}

/// The rows of the device list, top to bottom.
QStringList rowIds(QWidget* dialog) {
    // Walks the layout because the layout's order is what the user sees, while findChildren gives
    // the order of the object tree. Spacers and other widgets fail the cast and are left out.
    QStringList ids;
    QLayout* rows = dialog->findChild<QWidget*>("deviceRows")->layout();
    for (int i = 0; i < rows->count(); ++i)
        if (auto* item = qobject_cast<DeviceItem*>(rows->itemAt(i)->widget()))
            ids << item->sessionId();
    return ids;
}

} // namespace

// QtTest calls the private slots by name: initTestCase once, init and cleanup around each data
// row, and a slot ending in _data to fill the table for the test of the same name. A test and its
// table must therefore be renamed together.
class TestAccountReplies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void codeSendReplies_data();
    void codeSendReplies();
    void codeVerifyReplies_data();
    void codeVerifyReplies();
    void newPhoneBindReplies_data();
    void newPhoneBindReplies();
    void wechatCodeReplies_data();
    void wechatCodeReplies();
    void wechatCheckReplies_data();
    void wechatCheckReplies();
    void finalRequestReplies_data();
    void finalRequestReplies();
    void pageSignals_data();
    void pageSignals();

    void dialogChoice_data();
    void dialogChoice();
    void releaseOnTheButton_data();
    void releaseOnTheButton();
    void emailButtonWithoutItsFlag();

    void deviceListReplies_data();
    void deviceListReplies();
    void deviceSignOutReplies_data();
    void deviceSignOutReplies();
    void deviceRowTexts_data();
    void deviceRowTexts();
    void relativeTimes_data();
    void relativeTimes();
    void deviceListOrder();

    void deletionProof_data();
    void deletionProof();
    void deletionOutcomes_data();
    void deletionOutcomes();
    void deletionReplies_data();
    void deletionReplies();
    void profileFetchReplies_data();
    void profileFetchReplies();

    void stalledRequestsTimeOut();

private:
    // Takes ownership in mWidget, which destroys the widget opened before, then shows the new one
    // and returns it under its own type. It only warns when the window does not appear, since
    // QVERIFY cannot be used in a function that returns a value.
    template <typename T> T* open(T* widget) {
        mWidget.reset(widget);
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget))
            qWarning() << "The widget did not appear";
        return widget;
    }
    void signIn(const QString& phone);
    // Brings the widget to the point where a code can be checked; the result is false if the
    // session id has not arrived in time.
    bool sendCode(CodeVerifyWidget* widget);

    // Replaced for each row, so recorded requests and scripted replies do not carry over. It has
    // to outlive the widget, and cleanup sees to that.
    std::unique_ptr<ScriptedService> mService;
    // The one widget under test. The test functions keep plain pointers to it, which are valid
    // until the next open() or cleanup.
    std::unique_ptr<QWidget> mWidget;
    std::unique_ptr<ModalCatcher> mModals;
};

// Done once, as this sets up process-wide singletons. The login data goes to a folder below the
// system's temporary path and so stays apart from the data of a real user.
void TestAccountReplies::initTestCase() {
    TavAuth::AuthConfig config;
    config.loginDataDir = QDir::tempPath() + QStringLiteral("/tst_account_replies");
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
}

// Gives each row the same start: a service without history, the default rules, a signed-in user
// and an empty catcher.
void TestAccountReplies::init() {
    mService.reset(new ScriptedService);
    const QString endpoint = mService->endpoint();
    // The callback stays with the TavNetwork singleton after this function returns, so the
    // endpoint is captured by value. It is registered for each row because each row has a new
    // service with its own endpoint.
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    // Some tests change this setting and the account flags, and both are global, so they are put
    // back here before each row and not left to the test that changed them.
    TavAuth::config().requirePhoneBinding = false;
    TavAuth::config().accountFlags = 0x3e;
    // Comes before a test builds its widgets, since these take the phone, the nickname and the
    // bound values from the signed-in profile.
    signIn(kPhone);
    mModals.reset(new ModalCatcher);
}

// The order matters. The widget goes first, while the service it may still be talking to exists
// and the catcher can still close a box. The login is cleared once no widget is left to react to
// it, and the service goes last.
void TestAccountReplies::cleanup() {
    mWidget.reset();
    settle();
    mModals.reset();
    TavAuth::Application::instance()->clearLoginInfo();
    mService.reset();
}

// QVERIFY leaves only this helper when it fails, so the calling function goes on, but the failure
// is still recorded.
void TestAccountReplies::signIn(const QString& phone) {
    QVERIFY(TavAuth::Application::instance()->onReceiveLoginInfo(loginInfo(profile(phone))));
}

// Replaces the script of "/verify/send" with a good reply, clicks and waits until the widget has
// stored the session id. Without that id the widget refuses to check a code and sends no request.
bool TestAccountReplies::sendCode(CodeVerifyWidget* widget) {
    mService->script("/verify/send", Reply::json({{"session_id", "code-session"}}));
    click(widget->findChild<QPushButton*>("btnSendCode"));
    return QTest::qWaitFor([widget] { return widget->sessionId() == "code-session"; });
}

// --- Code proofs ---------------------------------------------------------------------------

void TestAccountReplies::codeSendReplies_data() {
    // Ten replies for each of three kinds, 30 rows in all. The message column also decides which
    // half of the test runs.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message"); // empty: the code was sent and the countdown runs

    const QString failed = "Failed to send verification code";
    // The second text of each pair is what state 7 means for that kind. The old phone has no text
    // of its own there and shows the general failure.
    const QList<QPair<QString, QString>> kinds = {
        {"email", "Account already registered"},
        {"old phone", failed},
        {"new phone", "This phone number is already bound to another account"}};
    for (const auto& kind : kinds) {
        // Starts a row named like "email: sent", fills in the first column and returns the row's
        // address, so that `*row("sent") << ...` adds the other columns. The table owns the row,
        // so the pointer stays good.
        const auto row = [&kind](const char* name) {
            return &(QTest::newRow(qPrintable(kind.first + ": " + name)) << kind.first);
        };
        *row("sent") << Reply::json({{"session_id", "code-session"}}) << "";
        // A session id that is no text counts as none; the countdown runs all the same.
        *row("session id a number") << Reply::json({{"session_id", 42}}) << "";
        *row("state 6") << Reply::json({{"state", 6}}) << "Sending too frequently. Please try again later.";
        *row("state 7") << Reply::json({{"state", 7}}) << kind.second;
        *row("state beats session") << Reply::json({{"state", 1}, {"session_id", "code-session"}}) << failed;
        *row("object without state or session") << Reply::json({{"expireTimeS", 60}}) << failed;
        *row("noise") << Reply::raw("<html>502 Bad Gateway</html>") << failed;
        *row("cut reply") << Reply::raw("{\"session_id\": \"code-ses") << failed;
        *row("service error") << Reply::json({{"error", kMarkup}}) << kMarkup;
        *row("login ended") << Reply::json({{"error", kEndedState}}) << kEnded;
    }
}

// Follows one click on "Get Code" from the busy state to the reply, then checks what was sent. A
// row with an empty message expects the countdown; the others expect an error line and a button
// that can be used again.
void TestAccountReplies::codeSendReplies() {
    QFETCH(QString, kind);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    CodeVerifyWidget* widget = open(codeWidget(kind));
    mService->script("/verify/send", reply);
    QPushButton* send = widget->findChild<QPushButton*>("btnSendCode");
    QLabel* error = widget->findChild<QLabel*>("lblError");
    QVERIFY(send->isEnabled());
    click(send);
    // Checked right after the click and before waiting for the reply: the button must be locked at
    // once, so that a second click cannot send a second code.
    QCOMPARE(send->text(), QString("Sending..."));
    QVERIFY(!send->isEnabled());

    if (message.isEmpty()) {
        // The first countdown text differs between the widgets: the new-phone one shows "Resend
        // (60s)", the other two "Resend (59)".
        QTRY_COMPARE(send->text(), QString(kind == "new phone" ? "Resend (60s)" : "Resend (59)"));
        QVERIFY(!send->isEnabled());
        QVERIFY(error->isHidden());
        // True for the "sent" row and false for the row whose session id is the number 42. In that
        // second case the countdown runs, yet sessionId() is empty and the next click on verify
        // must say that a code is needed first.
        const bool textId = reply.body.contains("code-session");
        QCOMPARE(widget->sessionId(), QString(textId ? "code-session" : ""));
        typeInto(widget->findChild<QLineEdit*>("edtVerifyCode"), "123456");
        click(verifyButton(widget));
        QCOMPARE(error->isVisible(), !textId);
        if (!textId)
            QCOMPARE(error->text(), QString("Please get verification code first"));
    } else {
        // After a refusal there is no countdown: the button is back at "Get Code" straight away.
        // The session id stays empty even in the row where the service sent one together with
        // state 1.
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), message);
        // With automatic format detection Qt would draw kMarkup as bold text with a link; plain
        // text shows the tags as the service wrote them.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(send->text(), QString("Get Code"));
        QVERIFY(send->isEnabled());
        QCOMPARE(widget->sessionId(), QString());
    }
    // Only the reply that says the login has ended may sign the user out; other errors leave the
    // login alone.
    QCOMPARE(signedIn(), message != kEnded);
    // value(0) gives an empty object when no request arrived, so the comparisons below fail with a
    // message where an index would be out of range.
    const QJsonObject body = mService->bodiesOf("/verify/send").value(0);
    QCOMPARE(body.value("verifyFor").toString(), purposeOf(kind));
    QCOMPARE(body.value("verifyType").toString(), QString(kind == "email" ? "Email" : "Phone"));
    // Each kind takes its account from a different place: the typed address, the profile's phone,
    // or the typed new number.
    QCOMPARE(body.value("account").toString(), QString(kind == "email"       ? "new@example.com"
                                                       : kind == "old phone" ? kPhone
                                                                             : kNewPhone));
}

// The new phone has eight rows and the other two kinds nine each, because a state 2 there does not
// complete the widget but starts a second request.
void TestAccountReplies::codeVerifyReplies_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message"); // empty: verificationCompleted

    for (const QString& kind : {QString("email"), QString("old phone"), QString("new phone")}) {
        const bool email = kind == "email";
        const bool newPhone = kind == "new phone";
        // A reply without a readable state is "Network error" for the e-mail and the old phone,
        // but "Verification failed" for the new phone.
        const QString noState = newPhone ? "Verification failed" : "Network error";
        const auto row = [&kind](const char* name) {
            return &(QTest::newRow(qPrintable(kind + ": " + name)) << kind);
        };
        if (!newPhone) // the new phone goes on to its binding step, below
            *row("state 2") << Reply::json({{"state", 2}}) << "";
        *row("state 3") << Reply::json({{"state", 3}}) << "Session timeout";
        *row("state 4") << Reply::json({{"state", 4}}) << "Verification failed";
        *row("state 7") << Reply::json({{"state", 7}})
                        << (email ? "Account already registered" : "Verification failed");
        *row("state 9") << Reply::json({{"state", 9}}) << "Verification failed";
        *row("object without state") << Reply::json({{"result", "ok"}}) << noState;
        *row("noise") << Reply::raw("not json at all") << noState;
        *row("cut reply") << Reply::raw("{\"state\": 2") << noState;
        *row("service error") << Reply::json({{"error", kMarkup}}) << kMarkup;
    }
}

// Checks the second half of a code proof: the code is sent already, and only the reply to the
// check varies.
void TestAccountReplies::codeVerifyReplies() {
    QFETCH(QString, kind);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    CodeVerifyWidget* widget = open(codeWidget(kind));
    // Needed first, because without a stored session id the click below would end at the widget's
    // own message.
    QVERIFY(sendCode(widget));
    mService->script("/verify/verifyCode", reply);
    typeInto(widget->findChild<QLineEdit*>("edtVerifyCode"), "123456");
    QSignalSpy completed(widget, &CodeVerifyWidget::verificationCompleted);
    QSignalSpy failed(widget, &CodeVerifyWidget::verificationFailed);
    QPushButton* verify = verifyButton(widget);
    QLabel* error = widget->findChild<QLabel*>("lblError");
    click(verify);
    QCOMPARE(verify->text(), QString("Verifying..."));
    QVERIFY(!verify->isEnabled());

    if (message.isEmpty()) {
        QTRY_COMPARE(completed.count(), 1);
        // The signal carries the id received when the code was sent. The reply to the check holds
        // only a state, so the id cannot have come from there.
        QCOMPARE(completed.first().first().toString(), QString("code-session"));
        QVERIFY(error->isHidden());
    } else {
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->text(), message);
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(completed.count(), 0);
    }
    // Holds for the failing rows too: a refused code is reported in the error line, where the user
    // can try again, and verificationFailed stays silent.
    QCOMPARE(failed.count(), 0);
    // The button returns to its text and can be used again however the check ended.
    QCOMPARE(verify->text(), QString("Verify"));
    QVERIFY(verify->isEnabled());
    const QJsonObject body = mService->bodiesOf("/verify/verifyCode").value(0);
    QCOMPARE(body.value("verifyCode").toString(), QString("123456"));
    QCOMPARE(body.value("sessionID").toString(), QString("code-session"));
    QCOMPARE(body.value("verifyFor").toString(), purposeOf(kind));
    // No binding request may follow. For the new phone this shows that a check which did not give
    // state 2 stops before "/bind/phone".
    QCOMPARE(mService->bodiesOf("/bind/phone").size(), 0);
}

// Here the code is accepted in each row and only the reply to the binding request varies. State 2
// alone counts as bound; state 5, noise or a cut reply give the general text, while a service
// error keeps its own.
void TestAccountReplies::newPhoneBindReplies_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("failure"); // empty: verificationCompleted

    QTest::newRow("bound") << Reply::json({{"state", 2}}) << "";
    QTest::newRow("state 5") << Reply::json({{"state", 5}}) << "Phone binding failed";
    QTest::newRow("object without state") << Reply::json({{"result", "ok"}}) << "Phone binding failed";
    QTest::newRow("noise") << Reply::raw("<html>oops</html>") << "Phone binding failed";
    QTest::newRow("cut reply") << Reply::raw("{\"state\":") << "Phone binding failed";
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << kMarkup;
}

// The new-phone widget makes two requests for one click, the code check and then the binding. The
// test covers the second and the signal that reports it.
void TestAccountReplies::newPhoneBindReplies() {
    QFETCH(Reply, reply);
    QFETCH(QString, failure);
    auto* widget = static_cast<VerifyNewPhoneWidget*>(open(codeWidget("new phone")));
    // The id of the old phone's proof has to be set before the click; it is sent as
    // verifySessionOld beside the new phone's own id.
    widget->setOldSessionId("old-session");
    QVERIFY(sendCode(widget));
    mService->script("/verify/verifyCode", Reply::json({{"state", 2}}));
    mService->script("/bind/phone", reply);
    typeInto(widget->findChild<QLineEdit*>("edtVerifyCode"), "123456");
    QSignalSpy completed(widget, &CodeVerifyWidget::verificationCompleted);
    QSignalSpy failed(widget, &CodeVerifyWidget::verificationFailed);
    QPushButton* bind = verifyButton(widget);
    click(bind);

    // Waits for whichever signal comes, so that a wrong outcome fails in the checks below at once
    // and does not run into a time-out.
    QTRY_COMPARE(completed.count() + failed.count(), 1);
    if (failure.isEmpty()) {
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toString(), QString("code-session"));
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), failure);
    }
    QCOMPARE(bind->text(), QString("Verify"));
    QVERIFY(bind->isEnabled());
    // The binding step reports through the signal alone.
    QVERIFY(widget->findChild<QLabel*>("lblError")->isHidden());
    // The two ids must not change places: the old one comes from setOldSessionId and the new one
    // from the widget's own code request.
    const QJsonObject body = mService->bodiesOf("/bind/phone").value(0);
    QCOMPARE(body.value("verifySessionOld").toString(), QString("old-session"));
    QCOMPARE(body.value("verifySessionNew").toString(), QString("code-session"));
}

// --- WeChat proof --------------------------------------------------------------------------

void TestAccountReplies::wechatCodeReplies_data() {
    // The QR code and the session id are needed together; a reply with only one of them counts as
    // no code.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("failure"); // empty: the QR code is shown and polled

    const QString failed = "Failed to get QR code";
    QTest::newRow("code and session")
        << Reply::json({{"qrcode", "https://example.com/qr"}, {"session_id", "wx-s"}}) << "";
    QTest::newRow("code without session") << Reply::json({{"qrcode", "https://example.com/qr"}}) << failed;
    QTest::newRow("session without code") << Reply::json({{"session_id", "wx-s"}}) << failed;
    QTest::newRow("noise") << Reply::raw("<html>502</html>") << failed;
    QTest::newRow("cut reply") << Reply::raw("{\"qrcode\": \"https://exa") << failed;
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << kMarkup;
}

// Covers the first request of the WeChat proof. Polling is left without an answer, so a good reply
// leads to one check request and the widget then stands still to be looked at.
void TestAccountReplies::wechatCodeReplies() {
    QFETCH(Reply, reply);
    QFETCH(QString, failure);
    mService->script("/verify/wx/new", reply);
    mService->script("/verify/wx/check", Reply::stall());
    auto* widget = new VerifyWechatWidget;
    // The purpose is set and the spy attached before the widget is shown, so the request carries
    // the purpose and an early failure is not missed.
    widget->setVerifyFor("BindWxVey");
    QSignalSpy failed(widget, &VerifyWechatWidget::verificationFailed);
    open(widget);

    // The label is looked up by its text and must be visible as well, since a label that holds the
    // text but is hidden tells the user nothing.
    const auto failureLabel = [widget] {
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->text() == "Failed to get QR code. Please try again." && label->isVisible())
                return true;
        return false;
    };
    if (failure.isEmpty()) {
        // A check request can only follow once the code and the session id were accepted, so
        // waiting for it covers the reading of the reply as well as the start of polling.
        QTRY_COMPARE(mService->bodiesOf("/verify/wx/check").size(), 1);
        QVERIFY(shown<QWidget>(widget, "qrCode"));
        QCOMPARE(shown<QLabel>(widget, "lblScanStatus")->text(), QString("Scan the QR code with WeChat"));
        const QJsonObject check = mService->bodiesOf("/verify/wx/check").value(0);
        QCOMPARE(check.value("sessionID").toString(), QString("wx-s"));
        QCOMPARE(check.value("verifyFor").toString(), QString("BindWxVey"));
        QCOMPARE(failed.count(), 0);
    } else {
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), failure);
        QTRY_VERIFY(noRequestOf(widget));
        // Checked after the request object is gone. With no request running and the timer stopped,
        // nothing is left that could start a check.
        QVERIFY(!pollTimer(widget)->isActive());
        QVERIFY(!shown<QWidget>(widget, "qrCode"));
        // A refused code says so in the widget; a failed request leaves the spinner turning.
        const bool refused = failure != kMarkup;
        QCOMPARE(failureLabel(), refused);
        // A refused code destroys the spinner, so spinnerOf gives null. In the "service error" row
        // it must still be there.
        QTRY_COMPARE(spinnerOf(widget) == nullptr, refused);
    }
    QCOMPARE(mService->bodiesOf("/verify/wx/new").value(0).value("verifyFor").toString(),
             QString("BindWxVey"));
}

void TestAccountReplies::wechatCheckReplies_data() {
    // The outcome is a word that picks the checks below. Noise, a cut reply, a missing state and
    // state 5 all give "stops": polling ends without a signal and without a box.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("outcome"); // "polls", "confirm", "completed", "mismatch", "stops", "error"

    QTest::newRow("state 0: waiting") << Reply::json({{"state", 0}}) << "polls";
    QTest::newRow("state 1: scanned") << Reply::json({{"state", 1}}) << "confirm";
    QTest::newRow("state 2: confirmed") << Reply::json({{"state", 2}}) << "completed";
    QTest::newRow("state 17: other account") << Reply::json({{"state", 17}}) << "mismatch";
    QTest::newRow("state 5") << Reply::json({{"state", 5}}) << "stops";
    QTest::newRow("object without state") << Reply::json({{"result", "ok"}}) << "stops";
    QTest::newRow("noise") << Reply::raw("<html>502</html>") << "stops";
    QTest::newRow("cut reply") << Reply::raw("{\"state\": 0") << "stops";
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << "error";
}

// Covers the polling: which replies keep it going, which end it, and what is reported when it
// ends.
void TestAccountReplies::wechatCheckReplies() {
    QFETCH(Reply, reply);
    QFETCH(QString, outcome);
    mService->script("/verify/wx/new",
                     Reply::json({{"qrcode", "https://example.com/qr"}, {"session_id", "wx-s"}}));
    mService->script("/verify/wx/check", reply);
    auto* widget = new VerifyWechatWidget;
    QSignalSpy completed(widget, &VerifyWechatWidget::verificationCompleted);
    QSignalSpy failed(widget, &VerifyWechatWidget::verificationFailed);
    // Stays at -1 if the signal never comes, which cannot be mistaken for a count.
    int boxesBeforeFailure = -1;
    // Takes the number of boxes at the very moment of the signal. A 1 proves that the box had been
    // shown and closed before verificationFailed went out; a 0 would mean the signal came first.
    connect(widget, &VerifyWechatWidget::verificationFailed, this,
            [this, &boxesBeforeFailure] { boxesBeforeFailure = mModals->boxes.size(); });
    open(widget);
    QTRY_COMPARE(mService->bodiesOf("/verify/wx/check").size(), 1);

    if (outcome == "polls" || outcome == "confirm") {
        // Polling goes on, one check after another.
        QTRY_COMPARE(mService->bodiesOf("/verify/wx/check").size(), 2);
        // The status line must fit the last state read: state 1 asks the user to confirm, while
        // state 0 leaves the first text in place.
        QCOMPARE(shown<QLabel>(widget, "lblScanStatus")->text(),
                 QString(outcome == "confirm" ? "Please confirm in WeChat" : "Scan the QR code with WeChat"));
        // Neither waiting nor scanned is an end, so no signal may have gone out after the first
        // answer.
        QCOMPARE(completed.count() + failed.count(), 0);
        return;
    }
    // From here on the reply has to end the polling, so the request is waited out before the
    // checks that nothing more happened.
    QTRY_VERIFY(noRequestOf(widget));
    if (outcome == "completed") {
        QTRY_COMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toString(), QString("wx-s"));
    } else if (outcome == "mismatch") {
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QString("WeChat account does not match"));
        QCOMPARE(mModals->boxes.size(), 1);
        QCOMPARE(boxesBeforeFailure, 1); // the box first, then the signal
        QCOMPARE(mModals->boxes.first().title, QString("Verification Failed"));
        QCOMPARE(mModals->boxes.first().text, QString("WeChat account does not match this account"));
    } else if (outcome == "error") {
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), QString(kMarkup));
    }
    // These checks hold for each ending. For "stops" they are the whole test: the timer is off,
    // there are no signals and no box, and there was a single check request.
    QVERIFY(!pollTimer(widget)->isActive());
    QCOMPARE(completed.count(), outcome == "completed" ? 1 : 0);
    QCOMPARE(failed.count(), outcome == "mismatch" || outcome == "error" ? 1 : 0);
    if (outcome != "mismatch")
        QCOMPARE(mModals->boxes.size(), 0);
    QCOMPARE(mService->bodiesOf("/verify/wx/check").size(), 1);
}

// --- The bind, change and unbind dialogs ---------------------------------------------------

void TestAccountReplies::finalRequestReplies_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("success");

    // The path and the texts of one dialog. BindPhoneDialog is not in the table because its
    // binding request is made by the new-phone page and tested in newPhoneBindReplies.
    struct Dialog {
        const char* name;
        const char* path;
        const char* progress;
        const char* success;
        const char* failure;
    };
    const Dialog dialogs[] = {
        {"BindEmailDialog", "/bind/email/bind", "Binding email...", "Email successfully bound",
         "Failed to bind email"},
        {"BingWechatDialog", "/bind/wechat/bind", "Binding WeChat account...",
         "Your WeChat account has been successfully bound to this account.",
         "Failed to bind WeChat. Please try again."},
        {"ChangeEmailDialog", "/bind/email", "Changing email...", "Email successfully changed",
         "Failed to change email"},
        {"UnBindEmailDialog", "/bind/email/unbind", "Unbinding email...", "Email successfully unbound",
         "Failed to unbind email"},
        {"UnBingWechatDialog", "/bind/wechat/unbind", "Unbinding WeChat account...",
         "Your WeChat account has been successfully unbound from this account.",
         "Failed to unbind WeChat. Please try again."},
    };
    for (const Dialog& d : dialogs) {
        // Fills in the three columns that depend on the dialog alone, so each line below adds only
        // the reply, the text and the success flag. Five dialogs with seven replies make 35 rows.
        const auto row = [&d](const char* name) {
            return &(QTest::newRow(qPrintable(QString("%1: %2").arg(d.name, name)))
                     << QString(d.name) << QString(d.path) << QString(d.progress));
        };
        *row("done") << Reply::json({{"state", 2}}) << d.success << true;
        *row("state 3") << Reply::json({{"state", 3}}) << d.failure << false;
        *row("object without state") << Reply::json({{"result", "ok"}}) << d.failure << false;
        *row("noise") << Reply::raw("<html>502</html>") << d.failure << false;
        *row("cut reply") << Reply::raw("{\"state\": 2") << d.failure << false;
        *row("service error") << Reply::json({{"error", kMarkup}}) << kMarkup << false;
        *row("login ended") << Reply::json({{"error", kEndedState}}) << kEnded << false;
    }
}

// Takes a dialog past its verification pages without real proofs, then checks the final request
// and the page that reports it.
void TestAccountReplies::finalRequestReplies() {
    QFETCH(QString, dialog);
    QFETCH(QString, path);
    QFETCH(QString, progress);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    QFETCH(bool, success);
    // A WeChat page asks for a QR code as soon as it is shown. Leaving that request open keeps the
    // page from reporting anything of its own during the test.
    mService->script("/verify/wx/new", Reply::stall());
    mService->script(path, reply);
    AccountBindDialog* window = open(bindDialog(dialog));
    QStackedWidget* stack = window->stack();
    BindStatusWidget* status = window->statusPage();
    // Each verification page completes in turn; the last one leads to the final request.
    const QStringList sessions =
        stack->count() == 3 ? QStringList{"old-session", "verify-session"} : QStringList{"verify-session"};
    // The stack holds the verification pages and, as the last one, the status page. With three
    // pages, as in ChangeEmailDialog, page 0 completes with "old-session" and page 1 with
    // "verify-session"; with two pages only "verify-session" is used.
    for (int page = 0; page < sessions.size(); ++page) {
        QCOMPARE(stack->currentIndex(), page);
        // Fires the page's signal by name, as if the proof had succeeded. The connected code runs
        // before the call returns, so the next round can compare the current index at once.
        QVERIFY(QMetaObject::invokeMethod(stack->widget(page), "verificationCompleted",
                                          Q_ARG(QString, sessions[page])));
    }
    QLabel* text = status->findChild<QLabel*>("lblMessage");
    QPushButton* close = status->findChild<QPushButton*>("btnClose");
    QCOMPARE(stack->currentWidget(), status);
    // The progress text must be there before the reply, and the close button hidden, so that the
    // user does not leave with the button while the request is running.
    QCOMPARE(text->text(), progress);
    QVERIFY(close->isHidden());

    QTRY_COMPARE(text->text(), message);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    // "1" marks the text as an error for the style; on success the property is empty or not set,
    // and both read as an empty text.
    QCOMPARE(text->property("InputErrorTips").toString(), QString(success ? "" : "1"));
    // A success message is centred, an error is not.
    QCOMPARE(bool(text->alignment() & Qt::AlignHCenter), success);
    QVERIFY(close->isVisible());
    QCOMPARE(signedIn(), message != kEnded);
    QSignalSpy accepted(window, &QDialog::accepted);
    click(close);
    QCOMPARE(accepted.count(), 1);
    // Closing gives Accepted after a failure too, so the code that opened the dialog cannot tell
    // success from failure by the result.
    QCOMPARE(window->result(), int(QDialog::Accepted));
    // Only the change of e-mail needs two proofs and sends two ids under their own names; the
    // other dialogs send one verifySession.
    const QJsonObject expected =
        dialog == "ChangeEmailDialog"
            ? QJsonObject{{"verifySessionOld", "old-session"}, {"verifySessionNew", "verify-session"}}
            : QJsonObject{{"verifySession", "verify-session"}};
    // Comparing the whole list also rules out a repeated request and extra fields in the body.
    QCOMPARE(mService->bodiesOf(path), QList<QJsonObject>{expected});
    QCOMPARE(mModals->boxes.size(), 0);
}

// The text column is the status page's text when the page completes and the error box's text when
// it fails. It is empty where the dialog just moves on to its next page.
void TestAccountReplies::pageSignals_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QString>("text"); // the status page's text, or the error box's
    QTest::addColumn<int>("pageAfter");

    QTest::newRow("new phone bound") << "BindPhoneDialog" << 1 << true
                                     << QString("Successfully bound new phone number: %1").arg(kNewPhone)
                                     << 2;
    QTest::newRow("new phone failed") << "BindPhoneDialog" << 1 << false << kMarkup << 1;
    QTest::newRow("old phone proved") << "BindPhoneDialog" << 0 << true << "" << 1;
    QTest::newRow("WeChat failed") << "BingWechatDialog" << 0 << false << kMarkup << 0;
}

// Covers signals that do not lead to a request by the dialog itself: moving from the old phone to
// the new one, the report of a bound phone, and the box for a failed page.
void TestAccountReplies::pageSignals() {
    QFETCH(QString, dialog);
    QFETCH(int, page);
    QFETCH(bool, completes);
    QFETCH(QString, text);
    QFETCH(int, pageAfter);
    mService->script("/verify/wx/new", Reply::stall());
    AccountBindDialog* window = open(bindDialog(dialog));
    QStackedWidget* stack = window->stack();
    // Jumps straight to the page under test, so the earlier pages need not complete.
    stack->setCurrentIndex(page);
    // The success text names the new number, which the dialog can only know from this field. On
    // the other pages the cast gives null and nothing is typed.
    if (auto* newPhone = qobject_cast<VerifyNewPhoneWidget*>(stack->widget(page)))
        typeInto(newPhone->findChild<QLineEdit*>("edtNewPhone"), kNewPhone);
    QVERIFY(QMetaObject::invokeMethod(stack->widget(page),
                                      completes ? "verificationCompleted" : "verificationFailed",
                                      Q_ARG(QString, completes ? QString("s-1") : text)));
    // A plain compare is enough: a box opened by the signal has been closed by the catcher inside
    // the call above, or that call would not have returned. A failed page must stay the current
    // one.
    QCOMPARE(stack->currentIndex(), pageAfter);
    if (completes) {
        QCOMPARE(mModals->boxes.size(), 0);
        if (!text.isEmpty())
            QCOMPARE(window->statusPage()->findChild<QLabel*>("lblMessage")->text(), text);
        return;
    }
    QCOMPARE(mModals->boxes.size(), 1);
    QCOMPARE(mModals->boxes.first().title, QString("Error"));
    QCOMPARE(mModals->boxes.first().text, text);
    QVERIFY(mModals->boxes.first().plain);
    // The failure closes only the box. The dialog stays open, so the user can try again.
    QVERIFY(window->isVisible());
}

// --- The bind button -----------------------------------------------------------------------

void TestAccountReplies::dialogChoice_data() {
    // Kinds 0, 1 and 2 are the phone, the e-mail and WeChat; 7 stands for a kind the button does
    // not know. "passes" is false only when the rule is on, no phone is bound and the kind is
    // e-mail or WeChat; the phone's own row must pass, or no phone could ever be bound.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("requirePhone");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("passes");

    QTest::newRow("phone, nothing bound") << 0 << "" << false << ""
                                          << "BindPhoneDialog" << true;
    QTest::newRow("phone, bound, rule on, no phone") << 0 << kPhone << true << ""
                                                     << "BindPhoneDialog" << true;
    QTest::newRow("email, rule off, none bound") << 1 << "" << false << ""
                                                 << "ChangeEmailDialog" << true;
    QTest::newRow("email, rule off, bound") << 1 << kEmail << false << ""
                                            << "ChangeEmailDialog" << true;
    QTest::newRow("email, rule on, bound") << 1 << kEmail << true << kPhone << "UnBindEmailDialog" << true;
    QTest::newRow("email, rule on, none bound") << 1 << "" << true << kPhone << "BindEmailDialog" << true;
    QTest::newRow("email, rule on, no phone") << 1 << "" << true << ""
                                              << "BindEmailDialog" << false;
    QTest::newRow("wechat bound") << 2 << "wx-user" << false << ""
                                  << "UnBingWechatDialog" << true;
    QTest::newRow("wechat none bound") << 2 << "" << false << ""
                                       << "BingWechatDialog" << true;
    QTest::newRow("wechat, rule on, no phone") << 2 << "wx-user" << true << ""
                                               << "UnBingWechatDialog" << false;
    QTest::newRow("wechat, rule on, phone") << 2 << "" << true << kPhone << "BingWechatDialog" << true;
    QTest::newRow("kind 7") << 7 << "" << false << ""
                            << "" << true;
    QTest::newRow("kind 7 bound, rule on") << 7 << "x" << true << kPhone << "" << true;
}

// Checks the two static decisions without opening a window. For WeChat the bound value alone picks
// the dialog. For e-mail the rule comes first: off means change, bound or not; on means unbind
// when there is a value and bind when there is none.
void TestAccountReplies::dialogChoice() {
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(bool, requirePhone);
    QFETCH(QString, phone);
    QFETCH(QString, dialog);
    QFETCH(bool, passes);
    QCOMPARE(TavAuth::BindButton::dialogFor(kind, value, requirePhone), dialog);
    QCOMPARE(TavAuth::BindButton::phoneFirstPasses(kind, requirePhone, phone), passes);

    // The button shows a bound value as it is, and "Bind ..." when the value is empty. A kind it
    // does not know gets the WeChat text, so kind 7 without a value reads "Bind Wechat".
    TavAuth::BindButton button;
    button.setBindInfo(kind, value);
    const char* what = kind == 0 ? "Phone" : kind == 1 ? "Email" : "Wechat";
    QCOMPARE(button.text(), value.isEmpty() ? QString("Bind %1").arg(what) : value);
}

void TestAccountReplies::releaseOnTheButton_data() {
    // A menu comes only when a value is bound; with none the button goes straight to the dialog.
    // In the first row the menu still opens, but its action ends in the phone-first box and not in
    // a dialog.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("requirePhone");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("menu"); // the one action offered; empty for no menu
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("phoneFirstBox");

    QTest::newRow("WeChat bound, phone first, no phone") << 2 << "wx-user" << true << ""
                                                         << "Unbind Wechat"
                                                         << "" << true;
    QTest::newRow("no e-mail, rule off") << 1 << "" << false << kPhone << ""
                                         << "ChangeEmailDialog" << false;
    QTest::newRow("e-mail bound, rule on") << 1 << kEmail << true << kPhone << "Unbind Email"
                                           << "UnBindEmailDialog" << false;
    QTest::newRow("e-mail bound, rule off") << 1 << kEmail << false << kPhone << "Change Email"
                                            << "ChangeEmailDialog" << false;
    QTest::newRow("phone bound") << 0 << kPhone << true << kPhone << "Change Phone"
                                 << "BindPhoneDialog" << false;
    QTest::newRow("kind 7") << 7 << "" << true << ""
                            << ""
                            << "" << false;
}

// Runs the whole way of a mouse release: the menu, the phone-first rule and then the dialog, with
// the catcher standing in for the user.
void TestAccountReplies::releaseOnTheButton() {
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(bool, requirePhone);
    QFETCH(QString, phone);
    QFETCH(QString, menu);
    QFETCH(QString, dialog);
    QFETCH(bool, phoneFirstBox);
    // Init signed in with kPhone, but some rows need an account without a phone, so the login is
    // replaced. The rule is set before the button is used.
    TavAuth::Application::instance()->clearLoginInfo();
    signIn(phone);
    TavAuth::config().requirePhoneBinding = requirePhone;
    mService->script("/verify/wx/new", Reply::stall());
    auto* button = open(new TavAuth::BindButton);
    button->setBindInfo(kind, value);
    // Set before the click. The button is a plain widget and is left alone, while the dialog it
    // opens is noted and rejected.
    mModals->closeDialogs = true;
    // A release of either mouse button; the dialog is closed by its title-bar button.
    QTest::mouseClick(button, Qt::RightButton);
    // The menu or the dialog opens once the release has been delivered.
    QCoreApplication::processEvents();
    // The nested loops of the menu and the dialog have ended by now, so plain compares will do.
    // Whole lists are compared, so an unexpected second menu or dialog fails as well.
    QCOMPARE(mModals->menus, menu.isEmpty() ? QStringList() : QStringList{menu});
    QCOMPARE(mModals->dialogs, dialog.isEmpty() ? QStringList() : QStringList{dialog});
    QCOMPARE(mModals->boxes.size(), phoneFirstBox ? 1 : 0);
    if (phoneFirstBox) {
        QCOMPARE(mModals->boxes.first().title, QString("Please bind mobile number first"));
        QVERIFY(
            mModals->boxes.first().text.startsWith("To ensure the security and normal use of your account"));
    }
    // A rejected dialog asks for no fresh profile.
    QCOMPARE(mService->bodiesOf("/info/userinfo").size(), 0);
}

// The profile holds an e-mail address, yet without the e-mail flag the row must neither show it
// nor take it for a bound value.
void TestAccountReplies::emailButtonWithoutItsFlag() {
    // Phone and WeChat only: the e-mail row keeps its first text and still opens an e-mail dialog.
    TavAuth::config().accountFlags = TavAuth::AccountFlagPhone | TavAuth::AccountFlagWechat;
    // The page is built after the flags are changed, so that it is built with the new ones.
    auto* page = open(new UserPageWidgetGlobal);
    auto* button = page->findChild<TavAuth::BindButton*>("btnBindEmail");
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), QString("Bind Email"));
    mModals->closeDialogs = true;
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    // With no value on the button and the phone rule off, as init left it, the choice is
    // ChangeEmailDialog.
    QCOMPARE(mModals->dialogs, QStringList{"ChangeEmailDialog"});
}

// --- Signed-in devices ---------------------------------------------------------------------

void TestAccountReplies::deviceListReplies_data() {
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message"); // the red line; empty for none

    // The line in red and the number of rows are independent: an empty list is a good reply with
    // no rows and no message.
    const QJsonArray two = {session("a", "linux", 0, 0, 0, "one", agoIso(100), false),
                            session("b", "linux", 0, 0, 0, "two", agoIso(10), true)};
    QTest::newRow("two sessions") << Reply::json({{"sessions", two}}) << 2 << "";
    // An element that is no object still gives a row, built from empty values, so the number of
    // rows matches the length of the list.
    QTest::newRow("element not an object") << Reply::json({{"sessions", QJsonArray{5}}}) << 1 << "";
    QTest::newRow("empty list") << Reply::json({{"sessions", QJsonArray()}}) << 0 << "";
    // A reply without the list is a failure, not a list of none.
    const QString noList = QStringLiteral("Failed to load device list: The reply holds no device list");
    QTest::newRow("object without sessions") << Reply::json({{"state", 2}}) << 0 << noList;
    QTest::newRow("sessions not a list") << Reply::json({{"sessions", "a"}}) << 0 << noList;
    QTest::newRow("noise") << Reply::raw("<html>502</html>") << 0 << noList;
    QTest::newRow("cut reply") << Reply::raw("{\"sessions\": [{\"session_id\"") << 0 << noList;
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << 0
                                   << QString("Failed to load device list: %1").arg(kMarkup);
}

// Checks the number of rows and the error line for each kind of reply to the list request.
void TestAccountReplies::deviceListReplies() {
    QFETCH(Reply, reply);
    QFETCH(int, rows);
    QFETCH(QString, message);
    mService->script("/login_session/list", reply);
    auto* dialog = new DeviceManageDialog;
    // mWidget owns the dialog. If it also deleted itself on closing, the unique_ptr would later
    // delete it a second time.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    open(dialog);
    QTRY_VERIFY(noRequestOf(dialog));
    // The spinner is hidden here and not destroyed, unlike the one of the WeChat page.
    QVERIFY(spinnerOf(dialog)->isHidden());
    QCOMPARE(dialog->findChildren<DeviceItem*>().size(), rows);
    // Collects each label with this beginning and compares the list, so a message shown twice
    // fails just like a missing one.
    QStringList red;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().startsWith("Failed to load device list")) {
            red << label->text();
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    QCOMPARE(red, message.isEmpty() ? QStringList() : QStringList{message});
}

void TestAccountReplies::deviceSignOutReplies_data() {
    // Only the exact text "ok" removes the row. "OK", the value true, a bare ok that is no JSON,
    // and a reply with its last brace missing are all refusals.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("box"); // empty: none

    const QString refused = "Failed to sign out device";
    QTest::newRow("signed out") << Reply::json({{"result", "ok"}}) << true << "";
    QTest::newRow("result OK") << Reply::json({{"result", "OK"}}) << false << refused;
    QTest::newRow("result not a text") << Reply::json({{"result", true}}) << false << refused;
    QTest::newRow("object without result") << Reply::json({{"state", 2}}) << false << refused;
    QTest::newRow("noise") << Reply::raw("ok") << false << refused;
    QTest::newRow("cut reply") << Reply::raw("{\"result\": \"ok\"") << false << refused;
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << false
                                   << QString("Failed to sign out device: %1").arg(kMarkup);
    // The login is gone: no box opens, and the row is left as it was.
    QTest::newRow("login ended") << Reply::json({{"error", kEndedState}}) << false << "";
}

// Signs out the other device of two and checks the button, the row, the box and the request.
void TestAccountReplies::deviceSignOutReplies() {
    QFETCH(Reply, reply);
    QFETCH(bool, removed);
    QFETCH(QString, box);
    const QJsonArray list = {session("other", "windows", 10, 0, 19045, "desk", agoIso(100), false),
                             session("this", "linux", 0, 0, 0, "me", agoIso(10), true)};
    mService->script("/login_session/list", Reply::json({{"sessions", list}}));
    mService->script("/login_session/logout", reply);
    auto* dialog = new DeviceManageDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    open(dialog);
    QTRY_COMPARE(dialog->findChildren<DeviceItem*>().size(), 2);
    // Picked by session id and not by position, since the list sorts its rows.
    DeviceItem* row = nullptr;
    for (DeviceItem* item : dialog->findChildren<DeviceItem*>())
        if (item->sessionId() == "other")
            row = item;
    QPushButton* signOut = shown<QPushButton>(row, "btnDelete");
    QCOMPARE(signOut->text(), QString("Sign out"));
    click(signOut);
    // The row has to show at once that the request is running and lock its button, so that the
    // same session is not signed out twice.
    QCOMPARE(signOut->text(), QString("Logging out..."));
    QVERIFY(!signOut->isEnabled());

    if (removed) {
        QTRY_COMPARE(rowIds(dialog), QStringList{"this"});
    } else {
        QTRY_VERIFY(signOut->isEnabled());
        // After a failure the button comes back with a capital O, "Sign Out", while it began as
        // "Sign out". The comparison is exact, so both spellings are fixed here.
        QCOMPARE(signOut->text(), QString("Sign Out"));
        QCOMPARE(rowIds(dialog), (QStringList{"other", "this"}));
    }
    // The button can be back before the box has been seen by the catcher, so the number of boxes
    // is waited for.
    QTRY_COMPARE(mModals->boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(mModals->boxes.first().title, QString("Error"));
        QCOMPARE(mModals->boxes.first().text, box);
        QVERIFY(mModals->boxes.first().plain);
    }
    QCOMPARE(signedIn(), QTest::currentDataTag() != QLatin1String("login ended"));
    // One request, holding nothing but the id of the chosen row.
    QCOMPARE(mService->bodiesOf("/login_session/logout"),
             (QList<QJsonObject>{QJsonObject{{"sid", "other"}}}));
}

void TestAccountReplies::deviceRowTexts_data() {
    // The session object is the raw element from the service, so each row covers the reading of
    // the JSON as well as the drawing of the row.
    QTest::addColumn<QJsonObject>("session");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("time"); // empty: the current device, which shows none
    QTest::addColumn<bool>("active");

    // For major version 10 the build number decides: 22000 is shown as Windows 11 and 19045 as
    // Windows 10. The next row but one shows that the build plays no part for version 7, even at
    // 23000. The active tag is there after 50 seconds and, further down, after two hours, but not
    // after 25 hours.
    QTest::newRow("Windows 11") << session("s", "windows", 10, 0, 22000, "desk", agoIso(50), false)
                                << "desk(Windows 11)"
                                << "Just now" << true;
    QTest::newRow("Windows 10") << session("s", "windows", 10, 0, 19045, "desk", agoIso(25 * 3600), false)
                                << "desk(Windows 10)"
                                << "1 days ago" << false;
    QTest::newRow("Windows 7 with a high build")
        << session("s", "windows", 7, 1, 23000, "old", agoIso(40 * 86400), false) << "old(Windows 7)"
        << "1 months ago" << false;
    QTest::newRow("MacOS") << session("s", "macos", 14, 2, 0, "mac", agoIso(2 * 3600), false)
                           << "mac(MacOS 14.2)"
                           << "2 hours ago" << true;
    QTest::newRow("Linux") << session("s", "linux", 6, 1, 0, "box", agoIso(5 * 60), false) << "box(Linux)"
                           << "5 minutes ago" << true;
    // The system name is compared with its case, so "Windows" is not known and the version is not
    // looked at.
    QTest::newRow("capital W") << session("s", "Windows", 10, 0, 22631, "pc", agoIso(10), false)
                               << "pc(Unknown)"
                               << "Just now" << true;
    QTest::newRow("host name with markup")
        << session("s", "linux", 0, 0, 0, "<b>x</b><img src=y>", agoIso(10), false)
        << "<b>x</b><img src=y>(Linux)"
        << "Just now" << true;
    QTest::newRow("current device") << session("s", "linux", 0, 0, 0, "me", agoIso(10), true) << "me(Linux)"
                                    << "" << false;
    // A number is read as milliseconds since the epoch. It goes in as a double because that is how
    // JSON numbers are held, and a double keeps a value of this size exact.
    QTest::newRow("milliseconds since the epoch")
        << session("s", "linux", 0, 0, 0, "n", double(QDateTime::currentMSecsSinceEpoch() - 3 * 86400000LL),
                   false)
        << "n(Linux)"
        << "3 days ago" << false;
    QTest::newRow("ISO time without milliseconds")
        << session("s", "linux", 0, 0, 0, "n",
                   QDateTime::currentDateTime().addSecs(-7200).toString(Qt::ISODate), false)
        << "n(Linux)"
        << "2 hours ago" << true;
    // A time that cannot be read still gives the text "Just now", but it must not earn the active
    // tag, unlike a time that really is recent.
    QTest::newRow("unreadable time") << session("s", "linux", 0, 0, 0, "n", "yesterday", false) << "n(Linux)"
                                     << "Just now" << false;
    QTest::newRow("no osinfo") << QJsonObject{{"session_id", "s"}} << "(Unknown)"
                               << "Just now" << false;
    // Each member of a wrong type counts as missing: the text "true" does not make this the
    // current device, and the host name and the system come out empty and unknown.
    QTest::newRow("members of the wrong type")
        << QJsonObject{{"session_id", 5},
                       {"isCurrent", "true"},
                       {"osinfo", QJsonObject{{"os_type", 1}, {"host_name", true}, {"os_ver_major", "10"}}}}
        << "(Unknown)"
        << "Just now" << false;
}

// Parses one element and checks the texts and which parts of the row can be seen.
void TestAccountReplies::deviceRowTexts() {
    QFETCH(QJsonObject, session);
    QFETCH(QString, name);
    QFETCH(QString, time);
    QFETCH(bool, active);
    const LoginSessionInfo info = parseLoginSession(session);
    auto* row = open(new DeviceItem(info));
    QLabel* label = row->findChild<QLabel*>("lblName");
    QCOMPARE(label->text(), name);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // A row without an expected time is the current device. It shows its own tag and hides the
    // last activity and the sign-out button, so the user cannot sign out this device from the
    // list.
    const bool current = time.isEmpty();
    QCOMPARE(row->findChild<QLabel*>("tagCurrent")->isVisible(), current);
    QCOMPARE(row->findChild<QLabel*>("tagActive")->isVisible(), active);
    QCOMPARE(row->findChild<QLabel*>("lblActiveTime")->isVisible(), !current);
    QCOMPARE(row->findChild<QPushButton*>("btnDelete")->isVisible(), !current);
    if (!current)
        QCOMPARE(row->findChild<QLabel*>("lblActiveTime")->text(), time);
    // The row with the number 5 as its id must give an empty id, not "5".
    QCOMPARE(row->sessionId(), session.value("session_id").isString() ? QString("s") : QString());
}

void TestAccountReplies::relativeTimes_data() {
    // Pairs on both sides of each limit: 60 seconds, 3600, 86400, 30 days (2592000) and 365 days
    // (31536000). Results are cut, not rounded: one second short of a year is 12 whole months of
    // 30 days, so "12 months ago" is right. A time in the future, such as -3600, reads "Just now".
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    const QList<QPair<qint64, QString>> rows = {
        {-3600, "Just now"},
        {0, "Just now"},
        {59, "Just now"},
        {60, "1 minutes ago"},
        {3599, "59 minutes ago"},
        {3600, "1 hours ago"},
        {86399, "23 hours ago"},
        {86400, "1 days ago"},
        {2591999, "29 days ago"},
        {2592000, "1 months ago"},
        {31535999, "12 months ago"},
        {31536000, "1 years ago"},
        {3 * 31536000, "3 years ago"},
    };
    for (const auto& row : rows)
        QTest::newRow(qPrintable(QString::number(row.first) + " s")) << row.first << row.second;
}

// Uses a fixed "now" in place of the clock, so the limits can be tested to the second.
void TestAccountReplies::relativeTimes() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    QCOMPARE(relativeTimeText(now.addSecs(-seconds), now), text);
    // An invalid time gives the same text as a fresh one, which is where the row with an
    // unreadable time gets its "Just now".
    QCOMPARE(relativeTimeText(QDateTime(), now), QString("Just now"));
}

// Checks the order twice, once in the dialog and once through sortLoginSessions alone, so a
// failure shows whether the sorting or the layout is wrong.
void TestAccountReplies::deviceListOrder() {
    // Other sessions from the least recently active on, the current one last.
    const QJsonArray list = {session("recent", "linux", 0, 0, 0, "a", agoIso(60), false),
                             session("this", "linux", 0, 0, 0, "b", agoIso(5), true),
                             session("oldest", "macos", 13, 0, 0, "c", agoIso(90 * 86400), false),
                             session("middle", "windows", 10, 0, 22000, "d", agoIso(3600), false)};
    mService->script("/login_session/list", Reply::json({{"sessions", list}}));
    auto* dialog = new DeviceManageDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    open(dialog);
    QTRY_COMPARE(dialog->findChildren<DeviceItem*>().size(), 4);
    // The ages are 90 days, one hour and one minute, from the top down. The service sends them in
    // another order, with the current device second.
    QCOMPARE(rowIds(dialog), (QStringList{"oldest", "middle", "recent", "this"}));

    QList<LoginSessionInfo> sessions;
    for (const QJsonValue& element : list)
        sessions << parseLoginSession(element.toObject());
    sortLoginSessions(sessions);
    QStringList ids;
    for (const LoginSessionInfo& info : sessions)
        ids << info.sessionId;
    QCOMPARE(ids, (QStringList{"oldest", "middle", "recent", "this"}));
}

// --- Deletion ------------------------------------------------------------------------------

void TestAccountReplies::deletionProof_data() {
    // The proof is chosen in a fixed order: the phone if there is one, then WeChat, then e-mail.
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("wechat");
    QTest::addColumn<QString>("verifier");
    QTest::addColumn<QString>("title");

    QTest::newRow("phone and WeChat") << kPhone << "wx-user"
                                      << "VerifyOldPhoneWidget"
                                      << "Use phone number to verify";
    QTest::newRow("WeChat only") << ""
                                 << "wx-user"
                                 << "VerifyWechatWidget"
                                 << "Use WeChat to verify";
    QTest::newRow("neither") << ""
                             << ""
                             << "VerifyEmailWidget"
                             << "Use email to verify";
}

// Checks which proof the deletion page picks for an account, what its title says and that it asks
// for the right purpose.
void TestAccountReplies::deletionProof() {
    QFETCH(QString, phone);
    QFETCH(QString, wechat);
    QFETCH(QString, verifier);
    QFETCH(QString, title);
    // The page picks its proof from the signed-in profile, so the login from init is replaced
    // before the page is built.
    TavAuth::Application::instance()->clearLoginInfo();
    QJsonObject user = profile(phone);
    user["wechat"] = wechat;
    QVERIFY(TavAuth::Application::instance()->onReceiveLoginInfo(loginInfo(user)));
    mService->script("/verify/wx/new", Reply::stall());
    auto* page = open(new DeleteAccountVerifyWidget);
    QWidget* chosen = page->verifier();
    QCOMPARE(QString(chosen->metaObject()->className()), verifier);
    QCOMPARE(chosen->findChild<QLabel*>("title")->text(), title);
    // The WeChat page does not share the base class of the code widgets, so the cast follows the
    // class name compared above.
    const QString purpose = verifier == "VerifyWechatWidget"
                                ? static_cast<VerifyWechatWidget*>(chosen)->verifyFor()
                                : static_cast<CodeVerifyWidget*>(chosen)->verifyFor();
    QCOMPARE(purpose, QString("DeleteAccount"));
    // The address can be typed in even though the profile holds one.
    if (verifier == "VerifyEmailWidget")
        QVERIFY(!chosen->findChild<QLineEdit*>("edtEmail")->isReadOnly());
}

void TestAccountReplies::deletionOutcomes_data() {
    // The rows fix an order of reading. The body must be a JSON object; state 2 as a number is
    // success, even with a message beside it. Otherwise the message is shown, then the error, then
    // the general text. An object with none of the three counts as done, so "{}" completes, while
    // "[]", "null" and an empty body fail.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("error");
    const QString failed = "Failed to delete account";
    QTest::newRow("state 2") << QByteArray(R"({"state": 2})") << true << "";
    QTest::newRow("state 2 with a message") << QByteArray(R"({"state": 2, "message": "m"})") << true << "";
    QTest::newRow("state 3") << QByteArray(R"({"state": 3})") << false << failed;
    // State is there but is a text, so it is neither the number 2 nor missing: the deletion counts
    // as failed.
    QTest::newRow("state as text") << QByteArray(R"({"state": "2"})") << false << failed;
    QTest::newRow("state 3 with a message")
        << QByteArray(R"({"state": 3, "message": "<i>m</i>"})") << false << "<i>m</i>";
    QTest::newRow("message beats error") << QByteArray(R"({"message": "m", "error": "e"})") << false << "m";
    QTest::newRow("error only") << QByteArray(R"({"error": "e"})") << false << "e";
    QTest::newRow("empty object") << QByteArray("{}") << true << "";
    QTest::newRow("object without the three") << QByteArray(R"({"deleted": true})") << true << "";
    QTest::newRow("noise") << QByteArray("<html>502 Bad Gateway</html>") << false << failed;
    QTest::newRow("cut reply") << QByteArray(R"({"state": 2)") << false << failed;
    QTest::newRow("empty body") << QByteArray() << false << failed;
    QTest::newRow("array") << QByteArray("[]") << false << failed;
    QTest::newRow("null") << QByteArray("null") << false << failed;
}

// Tests the reading on its own with raw bytes; deletionReplies sends some of the same bodies
// through the service and the dialog.
void TestAccountReplies::deletionOutcomes() {
    QFETCH(QByteArray, body);
    QFETCH(bool, completed);
    QFETCH(QString, error);
    const DeletionOutcome outcome = deletionOutcome(body, "Failed to delete account");
    QCOMPARE(outcome.completed, completed);
    QCOMPARE(outcome.error, error);
}

void TestAccountReplies::deletionReplies_data() {
    // An empty session id stands for a deletion without a proof, which the page must refuse by
    // itself.
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("error"); // empty: deletionCompleted

    const QString failed = "Failed to delete account";
    QTest::newRow("state 2") << "del-s" << Reply::json({{"state", 2}}) << "";
    QTest::newRow("state 3") << "del-s" << Reply::json({{"state", 3}}) << failed;
    QTest::newRow("state 3 with a message")
        << "del-s" << Reply::json({{"state", 3}, {"message", kMarkup}}) << kMarkup;
    QTest::newRow("object without the three") << "del-s" << Reply::json({{"deleted", true}}) << "";
    QTest::newRow("noise") << "del-s" << Reply::raw("<html>502 Bad Gateway</html>") << failed;
    QTest::newRow("cut reply") << "del-s" << Reply::raw("{\"state\": 2") << failed;
    QTest::newRow("service error") << "del-s" << Reply::json({{"error", kMarkup}}) << kMarkup;
    QTest::newRow("login ended") << "del-s" << Reply::json({{"error", kEndedState}}) << kEnded;
    QTest::newRow("no verification") << "" << Reply::json({{"state", 2}})
                                     << "Verification session expired. Please restart the process.";
}

// Covers the last step of a deletion: the id passed on to the page, the one request, and what a
// success or a failure leaves behind.
void TestAccountReplies::deletionReplies() {
    QFETCH(QString, sessionId);
    QFETCH(Reply, reply);
    QFETCH(QString, error);
    mService->script("/destroy/account", reply);
    // Through the dialog: the verification hands its session to the confirmation page.
    auto* dialog = open(new DeleteAccountDialog);
    QSignalSpy accepted(dialog, &QDialog::accepted);
    // Fires the proof page's signal with the row's id. The dialog has changed to the confirmation
    // page by the time the call returns, so the next line can fetch that page.
    QVERIFY(QMetaObject::invokeMethod(dialog->stack()->widget(0), "verificationCompleted",
                                      Q_ARG(QString, sessionId)));
    auto* page = qobject_cast<DeleteAccountConfirmWidget*>(dialog->stack()->currentWidget());
    QVERIFY(page);
    QSignalSpy completed(page, &DeleteAccountConfirmWidget::deletionCompleted);
    QSignalSpy failed(page, &DeleteAccountConfirmWidget::deletionFailed);
    QPushButton* button = page->findChild<QPushButton*>("deleteButton");
    QLabel* label = page->findChild<QLabel*>("errorLabel");
    click(button);
    // Without an id the refusal is immediate and local: the text is there after the click, the
    // button stays usable, no signal goes out and the service has received no request at all.
    if (sessionId.isEmpty()) {
        QCOMPARE(label->text(), error);
        QVERIFY(label->isVisible());
        QVERIFY(button->isEnabled());
        QCOMPARE(completed.count() + failed.count(), 0);
        QCOMPARE(mService->requests().size(), 0);
        return;
    }
    QCOMPARE(button->text(), QString("Deleting..."));
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE(completed.count() + failed.count(), 1);
    // Only a completed deletion closes the dialog as accepted; after a failure it stays open for
    // another try.
    QCOMPARE(accepted.count(), error.isEmpty() ? 1 : 0);
    // The login is still there after a successful deletion, so neither the page nor the dialog
    // ends it. Only the service's word that the login has ended does.
    QCOMPARE(signedIn(), error != kEnded);
    if (error.isEmpty()) {
        QCOMPARE(completed.count(), 1);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        // The same text goes to the signal and to the label, so the user and the listening code
        // learn the same.
        QCOMPARE(label->text(), error);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->isVisible());
        QCOMPARE(button->text(), QString("Confirm Account Deletion"));
        QVERIFY(button->isEnabled());
    }
    QCOMPARE(mService->bodiesOf("/destroy/account"),
             (QList<QJsonObject>{QJsonObject{{"verifySession", "del-s"}}}));
}

// --- The account page's profile ------------------------------------------------------------

void TestAccountReplies::profileFetchReplies_data() {
    // Only a profile with a user id is taken over. In the other rows the page keeps the nickname
    // it had, also when the login ends.
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("nickname"); // what the page shows afterwards

    QJsonObject fresh = profile(kPhone);
    fresh["nickName"] = kMarkup;
    fresh["email"] = "fresh@example.com";
    QTest::newRow("fresh profile") << Reply::json(fresh) << kMarkup;
    QTest::newRow("profile without user id") << Reply::json({{"nickName", "Other"}}) << "Tester";
    QTest::newRow("noise") << Reply::raw("<html>502</html>") << "Tester";
    QTest::newRow("cut reply") << Reply::raw("{\"userId\": \"u-1\", \"nick") << "Tester";
    QTest::newRow("service error") << Reply::json({{"error", kMarkup}}) << "Tester";
    QTest::newRow("login ended") << Reply::json({{"error", kEndedState}}) << "Tester";
}

// Checks the refresh button and what a fetched profile changes on the page.
void TestAccountReplies::profileFetchReplies() {
    QFETCH(Reply, reply);
    QFETCH(QString, nickname);
    // The query is part of the scripted path; a request for the plain "/info/userinfo" is another
    // path to the service.
    mService->script("/info/userinfo?active=true", reply);
    auto* page = open(new UserPageWidgetGlobal);
    TavAuth::Application* app = TavAuth::Application::instance();
    QSignalSpy refreshed(app, &TavAuth::Application::sigUserInfoRefreshed);
    QPushButton* refresh = page->findChild<QPushButton*>("btnRefreshInfo");
    QLabel* title = page->findChild<QLabel*>("lblAccountTitle");
    QCOMPARE(title->text(), QString("Tester"));
    click(refresh);
    QCOMPARE(refresh->text(), QString("Refreshing..."));
    QVERIFY(!refresh->isEnabled());
    // However the fetch ends, the button comes back.
    QTRY_VERIFY(refresh->isEnabled());
    QCOMPARE(refresh->text(), QString("Refresh"));
    QCOMPARE(title->text(), nickname);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // Taken from the expected nickname: any name other than the one from init means that the reply
    // was accepted.
    const bool fresh = nickname != "Tester";
    // The signal goes out only when a new profile was stored, so listeners are not called after a
    // failed fetch.
    QCOMPARE(refreshed.count(), fresh ? 1 : 0);
    QCOMPARE(page->findChild<QPushButton*>("btnBindEmail")->text(),
             QString(fresh ? "fresh@example.com" : kEmail));
    // The click makes the only request, which also shows that opening the page does not fetch the
    // profile by itself.
    QCOMPARE(mService->requests().size(), 1);
    QCOMPARE(signedIn(), QTest::currentDataTag() != QLatin1String("login ended"));
}

// --- A service that never answers ----------------------------------------------------------

void TestAccountReplies::stalledRequestsTimeOut() {
    // Every request waits out its time-out side by side; the test waits for the longest once.
    for (const char* path :
         {"/verify/verifyCode", "/bind/email/bind", "/verify/wx/new", "/login_session/list",
          "/destroy/account", "/login_session/logout", "/info/userinfo?active=true"})
        mService->script(path, Reply::stall());
    // Several windows have to live at the same time, and mWidget holds only one. They are
    // destroyed at the end of this function, before cleanup removes the service.
    std::vector<std::unique_ptr<QWidget>> windows;
    // Takes ownership, shows the widget and returns it as a QWidget, so the callers cast it back
    // to the type they made.
    const auto keep = [&windows](QWidget* widget) {
        windows.emplace_back(widget);
        widget->show();
        return widget;
    };

    // Sending a code.
    auto* send = static_cast<CodeVerifyWidget*>(keep(codeWidget("email")));
    mService->script("/verify/send", Reply::stall());
    click(send->findChild<QPushButton*>("btnSendCode"));
    // "/verify/send" must first stay silent and then answer for the next widget. Waiting until the
    // first request has stalled keeps it from meeting the good reply that sendCode is about to
    // script.
    QTRY_COMPARE(mService->stalled(), 1);
    // Checking a code (its send answered first).
    auto* verify = static_cast<CodeVerifyWidget*>(keep(codeWidget("old phone")));
    QVERIFY(sendCode(verify));
    typeInto(verify->findChild<QLineEdit*>("edtVerifyCode"), "123456");
    click(verifyButton(verify));
    // The final request of a dialog.
    auto* dialog = static_cast<AccountBindDialog*>(keep(new BindEmailDialog));
    // Leads straight to the final request, which is the one that has to time out here.
    QVERIFY(QMetaObject::invokeMethod(dialog->stack()->widget(0), "verificationCompleted",
                                      Q_ARG(QString, QString("verify-session"))));
    // A WeChat code.
    auto* wechat = static_cast<VerifyWechatWidget*>(keep(new VerifyWechatWidget));
    // Attached after the widget is shown; that is early enough, since the failure comes only with
    // the time-out.
    QSignalSpy wechatFailed(wechat, &VerifyWechatWidget::verificationFailed);
    // The device list.
    auto* devices = new DeviceManageDialog;
    devices->setAttribute(Qt::WA_DeleteOnClose, false);
    keep(devices);
    // A deletion.
    auto* deletion = static_cast<DeleteAccountConfirmWidget*>(keep(new DeleteAccountConfirmWidget));
    // Without an id the page would refuse by itself and send nothing that could time out.
    deletion->setVerifySession("del-s");
    QPushButton* deleteButton = deletion->findChild<QPushButton*>("deleteButton");
    click(deleteButton);
    // A device's sign-out.
    auto* row = static_cast<DeviceItem*>(keep(
        new DeviceItem(parseLoginSession(session("other", "linux", 0, 0, 0, "box", agoIso(100), false)))));
    QPushButton* signOut = row->findChild<QPushButton*>("btnDelete");
    click(signOut);
    // A profile fetch.
    auto* page = keep(new UserPageWidgetGlobal);
    QPushButton* refresh = page->findChild<QPushButton*>("btnRefreshInfo");
    click(refresh);

    // The limit for a single wait, 75 seconds. The requests were started close together and run
    // side by side, so once the first wait is over the others take little longer.
    constexpr int kWaitMs = 60000 + 15000;
    QLabel* sendError = send->findChild<QLabel*>("lblError");
    QTRY_COMPARE_WITH_TIMEOUT(sendError->text(), QString(kTimeout), kWaitMs);
    // A time-out must free the button like any other failure, so that the user can ask again.
    QVERIFY(send->findChild<QPushButton*>("btnSendCode")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(verify->findChild<QLabel*>("lblError")->text(), QString(kTimeout), kWaitMs);
    QVERIFY(verifyButton(verify)->isEnabled());
    QLabel* status = dialog->statusPage()->findChild<QLabel*>("lblMessage");
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString(kTimeout), kWaitMs);
    QVERIFY(dialog->statusPage()->findChild<QPushButton*>("btnClose")->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(wechatFailed.count(), 1, kWaitMs);
    // The WeChat page reports the time-out through its signal, with no text in front of it.
    QCOMPARE(wechatFailed.first().first().toString(), QString(kTimeout));
    // The line has no object name to look for, so it is found by its full text, with the reason
    // after the prefix.
    const auto listFailed = [devices] {
        for (QLabel* label : devices->findChildren<QLabel*>())
            if (label->text() == QString("Failed to load device list: %1").arg(kTimeout))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listFailed(), kWaitMs);
    QLabel* deletionError = deletion->findChild<QLabel*>("errorLabel");
    QTRY_COMPARE_WITH_TIMEOUT(deletionError->text(), QString(kTimeout), kWaitMs);
    QVERIFY(deleteButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(signOut->isEnabled(), kWaitMs);
    // Looks through all the boxes, since several requests end at about the same time. It is polled
    // because the catcher notes a box only at its next tick.
    QTRY_VERIFY(std::any_of(mModals->boxes.begin(), mModals->boxes.end(), [](const ModalCatcher::Box& box) {
        return box.text == QString("Failed to sign out device: %1").arg(kTimeout);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), kWaitMs);
    QCOMPARE(refresh->text(), QString("Refresh"));
    // Time-outs say nothing about the login, so after all of them the user is still signed in.
    QVERIFY(TavAuth::Application::instance()->isLogined());
}

// Makes the application object and runs the test class. The .moc file is included after it because
// a class with Q_OBJECT inside a .cpp file has no header for moc to work from.
QTEST_MAIN(TestAccountReplies)
#include "tst_account_replies.moc"
