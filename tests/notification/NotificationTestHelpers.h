#pragma once

#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace TavTest {

/// Runs `action` on the first visible (and unless told otherwise, active) top-level widget of type
/// T once one appears; for driving modal boxes whose exec() blocks the test. The window manager
/// gives focus to a window when it first appears; one shown again gets it only from a user's input.
/// When none is ready within TavTest::kDisplayWaitMs, the test fails and the shown ones are closed,
/// so that the exec() waiting for them returns.
template <typename T> void whenShown(std::function<void(T*)> action, bool active = true) {
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(kDisplayWaitMs);
    QObject::connect(poll, &QTimer::timeout, [poll, action, active, deadline] {
        QList<T*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            T* found = qobject_cast<T*>(widget);
            if (!found || !found->isVisible())
                continue;
            if (!active || QApplication::activeWindow() == found) {
                poll->stop();
                poll->deleteLater();
                action(found);
                return;
            }
            shown << found;
        }
        if (!deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        QTest::qFail(shown.isEmpty() ? "no window was shown" : "the shown window did not become active",
                     __FILE__, __LINE__);
        for (T* window : shown)
            window->close();
    });
    poll->start(10);
}

/// Presses the left button on `widget` at `at`, moves the cursor by `by` with the button held and
/// lets go, as a user dragging it does.
inline void dragBy(QWidget* widget, const QPoint& at, const QPoint& by) {
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, at + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at + by, global + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

/// The design factor of the test's display.
inline double displayRatio() {
    const int dpi =
        qEnvironmentVariableIsSet("TAVRO_TEST_DPI") ? qEnvironmentVariableIntValue("TAVRO_TEST_DPI") : 96;
    return dpi / 96.0;
}

} // namespace TavTest
