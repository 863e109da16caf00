/*
 * Checks the floating panel and the widgets around it: the label that opens a panel, the slider
 * and the colour button. The panel's geometry is tested as plain functions on numbers and then on
 * real windows, where the same arrow function supplies the expected position. Clicks and keys are
 * sent as QTest events to widgets that are shown first, and signals are counted with spies.
 * Opening a panel or dialog is waited for, whereas the hiding of a panel is checked at once.
 */
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/widget/ColorSelectButton.h"
#include "platform/widget/FloatPanel.h"
#include "platform/widget/LabelWidthFloatPanel.h"
#include "platform/widget/TavSlider.h"
#include "tests/support/TavTestSupport.h"

#include <QColorDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

namespace {

/// A panel with some content that records its beforeVisible calls.
class TestPanel : public FloatPanel {
public:
    explicit TestPanel(QWidget* parent = nullptr)
        : FloatPanel(parent, QssOwnSheet) {
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        button = new QPushButton("Inside", central);
        layout->addWidget(new QLabel("A setting", central));
        layout->addWidget(button);
        setCentralWidget(central);
    }
    // The target for clicks and keys that must arrive inside the panel.
    QPushButton* button = nullptr;
    /// (visible asked for, visible at the call) for each call.
    QList<QPair<bool, bool>> calls;

protected:
    // isVisible() is read during the call, so a recorded pair shows whether the hook ran before
    // the change: {true, false} means asked to show while still hidden.
    void beforeVisible(bool visible) override { calls.append({visible, isVisible()}); }
};

/// A host window with a button that the panel opens from.
struct Host {
    QWidget window;
    QPushButton* button = nullptr;
    explicit Host(const QPoint& buttonPos = QPoint(200, 100)) {
        // Without a frame and without the window manager, the window stays where setGeometry()
        // puts it, and the button's screen position is known.
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        button = new QPushButton("Open", &window);
        button->setGeometry(QRect(buttonPos, QSize(80, 30)));
        window.show();
    }
};

} // namespace

class TestWidget : public QObject {
    Q_OBJECT
private slots:
    void arrowPosition_data();
    void arrowPosition();
    void placement_data();
    void placement();
    void styledFromItsSheet();
    void opensAtItsAttachParent();
    void closing_data();
    void closing();
    void displayDisabled();
    void beforeVisible();
    void labelOpensItsPanel();
    void sliderByKeyboard_data();
    void sliderByKeyboard();
    void colourWithAlphaByKeyboard();
};

// The arrow is kept between 20 + 8 = 28 and width - 28. At width 300 that is 28 to 272, so 3
// becomes 28 and 299 becomes 272. At width 40 the upper bound, 12, lies under the lower one, and
// the lower one wins.
void TestWidget::arrowPosition_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    // Corner inset 20 and edge margin 8 throughout.
    QTest::newRow("inside") << 150 << 300 << 150;
    QTest::newRow("too far left") << 3 << 300 << 28;
    QTest::newRow("too far right") << 299 << 300 << 272;
    QTest::newRow("narrower than both insets") << 10 << 40 << 28;
}

void TestWidget::arrowPosition() {
    QFETCH(int, target);
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(floatPanelArrowPosition(target, width, 20, 8), expected);
}

// The panel is centred on the anchor: 500 + 40 - 100 = 440. Its top is the anchor's bottom less
// the margin, 330 - 8 = 322, so the margin overlaps the anchor. The arrow position is the anchor's
// centre measured from the panel's left edge, 540 - 440 = 100. Side 1 stands for below and 0 for
// above.
void TestWidget::placement_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("arrow");
    const QSize size(200, 100);
    // Screen 0,0 1920x1080; inset 20, margin 8.
    QTest::newRow("below, centred") << QRect(500, 300, 80, 30) << QRect(QPoint(440, 322), size) << 1 << 100;
    // Below, the panel would reach 1062 + 100 = 1162, past 1080. Above, it starts at 1040 - 100 +
    // 8 = 948.
    QTest::newRow("no room below: above")
        << QRect(500, 1040, 80, 30) << QRect(QPoint(440, 948), size) << 0 << 100;
    // Centred on 1900 the panel would start at 1800, but 1920 - 200 = 1720 is as far right as it
    // fits. The arrow would then be at 180 and is held at 200 - 28 = 172.
    QTest::newRow("right edge: pushed left, arrow follows")
        << QRect(1880, 300, 40, 30) << QRect(QPoint(1720, 322), size) << 1 << 172;
    // The centre is 5, so the left edge would be -95 and is raised to 0; the arrow goes from 5 to
    // 28.
    QTest::newRow("left edge: pushed right, arrow clamped")
        << QRect(0, 300, 10, 30) << QRect(QPoint(0, 322), size) << 1 << 28;
}

