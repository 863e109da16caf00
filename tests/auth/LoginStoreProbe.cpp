// Opens a login-data store the way the library does and works on it from the command line, so that
// a test can run the store on a machine of its making (a mount namespace with other machine ids).
//   tavro_login_store_probe BASE [NAME=TEXT | ?NAME] ...
// NAME=TEXT writes a value; ?NAME prints the value read back, one line each.

#include "auth/session/TavStorage.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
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
