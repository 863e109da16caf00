// tavro-host account status|signin|signout|dialog: drives the account session against a service.

#include "auth/TavAuth.h"
#include "auth/TavAuthWidget.h"
#include "auth/session/Application.h"
#include "auth/session/OsInfo.h"
#include "examples/host/HostCommand.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWaitMs = 65000;

void describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("action"),
                                 QStringLiteral("status, signin, signout, dialog or page"));
    parser.addOptions({
        {QStringLiteral("api-endpoint"),
         QStringLiteral("The account service, such as http://127.0.0.1:8080."), QStringLiteral("url")},
        {QStringLiteral("login-data-dir"), QStringLiteral("Folder of the login-data file."),
         QStringLiteral("dir")},
        {QStringLiteral("account"),
         QStringLiteral("signin: the e-mail address or phone number; the password comes on standard input."),
         QStringLiteral("text")},
    });
}

void setUp(const QString& apiEndpoint, const QString& loginDataDir) {
    // What the host program tells the service about itself.
    qApp->setProperty("AppLanguage", QStringLiteral("en-us"));
    qApp->setProperty("AppDistRegion", QStringLiteral("global"));
    qApp->setProperty("AppDistLanguage", QStringLiteral("en"));

    TavAuth::AuthConfig config;
    config.loginDataDir = loginDataDir;
    TavAuth::AuthCallback callback;
    callback.onLoginRequested = [] { QTextStream(stdout) << "The user asked to sign in again.\n"; };
    TavAuth::init(callback, config, config);
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [apiEndpoint](const QString&) { return apiEndpoint; });
}

void printProfile(QTextStream& out) {
    const TavAuth::UserInfo* user = TavAuth::Application::instance()->userInfo();
    out << "Signed in as " << user->nickname() << " (user id " << user->userId() << ")\n";
    if (!user->email().isEmpty())
        out << "  e-mail: " << user->email() << "\n";
    if (!user->phone().isEmpty())
        out << "  phone: " << user->phone() << "\n";
    if (!user->wechat().isEmpty())
        out << "  WeChat: " << user->wechat() << "\n";
}

/// Asks the service for the profile. Without an answer that holds one, the stored profile is shown
/// as such and the exit code says that nothing current could be had.
int status(QTextStream& out) {
    TavAuth::Application* session = TavAuth::Application::instance();
    if (!session->isLogined()) {
        out << "Signed out\n";
        return 0;
    }
    // The fetch ends in sigFetchUserInfoFinished however it ends, at once when the service refuses
    // the connection. The session makes the request as its own child; its failure text tells why.
    bool refreshed = false;
    QString failure = QStringLiteral("its answer held no profile");
    QEventLoop loop;
    QObject::connect(session, &TavAuth::Application::sigUserInfoRefreshed, &loop, [&] { refreshed = true; });
    QObject::connect(session, &TavAuth::Application::sigFetchUserInfoFinished, &loop, &QEventLoop::quit);
    session->fetchUserInfo(true);
    if (auto* request = session->findChild<TavNetworkReply*>(QString(), Qt::FindDirectChildrenOnly))
        QObject::connect(request, &TavNetworkReply::replyError, &loop,
                         [&](const QString& text) { failure = text; });
    else
        failure = QStringLiteral("no request could be made");
    // The session's own slot, connected first, emits the finishing signal; the quit takes effect
    // after every slot of the reply has run, this one's too.
    loop.exec();
    if (!session->isLogined()) {
        out << "Signed out\n";
        return 0;
    }
    if (refreshed) {
        printProfile(out);
        return 0;
    }
    QTextStream(stderr) << "tavro-host: the account service gave no current profile: " << failure << "\n";
    out << "Stored profile, which may be out of date:\n";
    printProfile(out);
    return 1;
}

int signIn(QCommandLineParser& parser, QTextStream& out) {
    const QString account = parser.value(QStringLiteral("account"));
    if (account.isEmpty())
        return usageError(QStringLiteral("signin needs --account"));
    // The password comes on standard input, not on the command line that other users can see.
    const QString password = QTextStream(stdin).readLine();
    if (password.isEmpty())
        return usageError(QStringLiteral("signin reads the password from standard input"));
    const QJsonObject body{
        {QStringLiteral("account"), account},
        {QStringLiteral("password"),
         QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex())},
        {QStringLiteral("osinfo"), TavAuth::buildOsInfo()},
    };
    QObject context;
    TavNetworkReply* reply = TavNetwork::instance()->post(
        {QStringLiteral("LoginPassword"), QJsonDocument(body).toJson(), {}, kWaitMs, {}}, &context);
    QEventLoop loop;
    int result = 1;
    QObject::connect(reply, &TavNetworkReply::replyFinished, &context, [&](const QByteArray& data) {
        const QJsonObject reply = QJsonDocument::fromJson(data).object();
        if (reply.value(QLatin1String("state")).toInt() == 2 &&
            TavAuth::Application::instance()->onReceiveLoginInfo(
                reply.value(QLatin1String("loginInfo")).toObject())) {
            printProfile(out);
            result = 0;
        } else {
            out << "Sign-in refused (state " << reply.value(QLatin1String("state")).toInt() << ")\n";
        }
        loop.quit();
    });
    QObject::connect(reply, &TavNetworkReply::replyError, &context, [&](const QString& text) {
        out << "Sign-in failed: " << text << "\n";
        loop.quit();
    });
    loop.exec();
    return result;
}

