// Shows a toast through the installed library and exits 0 once it has closed by itself.

#include "notification/TavFeatureGuidePanel.h"
#include "notification/TavMsgBox.h"
#include "notification/TavNotificationWindow.h"
#include "notification/TavToastsMessage.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The library's style sheets come with it.
    if (!QFile::exists(QStringLiteral(":/TavNotification/TavToastsMessage.qss"))) {
        std::fputs("tavro-consumer: the library's resources are missing\n", stderr);
        // A code of its own, so that missing resources can be told from a toast that never closes,
        // which ends with 1.
        return 3;
    }
    TavFeatureGuidePanel guide;
    guide.setTitleText(QStringLiteral("<b>Installed</b>"));
    guide.present();

    TavToastsMessage::Params params;
    params.text = QStringLiteral("Installed and working");
    params.durationMs = 100;
    auto* toast = new TavToastsMessage(params, nullptr);
    // Stays 1 unless the toast reports its own closing; quitting by the timeout below leaves it
    // so.
    int result = 1;
    // The reference to the local is valid whenever this runs, because the event loop ends before
    // main returns.
    QObject::connect(toast, &TavToastsMessage::sigMessageAutoClosed, [&result] {
        result = 0;
        QApplication::quit();
    });
    // Bounds the wait: the toast asks for 100 ms, so 20 seconds pass only when its signal never
    // comes.
    QTimer::singleShot(20000, &app, [] {
        std::fputs("tavro-consumer: the toast did not close\n", stderr);
        QApplication::quit();
    });
    toast->popup();
    app.exec();
    return result;
}
