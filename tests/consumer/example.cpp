// A toast from the installed notification library; the program ends when the toast has closed.
#include "notification/TavToastsMessage.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TavToastsMessage::Params params;
    params.type = 0; // success
    params.text = QStringLiteral("Saved");
    params.durationMs = 1500;
    auto* toast = new TavToastsMessage(params, nullptr); // deletes itself once closed
    QObject::connect(toast, &TavToastsMessage::sigMessageAutoClosed, &app, &QApplication::quit);
    toast->popup();
    return app.exec();
}
