// `tavro-host show WIDGET`: shows one widget of the notification library and exits when it closes.

#include "examples/host/HostCommand.h"
#include "notification/TavFeatureGuidePanel.h"
#include "notification/TavMsgBox.h"
#include "notification/TavNotificationWindow.h"
#include "notification/TavToastsMessage.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The stream is a temporary, so its destructor flushes the line at the end of the statement and a
// reader on a pipe gets it at once.
void say(const QString& line) {
    QTextStream(stdout) << line << "\n";
}

QString buttonName(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("Ok");
    case QMessageBox::Cancel:
        return QStringLiteral("Cancel");
    case QMessageBox::Yes:
        return QStringLiteral("Yes");
    case QMessageBox::No:
        return QStringLiteral("No");
    default:
        // A result without a name here is printed as its number, so it still shows up in the
        // output.
        return QString::number(button);
    }
}

/// A plain window standing in for a window of the host.
QWidget* hostWindow(const QString& title) {
    auto* window = new QWidget;
    // The window has no parent to free it, so closing it has to; its child widgets go with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(720, 420);
    return window;
}

int showMsgBox() {
    // The call returns the button that was pressed, so this function starts no event loop of its
    // own. The exit code is 0 for either answer; the printed line tells them apart.
    const auto result = TavMsgBox::information(nullptr, QStringLiteral("Export finished"),
                                               QStringLiteral("The recording was saved as an MP4 video in "
                                                              "your Videos folder."),
                                               QMessageBox::Ok | QMessageBox::Cancel);
    say(QStringLiteral("result: ") + buttonName(result));
    return 0;
}

int showQuestion() {
    TavMsgBox box;
    box.setTitle(QStringLiteral("Delete the recording?"));
    box.setMessage(QStringLiteral("The recording and its sound tracks are removed from this computer. This "
                                  "cannot be undone."));
    box.setButton(TavMsgBox::Confirm, QStringLiteral("Delete"), TavMsgBox::Danger);
    box.setButton(TavMsgBox::Cancel, QStringLiteral("Keep"), TavMsgBox::Default);
    box.setNotAskAgainVisible(true);
    // The box lives on the stack, so its state can still be read after exec returns. The result is
    // printed as a bare number, because buttonName knows only QMessageBox values.
    const int result = box.exec();
    say(QStringLiteral("result: %1 closed-by-cancel: %2 not-ask-again: %3")
            .arg(result)
            .arg(box.isClosedByCancel())
            .arg(box.isNotAskAgain()));
    return 0;
}

// Ends the event loop with exit code 0 on either closing signal, after printing which one it was.
// Called before popup, so that no close can come ahead of the connections.
void quitWhenToastCloses(TavToastsMessage* toast) {
    QObject::connect(toast, &TavToastsMessage::sigMessageAutoClosed, [] {
        say(QStringLiteral("closed: auto"));
        QApplication::quit();
    });
    QObject::connect(toast, &TavToastsMessage::sigMessageManuallyClosed, [] {
        say(QStringLiteral("closed: manually"));
        QApplication::quit();
    });
}

int showToast() {
    TavToastsMessage::Params params;
    params.type = 1;
    params.text = QStringLiteral("Encoding completed.");
    params.durationMs = 3000;
    params.showClose = true;
    auto* toast = new TavToastsMessage(params, nullptr);
    quitWhenToastCloses(toast);
    toast->popup();
    return QApplication::exec();
}

int showToastInParent() {
    QWidget* window = hostWindow(QStringLiteral("Account"));
    window->show();
    TavToastsMessage::Params params;
    params.type = 0;
    params.text = QStringLiteral("URL has been copied");
    params.durationMs = 2000;
    params.spareFlag = true;
    // The window is passed as the parent here, where showToast passes none; the reporting and the
    // way out are the same.
    auto* toast = new TavToastsMessage(params, window);
    quitWhenToastCloses(toast);
    toast->popup();
    return QApplication::exec();
}

int showNotification() {
    TavNotificationParams params;
    params.message = QStringLiteral("You have been signed out because your account signed in on another "
                                    "device.");
    params.autoCloseMs = 30000;
    params.mainButtonText = QStringLiteral("Login");
    // The three callbacks only print how the notification ended. Leaving the event loop is tied to
    // the window's destruction below.
    params.onMainButton = [] { say(QStringLiteral("closed: main button")); };
    params.onClosed = [] { say(QStringLiteral("closed: by user")); };
    params.onTimeout = [] { say(QStringLiteral("closed: by timeout")); };
    TavNotificationShow(params);
    // The window is looked up among the top-level widgets by its type, which works only after the
    // show call has created it. Quitting on destroyed rather than in a callback lets the window
    // finish its own closing first.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<TavNotificationWindow*>(widget))
            QObject::connect(widget, &QObject::destroyed, qApp, &QApplication::quit);
    }
    return QApplication::exec();
}

