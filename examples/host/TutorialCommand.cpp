// tavro-host tutorial: opens the tutorial as the host does on a first run, and prints what the
// host would act on: the two start-up choices and the usage events, one line each.

#include "examples/host/HostCommand.h"
#include "platform/stat/TavTrack.h"
#include "tutorial/TavroTutorialDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QJsonDocument>
#include <QTextStream>

namespace {

void printLine(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

QString onOff(bool enabled) {
    return enabled ? QStringLiteral("true") : QStringLiteral("false");
}

int runTutorial(QCommandLineParser& parser) {
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("tutorial takes no arguments"));
    if (!hostHasDisplay())
        return needsDisplay(QStringLiteral("tutorial"));
    TavTrack::instance()->setReceiver([](const QString& name, const QJsonObject& data) {
        printLine(QStringLiteral("event %1 %2")
                      .arg(name, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))));
    });
    TavroTutorialDialog* dialog = TavroTutorialDialog::ShowDialog();
    QObject::connect(dialog, &TavroTutorialDialog::sigAutoStartChanged, [](bool enabled) {
        printLine(QStringLiteral("sigAutoStartChanged ") + onOff(enabled));
    });
    QObject::connect(dialog, &TavroTutorialDialog::sigShowToolBallChanged, [](bool enabled) {
        printLine(QStringLiteral("sigShowToolBallChanged ") + onOff(enabled));
    });
    // The dialog deletes itself when it closes; then the host's part is done.
    QObject::connect(dialog, &QObject::destroyed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = QApplication::exec();
    TavTrack::instance()->setReceiver(nullptr);
    return result;
}

const HostCommandRegistration registration({"tutorial",
                                            "Opens the tutorial and prints its choices and events.",
                                            [](QCommandLineParser&) {}, runTutorial});

} // namespace
