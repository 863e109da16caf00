// The account page and each of its dialogs as the screen shows them, in both themes, with a long
// nickname and long bound values, and the device list with twenty devices: nothing clipped and
// nothing out of reach.

#include "auth/TavAuth.h"
#include "auth/TavAuthWidget.h"
#include "auth/account/AccountDialogs.h"
#include "auth/account/DeleteAccountDialog.h"
#include "auth/account/DeviceManageDialog.h"
#include "auth/account/UserPageWidgetGlobal.h"
#include "auth/session/Application.h"
#include "auth/signin/ResetPasswordDialog.h"
#include "network/TavNetwork.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavMetaDataClass.h"
#include "tests/auth/AuthTestSupport.h"
#include "tests/auth/ScriptedService.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

using namespace AuthTest;
using Reply = ScriptedService::Reply;

namespace {

const char kTest[] = "tst_account_looks";

QJsonObject profile(bool bound) {
    QJsonObject user{{"userId", "3c1f9a7e-52d4-4b8e-9f60-8a2d7c4e1b93"},
                     {"nickName", "Maximiliana Konstantinopoulou-Vandermeer of the Northern Isles"}};
    if (bound) {
        user.insert("phone", "13911112222");
        user.insert("email", "maximiliana.konstantinopoulou@northern-isles.example.com");
        user.insert("wechat", "wx-maximiliana-konstantinopoulou-northern");
    }
    return user;
}

/// Twenty devices: this one, then others of every system, with long and marked-up host names.
QJsonObject twentyDevices() {
    const char* types[] = {"windows", "macos", "linux", "android"};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonArray sessions;
    for (int i = 0; i < 20; ++i) {
        QString host = QStringLiteral("workstation-%1").arg(i);
        if (i == 3)
            host = QStringLiteral("a-very-long-host-name-of-the-design-studio-on-the-third-floor");
        if (i == 5)
            host = QStringLiteral("<b>bold</b> & <i>tagged</i>");
        sessions.append(QJsonObject{{"session_id", QStringLiteral("s%1").arg(i)},
                                    {"isCurrent", i == 7},
                                    {"updateAt", double(now - qint64(i) * 7 * 3600 * 1000)},
                                    {"osinfo", QJsonObject{{"os_type", types[i % 4]},
                                                           {"os_ver_major", i % 4 == 1 ? 14 : 10},
                                                           {"os_ver_minor", 2},
                                                           {"os_ver_patch", 22631},
                                                           {"host_name", host}}}});
    }
    return {{"sessions", sessions}};
}

QDialog* shownDialog() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog*>(top) && top->inherits("QDialog"))
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

} // namespace

class TestAccountLooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyWindow_data();
    void everyWindow();

private:
    void signIn(bool bound);
    void shoot(QWidget* window, const QString& name);
    /// Opens the dialog by its button on the page, runs `look` while it is open, then closes it.
    void withDialog(const char* button, const std::function<void(QDialog*)>& look);

    ScriptedService* mService = nullptr;
    QTemporaryDir mData;
    QWidget mWindow;
    TavAuth::TavAuthWidget* mWidget = nullptr;
    QString mSuffix;
    QString mTag;
};

void TestAccountLooks::initTestCase() {
    QVERIFY(mData.isValid());
    mService = new ScriptedService(this);
    TavAuth::AuthConfig config;
    config.loginDataDir = mData.path();
    config.requirePhoneBinding = false;
    TavAuth::init(TavAuth::AuthCallback(), config, config);
    const QString endpoint = mService->endpoint();
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [endpoint](const QString&) { return endpoint; });
    TavMetaDataClass::instance()->setRegion(RegionGlobal);
    mService->script("/login_session/list", Reply::json(twentyDevices()));
    mService->script("/verify/send", Reply::json({{"session_id", "v1"}, {"expireTimeS", 60}}));
    mService->script("/verify/wx/new",
                     Reply::json({{"session_id", "w1"}, {"qrcode", "https://127.0.0.1/social/w1"}}));
    mService->script("/verify/wx/check", Reply::json({{"state", 0}}));
    auto* layout = new QVBoxLayout(&mWindow);
    mWidget = new TavAuth::TavAuthWidget(TavAuth::TavAuthWidget::LoginOrUserPage, &mWindow);
    layout->addWidget(mWidget);
    mWindow.resize(560, 700);
    mWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mWindow));
    mSuffix = QStringLiteral("-x%1").arg(getPixelRatio(QGuiApplication::primaryScreen()));
}

void TestAccountLooks::cleanup() {
    settle();
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestAccountLooks::signIn(bool bound) {
    if (TavAuth::Application::instance()->isLogined())
        TavAuth::Application::instance()->clearLoginInfo();
    settle();
    mService->script("/info/userinfo", Reply::json(profile(bound)));
    const QString later = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODateWithMs);
    QVERIFY(TavAuth::Application::instance()->onReceiveLoginInfo(
        {{"token",
          QJsonObject{
              {"access", "a"}, {"accessExpiresAt", later}, {"refresh", "r"}, {"refreshExpiresAt", later}}},
         {"userInfo", profile(bound)}}));
    QTRY_VERIFY(qobject_cast<UserPageWidgetGlobal*>(mWidget->currentWidget()));
    settle();
}