void TestWidget::placement() {
    QFETCH(QRect, anchor);
    QFETCH(QRect, geometry);
    QFETCH(int, side);
    QFETCH(int, arrow);
    const FloatPanelPlacement placed =
        floatPanelPlacement(anchor, QSize(200, 100), QRect(0, 0, 1920, 1080), 20, 8);
    QCOMPARE(placed.geometry, geometry);
    QCOMPARE(placed.side, side);
    QCOMPARE(placed.arrowPosition, arrow);
}

void TestWidget::styledFromItsSheet() {
    // A panel without a parent that was not shown yet is expected to take the ratio of the screen
    // under the pointer.
    const double r = getPixelRatio(QCursor::pos());
    for (auto theme : {TavStyleTheme::Light, TavStyleTheme::Dark}) {
        TavStyleTheme::instance()->setTheme(theme);
        TestPanel panel;
        QCOMPARE(panel.backgroundColor(), TavStyleTheme::instance()->getColor("ColorBg0"));
        QCOMPARE(panel.borderRadius(), qRound(8 * r));
        QCOMPARE(panel.shadowSize(), qRound(8 * r));
        QCOMPARE(panel.padding(), qRound(6 * r));
        QCOMPARE(panel.arrowSize(), qRound(8 * r));
        QCOMPARE(panel.cornerInset(), panel.borderRadius() + panel.arrowSize());
        QCOMPARE(panel.edgeMargin(), panel.shadowSize());
        // The content sits inside the balloon, the arrow's room on the arrow's side.
        const int edge = panel.shadowSize() + panel.padding();
        // A panel below its anchor has the arrow on top. At ratio 1 the edge is 8 + 6 = 14, and
        // the arrow's side gets 14 + 8 = 22.
        panel.setArrowSide(FloatPanel::PanelBelow);
        QCOMPARE(panel.contentsMargins(), QMargins(edge, edge + panel.arrowSize(), edge, edge));
        panel.setArrowSide(FloatPanel::PanelAbove);
        QCOMPARE(panel.contentsMargins(), QMargins(edge, edge, edge, edge + panel.arrowSize()));
    }
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestWidget::opensAtItsAttachParent() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Row {
        const char* name;
        QPoint buttonPos;
        int side;
    };
    for (const Row& row : {Row{"room below", QPoint(300, 100), int(FloatPanel::PanelBelow)},
                           Row{"at the bottom right", QPoint(screen.width() - 60, screen.height() - 40),
                               int(FloatPanel::PanelAbove)}}) {
        // The second button starts 60 pixels from the right edge and is 80 wide, so it runs 20
        // pixels off the screen. The panel must fit on the screen all the same.
        Host host(row.buttonPos);
        QVERIFY(TavTest::waitForExposed(&host.window));
        TestPanel panel(&host.window);
        panel.setAttachParentWidget(host.button);
        // There is no popup() call here: the click on the attach parent has to open the panel.
        QTest::mouseClick(host.button, Qt::LeftButton);
        QVERIFY2(TavTest::waitForExposed(&panel), row.name);
        QVERIFY2(panel.arrowSide() == row.side, row.name);
        // The window manager's answer to the mapping can come in two parts, the first of them with
        // the frame's position for the window's: the geometry is judged once it has settled.
        const int targetX = host.button->mapToGlobal(QPoint(host.button->width() / 2, 0)).x();
        // The expected value is worked out anew at each try, because the panel's x may still
        // change.
        QTRY_COMPARE_WITH_TIMEOUT(panel.arrowPosition(),
                                  floatPanelArrowPosition(targetX - panel.geometry().x(), panel.width(),
                                                          panel.cornerInset(), panel.edgeMargin()),
                                  TavTest::kDisplayWaitMs);
        QVERIFY2(screen.contains(panel.geometry()), row.name);
        // A second click on the attach parent closes the panel.
        QTest::mouseClick(host.button, Qt::LeftButton);
        QVERIFY2(panel.isHidden(), row.name);
    }
}

