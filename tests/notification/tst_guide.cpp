/*
 * Checks the feature guide panel: the rich text of its highlight, its placement against a host
 * bar, its stored "don't show again" choice, when it stays open, and its styled sizes. Most tests
 * put up a fake host window, build a guide tied to its bar and button, then call present() before
 * show() and compare geometry, signals and stored values. present() is what ties the guide to its
 * anchors and keeps it open; show() alone only makes it visible. The tests share the global
 * LocalStorage and the theme singleton, so the storage path is set first and the light theme is
 * put back after use.
 */
#include "notification/TavFeatureGuidePanel.h"
#include "notification/TavGuideHighlightHtml.h"
#include "platform/icon/TavIconButton.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavLocalStorage.h"
#include "tests/notification/NotificationTestHelpers.h"
#include "tests/support/TavTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

/// A stand-in for the host's window: a bar (the vertical anchor) holding a button (the arrow target).
struct HostBar {
    QWidget window;
    QWidget* bar = nullptr;
    QPushButton* target = nullptr;

    // The bar is inset by 20 pixels on the left and right and starts 40 below the window's top;
    // targetX counts from the bar, not the window. With geometry (600, 500, 700, 200) and targetX
    // 300, the bar is at (620, 540) and 660 wide, and the button's centre is at x = 620 + 300 + 40
    // = 960.
    HostBar(const QRect& geometry, int targetX) {
        // Without a frame or a window manager's placement the window stays at the exact geometry
        // asked for, even partly off the screen, which the alignment rows rely on.
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(geometry);
        bar = new QWidget(&window);
        bar->setGeometry(20, 40, geometry.width() - 40, 40);
        target = new QPushButton("Record", bar);
        target->setGeometry(targetX, 5, 80, 30);
        window.show();
    }
};

// Returns a guide that is neither presented nor shown. The guide keeps working with the host's
// widgets, so callers declare the host first: locals are destroyed in reverse order, and the guide
// then goes before its anchors. An empty key means the checkbox has nowhere to store its choice.
std::unique_ptr<TavFeatureGuidePanel> makeGuide(HostBar& host, int side, const QString& key = QString()) {
    auto guide = std::make_unique<TavFeatureGuidePanel>(&host.window);
    guide->setTitleText("<b>Record your screen</b>");
    guide->setDescriptionText("Record an area of the screen with the cursor and the sound.");
    guide->setHighlightText("<b>Tip:</b> press Ctrl+Alt+R");
    guide->setNoShowText("Don't show again", key);
    guide->setButtonTexts("Try it", "Later");
    guide->setAnchorWidgets(host.bar, host.target);
    guide->setArrowSide(side);
    return guide;
}

QPoint globalTopLeft(QWidget* widget) {
    return widget->mapToGlobal(QPoint(0, 0));
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void highlight_data();
    void highlight();
    void highlightOnThePanel();
    void alignment_data();
    void alignment();
    void noShowAgain_data();
    void noShowAgain();
    void storedChoiceKeepsItAway();
    void stayUntilDismissed();
    void styledFromItsSheets();

private:
    // A member, so that the folder lasts for all the tests; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir mStoreFolder;
};

void TestGuide::initTestCase() {
    // Each run has a store of its own, starting empty: runs at the same time (each display ratio,
    // or the suites of several shells in one build) would otherwise find each other's choices.
    QVERIFY(mStoreFolder.isValid());
    LocalStorage.setFilePath(mStoreFolder.filePath("LocalStorage.json"));
}