void TestAccountLooks::shoot(QWidget* window, const QString& name) {
    settle();
    QTest::qWait(300); // the layout and any fade settle before the picture
    const QString full = mTag + "-" + name + mSuffix;
    // A focused field draws a thicker frame inside the same box; room is measured without it.
    QPointer<QWidget> focused = QApplication::focusWidget();
    window->setFocus();
    const QStringList clipped = clippedWidgets(window);
    if (focused)
        focused->setFocus();
    settle();
    TavTest::saveScreenshot(window, kTest, full);
    QVERIFY2(clipped.isEmpty(), qPrintable(full + ": " + clipped.join(", ")));
    const QRect screen = window->screen()->availableGeometry();
    // Every control on the screen. (Under this window manager a dialog now and then comes up in
    // the screen's corner with its title bar above it, so the frame is not checked.)
    QVERIFY2(screen.contains(window->geometry()), qPrintable(full + " reaches off the screen"));
}

void TestAccountLooks::withDialog(const char* button, const std::function<void(QDialog*)>& look) {
    QPushButton* target = mWidget->currentWidget()->findChild<QPushButton*>(button);
    QVERIFY(target);
    // Polled from a timer, which runs inside the dialog's loop whenever the dialog opens: during
    // the click, or, for a bind button, once the release has been delivered.
    bool looked = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QDialog* dialog = shownDialog();
        if (!dialog && waited.elapsed() < 5000)
            return;
        poll.stop();
        if (dialog && QTest::qWaitForWindowExposed(dialog)) {
            look(dialog);
            looked = true;
            dialog->reject();
        }
    });
    poll.start(25);
    click(target);
    QTRY_VERIFY_WITH_TIMEOUT(!poll.isActive(), 30000);
    settle();
    QVERIFY2(looked, button);
}

void TestAccountLooks::everyWindow_data() {
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(TavStyleTheme::Light);
    QTest::newRow("dark") << int(TavStyleTheme::Dark);
}

void TestAccountLooks::everyWindow() {
    QFETCH(int, theme);
    mTag = QString::fromLatin1(QTest::currentDataTag());
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));

    signIn(false);
    shoot(&mWindow, "01-page-nothing-bound");
    withDialog("btnBindPhone", [&](QDialog* d) { shoot(d, "02-bind-phone-wechat-first"); });
    withDialog("btnBindEmail", [&](QDialog* d) { shoot(d, "03-change-email"); });
    withDialog("btnBindWechat", [&](QDialog* d) { shoot(d, "04-bind-wechat"); });

    signIn(true);
    shoot(&mWindow, "05-page-all-bound");
    withDialog("btnDeviceManage", [&](QDialog* d) {
        QTRY_VERIFY(d->findChildren<QPushButton*>("btnDelete").size() >= 19);
        shoot(d, "06-devices-top");
        // Twenty devices do not fit: the list scrolls, and its last row can be reached.
        QScrollArea* area = d->findChild<QScrollArea*>();
        QVERIFY(area);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shoot(d, "07-devices-bottom");
        // A host name is shown as it is, markup and all.
        QLabel* marked = nullptr;
        for (QLabel* label : d->findChildren<QLabel*>("lblName"))
            if (label->text().startsWith("<b>bold</b> & <i>tagged</i>"))
                marked = label;
        QVERIFY(marked);
        QCOMPARE(marked->textFormat(), Qt::PlainText);
        area->ensureWidgetVisible(marked);
        shoot(d, "08-devices-marked-up-name");
    });
    withDialog("btnDelete", [&](QDialog* d) { shoot(d, "09-delete-account"); });
    withDialog("btnResetPassword", [&](QDialog* d) { shoot(d, "10-reset-password"); });

    // The dialogs a bound value leads to, built as the bind button builds them.
    const auto page = qobject_cast<UserPageWidgetGlobal*>(mWidget->currentWidget());
    const std::pair<const char*, std::function<QDialog*()>> dialogs[] = {
        {"11-change-phone", [page] { return new BindPhoneDialog(page); }},
        {"12-unbind-email", [page] { return new UnBindEmailDialog(page); }},
        {"13-change-email", [page] { return new ChangeEmailDialog(page); }},
        {"14-unbind-wechat", [page] { return new UnBingWechatDialog(page); }},
        {"15-bind-email", [page] { return new BindEmailDialog(page); }},
    };
    for (const auto& [name, make] : dialogs) {
        QDialog* d = make();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        shoot(d, name);
        // The code page once the code is on its way: the countdown on the button.
        if (QPushButton* send = shown<QPushButton>(d, "btnSendCode")) {
            if (QLineEdit* field = shown<QLineEdit>(d, "edtEmail"))
                typeInto(field, "a.rather.long.address.for.the.new.email@northern-isles.example.com");
            click(send);
            QTRY_VERIFY(send->text().startsWith("Resend"));
            shoot(d, QString::fromLatin1(name) + "-code-sent");
        }
        delete d;
    }
}

QTEST_MAIN(TestAccountLooks)
#include "tst_account_looks.moc"
