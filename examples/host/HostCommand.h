#pragma once

#include <QStringList>

class QCommandLineParser;

/// One command of tavro-host: `tavro-host [--theme T] NAME ARGS...`.
struct HostCommand {
    const char* name;
    const char* summary;
    /// Adds the command's own options and positional arguments.
    void (*describe)(QCommandLineParser& parser);
    /// Runs after the arguments were parsed and checked; the result is the exit code.
    int (*run)(QCommandLineParser& parser);
};

/// Every command, in the order they registered.
QList<HostCommand>& hostCommands();

/// Registers a command from a file's static object.
struct HostCommandRegistration {
    explicit HostCommandRegistration(const HostCommand& command) { hostCommands().append(command); }
};

/// Prints "tavro-host: " and the message to stderr and returns the exit code for a wrong argument.
int usageError(const QString& message);

/// A file or folder named on the command line, as the libraries are to be given it: the same file,
/// relative to the working directory. Qt reads a name that begins with ':' as one of its own
/// resources, so such a name gets "./" in front.
QString hostPath(const QString& name);

/// False when the program could open no display and runs on Qt's offscreen platform.
bool hostHasDisplay();
/// Says on stderr that `what` (a command) needs a display and why none could be opened, and
/// returns the exit code for it.
int needsDisplay(const QString& what);
