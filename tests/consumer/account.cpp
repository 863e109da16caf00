// A host's window that signs in to the host's own account service: the sign-in form while signed
// out, the account page once signed in, in the light or the dark theme.
//   tavro-account-example SERVICE_URL [light|dark]
#include "auth/TavAuth.h"
#include "auth/TavAuthWidget.h"
#include "auth/session/Application.h"
#include "network/TavNetwork.h"
#include "platform/style/TavStyleTheme.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTextStream>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString service = QString::fromLocal8Bit(argv[1]); // such as "https://accounts.example.com"

    // What every request tells the service about the host, in its user-agent header.
    app.setApplicationVersion(QStringLiteral("1.0.0"));
    app.setProperty("AppLanguage", QStringLiteral("en-us"));
    app.setProperty("AppDistRegion", QStringLiteral("global"));
    app.setProperty("AppDistLanguage", QStringLiteral("en"));

    // Once, before anything else of the account library: where the login is kept, and what the
    // "Login" button of the session-ended notification does.
    TavAuth::AuthConfig config;
    config.loginDataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    TavAuth::AuthCallback callback;
    callback.onLoginRequested = [] {
        TavAuth::Application::instance()->openLoginDialog(nullptr, QStringLiteral("host"));
    };
    TavAuth::init(callback, config, config); // the same service for both regions
    // Every endpoint's URL begins with "{API_ENDPOINT}": the host says what it stands for.
    TavNetwork::instance()->registerVariableCallback(QStringLiteral("API_ENDPOINT"),
                                                     [service](const QString&) { return service; });

    // The theme is chosen before any widget is made; the host's own window takes its background
    // from the theme, or the library's light text stands on the system's light grey.
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("dark"))
        TavStyleTheme::instance()->setTheme(TavStyleTheme::Dark);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, TavStyleTheme::instance()->getColor(QStringLiteral("ColorBg0")));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new TavAuth::TavAuthWidget(TavAuth::TavAuthWidget::LoginOrUserPage, &window));

    // The session tells who is signed in; a session that the service ends signs out by itself.
    TavAuth::Application* session = TavAuth::Application::instance();
    QObject::connect(session, &TavAuth::Application::sigUserLogined, &window, [session] {
        QTextStream(stdout) << "Signed in as " << session->userInfo()->nickname() << Qt::endl;
    });
    QObject::connect(session, &TavAuth::Application::sigUserLogout, &window,
                     [] { QTextStream(stdout) << "Signed out" << Qt::endl; });

    window.resize(560, 680);
    window.show();
    return app.exec();
}