int showGuide() {
    QWidget* window = hostWindow(QStringLiteral("Tavro"));
    auto* layout = new QVBoxLayout(window);
    auto* toolbar = new QWidget(window);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    // The order matters: the guide's anchor is fetched by position further down.
    for (const char* name : {"Capture", "Pin", "Record"})
        toolbarLayout->addWidget(new QPushButton(QString::fromLatin1(name), toolbar));
    toolbarLayout->addStretch();
    // The stretch goes in ahead of the toolbar, which pushes the toolbar to the bottom of the
    // window.
    layout->addStretch();
    layout->addWidget(toolbar);
    // Showing the window lays it out, so the toolbar and its buttons have their real geometry
    // before the guide is anchored to them.
    window->show();

    auto* guide = new TavFeatureGuidePanel(window);
    guide->setTitleText(QStringLiteral("<b>Record your screen</b>"));
    guide->setDescriptionText(
        QStringLiteral("Record an area of the screen with the cursor, the keys you press "
                       "and the sound, then export it as a video or an animation."));
    guide->setHighlightText(QStringLiteral("<b>Tip:</b> press Ctrl+Alt+R to start from anywhere."));
    guide->setNoShowText(QStringLiteral("Don't show again"), QString());
    guide->setButtonTexts(QStringLiteral("Try it"), QStringLiteral("Later"));
    // Layout items 0 to 2 are the buttons in list order, so index 2 is "Record" and the stretch is
    // item 3. A name put in ahead of it would move the anchor to another button.
    QWidget* record = toolbarLayout->itemAt(2)->widget();
    guide->setAnchorWidgets(toolbar, record);
    // Accepting and cancelling each print a line and dismiss the guide, but neither quits. The
    // loop ends on sigPanelHidden, so hiding the guide in another way ends the command too,
    // without a "closed" line from here.
    QObject::connect(guide, &TavFeatureGuidePanel::sigAccepted, [guide] {
        say(QStringLiteral("closed: accepted"));
        guide->dismiss();
    });
    QObject::connect(guide, &TavFeatureGuidePanel::sigCancelled, [guide] {
        say(QStringLiteral("closed: cancelled"));
        guide->dismiss();
    });
    QObject::connect(guide, &FloatPanel::sigPanelHidden, qApp, &QApplication::quit);
    guide->present();
    guide->show();
    return QApplication::exec();
}

// Serves the help text, the check in run and both error messages. A name added here also needs its
// own branch in run.
const QStringList kWidgets{"msgbox", "question", "toast", "toast-in-parent", "notification", "guide"};

void describe(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("widget"), QStringLiteral("One of: ") + kWidgets.join(", "));
}

int run(QCommandLineParser& parser) {
    const QStringList args = parser.positionalArguments();
    // args.at(0) is the command's name, so the widget is the second argument.
    if (args.size() != 2)
        return usageError(QStringLiteral("show takes one widget: ") + kWidgets.join(", "));
    const QString widget = args.at(1);
    if (!kWidgets.contains(widget))
        return usageError(QStringLiteral("unknown widget '%1'; one of: %2").arg(widget, kWidgets.join(", ")));
    // Follows the name check, so a misspelled widget is reported as such even where no display can
    // be opened.
    if (!hostHasDisplay())
        return needsDisplay(QStringLiteral("show"));
    if (widget == QLatin1String("msgbox"))
        return showMsgBox();
    if (widget == QLatin1String("question"))
        return showQuestion();
    if (widget == QLatin1String("toast"))
        return showToast();
    if (widget == QLatin1String("toast-in-parent"))
        return showToastInParent();
    if (widget == QLatin1String("notification"))
        return showNotification();
    // Only "guide" is left at this point, because the list check has refused unknown names. A
    // listed name without a branch above would end up here as well.
    return showGuide();
}

// Adds the command to hostCommands as a side effect of its construction, so the object has to stay
// even though nothing reads it.
const HostCommandRegistration
    registration({"show", "Shows a widget of the notification library until it closes", describe, run});

} // namespace