void TestGuide::highlight_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString f = "#112233", m = "#445566";
    // Only the tags of the leading bold part count as markup; what follows is escaped, so &
    // becomes &amp;.
    QTest::newRow("bold lead, then plain")
        << "<b>Tip:</b> drag & drop"
        << "<span style=\"color:#112233; font-weight:700;\">Tip:</span><span style=\"color:#445566;\"> drag "
           "&amp; drop</span>";
    // White space before the bold part is dropped, but the space after it is kept. The later <i>
    // tags come out as visible text.
    QTest::newRow("white space before the bold part")
        << "  \n<b>New</b> <i>x</i>"
        << "<span style=\"color:#112233; font-weight:700;\">New</span><span style=\"color:#445566;\"> "
           "&lt;i&gt;x&lt;/i&gt;</span>";
    // The second span is written even when nothing follows the bold part.
    QTest::newRow("only a bold part")
        << "<b>All bold</b>"
        << "<span style=\"color:#112233; font-weight:700;\">All bold</span><span "
           "style=\"color:#445566;\"></span>";
    // A bold part further on gets no special treatment: the whole text becomes one escaped span in
    // the second colour.
    QTest::newRow("no leading bold part")
        << "Press <b>R</b>"
        << "<span style=\"color:#445566;\">Press &lt;b&gt;R&lt;/b&gt;</span>";
    // A line break neither ends the bold part nor gets lost, inside it or after it.
    QTest::newRow("bold part over two lines")
        << "<b>One\ntwo</b>\nthree"
        << "<span style=\"color:#112233; font-weight:700;\">One\ntwo</span><span "
           "style=\"color:#445566;\">\nthree</span>";
    Q_UNUSED(f)
    Q_UNUSED(m)
}

void TestGuide::highlight() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(tavGuideHighlightHtml(text, QColor("#112233"), QColor("#445566")), expected);
}

void TestGuide::highlightOnThePanel() {
    TavStyleTheme* theme = TavStyleTheme::instance();
    for (auto kind : {TavStyleTheme::Light, TavStyleTheme::Dark}) {
        theme->setTheme(kind);
        TavFeatureGuidePanel guide;
        // <now> looks like a tag, so it would vanish from the rich text label if it were not
        // escaped.
        guide.setHighlightText("<b>Tip:</b> <now>");
        const QString f = theme->getColor("foreground/foreground").name();
        const QString m = theme->getColor("foreground/muted").name();
        QCOMPARE(guide.findChild<QLabel*>("TavFeatureGuidePanelHighlight")->text(),
                 QString("<span style=\"color:%1; font-weight:700;\">Tip:</span><span style=\"color:%2;\"> "
                         "&lt;now&gt;</span>")
                     .arg(f, m));
        // Empty input must give an empty label, not a pair of empty spans.
        guide.setHighlightText(QString());
        QVERIFY(guide.findChild<QLabel*>("TavFeatureGuidePanelHighlight")->text().isEmpty());
        // The close button's hover shade follows the theme.
        const QString sheet =
            guide.findChild<TavIconButton*>("TavFeatureGuidePanelCloseButton")->styleSheet();
        QVERIFY(sheet.contains(kind == TavStyleTheme::Dark ? "rgba(239, 239, 239, 28)"
                                                           : "rgba(239, 239, 239, 192)"));
        // HexArgb gives #AARRGGBB with the alpha, unlike the plain name() used for the spans
        // above, which gives #RRGGBB.
        QVERIFY(sheet.contains(theme->getColor("foreground/muted").name(QColor::HexArgb)));
    }
    theme->setTheme(TavStyleTheme::Light);
}

void TestGuide::alignment_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<QRect>("hostGeometry");
    QTest::addColumn<int>("targetX");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::newRow("above, in the middle") << 0 << QRect(600, 500, 700, 200) << 300;
    QTest::newRow("below, in the middle") << 1 << QRect(600, 300, 700, 200) << 300;
    // The bar is 660 wide and the 80 wide button starts at 578, so it ends 2 pixels before the bar
    // does. Its centre is 618 pixels from the bar's left end, far enough to push the arrow to its
    // rightmost allowed place.
    QTest::newRow("target at the screen's right edge")
        << 0 << QRect(screen.right() - 700, 500, 700, 200) << 700 - 40 - 82;
    // The bar begins 280 pixels left of the screen and the button's centre is 240 left of it, so
    // both the guide's left edge and the arrow must stop at their lower limits.
    QTest::newRow("anchor off the screen's left edge") << 1 << QRect(screen.left() - 300, 300, 700, 200) << 0;
}