// Preventing the hide matters for Esc, a click outside and a hidden attach parent. A click inside
// leaves the panel open and hideManual() closes it, both with and without prevention. Five ways
// times two settings make ten rows.
void TestWidget::closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("preventHide");
    QTest::addColumn<bool>("closes");
    for (bool prevent : {false, true}) {
        const char* suffix = prevent ? ", hiding prevented" : "";
        QTest::newRow(qPrintable(QString("Esc") + suffix)) << "esc" << prevent << !prevent;
        QTest::newRow(qPrintable(QString("click outside") + suffix)) << "outside" << prevent << !prevent;
        QTest::newRow(qPrintable(QString("attach parent hidden") + suffix))
            << "parent hidden" << prevent << !prevent;
        QTest::newRow(qPrintable(QString("click inside") + suffix)) << "inside" << prevent << false;
        QTest::newRow(qPrintable(QString("hideManual") + suffix)) << "manual" << prevent << true;
    }
}

void TestWidget::closing() {
    QFETCH(QString, how);
    QFETCH(bool, preventHide);
    QFETCH(bool, closes);
    Host host;
    QVERIFY(TavTest::waitForExposed(&host.window));
    TestPanel panel(&host.window);
    panel.setAttachParentWidget(host.button);
    panel.setPreventHide(preventHide);
    QSignalSpy hidden(&panel, &FloatPanel::sigPanelHidden);
    panel.popup();
    QVERIFY(TavTest::waitForExposed(&panel));

    if (how == "esc")
        QTest::keyClick(panel.button, Qt::Key_Escape);
    else if (how == "outside")
        QTest::mouseClick(&host.window, Qt::LeftButton, {}, QPoint(900, 700));
    else if (how == "parent hidden")
        host.button->hide();
    else if (how == "inside")
        QTest::mouseClick(panel.button, Qt::LeftButton);
    else
        panel.hideManual();
    // There is no wait here: the panel has to be hidden by the time the event or call returns. A
    // panel that stays open must not signal.
    QCOMPARE(panel.isHidden(), closes);
    QCOMPARE(hidden.count(), closes ? 1 : 0);
}

void TestWidget::displayDisabled() {
    Host host;
    QVERIFY(TavTest::waitForExposed(&host.window));
    TestPanel panel(&host.window);
    panel.setAttachParentWidget(host.button);
    panel.setDisplayEnable(false);
    // While display is disabled, neither popup() nor a click may open the panel.
    panel.popup();
    QTest::mouseClick(host.button, Qt::LeftButton);
    QVERIFY(panel.isHidden());

    panel.setDisplayEnable(true);
    QTest::mouseClick(host.button, Qt::LeftButton);
    QVERIFY(TavTest::waitForExposed(&panel));
    // Disabling an open panel closes it.
    panel.setDisplayEnable(false);
    QVERIFY(panel.isHidden());
}

void TestWidget::beforeVisible() {
    Host host;
    TestPanel panel(&host.window);
    panel.setAttachParentWidget(host.button);
    panel.popup();
    // The second popup() and the second hideManual() ask for a state the panel is in already, so
    // they must add no call.
    panel.popup();
    panel.hideManual();
    panel.hideManual();
    // Once each way, each before the change.
    QCOMPARE(panel.calls, (QList<QPair<bool, bool>>{{true, false}, {false, true}}));
}