/// Signs out here in any case. Where the service could not be told (not reached, no answer,
/// refused), the session may still be open there: the user is told so, and the exit code is 1.
int signOut(QTextStream& out) {
    TavAuth::Application* session = TavAuth::Application::instance();
    if (!session->isLogined()) {
        out << "Signed out\n";
        return 0;
    }
    bool ended = false;
    bool answered = false;
    QString failure;
    QEventLoop loop;
    const auto quitWhenDone = [&] {
        if (ended && answered)
            loop.quit();
    };
    QObject::connect(session, &TavAuth::Application::sigUserLogout, &loop, [&] {
        ended = true;
        quitWhenDone();
    });
    QObject::connect(session, &TavAuth::Application::sigLogoutRequestFinished, &loop,
                     [&](const QString& text) {
                         answered = true;
                         failure = text;
                         quitWhenDone();
                     });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    session->logout();
    loop.exec();
    out << "Signed out\n";
    if (answered && failure.isEmpty())
        return 0;
    if (!answered)
        failure = QStringLiteral("no answer");
    QTextStream(stderr)
        << "tavro-host: signed out on this computer, but the account service was not reached (" << failure
        << "): the session may still be open there; end it from another device.\n";
    return 1;
}

/// A window that shows who is signed in, with the buttons that open the sign-in dialog and sign
/// out; it follows the session, and the command ends when the window is closed.
int dialog() {
    TavAuth::Application* session = TavAuth::Application::instance();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavro account"));
    auto* layout = new QVBoxLayout(&window);
    auto* who = new QLabel(&window);
    who->setObjectName(QStringLiteral("lblWho"));
    who->setTextFormat(Qt::PlainText);
    auto* signInButton = new QPushButton(QStringLiteral("Sign in..."), &window);
    signInButton->setObjectName(QStringLiteral("btnSignIn"));
    auto* signOutButton = new QPushButton(QStringLiteral("Sign out"), &window);
    signOutButton->setObjectName(QStringLiteral("btnSignOut"));
    layout->addWidget(who);
    layout->addWidget(signInButton);
    layout->addWidget(signOutButton);
    const auto show = [=] {
        const bool signedIn = session->isLogined();
        const TavAuth::UserInfo* user = session->userInfo();
        who->setText(
            signedIn ? QStringLiteral("Signed in as %1 (user id %2)").arg(user->nickname(), user->userId())
                     : QStringLiteral("Signed out"));
        signInButton->setEnabled(!signedIn);
        signOutButton->setEnabled(signedIn);
        QTextStream(stdout) << who->text() << "\n";
    };
    QObject::connect(session, &TavAuth::Application::sigUserLogined, &window, show);
    QObject::connect(session, &TavAuth::Application::sigUserLogout, &window, show);
    QObject::connect(session, &TavAuth::Application::sigUserInfoRefreshed, &window, show);
    QObject::connect(signInButton, &QPushButton::clicked, &window,
                     [session, &window] { session->openLoginDialog(&window, QStringLiteral("host")); });
    QObject::connect(signOutButton, &QPushButton::clicked, session, &TavAuth::Application::logout);
    show();
    window.resize(360, window.sizeHint().height());
    window.show();
    return qApp->exec();
}

/// A window that embeds the account area: the sign-in form while signed out, the account page
/// while signed in. The command ends when the window is closed.
int page() {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tavro account"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new TavAuth::TavAuthWidget(TavAuth::TavAuthWidget::LoginOrUserPage, &window));
    window.resize(560, 680);
    window.show();
    return qApp->exec();
}

int run(QCommandLineParser& parser) {
    const QStringList arguments = parser.positionalArguments();
    const QString action = arguments.value(1);
    if (arguments.size() > 2)
        return usageError(
            QStringLiteral("account takes one action: status, signin, signout, dialog or page"));
    if (parser.isSet(QStringLiteral("account")) && action != QLatin1String("signin"))
        return usageError(QStringLiteral("--account is for signin only"));
    const QString apiEndpoint = parser.value(QStringLiteral("api-endpoint"));
    if (apiEndpoint.isEmpty())
        return usageError(QStringLiteral("account needs --api-endpoint URL"));
    if (!apiEndpoint.startsWith(QLatin1String("http://")) &&
        !apiEndpoint.startsWith(QLatin1String("https://")))
        return usageError(QStringLiteral("--api-endpoint takes an http:// or https:// URL"));
    QString loginDataDir = hostPath(parser.value(QStringLiteral("login-data-dir")));
    if (loginDataDir.isEmpty())
        loginDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);

    QTextStream out(stdout);
    if (action == QLatin1String("status")) {
        setUp(apiEndpoint, loginDataDir);
        return status(out);
    }
    if (action == QLatin1String("signin")) {
        setUp(apiEndpoint, loginDataDir);
        return signIn(parser, out);
    }
    if ((action == QLatin1String("dialog") || action == QLatin1String("page")) && !hostHasDisplay())
        return needsDisplay(QStringLiteral("account ") + action);
    if (action == QLatin1String("dialog")) {
        setUp(apiEndpoint, loginDataDir);
        return dialog();
    }
    if (action == QLatin1String("page")) {
        setUp(apiEndpoint, loginDataDir);
        return page();
    }
    if (action == QLatin1String("signout")) {
        setUp(apiEndpoint, loginDataDir);
        return signOut(out);
    }
    return usageError(
        QStringLiteral("account takes status, signin, signout, dialog or page, not '%1'").arg(action));
}

const HostCommandRegistration registration({"account",
                                            "Shows who is signed in to the account service, signs in or out, "
                                            "opens the sign-in dialog or the account page.",
                                            describe, run});

} // namespace
