#include "notification/TavNotificationCorner.h"
#include "notification/TavNotificationWindow.h"
#include "platform/style/TavStyle.h"
#include "tests/notification/NotificationTestHelpers.h"
#include "tests/support/TavTestSupport.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

TavNotificationWindow* liveWindow() {
    TavNotificationWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<TavNotificationWindow*>(widget);
        if (window && window->isVisible() && window->windowOpacity() > 0.99)
            found = window;
    }
    return found;
}

QList<TavNotificationWindow*> allWindows() {
    QList<TavNotificationWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<TavNotificationWindow*>(widget))
            windows << window;
    }
    return windows;
}

QPushButton* button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QLatin1String(name));
}

QTimer* timer(QWidget* window) {
    return window->findChild<QTimer*>("autoCloseTimer");
}

/// Counts each callback of a notification.
struct Calls {
    int main = 0;
    int closed = 0;
    int timeout = 0;
};

TavNotificationParams counted(Calls* calls, const QString& message, int autoCloseMs = 30000) {
    TavNotificationParams params;
    params.message = message;
    params.autoCloseMs = autoCloseMs;
    params.mainButtonText = "Login";
    params.onMainButton = [calls] { ++calls->main; };
    params.onClosed = [calls] { ++calls->closed; };
    params.onTimeout = [calls] { ++calls->timeout; };
    return params;
}

/// Where a notification's top-right corner stands once it has slid in, on a screen without a task bar.
QPoint endCorner() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int m = int(8 * getPixelRatio(QCursor::pos()));
    return QPoint(available.right() - m, available.top() + m);
}

void moveCursorAway() {
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomLeft() + QPoint(5, -5));
}

} // namespace

class TestNotification : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void corner_data();
    void corner();
    void slidesInAtTheCorner();
    void callbacks_data();
    void callbacks();
    void eachCallbackAtMostOnce_data();
    void eachCallbackAtMostOnce();
    void callbackShowsANewNotification();
    void callbackClears();
    void reuse();
    void hoverHoldsTheTimer();
    void clear();
    void icon();
    void soundResultIsLogged();
    void dragged();
};

void TestNotification::init() {
    moveCursorAway();
}

void TestNotification::cleanup() {
    TavNotificationClear();
    QTRY_VERIFY_WITH_TIMEOUT(allWindows().isEmpty(), TavTest::kDisplayWaitMs);
}

void TestNotification::corner_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("full");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QRect>("end");
    const QSize size(350, 120);
    QTest::newRow("no task bar: top right") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080)
                                            << QRect(QPoint(1911, 8), size) << QRect(QPoint(1562, 8), size);
    QTest::newRow("task bar at the bottom: bottom right")
        << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1920, 1080) << QRect(QPoint(1911, 1039 - 8 - 119), size)
        << QRect(QPoint(1562, 1039 - 8 - 119), size);
    QTest::newRow("task bar at the top: top right")
        << QRect(0, 40, 1920, 1040) << QRect(0, 0, 1920, 1080) << QRect(QPoint(1911, 48), size)
        << QRect(QPoint(1562, 48), size);
}

void TestNotification::corner() {
    QFETCH(QRect, available);
    QFETCH(QRect, full);
    QFETCH(QRect, start);
    QFETCH(QRect, end);
    const TavNotificationCorner corner = tavNotificationCorner(available, full, QSize(350, 120), 8);
    QCOMPARE(corner.start, start);
    QCOMPARE(corner.end, end);
    // The end's corner is 8 pixels inside the available area on both axes.
    QCOMPARE(available.right() - corner.end.right(), 8);
}

void TestNotification::slidesInAtTheCorner() {
    const double r = getPixelRatio(QCursor::pos());
    Calls calls;
    TavNotificationShow(counted(&calls, "Slides in"));
    QVERIFY(TavNotificationExists());
    TavNotificationWindow* window = liveWindow();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topRight(), endCorner(), TavTest::kDisplayWaitMs);
    QCOMPARE(window->width(), int(350 * r));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QLabel* text = window->findChild<QLabel*>("lblText");
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
}

void TestNotification::callbacks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("main");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("timeout");
    QTest::newRow("main button") << "btnMain" << 1 << 0 << 0;
    QTest::newRow("x icon") << "btnCloseIcon" << 0 << 1 << 0;
    QTest::newRow("Close") << "btnClose" << 0 << 1 << 0;
    QTest::newRow("timer") << "" << 0 << 0 << 1;
}

