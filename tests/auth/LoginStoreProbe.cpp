// Opens a login-data store the way the library does and works on it from the command line, so that
// a test can run the store on a machine of its making (a mount namespace with other machine ids).
//   tavro_login_store_probe BASE [NAME=TEXT | ?NAME] ...
// NAME=TEXT writes a value; ?NAME prints the value read back, one line each.
//   tavro_login_store_probe --session FOLDER
// starts the session on the login data in FOLDER, as a host does, and prints "signed in" or
// "signed out".

#include "auth/TavAuth.h"
#include "auth/session/Application.h"
#include "auth/session/TavStorage.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    if (args.first() == QLatin1String("--session") && args.size() == 2) {
        TavAuth::AuthConfig config;
        config.loginDataDir = args.at(1);
        TavAuth::init(TavAuth::AuthCallback(), config, config);
        QTextStream(stdout) << (TavAuth::Application::instance()->isLogined() ? "signed in" : "signed out")
                            << '\n';
        return 0;
    }
    TavStorage storage(args.first());
    QTextStream out(stdout);
    for (const QString& step : args.mid(1)) {
        if (step.startsWith(QLatin1Char('?'))) {
            out << storage.value(step.mid(1)) << '\n';
            continue;
        }
        const int equals = step.indexOf(QLatin1Char('='));
        if (equals < 1)
            return 2;
        storage.setValue(step.left(equals), step.mid(equals + 1));
    }
    return 0;
}
