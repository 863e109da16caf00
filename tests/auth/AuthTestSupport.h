#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "tests/support/TavTestSupport.h"

#include <QAbstractButton>
#include <QStringList>

/// Drives the sign-in forms as a person does: keys into fields, clicks on buttons, Tab and Enter
/// on links.
namespace AuthTest {

/// Runs the deletions that page switches leave behind, so that only the shown page is found.
inline void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

/// The visible child of that name; null when none is shown.
template <typename T> T* shown(QWidget* root, const QString& name) {
    for (T* child : root->findChildren<T*>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

/// Focuses the link label the way Tab does and presses Enter on its link; true when the link was
/// activated.
inline bool activateLink(QLabel* label) {
    if (!label || !label->isEnabled())
        return false;
    // Keys reach a link only in the active window: a window that the window manager has not
    // activated yet gives the label no focus, and Tab and Enter do nothing.
    label->window()->activateWindow();
    if (!TavTest::waitForActive(label->window()))
        return false;
    label->setFocus(Qt::TabFocusReason);
    QSignalSpy activated(label, &QLabel::linkActivated);
    // Tab inside a label moves to its first link; Enter activates it.
    QTest::keyClick(label, Qt::Key_Tab);
    QTest::keyClick(label, Qt::Key_Return);
    return !activated.isEmpty();
}

inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QStringList clippedWidgets(QWidget* root) {
    return TavTest::clippedWidgets(root);
}

/// What zbarimg reads from screenshots of the window, taken until it reads something (the code
/// may not be on the screen yet) or ten seconds have passed. Empty when it reads nothing.
inline QString scanScreen(QWidget* window, const QString& test, const QString& name) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTest::qWait(200);
        const QString shot = TavTest::saveScreenshot(window, test, name);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), shot});
        if (!zbar.waitForFinished(30000))
            return QString();
        const QString text = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace AuthTest