void TestGuide::alignment() {
    QFETCH(int, side);
    QFETCH(QRect, hostGeometry);
    QFETCH(int, targetX);
    HostBar host(hostGeometry, targetX);
    QVERIFY(TavTest::waitForExposed(&host.window));
    auto guide = makeGuide(host, side);
    guide->present();
    guide->show();
    QVERIFY(TavTest::waitForExposed(guide.get()));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int k = guide->cornerInset();
    const int m = guide->edgeMargin();
    QVERIFY(k > 0 && m > 0);
    const QPoint anchor = globalTopLeft(host.bar);
    const int targetCentre = host.target->mapToGlobal(QPoint(host.target->width() / 2, 0)).x();
    // Polled, since the guide may reach its place only after it is exposed; the checks below read
    // the geometry once and need it settled. QRect::right() is left + width - 1, hence the + 1: on
    // a screen from 0 to 1919 a guide 400 wide may start at 1520 at most.
    QTRY_VERIFY_WITH_TIMEOUT(guide->geometry().left() ==
                                 qBound(screen.left(), anchor.x(), screen.right() - guide->width() + 1),
                             TavTest::kDisplayWaitMs);
    const QRect r = guide->geometry();
    // The panel's outer margin overlaps the bar by m on either side. With m = 8, a bar whose top
    // is at 540 gives a bottom of 548 above it; a bar from 340 to 379 gives a top of 371 below it.
    if (side == 0)
        QCOMPARE(r.bottom(), anchor.y() + m);
    else
        QCOMPARE(r.top(), anchor.y() + host.bar->height() - 1 - m);
    QVERIFY(r.left() >= screen.left() && r.right() <= screen.right());
    // The arrow follows the button's centre but keeps k + m away from both ends of the panel. qMax
    // keeps the upper limit from dropping below the lower one, as qBound needs.
    const int expectedArrow = qBound(k + m, targetCentre - r.left(), qMax(k + m, r.width() - k - m));
    QCOMPARE(guide->arrowPosition(), expectedArrow);
    QVERIFY(guide->arrowPosition() >= k + m && guide->arrowPosition() <= r.width() - k - m);
    // Makes sure this row really reaches the upper limit, which the general formula alone would
    // not show.
    if (QString(QTest::currentDataTag()).contains("right edge"))
        QCOMPARE(guide->arrowPosition(), r.width() - k - m);
    guide->dismiss();
    QVERIFY(guide->isHidden());
}

// The rows share one store, so each has its own key; a choice saved by one row would otherwise
// keep the next row's guide from being presented.
void TestGuide::noShowAgain_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("stored");
    QTest::newRow("accept, checked") << "guide/accepted" << true << "TavFeatureGuidePanelAcceptButton"
                                     << true;
    QTest::newRow("cancel, checked") << "guide/cancelled" << true << "TavFeatureGuidePanelCancelButton"
                                     << true;
    QTest::newRow("accept, not checked")
        << "guide/unchecked" << false << "TavFeatureGuidePanelAcceptButton" << false;
    QTest::newRow("checked without a key") << "" << true << "TavFeatureGuidePanelAcceptButton" << false;
}

void TestGuide::noShowAgain() {
    QFETCH(QString, key);
    QFETCH(bool, check);
    QFETCH(QString, button);
    QFETCH(bool, stored);
    HostBar host(QRect(600, 500, 700, 200), 300);
    auto guide = makeGuide(host, 0, key);
    QSignalSpy accepted(guide.get(), &TavFeatureGuidePanel::sigAccepted);
    QSignalSpy cancelled(guide.get(), &TavFeatureGuidePanel::sigCancelled);
    bool storedAtSignal = false;
    // Reads the store while the signal is being delivered, which proves that the choice is written
    // before the host hears of the click.
    auto atSignal = [&] { storedAtSignal = !key.isEmpty() && LocalStorage.get(key, false).toBool(); };
    connect(guide.get(), &TavFeatureGuidePanel::sigAccepted, this, atSignal);
    connect(guide.get(), &TavFeatureGuidePanel::sigCancelled, this, atSignal);
    guide->present();
    QVERIFY(guide->preventHide());
    guide->show();
    QVERIFY(TavTest::waitForExposed(guide.get()));
    auto* box = guide->findChild<QCheckBox*>("TavFeatureGuidePanelNoShowCheckBox");
    // Clicks near the left end, on the box itself; the default centre could miss if the checkbox
    // is stretched beyond its text.
    if (check)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(box->isChecked(), check);
    QTest::mouseClick(guide->findChild<QPushButton*>(button), Qt::LeftButton);
    const bool accept = button.contains("Accept");
    QCOMPARE(accepted.count(), accept ? 1 : 0);
    QCOMPARE(cancelled.count(), accept ? 0 : 1);
    QCOMPARE(storedAtSignal, stored);
    // Neither button hides the panel: the host does.
    QVERIFY(guide->isVisible());
    guide->dismiss();

    // A second store object on the same path shows what reached the file, not just what
    // LocalStorage holds in memory.
    TavLocalStorage reread;
    reread.setFilePath(LocalStorage.filePath());
    if (!key.isEmpty())
        QCOMPARE(reread.get(key, false).toBool(), stored);

    // The next guide with the key stays away once the choice is stored.
    auto next = makeGuide(host, 0, key);
    next->present();
    QCOMPARE(next->preventHide(), !stored);
}