void TestNotification::callbacks() {
    QFETCH(QString, how);
    QFETCH(int, main);
    QFETCH(int, closed);
    QFETCH(int, timeout);
    Calls calls;
    TavNotificationShow(counted(&calls, "Callbacks", how.isEmpty() ? 300 : 30000));
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(window);
    QVERIFY(TavTest::waitForExposed(window));
    if (!how.isEmpty())
        QTest::mouseClick(button(window, qPrintable(how)), Qt::LeftButton);
    // Closing begins at once: no live notification while it fades out.
    QTRY_VERIFY_WITH_TIMEOUT(!TavNotificationExists(), TavTest::kDisplayWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), TavTest::kDisplayWaitMs);
    QCOMPARE(calls.main, main);
    QCOMPARE(calls.closed, closed);
    QCOMPARE(calls.timeout, timeout);
}

void TestNotification::eachCallbackAtMostOnce_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("main twice") << "btnMain"
                                << "btnMain";
    QTest::newRow("main, then Close") << "btnMain"
                                      << "btnClose";
    QTest::newRow("Close, then main") << "btnClose"
                                      << "btnMain";
    QTest::newRow("x, then x") << "btnCloseIcon"
                               << "btnCloseIcon";
}

void TestNotification::eachCallbackAtMostOnce() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    Calls calls;
    TavNotificationShow(counted(&calls, "Pressed twice"));
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(TavTest::waitForExposed(window));
    QTest::mouseClick(button(window, qPrintable(first)), Qt::LeftButton);
    // The second press lands during the fade-out.
    QVERIFY(window);
    QTest::mouseClick(button(window, qPrintable(second)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), TavTest::kDisplayWaitMs);
    QCOMPARE(calls.main + calls.closed + calls.timeout, 1);
    QCOMPARE(calls.main, first == "btnMain" ? 1 : 0);
}

void TestNotification::callbackShowsANewNotification() {
    QStringList log;
    TavNotificationParams params;
    params.message = "First";
    params.autoCloseMs = 30000;
    params.mainButtonText = "Next";
    // The callback shows a notification, then goes on using what it captured.
    const QString captured =
        QString("captured text, long enough to live on the heap: %1").arg(QString(64, 'x'));
    params.onMainButton = [&log, captured] {
        TavNotificationParams next;
        next.message = "Second";
        next.autoCloseMs = 30000;
        TavNotificationShow(next);
        log << captured;
    };
    TavNotificationShow(params);
    QPointer<TavNotificationWindow> first = liveWindow();
    QVERIFY(TavTest::waitForExposed(first));
    QTest::mouseClick(button(first, "btnMain"), Qt::LeftButton);
    QCOMPARE(log, QStringList{captured});
    QVERIFY(TavNotificationExists());
    TavNotificationWindow* second = nullptr;
    for (TavNotificationWindow* window : allWindows()) {
        if (window->findChild<QLabel*>("lblText")->text() == "Second")
            second = window;
    }
    QVERIFY(second && second != first);
    QCOMPARE(allWindows().size(), 2);
    QVERIFY(button(second, "btnMain")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), TavTest::kDisplayWaitMs);
    QVERIFY(TavNotificationExists());
}

