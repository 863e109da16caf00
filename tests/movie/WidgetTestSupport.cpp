/*
 * Resets the global movie settings and clicks a panel's controls with simulated mouse events. Both
 * click helpers open the panel first, so that the click meets a laid-out, exposed widget. A failed
 * check returns from its own helper only.
 */
#include "tests/movie/WidgetTestSupport.h"

#include "platform/widget/FloatPanel.h"
#include "tests/support/TavTestSupport.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QtTest>

namespace WidgetTest {

void resetSettings(TavConfigIO* io) {
    gTavMovieConfig = TavMovieConfig();
    TavMovieConfigInit(io);
}

QAbstractButton* button(FloatPanel* panel, const QString& text) {
    for (QAbstractButton* candidate : panel->findChildren<QAbstractButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

static void open(FloatPanel* panel) {
    if (!panel->isVisible())
        panel->popup();
    QVERIFY(TavTest::waitForExposed(panel));
}

void clickRow(FloatPanel* panel, QListWidget* list, const QString& text) {
    open(panel);
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    // Two rows of the same text would make the click ambiguous, and none would leave items.first()
    // without an item.
    QCOMPARE(items.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.first()).center());
}

void clickButton(FloatPanel* panel, QAbstractButton* button) {
    QVERIFY(button);
    open(panel);
    // Near the left edge, where a check box or radio has its indicator; the middle of a wide one
    // can lie outside the part that takes clicks.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace WidgetTest
