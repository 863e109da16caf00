// tavro-host: a stand-in for the host program. It drives the libraries through their exported
// interfaces only, one command at a time.

#include "examples/host/HostCommand.h"
#include "platform/style/TavStyleTheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <cstdio>

QList<HostCommand>& hostCommands() {
    static QList<HostCommand> commands;
    return commands;
}

int usageError(const QString& message) {
    QTextStream(stderr) << "tavro-host: " << message << "\n";
    return 2;
}

namespace {

bool gOffscreen = false;

/// Qt's default platform ends the program when it finds no display. Without one the program
/// takes the offscreen platform, so that the commands that need no display run, and the others
/// can say that they need one.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gOffscreen = true;
}

const HostCommand* findCommand(const QString& name) {
    for (const HostCommand& command : hostCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString commandList() {
    QString text = QStringLiteral("Commands:\n");
    for (const HostCommand& command : hostCommands())
        text += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(command.name), -14)
                    .arg(QLatin1String(command.summary));
    return text;
}

} // namespace

bool hostHasDisplay() {
    return !gOffscreen;
}

int needsDisplay(const QString& what) {
    QTextStream(stderr) << "tavro-host: " << what
                        << " needs a display, and none was found (DISPLAY is not set)\n";
    return 1;
}

int main(int argc, char* argv[]) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavro-host"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives the Tavro libraries.\n\n") + commandList());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption theme(QStringLiteral("theme"), QStringLiteral("The theme: light or dark."),
                                   QStringLiteral("theme"), QStringLiteral("light"));
    parser.addOption(theme);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("command [args...]"));

    // The command's options are only known once its name is; parse twice.
    parser.parse(QApplication::arguments());
    const QStringList positional = parser.positionalArguments();
    const HostCommand* command = positional.isEmpty() ? nullptr : findCommand(positional.first());
    if (command) {
        parser.clearPositionalArguments();
        parser.addPositionalArgument(QLatin1String(command->name), QLatin1String(command->summary));
        parser.setApplicationDescription(QLatin1String(command->summary));
        command->describe(parser);
    }
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given; see --help"));
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'; see --help").arg(positional.first()));

    const QString themeName = parser.value(theme);
    if (themeName == QLatin1String("dark"))
        TavStyleTheme::instance()->setTheme(TavStyleTheme::Dark);
    else if (themeName != QLatin1String("light"))
        return usageError(QStringLiteral("--theme takes light or dark, not '%1'").arg(themeName));

    return command->run(parser);
}
