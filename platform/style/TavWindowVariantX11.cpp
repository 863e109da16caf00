#include "platform/style/TavWindowVariant.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

void tavSetWindowVariant(QWidget* window, bool dark) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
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