void TestNotification::callbackClears() {
    Calls calls;
    TavNotificationParams params = counted(&calls, "Clears");
    params.onClosed = [&calls] {
        ++calls.closed;
        TavNotificationClear();
        TavNotificationShow(TavNotificationParams());
        TavNotificationClear();
    };
    TavNotificationShow(params);
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(TavTest::waitForExposed(window));
    QTest::mouseClick(button(window, "btnClose"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(allWindows().isEmpty(), TavTest::kDisplayWaitMs);
    QCOMPARE(calls.closed, 1);
    QVERIFY(!TavNotificationExists());
}

void TestNotification::reuse() {
    Calls calls;
    TavNotificationShow(counted(&calls, "One", 20000));
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topRight(), endCorner(), TavTest::kDisplayWaitMs);
    const QRect placed = window->geometry();

    struct Row {
        const char* name;
        int autoCloseMs;
        int interval;
    };
    for (const Row& row : {Row{"new interval", 25000, 25000}, Row{"0 keeps the interval", 0, 25000},
                           Row{"-1 keeps the interval", -1, 25000}}) {
        Calls again;
        TavNotificationShow(counted(&again, QString("Again: ") + row.name, row.autoCloseMs));
        QCOMPARE(allWindows().size(), 1);
        QVERIFY2(liveWindow() == window, row.name);
        // No slide: it stands at its place at once.
        QVERIFY2(window->geometry().topRight() == placed.topRight(), row.name);
        QCOMPARE(window->findChild<QLabel*>("lblText")->text(), QString("Again: ") + row.name);
        QVERIFY2(timer(window)->isActive(), row.name);
        QVERIFY2(timer(window)->interval() == row.interval, row.name);
    }
    QCOMPARE(calls.closed + calls.main + calls.timeout, 0);
}

void TestNotification::hoverHoldsTheTimer() {
    Calls calls;
    TavNotificationShow(counted(&calls, "Hover", 30000));
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(TavTest::waitForExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topRight(), endCorner(), TavTest::kDisplayWaitMs);
    QCursor::setPos(window->geometry().center());
    QTRY_VERIFY_WITH_TIMEOUT(!timer(window)->isActive(), TavTest::kDisplayWaitMs);
    moveCursorAway();
    QTRY_VERIFY_WITH_TIMEOUT(timer(window)->isActive(), TavTest::kDisplayWaitMs);
    QVERIFY(timer(window)->remainingTime() > 29000);
    QCOMPARE(calls.timeout, 0);
}

void TestNotification::clear() {
    TavNotificationClear();
    QVERIFY(!TavNotificationExists());
    Calls calls;
    TavNotificationShow(counted(&calls, "Cleared"));
    QPointer<TavNotificationWindow> window = liveWindow();
    QVERIFY(TavNotificationExists());
    TavNotificationClear();
    QVERIFY(!TavNotificationExists());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), TavTest::kDisplayWaitMs);
    QCOMPARE(calls.closed + calls.main + calls.timeout, 0);
}

void TestNotification::icon() {
    struct Row {
        const char* name;
        QColor appIcon;
        QColor given;
        bool visible;
        QColor shown;
    };
    for (const Row& row : {Row{"no icon anywhere", QColor(), QColor(), false, QColor()},
                           Row{"application icon", Qt::red, QColor(), true, Qt::red},
                           Row{"given icon", Qt::red, Qt::blue, true, Qt::blue}}) {
        if (row.appIcon.isValid()) {
            QPixmap pixmap(32, 32);
            pixmap.fill(row.appIcon);
            QApplication::setWindowIcon(QIcon(pixmap));
        } else {
            QApplication::setWindowIcon(QIcon());
        }
        TavNotificationParams params;
        params.message = row.name;
        if (row.given.isValid()) {
            params.icon = QPixmap(24, 24);
            params.icon.fill(row.given);
        }
        TavNotificationShow(params);
        QLabel* label = liveWindow()->findChild<QLabel*>("lblIcon");
        QVERIFY2(label->isVisible() == row.visible, row.name);
        if (row.visible)
            QVERIFY2(label->pixmap(Qt::ReturnByValue).toImage().pixelColor(1, 1) == row.shown, row.name);
    }
    QApplication::setWindowIcon(QIcon());
}

void TestNotification::soundResultIsLogged() {
    // The test runs twice: on the session's sound server, and with a server that is not there.
    const bool noServer = qEnvironmentVariable("PULSE_SERVER").contains("nonexistent");
    TavTest::MessageLog log;
    TavNotificationShow(TavNotificationParams());
    QVERIFY(TavNotificationExists());
    const bool logged = log.contains("Failed to play sound.", QtWarningMsg) ||
                        log.contains("Failed to get Windows directory.", QtWarningMsg);
    QVERIFY2(logged == noServer, qPrintable(log.messages().join('\n')));
}

void TestNotification::dragged() {
    TavNotificationShow(TavNotificationParams());
    TavNotificationWindow* window = liveWindow();
    QVERIFY(TavTest::waitForExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topRight(), endCorner(), TavTest::kDisplayWaitMs);
    const QPoint before = window->pos();
    TavTest::dragBy(window->findChild<QLabel*>("lblTitle"), QPoint(10, 5), QPoint(-300, 200));
    QTRY_COMPARE_WITH_TIMEOUT(window->pos(), before + QPoint(-300, 200), TavTest::kDisplayWaitMs);
}

QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
