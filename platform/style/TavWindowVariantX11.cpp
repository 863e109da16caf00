#include "platform/style/TavWindowVariant.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

const char kPendingVariant[] = "tavPendingWindowVariant";

/// Sets the variant once the window exists. Asking for the window id earlier would create the
/// native window before the widget is placed, and a dialog could then come up at the screen's
/// corner with its title bar above the screen instead of over its parent. The variant asked for
/// last is the one set.
class VariantOnShow : public QObject {
public:
    explicit VariantOnShow(QWidget* window)
        : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            const bool dark = window->property(kPendingVariant).toBool();
            window->setProperty(kPendingVariant, QVariant());
            tavSetWindowVariant(window, dark);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void tavSetWindowVariant(QWidget* window, bool dark) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        if (!window->property(kPendingVariant).isValid())
            new VariantOnShow(window);
        window->setProperty(kPendingVariant, dark);
        return;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return;
    // Window managers of the common desktops read the frame variant from this property.
    const Atom variant = XInternAtom(display.get(), "_GTK_THEME_VARIANT", False);
    const Atom utf8 = XInternAtom(display.get(), "UTF8_STRING", False);
    const char* value = dark ? "dark" : "light";
    XChangeProperty(display.get(), static_cast<Window>(window->winId()), variant, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), dark ? 4 : 5);
    XFlush(display.get());
}