void TestWidget::labelOpensItsPanel() {
    QWidget window;
    auto* label = new LabelWidthFloatPanel(&window);
    label->setText("Open");
    label->setGeometry(200, 100, 80, 30);
    window.resize(600, 400);
    window.show();
    QVERIFY(TavTest::waitForActive(&window));
    // A QPointer becomes null when its object is deleted, which is how the end of the test tells
    // which panel went with its label.
    QPointer<TestPanel> owned = new TestPanel;
    label->setPanel(owned);
    QTest::mouseClick(label, Qt::LeftButton);
    QTRY_VERIFY(owned->isVisible());
    // The panel is closed again so that the Space key has something to open.
    owned->hideManual();
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Space);
    QTRY_VERIFY(owned->isVisible());
    owned->hideManual();
    // A panel without a parent goes with its label; one with a parent stays with that parent.
    QPointer<TestPanel> parented = new TestPanel(&window);
    auto* other = new LabelWidthFloatPanel(&window);
    other->setPanel(parented);
    delete label;
    delete other;
    QVERIFY(!owned);
    QVERIFY(parented);
}

// The range is 0 to 500, so a page is 50 and 30 becomes 80. End and Home go to the two ends of the
// range.
void TestWidget::sliderByKeyboard_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("reported");
    QTest::newRow("right arrow") << 30 << int(Qt::Key_Right) << 31.0;
    QTest::newRow("page up: a tenth of the range") << 30 << int(Qt::Key_PageUp) << 80.0;
    QTest::newRow("end") << 30 << int(Qt::Key_End) << 500.0;
    QTest::newRow("home") << 30 << int(Qt::Key_Home) << 0.0;
}

void TestWidget::sliderByKeyboard() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(double, reported);
    TavSlider slider;
    slider.setRange(0, 500);
    slider.setValue(start);
    slider.show();
    QVERIFY(TavTest::waitForActive(&slider));
    // The spy is made after setValue(), so the starting value is not counted as a signal.
    QSignalSpy values(&slider, &TavSlider::valueChanged);
    QTest::keyClick(slider.slider(), Qt::Key(key));
    QCOMPARE(values.count(), 1);
    QCOMPARE(values.first().first().toDouble(), reported);
    // A value past the range is held at its upper end.
    slider.setValue(9999);
    QCOMPARE(slider.value(), 500);
}

void TestWidget::colourWithAlphaByKeyboard() {
    ColorSelectButton button;
    button.setText("Background");
    button.setColor(QColor(0, 0, 0, 200));
    button.show();
    QVERIFY(TavTest::waitForActive(&button));
    QSignalSpy picked(&button, &ColorSelectButton::sigColorChanged);
    QTest::keyClick(&button, Qt::Key_Space);
    // dialog() can be null until the dialog has been opened, so the pointer is tested before it is
    // asked.
    QTRY_VERIFY(button.dialog() && button.dialog()->isVisible());
    QVERIFY(button.dialog()->testOption(QColorDialog::ShowAlphaChannel));
    QCOMPARE(button.dialog()->currentColor(), QColor(0, 0, 0, 200));
    button.dialog()->setCurrentColor(QColor(10, 20, 30, 40));
    QTest::keyClick(button.dialog(), Qt::Key_Return);
    QTRY_COMPARE(picked.count(), 1);
    // The alpha of 40 has to come through with the colour, both in the signal and in the button.
    QCOMPARE(picked.first().first().value<QColor>(), QColor(10, 20, 30, 40));
    QCOMPARE(button.color(), QColor(10, 20, 30, 40));
    // Escape keeps the colour. The window manager need not give the focus back when the dialog
    // goes: the button's window asks for it, as a user's click would.
    QTRY_VERIFY(!button.dialog());
    button.activateWindow();
    QVERIFY(TavTest::waitForActive(&button));
    QTest::keyClick(&button, Qt::Key_Space);
    QTRY_VERIFY(button.dialog() && button.dialog()->isVisible());
    button.dialog()->setCurrentColor(Qt::red);
    QTest::keyClick(button.dialog(), Qt::Key_Escape);
    QTRY_VERIFY(!button.dialog());
    // The count is still 1 from the first round: Escape must send no signal although red was
    // selected in the dialog.
    QCOMPARE(picked.count(), 1);
    QCOMPARE(button.color(), QColor(10, 20, 30, 40));
}

QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
