// tavro-host: a stand-in for the host program. It drives the libraries through their exported
// interfaces only, one command at a time.

#include "examples/host/HostCommand.h"
#include "platform/style/TavStyleTheme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTextCodec>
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

QString hostPath(const QString& name) {
    return name.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + name : name;
}

namespace {

/// Why the program draws on Qt's offscreen platform; empty while it has a display.
QString gNoDisplay;
/// The program asked for X11 with the offscreen platform behind it.
bool gOffscreenFallback = false;

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler gDefaultMessageHandler = nullptr;
QList<HeldMessage> gPlatformMessages;

/// Qt's X11 platform ends the program when it cannot open its display, and Qt takes it also where
/// only a Wayland display is named. So the program asks for X11 with the offscreen platform behind
/// it where DISPLAY is set, and for the offscreen platform where it is not: the commands that need
/// no display run anyway, and the others can say that they need one. X11 that the user chose keeps
/// its options ("xcb:OPTIONS"); a platform other than X11 is taken as it stands.
void choosePlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = chosen.isEmpty() || chosen == "xcb" || chosen.startsWith("xcb:");
    if (!x11 || chosen.contains(';'))
        return;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        gNoDisplay = QStringLiteral("DISPLAY is not set");
        return;
    }
    qputenv("QT_QPA_PLATFORM", (chosen.isEmpty() ? QByteArray("xcb") : chosen) + ";offscreen");
    gOffscreenFallback = true;
}

/// Holds what Qt's platform plugins say while the application starts: where X11 fails and the
/// offscreen platform takes over, the program says so in a line of its own instead.
void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const QByteArray category(context.category ? context.category : "");
    if (category.startsWith("qt.qpa."))
        gPlatformMessages.append({type, category, text});
    else
        gDefaultMessageHandler(type, context, text);
}

/// After the application is made: notes whether the offscreen platform took over, and lets the
/// platform's messages through where it did not.
void settlePlatform() {
    qInstallMessageHandler(gDefaultMessageHandler);
    if (gOffscreenFallback && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        gNoDisplay = QStringLiteral("cannot open the display %1").arg(qEnvironmentVariable("DISPLAY"));
        return;
    }
    for (const HeldMessage& message : qAsConst(gPlatformMessages))
        gDefaultMessageHandler(message.type,
                               QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                               message.text);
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
        text += QStringLiteral("  ") + QString::fromLatin1(command.name).leftJustified(14) +
                QStringLiteral("  ") + QLatin1String(command.summary) + QLatin1Char('\n');
    return text;
}

const QCommandLineOption kTheme(QStringLiteral("theme"), QStringLiteral("The theme: light or dark."),
                                QStringLiteral("theme"), QStringLiteral("light"));

/// The program's options and, once the command is known, the command's own.
void describe(QCommandLineParser& parser, const HostCommand* command) {
    parser.addHelpOption();
    parser.addOption(kTheme);
    if (!command) {
        parser.setApplicationDescription(QStringLiteral("Drives the Tavro libraries.\n\n") + commandList());
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                     QStringLiteral("command [args...]"));
        return;
    }
    parser.setApplicationDescription(QLatin1String(command->summary));
    parser.addPositionalArgument(QLatin1String(command->name), QLatin1String(command->summary));
    command->describe(parser);
}

/// The help of every command, as COMMAND --help prints it, for --help-all.
QString everyCommandsHelp() {
    QString text;
    for (const HostCommand& command : hostCommands()) {
        QCommandLineParser parser;
        describe(parser, &command);
        text += QLatin1Char('\n') + parser.helpText();
    }
    return text;
}

/// The first argument that does not come back as the same bytes through the text the program
/// works with (a name that is not UTF-8, say), shown with its other bytes as \xNN; empty when all
/// do. Such a name would be taken for another: its bytes are replaced by U+FFFD.
QString unrepresentableArgument(const QByteArrayList& arguments) {
    for (const QByteArray& argument : arguments) {
        if (QFile::encodeName(QString::fromLocal8Bit(argument)) == argument)
            continue;
        QString shown;
        for (const char byte : argument) {
            const uchar value = uchar(byte);
            shown +=
                value >= 0x20 && value < 0x7f
                    ? QString(QLatin1Char(byte))
                    : QStringLiteral("\\x") + QString::number(value, 16).rightJustified(2, QLatin1Char('0'));
        }
        return shown;
    }
    return QString();
}

} // namespace

bool hostHasDisplay() {
    return gNoDisplay.isEmpty();
}

int needsDisplay(const QString& what) {
    QTextStream(stderr) << "tavro-host: " << what << " needs a display, and none could be opened ("
                        << gNoDisplay << ")\n";
    return 1;
}

int main(int argc, char* argv[]) {
    QByteArrayList rawArguments;
    for (int i = 1; i < argc; ++i)
        rawArguments.append(QByteArray(argv[i]));
    choosePlatform();
    gDefaultMessageHandler = qInstallMessageHandler(holdPlatformMessages);
    QApplication app(argc, argv);
    settlePlatform();
    // The system's text encoding is known once the application is made.
    if (const QString bad = unrepresentableArgument(rawArguments); !bad.isEmpty())
        return usageError(QStringLiteral("the argument \"") + bad +
                          QStringLiteral("\" is not text in the system's encoding (") +
                          QString::fromLatin1(QTextCodec::codecForLocale()->name()) +
                          QStringLiteral("): the program cannot name a file by it"));
    QApplication::setApplicationName(QStringLiteral("tavro-host"));
    QApplication::setOrganizationName(QStringLiteral("Tavro"));
    QApplication::setApplicationVersion(QStringLiteral("0.1"));

    // The command's options are only known once its name is; parse twice.
    const HostCommand* command = nullptr;
    QStringList positional;
    {
        QCommandLineParser parser;
        describe(parser, nullptr);
        parser.parse(QApplication::arguments());
        positional = parser.positionalArguments();
        command = positional.isEmpty() ? nullptr : findCommand(positional.first());
    }
    QCommandLineParser parser;
    describe(parser, command);
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Only the parser's own handling lists Qt's options; it prints the help and ends the program.
        if (!command)
            parser.setApplicationDescription(parser.applicationDescription() + everyCommandsHelp());
        parser.process(QApplication::arguments());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given; see --help"));
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'; see --help").arg(positional.first()));

    const QString themeName = parser.value(kTheme);
    if (themeName == QLatin1String("dark"))
        TavStyleTheme::instance()->setTheme(TavStyleTheme::Dark);
    else if (themeName != QLatin1String("light"))
        return usageError(QStringLiteral("--theme takes light or dark, not '%1'").arg(themeName));

    return command->run(parser);
}