void TestGuide::storedChoiceKeepsItAway() {
    LocalStorage.set("guide/seen", true);
    HostBar host(QRect(600, 500, 700, 200), 300);
    auto guide = makeGuide(host, 0, "guide/seen");
    // Placed by hand, away from the bar at x = 620, so that any alignment done by present() would
    // show as a move.
    guide->setGeometry(100, 100, guide->sizeHint().width(), guide->sizeHint().height());
    guide->present();
    guide->show();
    QVERIFY(TavTest::waitForExposed(guide.get()));
    // Lets queued work run first, so a late alignment would be caught too.
    QCoreApplication::processEvents();
    QVERIFY(!guide->preventHide());
    QCOMPARE(guide->geometry().topLeft(), QPoint(100, 100));
}

void TestGuide::stayUntilDismissed() {
    HostBar host(QRect(600, 500, 700, 200), 300);
    auto guide = makeGuide(host, 0);
    guide->present();
    guide->show();
    QVERIFY(TavTest::waitForExposed(guide.get()));
    QTRY_COMPARE_WITH_TIMEOUT(guide->geometry().left(), globalTopLeft(host.bar).x(), TavTest::kDisplayWaitMs);

    // While presented, Esc, a click outside and a click on the arrow target leave it open.
    QTest::keyClick(guide->findChild<QPushButton*>("TavFeatureGuidePanelAcceptButton"), Qt::Key_Escape);
    // This point is in the bare part of the host window, below the bar, which covers y from 40 to
    // 79.
    QTest::mouseClick(&host.window, Qt::LeftButton, {}, QPoint(5, 150));
    QTest::mouseClick(host.target, Qt::LeftButton);
    QVERIFY(guide->isVisible());

    // Created only now, so the count covers just the close button's click, which must hide the
    // panel exactly once.
    QSignalSpy hidden(guide.get(), &FloatPanel::sigPanelHidden);
    QTest::mouseClick(guide->findChild<TavIconButton*>("TavFeatureGuidePanelCloseButton"), Qt::LeftButton);
    QCOMPARE(hidden.count(), 1);
    QVERIFY(guide->isHidden());
    QVERIFY(!guide->preventHide());
    // Showing is the host's business: a click on the arrow target does not open the guide.
    QTest::mouseClick(host.target, Qt::LeftButton);
    QVERIFY(guide->isHidden());
}

void TestGuide::styledFromItsSheets() {
    // Sizes in the style sheets are design pixels, scaled by the ratio at the cursor and rounded:
    // at 1.5 a radius of 10 becomes 15 and the close button's 24 becomes 36.
    const double r = getPixelRatio(QCursor::pos());
    TavFeatureGuidePanel guide;
    QCOMPARE(guide.borderRadius(), qRound(10 * r));
    QCOMPARE(guide.shadowSize(), qRound(8 * r));
    QCOMPARE(guide.padding(), qRound(6 * r));
    QCOMPARE(guide.arrowSize(), qRound(12 * r));
    QCOMPARE(guide.backgroundColor(), TavStyleTheme::instance()->getColor("surface/surface"));
    QCOMPARE(guide.property("class").toString(), QStringLiteral("TavFeatureGuidePanel"));
    const int side = qRound(24 * r);
    QCOMPARE(guide.findChild<TavIconButton*>("TavFeatureGuidePanelCloseButton")->size(), QSize(side, side));
    guide.show();
    QVERIFY(TavTest::waitForExposed(&guide));
    // A lower limit only, as the contents may make the panel wider.
    QVERIFY(guide.centralWidget()->width() >= qRound(320 * r));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
