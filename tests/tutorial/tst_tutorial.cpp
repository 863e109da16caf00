/*
 * Drives the tutorial dialog as a user and a host would, and checks its geometry, pictures,
 * signals and tracking reports. Input goes through xdotool to the X server and comes back as
 * ordinary Qt events, so a test sends it and then waits for its effect. Reports take another path:
 * the receiver set in initTestCase() appends them to mEvents, which pageViews() and closes() sift.
 * Tests of the dialog start with showShown(), because clicks and keys need a dialog that is
 * exposed, active and in its final place. A QPointer to the dialog tells when it has been
 * destroyed.
 */
#include "platform/stat/TavTrack.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tests/support/TavTestSupport.h"
#include "tutorial/TavTutorialDesktopBarPage.h"
#include "tutorial/TavTutorialFeaturePage.h"
#include "tutorial/TavTutorialGeometry.h"
#include "tutorial/TavTutorialPictures.h"
#include "tutorial/TavTutorialWelcomePage.h"
#include "tutorial/TavroTutorialDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

namespace {

// Names the folder that receives this program's screenshots.
const char kTest[] = "tst_tutorial";

// One tracking report as the receiver got it: the name tells a page view from a close, and data
// holds the fields that the tests compare.
struct Event {
    QString name;
    QJsonObject data;
};

// Real input through the X server, as a user gives it.
void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // Waiting for the process does not run the application's event loop, so the input has had no
    // effect yet when this returns; callers wait for the effect or call settle(). A failed check
    // here marks the test as failed but returns from this helper alone, and the caller goes on.
    QVERIFY2(process.waitForFinished(10000), "xdotool did not finish");
    QCOMPARE(process.exitCode(), 0);
}

QPoint centreOf(const QWidget* widget) {
    // The point holds for the widget's place at this moment. Once the dialog has moved or been
    // rebuilt it must be worked out again.
    return widget->mapToGlobal(widget->rect().center());
}

void clickAt(const QPoint& point) {
    xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

void click(const QWidget* widget) {
    // Callers pass the result of find() or box() straight in, so a null pointer ends here as a
    // readable failure. A hidden widget is refused too, since the click would land on whatever
    // lies at that point.
    QVERIFY2(widget && widget->isVisible(), "the widget to click is not shown");
    clickAt(centreOf(widget));
}

void pressKey(const QString& key) {
    // The key names are xdotool's, and a chord is joined by a plus sign, as in alt+F4. The key
    // goes to the window that has the keyboard focus, which is why showShown() waits for the
    // dialog to be active.
    xdotool({"key", key});
}

// Waits until the input sent so far has reached the application: the server delivers input in
// order, so once a probe key that nothing acts on arrives, everything before it has too.
class InputProbe : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The release is the last event of the probe key, so its own press has been delivered by
        // then as well. Installed on the application object, the filter sees the event whichever
        // widget receives it.
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift)
            seen = true;
        // Nothing is swallowed: the dialog gets its input just as it would without the probe.
        return false;
    }
};

void settle() {
    InputProbe probe;
    qApp->installEventFilter(&probe);
    pressKey("Shift_L");
    QTRY_VERIFY_WITH_TIMEOUT(probe.seen, TavTest::kDisplayWaitMs);
    qApp->removeEventFilter(&probe);
}

// Presses the left button at a point, moves by the offset in steps and lets go.
void drag(const QPoint& from, const QPoint& offset) {
    const QPoint to = from + offset;
    // The stop half-way gives the dialog a move with the button held before the last one: an
    // offset of (-120, -60) passes through (-60, -30). All steps go to a single xdotool run, which
    // keeps them in order.
    const QPoint half = from + offset / 2;
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "mousemove",
             QString::number(half.x()), QString::number(half.y()), "mousemove", QString::number(to.x()),
             QString::number(to.y()), "mouseup", "1"});
}

// Tells Qt that the primary screen now has another logical resolution, as the window system
// does when the user changes it.
void setScreenDpi(double dpi) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(screen, dpi, dpi);
    // Handles the queued change before returning, so that the caller's next look at the screen
    // already finds the new resolution.
    QWindowSystemInterface::flushWindowSystemEvents();
}

// The index is the page's place in the stack: 0 welcome, 1 screenshot, 2 pin, 3 desktop toolbar. A
// ratio change can replace a page's contents, so tests fetch widgets anew through this after one.
QWidget* page(TavroTutorialDialog* dialog, int index) {
    return dialog->findChild<QStackedWidget*>()->widget(index);
}

int currentIndex(TavroTutorialDialog* dialog) {
    return dialog->findChild<QStackedWidget*>()->currentIndex();
}

// Searches the whole tree below parent, hidden pages included, and gives null when no widget of
// that type has the name.
template <typename T> T* find(QWidget* parent, const QString& name) {
    return parent->findChild<T*>(name);
}

// The check boxes of a page, by their text.
QCheckBox* box(QWidget* page, const QString& text) {
    // The whole text must match. The floating ball's text occurs on two pages, so the caller picks
    // the page and not the dialog as the place to search. The result is null when no box has the
    // text.
    for (QCheckBox* candidate : page->findChildren<QCheckBox*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// A feature page whose picture is not in the bundle.
class PageWithoutPicture : public TavTutorialFeaturePage {
public:
    explicit PageWithoutPicture(TavTutorialFeatureContent::PictureFit fit, int boxHeight)
        : mFit(fit)
        , mBoxHeight(boxHeight) {
        // Called from this constructor because a virtual call made while the base class is
        // constructed would not reach the featureContent() below, and because that override reads
        // the two fields set just above.
        initPage();
    }

protected:
    TavTutorialFeatureContent featureContent() const override {
        TavTutorialFeatureContent content;
        content.contentName = QStringLiteral("missingPageContent");
        content.title = QStringLiteral("Missing");
        content.rows = {{QStringLiteral("A row"), {QStringLiteral("K")}, QString(), QChar()}};
        content.pictureName = QStringLiteral("missingImage");
        content.picture = QStringLiteral(":/TavroTutorial/no_such_picture/none");
        content.pictureFit = mFit;
        // Design units: the page multiplies them by its pixel ratio, and the test expects the
        // placeholder to fill the result.
        content.pictureBox = QSize(348, mBoxHeight);
        content.placeholder = QStringLiteral("Demo Image\nTo be added");
        return content;
    }

private:
    TavTutorialFeatureContent::PictureFit mFit;
    int mBoxHeight;
};

using DuringRebuild = std::function<void(TavroTutorialDialog* dialog, double startDpi)>;

void sendMove(QWidget* window) {
    // Old and new position are the same, so the window stays put; the event alone makes the dialog
    // look at its screen again. sendEvent delivers it directly, so whatever the dialog does in
    // answer is done when this returns.
    QMoveEvent move(window->pos(), window->pos());
    QApplication::sendEvent(window, &move);
}

// These texts are how box() finds the check boxes, so they must equal the labels on the pages
// letter for letter.
const QString kLaunch = QStringLiteral("Launch Tavro at startup");
const QString kBall = QStringLiteral("Show floating ball on desktop");

} // namespace

// Lets a test table hold a function as a column, since the columns are stored by meta type. The
// macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(DuringRebuild)

class TestTutorial : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest runs init() and cleanup() around each row of a table, not just once for a test
    // function, so a row never sees the reports or the dialog of the one before.
    void init();
    void cleanup();

    void geometryFollowsTheRatio_data();
    void geometryFollowsTheRatio();
    void pictureVariantFollowsTheDevicePixelRatio_data();
    void pictureVariantFollowsTheDevicePixelRatio();
    void everyPictureIsBundledAtItsSize();

    void pageRebuildsOnlyForARealRatioChange_data();
    void pageRebuildsOnlyForARealRatioChange();
    void missingPictureShowsThePlaceholder_data();
    void missingPictureShowsThePlaceholder();

    void showDialogKeepsOneDialog();
    void startArrowsDotsAndKeysChangePages();
    void closingReportsOnceAndEmitsTheChoiceOnce_data();
    void closingReportsOnceAndEmitsTheChoiceOnce();
    void floatingBallBoxesStayInStep();
    void hostDeletesTheDialogFromItsSignal_data();
    void hostDeletesTheDialogFromItsSignal();
    void draggingMovesTheDialog();
    void ratioChangeRebuildsAndKeepsTheChoices();
    void whileTheRatioChangeRebuilds_data();
    void whileTheRatioChangeRebuilds();
    void everyPageInBothThemes();

private:
    TavroTutorialDialog* showShown();
    QStringList pageViews() const;
    QList<Event> closes() const;

    // Reports since the last clear, oldest first. Tests that look at one step at a time clear it
    // themselves before that step.
    QList<Event> mEvents;
};

void TestTutorial::initTestCase() {
    // Set once for the whole run; the receiver keeps appending to the same list, and init()
    // empties it between tests.
    TavTrack::instance()->setReceiver([this](const QString& name, const QJsonObject& data) {
        mEvents.append({name, data});
    });
}

void TestTutorial::init() {
    mEvents.clear();
    // The test of both themes ends with the dark one, so the light theme is set again here for
    // whatever runs next.
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestTutorial::cleanup() {
    // A test that failed half-way leaves its dialog; the next one starts afresh.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TavroTutorialDialog*>(window))
            delete dialog;
    }
    // A plain pass of the event loop need not carry out deletions asked for with deleteLater(), so
    // they are forced here, before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns null when the dialog is not exposed, active and centred in time. The QVERIFY macros
// return without a value and cannot be used in a function with a result, so each caller checks the
// pointer itself.
TavroTutorialDialog* TestTutorial::showShown() {
    TavroTutorialDialog* dialog = TavroTutorialDialog::ShowDialog();
    if (!TavTest::waitForExposed(dialog) || !TavTest::waitForActive(dialog))
        return nullptr;
    // Clicks go where Qt believes the dialog is. The window manager first reports the frame's
    // position for the window's: wait until Qt has the dialog where it put it, in the middle.
    const QPoint middle = dialog->screen()->availableGeometry().center();
    const auto centred = [&] {
        const QPoint offset = dialog->geometry().center() - middle;
        // One pixel of difference is allowed, because the centre of a rectangle with an even side
        // is rounded to a whole pixel.
        return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
    };
    return QTest::qWaitFor(centred, TavTest::kDisplayWaitMs) ? dialog : nullptr;
}

// The class names of the pages in the order reported, repeats included, so a comparison also
// catches a view reported twice.
QStringList TestTutorial::pageViews() const {
    QStringList pages;
    for (const Event& event : mEvents) {
        if (event.name == QLatin1String("Tutorial_PageView"))
            pages << event.data.value("PageClassName").toString();
    }
    return pages;
}

// Gives the whole reports and not a count, so that a test can check both how many there were and
// what they said.
QList<Event> TestTutorial::closes() const {
    QList<Event> found;
    for (const Event& event : mEvents) {
        if (event.name == QLatin1String("Tutorial_Close"))
            found << event;
    }
    return found;
}

void TestTutorial::geometryFollowsTheRatio_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QRect>("close");
    QTest::addColumn<QRect>("left");
    QTest::addColumn<QRect>("right");
    QTest::addColumn<int>("dot");

    // The design sizes themselves; the other rows are these numbers times the ratio.
    QTest::newRow("ratio 1") << 1.0 << QSize(912, 694) << QRect(840, 24, 40, 40) << QRect(94, 602, 32, 32)
                             << QRect(134, 602, 32, 32) << 8;
    // Here the products are whole or come out exact: 912 x 1.5 = 1368 and 694 x 1.5 = 1041.
    QTest::newRow("ratio 1.5") << 1.5 << QSize(1368, 1041) << QRect(1260, 36, 60, 60)
                               << QRect(141, 903, 48, 48) << QRect(201, 903, 48, 48) << 12;
    // The fractions are dropped, not rounded: 694 x 1.25 = 867.5 gives 867, 94 x 1.25 = 117.5
    // gives 117 and 602 x 1.25 = 752.5 gives 752.
    QTest::newRow("ratio 1.25 cuts to whole pixels")
        << 1.25 << QSize(1140, 867) << QRect(1050, 30, 50, 50) << QRect(117, 752, 40, 40)
        << QRect(167, 752, 40, 40) << 10;
}

void TestTutorial::geometryFollowsTheRatio() {
    QFETCH(double, ratio);
    const TavTutorialGeometry g = TavTutorialGeometry::at(ratio);
    QTEST(g.dialog, "dialog");
    // Position and side are joined into one rectangle, so that a failure shows both together. The
    // close button and the arrows are square, hence the one side used twice.
    QTEST(QRect(g.closePosition, QSize(g.closeSide, g.closeSide)), "close");
    QTEST(QRect(g.leftArrowPosition, QSize(g.arrowSide, g.arrowSide)), "left");
    QTEST(QRect(g.rightArrowPosition, QSize(g.arrowSide, g.arrowSide)), "right");
    QTEST(g.dotSide, "dot");
}

void TestTutorial::pictureVariantFollowsTheDevicePixelRatio_data() {
    QTest::addColumn<double>("devicePixelRatio");
    QTest::addColumn<QString>("feature");
    QTest::addColumn<QString>("welcome");
    QTest::newRow("1.0") << 1.0 << "x1.webp"
                         << "x1.webp";
    QTest::newRow("1.1") << 1.1 << "x1.5.webp"
                         << "x1.webp";
    QTest::newRow("1.2") << 1.2 << "x1.5.webp"
                         << "x1.webp";
    QTest::newRow("1.25") << 1.25 << "x1.5.webp"
                          << "x1.5.webp";
    QTest::newRow("1.5") << 1.5 << "x1.5.webp"
                         << "x1.5.webp";
    QTest::newRow("1.6") << 1.6 << "x2.webp"
                         << "x1.5.webp";
    QTest::newRow("1.75") << 1.75 << "x2.webp"
                          << "x2.webp";
    QTest::newRow("2.0") << 2.0 << "x2.webp"
                         << "x2.webp";
}

void TestTutorial::pictureVariantFollowsTheDevicePixelRatio() {
    QFETCH(double, devicePixelRatio);
    QTEST(TavTutorialPictures::featureSuffix(devicePixelRatio), "feature");
    QTEST(TavTutorialPictures::welcomeSuffix(devicePixelRatio), "welcome");
}

void TestTutorial::everyPictureIsBundledAtItsSize() {
    struct Picture {
        const char* resource;
        QSize design;
    };
    // Sizes at scale 1. The names are resource paths without their ending, which the variant's
    // suffix completes.
    const Picture pictures[] = {
        {":/TavroTutorial/welcome_picture/21", {864, 364}},
        {":/TavroTutorial/Screenshot_picture/Group 17", {320, 526}},
        {":/TavroTutorial/pin_picture/Group 18", {320, 600}},
        {":/TavroTutorial/desktopbar_picture/1/Frame 2095586321", {320, 526}},
        {":/TavroTutorial/desktopbar_picture/2/representation", {380, 200}},
        {":/TavroTutorial/desktopbar_picture/3/Frame 159", {70, 70}},
    };
    const struct {
        const char* suffix;
        double scale;
    } variants[] = {{"x1.webp", 1.0}, {"x1.5.webp", 1.5}, {"x2.webp", 2.0}};
    for (const Picture& picture : pictures) {
        for (const auto& variant : variants) {
            const QString path = QLatin1String(picture.resource) + QLatin1String(variant.suffix);
            QImageReader reader(path);
            // Checked before reading: the format comes out empty when the resource is missing or
            // no image plugin can read it, so this also proves that WebP support is there.
            QCOMPARE(reader.format(), QByteArray("webp"));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
            // The welcome picture in x1.5, for example, must be 864 x 1.5 = 1296 by 364 x 1.5 =
            // 546 pixels.
            QCOMPARE(image.size(), picture.design * variant.scale);
        }
    }
    const QImage icon(QStringLiteral(":/TavroTutorial/AppIcon.ico"));
    QVERIFY(!icon.isNull());
    QVERIFY(icon.width() >= 48 && icon.height() == icon.width());
}

void TestTutorial::pageRebuildsOnlyForARealRatioChange_data() {
    QTest::addColumn<double>("change");
    QTest::addColumn<bool>("rebuilt");
    // A difference this small counts as no change: the page keeps its ratio, its size and its very
    // widgets.
    QTest::newRow("by 0.005: nothing") << 0.005 << false;
    QTest::newRow("by 0.25: resized and rebuilt") << 0.25 << true;
    QTest::newRow("by -0.25: resized and rebuilt") << -0.25 << true;
}

void TestTutorial::pageRebuildsOnlyForARealRatioChange() {
    QFETCH(double, change);
    QFETCH(bool, rebuilt);
    TavTutorialWelcomePage welcome;
    TavTutorialDesktopBarPage desktopBar;
    const double start = welcome.pixelRatio();
    QSignalSpy welcomeBall(&welcome, &TavTutorialWelcomePage::sigShowToolBallChanged);
    QSignalSpy welcomeLaunch(&welcome, &TavTutorialWelcomePage::sigAutoStartChanged);
    QSignalSpy desktopBall(&desktopBar, &TavTutorialDesktopBarPage::sigShowToolBallChanged);
    // The boxes are unticked first, so that a rebuild which fell back to ticked boxes would be
    // noticed.
    box(&welcome, kLaunch)->setChecked(false);
    box(&welcome, kBall)->setChecked(false);
    box(&desktopBar, kBall)->setChecked(false);
    // Unticking the floating ball boxes may have been announced, and the checks below are about
    // the rebuild alone. The launch spy is not cleared: it must still be empty after the
    // unticking, since that choice is announced only by applyAutoStartSetting().
    welcomeBall.clear();
    desktopBall.clear();
    // These pointers turn null when the widget is destroyed. Looking the name up again would not
    // tell the old content from new content with the same name.
    QPointer<QWidget> oldWelcome = find<QWidget>(&welcome, "contentWidget");
    QPointer<QWidget> oldDesktop = find<QWidget>(&desktopBar, "desktopBarPageContent");

    welcome.updatePixelRatio(start + change);
    desktopBar.updatePixelRatio(start + change);
    // No event loop runs in this test, so content that was given up with deleteLater() would still
    // exist at the checks without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const double ratio = rebuilt ? start + change : start;
    QCOMPARE(welcome.pixelRatio(), ratio);
    // Cut to whole pixels like the dialog's geometry: at a ratio of 1.25 the height is 646 x 1.25
    // = 807.5, so 807.
    const QSize size(int(864 * ratio), int(646 * ratio));
    QCOMPARE(welcome.size(), size);
    QCOMPARE(desktopBar.size(), size);
    QCOMPARE(oldWelcome.isNull(), rebuilt);
    QCOMPARE(oldDesktop.isNull(), rebuilt);
    QCOMPARE(find<QWidget>(&welcome, "startButton")->size(), QSize(int(140 * ratio), int(48 * ratio)));
    // Whatever was built, the user's choices stand and nothing was announced.
    QVERIFY(!welcome.isAutoStartChecked());
    QVERIFY(!welcome.isShowToolBallChecked());
    QVERIFY(!desktopBar.isShowToolBallChecked());
    QVERIFY(welcomeBall.isEmpty() && welcomeLaunch.isEmpty() && desktopBall.isEmpty());
    // Announces the launch choice once, even though nothing has changed since the rebuild, and
    // with the value the user left.
    welcome.applyAutoStartSetting();
    QCOMPARE(welcomeLaunch.size(), 1);
    QCOMPARE(welcomeLaunch.first().first().toBool(), false);
}

void TestTutorial::missingPictureShowsThePlaceholder_data() {
    QTest::addColumn<int>("fit");
    QTest::addColumn<int>("boxHeight");
    // The fit travels as an int, which a table column takes without declaring the enum as a meta
    // type; the test casts it back.
    QTest::newRow("fitted inside its box") << int(TavTutorialFeatureContent::PictureFit::InsideBox) << 526;
    QTest::newRow("fitted to a height") << int(TavTutorialFeatureContent::PictureFit::ToHeight) << 600;
}

void TestTutorial::missingPictureShowsThePlaceholder() {
    QFETCH(int, fit);
    QFETCH(int, boxHeight);
    PageWithoutPicture page(TavTutorialFeatureContent::PictureFit(fit), boxHeight);
    auto* placeholder = find<QLabel>(&page, "missingImage");
    QVERIFY(placeholder);
    // An empty pixmap together with the text below shows that the label fell back to words, not to
    // an empty space.
    QVERIFY(placeholder->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(placeholder->text(), QStringLiteral("Demo Image\nTo be added"));
    const double r = page.pixelRatio();
    // Either fit keeps the full box free when there is no picture to measure: at a ratio of 1.5,
    // 348 x 526 becomes 522 x 789.
    QCOMPARE(placeholder->size(), QSize(int(348 * r), int(boxHeight * r)));
    QVERIFY(placeholder->styleSheet().contains("background:#f0f0f0"));
}

void TestTutorial::showDialogKeepsOneDialog() {
    QPointer<TavroTutorialDialog> first = showShown();
    QVERIFY(first);
    // A second call while the dialog lives brings back the same object, yet it counts as another
    // view of the welcome page, hence two reports below.
    QCOMPARE(TavroTutorialDialog::ShowDialog(), first.data());
    QCOMPARE(pageViews(), QStringList({"TavTutorialWelcomePage", "TavTutorialWelcomePage"}));
    QCOMPARE(first->windowTitle(), QStringLiteral("Welcome to Tavro"));
    QVERIFY(first->windowFlags() & Qt::FramelessWindowHint);

    first->reject();
    // The dialog destroys itself after it is closed, and the pointer turns null on its own. The
    // next call then has to build a new one, which starts on the first page.
    QTRY_VERIFY_WITH_TIMEOUT(!first, TavTest::kDisplayWaitMs);
    QPointer<TavroTutorialDialog> second = showShown();
    QVERIFY(second);
    QCOMPARE(currentIndex(second), 0);
}

void TestTutorial::startArrowsDotsAndKeysChangePages() {
    // Made before the dialog, so that warnings from building it are caught as well as those from
    // changing pages.
    TavTest::MessageLog log;
    TavroTutorialDialog* dialog = showShown();
    QVERIFY(dialog);
    auto* left = find<QWidget>(dialog, "arrowBtnLeft");
    auto* right = find<QWidget>(dialog, "arrowBtnRight");
    const QList<QLabel*> dots = dialog->findChildren<QLabel*>("carouselDot");
    QCOMPARE(dots.size(), 4);
    // The welcome page shows neither arrow; its start button, the dots and the keys lead on from
    // there.
    QVERIFY(!left->isVisible() && !right->isVisible());

    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
        const char* view; // the page view it reports, or null for none
        bool leftShown;
        bool rightShown;
    };
    // The steps form one walk: each starts on the page where the one before ended, so a step
    // cannot be moved or taken out without adjusting its neighbours.
    const QList<Step> steps = {
        {"Start leads to the screenshot page", [&] { click(find<QPushButton>(dialog, "startButton")); }, 1,
         "TavTutorialScreenshotPage", true, true},
        {"right arrow", [&] { click(right); }, 2, "TavTutorialPinPage", true, true},
        {"Right key", [&] { pressKey("Right"); }, 3, "TavTutorialDesktopBarPage", true, false},
        {"Right key on the last page does nothing", [&] { pressKey("Right"); }, 3, nullptr, true, false},
        {"left arrow", [&] { click(left); }, 2, "TavTutorialPinPage", true, true},
        {"Left key", [&] { pressKey("Left"); }, 1, "TavTutorialScreenshotPage", true, true},
        {"third dot", [&] { click(dots.at(2)); }, 2, "TavTutorialPinPage", true, true},
        {"the shown page's dot does nothing", [&] { click(dots.at(2)); }, 2, nullptr, true, true},
        {"fourth dot", [&] { click(dots.at(3)); }, 3, "TavTutorialDesktopBarPage", true, false},
        {"first dot", [&] { click(dots.at(0)); }, 0, "TavTutorialWelcomePage", false, false},
        {"Left key on the welcome page does nothing", [&] { pressKey("Left"); }, 0, nullptr, false, false},
        {"Right key on the welcome page", [&] { pressKey("Right"); }, 1, "TavTutorialScreenshotPage", true,
         true},
    };
    for (const Step& step : steps) {
        // Leaves only what this step reports, so that one view or none can be compared exactly.
        mEvents.clear();
        step.act();
        // A step that changes nothing is judged once its input has surely arrived.
        if (!step.view) {
            // Without this the check below would pass at once, before the input had any chance to
            // change the page.
            settle();
        }
        // Waits for the page and its report together, since the one may be there before the other.
        // For a step without a view the page alone decides.
        QTRY_VERIFY2_WITH_TIMEOUT(currentIndex(dialog) == step.page && (!step.view || !mEvents.isEmpty()),
                                  step.what, TavTest::kDisplayWaitMs);
        QCOMPARE(pageViews(), step.view ? QStringList{step.view} : QStringList{});
        QVERIFY2(left->isVisible() == step.leftShown, step.what);
        QVERIFY2(right->isVisible() == step.rightShown, step.what);
        // Exactly one dot, that of the shown page, carries the blue colour; all others must be
        // grey.
        for (int i = 0; i < dots.size(); ++i)
            QVERIFY2(dots.at(i)->styleSheet().contains(i == step.page ? "#3b82f6" : "#d1d5db"), step.what);
    }
    QVERIFY(closes().isEmpty());
    // Walking through the pages must leave no warning in Qt's log, and the failure prints those
    // that came.
    QVERIFY2(log.messages(QtWarningMsg).isEmpty(), qPrintable(log.messages(QtWarningMsg).join('\n')));
}

void TestTutorial::closingReportsOnceAndEmitsTheChoiceOnce_data() {
    // The way of closing, whether the launch box is unticked before, and the source and page that
    // the report must name.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("untickLaunch");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("pageClass");

    QTest::newRow("close button, launch left on") << "closeButton" << false << "CloseButton"
                                                  << "TavTutorialWelcomePage";
    QTest::newRow("close button, launch turned off") << "closeButton" << true << "CloseButton"
                                                     << "TavTutorialWelcomePage";
    // The only row that leaves the welcome page before closing, so it shows that the report names
    // the page on view and not the first one.
    QTest::newRow("Esc key on the pin page") << "escape" << true << "EscKey"
                                             << "TavTutorialPinPage";
    QTest::newRow("window manager's close (Alt+F4)") << "windowManager" << false << "Rejected"
                                                     << "TavTutorialWelcomePage";
    QTest::newRow("accept() twice") << "acceptTwice" << true << "Accepted"
                                    << "TavTutorialWelcomePage";
}

void TestTutorial::closingReportsOnceAndEmitsTheChoiceOnce() {
    QFETCH(QString, how);
    QFETCH(bool, untickLaunch);
    QFETCH(QString, source);
    QFETCH(QString, pageClass);

    QPointer<TavroTutorialDialog> dialog = showShown();
    QVERIFY(dialog);
    // The spies keep what they recorded after the dialog is gone, so they can still be read at the
    // end.
    QSignalSpy autoStart(dialog.data(), &TavroTutorialDialog::sigAutoStartChanged);
    QSignalSpy toolBall(dialog.data(), &TavroTutorialDialog::sigShowToolBallChanged);
    QCheckBox* launch = box(page(dialog, 0), kLaunch);
    QVERIFY(launch && launch->isChecked());
    if (untickLaunch) {
        click(launch);
        QTRY_VERIFY_WITH_TIMEOUT(!launch->isChecked(), TavTest::kDisplayWaitMs);
    }
    // Unticking the launch box tells the host nothing yet; the choice is announced when the dialog
    // closes.
    QVERIFY(autoStart.isEmpty());

    if (how == "closeButton") {
        click(find<QWidget>(dialog, "closeBtn"));
    } else if (how == "escape") {
        pressKey("Right");
        pressKey("Right");
        // Both key presses must have taken effect before Esc, or the report would name an earlier
        // page.
        QTRY_COMPARE_WITH_TIMEOUT(currentIndex(dialog), 2, TavTest::kDisplayWaitMs);
        pressKey("Escape");
    } else if (how == "windowManager") {
        pressKey("alt+F4");
    } else {
        // Two calls in a row, with no event loop between them: the dialog must survive the first,
        // and the second must add neither a report nor a signal.
        dialog->accept();
        dialog->accept();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);

    QCOMPARE(closes().size(), 1);
    const QJsonObject data = closes().first().data;
    QCOMPARE(data.value("Source").toString(), source);
    QCOMPARE(data.value("PageClassName").toString(), pageClass);
    QCOMPARE(data.value("AutoStartChecked"), QJsonValue(!untickLaunch));
    QCOMPARE(data.value("ShowToolBallChecked"), QJsonValue(true));
    // The launch choice is announced once on every way out, also when the user left it as it was.
    QCOMPARE(autoStart.size(), 1);
    QCOMPARE(autoStart.first().first().toBool(), !untickLaunch);
    // The floating ball's choice, in contrast, is announced when a box is clicked, so closing adds
    // nothing.
    QVERIFY(toolBall.isEmpty());
}

void TestTutorial::floatingBallBoxesStayInStep() {
    QPointer<TavroTutorialDialog> dialog = showShown();
    QVERIFY(dialog);
    QSignalSpy toolBall(dialog.data(), &TavroTutorialDialog::sigShowToolBallChanged);
    QCheckBox* welcomeBox = box(page(dialog, 0), kBall);
    QCheckBox* desktopBox = box(page(dialog, 3), kBall);
    QVERIFY(welcomeBox && desktopBox);
    QVERIFY(welcomeBox->isChecked() && desktopBox->isChecked());

    // One click changes both boxes but must reach the host as one signal. Taking it out of the spy
    // lets the next click be counted from zero again.
    click(welcomeBox);
    QTRY_COMPARE_WITH_TIMEOUT(toolBall.size(), 1, TavTest::kDisplayWaitMs);
    QCOMPARE(toolBall.takeFirst().first().toBool(), false);
    QVERIFY(!desktopBox->isChecked());

    // The desktop toolbar's box can be clicked only once its page is on view, hence the switch and
    // the wait.
    dialog->switchToPage(3);
    QTRY_VERIFY_WITH_TIMEOUT(desktopBox->isVisible(), TavTest::kDisplayWaitMs);
    click(desktopBox);
    QTRY_COMPARE_WITH_TIMEOUT(toolBall.size(), 1, TavTest::kDisplayWaitMs);
    QCOMPARE(toolBall.takeFirst().first().toBool(), true);
    QVERIFY(welcomeBox->isChecked());

    // Setting a box to the state it has emits nothing, so the pair does not echo.
    auto* desktopPage = qobject_cast<TavTutorialDesktopBarPage*>(page(dialog, 3));
    desktopPage->setShowToolBallChecked(true);
    QVERIFY(toolBall.isEmpty());

    click(desktopBox);
    QTRY_COMPARE_WITH_TIMEOUT(toolBall.size(), 1, TavTest::kDisplayWaitMs);
    pressKey("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);
    // Still the one signal of the last click: closing does not repeat it, while the close report
    // carries the state it left.
    QCOMPARE(toolBall.size(), 1);
    QCOMPARE(closes().first().data.value("ShowToolBallChecked"), QJsonValue(false));
}

void TestTutorial::hostDeletesTheDialogFromItsSignal_data() {
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("how");
    // True when the dialog is on its way out and must have reported it. A box's signal comes from
    // a dialog that stays open, and deleting it there is not a close, so no report is expected.
    QTest::addColumn<bool>("closes");

    const QString autoStart = QStringLiteral("sigAutoStartChanged");
    const QString toolBall = QStringLiteral("sigShowToolBallChanged");
    QTest::newRow("sigAutoStartChanged, closed by Esc") << autoStart << "escape" << true;
    QTest::newRow("sigAutoStartChanged, closed by the close button") << autoStart << "closeButton" << true;
    QTest::newRow("sigAutoStartChanged, accept()") << autoStart << "accept" << true;
    QTest::newRow("sigShowToolBallChanged, the welcome page's box") << toolBall << "welcomeBox" << false;
    QTest::newRow("sigShowToolBallChanged, the welcome page's box by Space")
        << toolBall << "welcomeKey" << false;
    QTest::newRow("sigShowToolBallChanged, the desktop-toolbar page's box")
        << toolBall << "desktopBox" << false;
    const QString rejected = QStringLiteral("rejected");
    const QString accepted = QStringLiteral("accepted");
    const QString finished = QStringLiteral("finished");
    QTest::newRow("rejected, closed by Esc") << rejected << "escape" << true;
    QTest::newRow("accepted, accept()") << accepted << "accept" << true;
    QTest::newRow("finished, closed by the close button") << finished << "closeButton" << true;
    QTest::newRow("finished, the window manager's close") << finished << "windowManager" << true;
}

void TestTutorial::hostDeletesTheDialogFromItsSignal() {
    QFETCH(QString, signal);
    QFETCH(QString, how);
    QFETCH(bool, closes);

    QPointer<TavroTutorialDialog> dialog = showShown();
    QVERIFY(dialog);
    int deletions = 0;
    // A host that is done with the tutorial as soon as it hears from it.
    const auto deleteDialog = [&dialog, &deletions] {
        // Counts the calls as well: a second signal would delete a null pointer, which does
        // nothing, so only the count would show it.
        ++deletions;
        // Destroys the dialog while its own signal is still being delivered. Code of the dialog
        // and its pages that runs after the signal must therefore not touch them any more.
        delete dialog.data();
    };
    if (signal == "sigAutoStartChanged")
        connect(dialog.data(), &TavroTutorialDialog::sigAutoStartChanged, deleteDialog);
    else if (signal == "sigShowToolBallChanged")
        connect(dialog.data(), &TavroTutorialDialog::sigShowToolBallChanged, deleteDialog);
    else if (signal == "rejected")
        connect(dialog.data(), &QDialog::rejected, deleteDialog);
    else if (signal == "accepted")
        connect(dialog.data(), &QDialog::accepted, deleteDialog);
    else
        connect(dialog.data(), &QDialog::finished, deleteDialog);

    if (how == "escape") {
        pressKey("Escape");
    } else if (how == "closeButton") {
        click(find<QWidget>(dialog, "closeBtn"));
    } else if (how == "accept") {
        dialog->accept();
    } else if (how == "windowManager") {
        pressKey("alt+F4");
    } else if (how == "welcomeBox") {
        click(box(page(dialog, 0), kBall));
    } else if (how == "welcomeKey") {
        QCheckBox* welcomeBox = box(page(dialog, 0), kBall);
        // The space key acts on the widget with the focus, so the box needs it first. The keyboard
        // reaches the signal by another route than the mouse.
        welcomeBox->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(welcomeBox->hasFocus(), TavTest::kDisplayWaitMs);
        pressKey("space");
    } else {
        dialog->switchToPage(3);
        QCheckBox* desktopBox = box(page(dialog, 3), kBall);
        QTRY_VERIFY_WITH_TIMEOUT(desktopBox->isVisible(), TavTest::kDisplayWaitMs);
        click(desktopBox);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);
    // Whatever was still queued for the dialog and its pages finds nothing of them.
    QCoreApplication::processEvents();
    // Queued calls and deferred deletions run here, inside the test, where a leftover that touches
    // the deleted dialog would show.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(deletions, 1);
    // The bool fetched above hides the member function of the same name, hence the explicit this.
    QCOMPARE(this->closes().size(), closes ? 1 : 0);

    // The next call builds a new dialog.
    dialog = showShown();
    QVERIFY(dialog);
    QCOMPARE(currentIndex(dialog), 0);
}

void TestTutorial::draggingMovesTheDialog() {
    TavroTutorialDialog* dialog = showShown();
    QVERIFY(dialog);
    const QPoint before = dialog->pos();
    // The description is a plain label: a press on it reaches the dialog.
    QWidget* description = find<QWidget>(dialog, "descLabel");
    drag(centreOf(description), QPoint(-120, -60));
    // The dialog has to follow the pointer by the full offset: 120 pixels left and 60 up.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), before + QPoint(-120, -60), TavTest::kDisplayWaitMs);
    // The button is not a handle: dragging from it leaves the dialog where it is.
    const QPoint after = dialog->pos();
    drag(centreOf(find<QWidget>(dialog, "startButton")) + QPoint(0, 0), QPoint(80, 0));
    // Nothing is expected to move, so there is no change to wait for; the position counts once the
    // whole drag has arrived.
    settle();
    QCOMPARE(dialog->pos(), after);
}

void TestTutorial::ratioChangeRebuildsAndKeepsTheChoices() {
    const double startRatio = getPixelRatio(QGuiApplication::primaryScreen());
    const double startDpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // Always a real change: a start above 1.2 goes to 1.0, and any other goes to 1.5, so the two
    // ratios differ by more than 0.2.
    const double otherRatio = startRatio > 1.2 ? 1.0 : 1.5;

    QPointer<TavroTutorialDialog> dialog = showShown();
    QVERIFY(dialog);
    QSignalSpy autoStart(dialog.data(), &TavroTutorialDialog::sigAutoStartChanged);
    QSignalSpy toolBall(dialog.data(), &TavroTutorialDialog::sigShowToolBallChanged);
    QCOMPARE(dialog->size(), TavTutorialGeometry::at(startRatio).dialog);

    click(box(page(dialog, 0), kLaunch));
    click(box(page(dialog, 0), kBall));
    // Waiting for the second click is enough. The input arrives in order, so the click on the
    // launch box has been handled too.
    QTRY_COMPARE_WITH_TIMEOUT(toolBall.size(), 1, TavTest::kDisplayWaitMs);
    toolBall.clear();

    // The screen takes another ratio; the dialog notices when it is moved. This drag is the first
    // move since the dialog settled in the middle: a move of an earlier drag, still on its way back
    // from the window manager, would rebuild and centre the dialog before this drag moves it.
    QPointer<QWidget> startButton = find<QWidget>(dialog, "startButton");
    // A ratio of 1 stands for 96 dots per inch, so 1.5 means 144. The next line makes sure that
    // the application reads it back as the same ratio.
    setScreenDpi(96.0 * otherRatio);
    QCOMPARE(getPixelRatio(QGuiApplication::primaryScreen()), otherRatio);
    drag(centreOf(find<QWidget>(dialog, "descLabel")), QPoint(-30, -20));
    const TavTutorialGeometry g = TavTutorialGeometry::at(otherRatio);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->size(), g.dialog, TavTest::kDisplayWaitMs);
    // The old button must really be destroyed, which shows that the pages were built anew and not
    // merely resized.
    QTRY_VERIFY_WITH_TIMEOUT(!startButton, TavTest::kDisplayWaitMs);
    // All four pages take the new size, also those that are not on view.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(page(dialog, i)->size(), g.panel);
    QCOMPARE(find<QWidget>(dialog, "closeBtn")->geometry(),
             QRect(g.closePosition, QSize(g.closeSide, g.closeSide)));
    QCOMPARE(find<QWidget>(dialog, "startButton")->size(),
             QSize(int(140 * otherRatio), int(48 * otherRatio)));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(dialog->geometry().center().x() - available.center().x()) <= 1,
                             TavTest::kDisplayWaitMs);

    // A move on a screen of the same ratio rebuilds nothing.
    QPointer<QWidget> rebuiltStart = find<QWidget>(dialog, "startButton");
    const QPoint centred = dialog->pos();
    drag(centreOf(find<QWidget>(dialog, "descLabel")), QPoint(30, 20));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->pos() != centred, TavTest::kDisplayWaitMs);
    // Lets the rest of the drag arrive before the button is compared, as a later move could still
    // cause a rebuild.
    settle();
    // The same object as before the move, not just one with the same name.
    QCOMPARE(find<QWidget>(dialog, "startButton"), rebuiltStart.data());

    // The rebuilt pages show what the user chose, and the rebuild told nobody anything.
    QVERIFY(!box(page(dialog, 0), kLaunch)->isChecked());
    QVERIFY(!box(page(dialog, 0), kBall)->isChecked());
    QVERIFY(!box(page(dialog, 3), kBall)->isChecked());
    QVERIFY(autoStart.isEmpty());
    QVERIFY(toolBall.isEmpty());

    // The boxes of the rebuilt pages still work and still stay in step.
    dialog->switchToPage(3);
    QTRY_VERIFY_WITH_TIMEOUT(box(page(dialog, 3), kBall)->isVisible(), TavTest::kDisplayWaitMs);
    click(box(page(dialog, 3), kBall));
    QTRY_COMPARE_WITH_TIMEOUT(toolBall.size(), 1, TavTest::kDisplayWaitMs);
    // A click on one rebuilt page must reach the box on another, so the link between the two was
    // made again for the new widgets.
    QVERIFY(box(page(dialog, 0), kBall)->isChecked());

    // The resolution belongs to the application's screen and not to the dialog; left changed, it
    // would be the starting point of later tests.
    setScreenDpi(startDpi);
    pressKey("Escape");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);
    // The choice made before the rebuild is announced at closing, once, by a dialog whose boxes
    // are no longer those the user clicked.
    QCOMPARE(autoStart.size(), 1);
    QCOMPARE(autoStart.first().first().toBool(), false);
    QCOMPARE(closes().first().data.value("AutoStartChecked"), QJsonValue(false));
}

void TestTutorial::whileTheRatioChangeRebuilds_data() {
    QTest::addColumn<bool>("byShowing"); // the dialog is hidden and shown again, else it is moved
    QTest::addColumn<DuringRebuild>("meanwhile");
    QTest::addColumn<bool>("dialogStays");
    QTest::addColumn<QStringList>("closeSources");
    // A drag back over the edge of the screens, still going on while the dialog rebuilds.
    const DuringRebuild back = [](TavroTutorialDialog* dialog, double dpi) {
        // Sets the first resolution again and sends a move, so the dialog learns of a second ratio
        // change while it is still busy with the first.
        setScreenDpi(dpi);
        sendMove(dialog);
    };
    const DuringRebuild escape = [](TavroTutorialDialog* dialog, double) {
        // Sent straight to the dialog and not through the X server, so that the key is certain to
        // arrive at this point of the rebuild.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &key);
    };
    const DuringRebuild deletion = [](TavroTutorialDialog* dialog, double) { delete dialog; };
    // This dialog survives, and the test closes it with Esc at the end; that is where the expected
    // source comes from. In the next row Esc comes during the rebuild.
    QTest::newRow("the dialog is back on the first ratio") << false << back << true << QStringList{"EscKey"};
    QTest::newRow("Esc closes the dialog") << false << escape << false << QStringList{"EscKey"};
    QTest::newRow("the host deletes the dialog") << false << deletion << false << QStringList();
    QTest::newRow("the host deletes the dialog that it shows again")
        << true << deletion << false << QStringList();
}

// The rebuild for a new ratio lets pending events run, and they may move, close or delete the
// dialog: what it leaves is a dialog that matches its screen, or none.
void TestTutorial::whileTheRatioChangeRebuilds() {
    QFETCH(bool, byShowing);
    QFETCH(DuringRebuild, meanwhile);
    QFETCH(bool, dialogStays);
    QFETCH(QStringList, closeSources);
    const double startRatio = getPixelRatio(QGuiApplication::primaryScreen());
    const double startDpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    const double otherRatio = startRatio > 1.2 ? 1.0 : 1.5;
    QPointer<TavroTutorialDialog> dialog = showShown();
    QVERIFY(dialog);

    // A hidden dialog takes note of the new ratio when ShowDialog() brings it back, which is the
    // second way into a rebuild.
    if (byShowing)
        dialog->hide();
    setScreenDpi(96.0 * otherRatio);
    bool ran = false;
    // Waits in the event queue until something runs events. In the rows that move the dialog, that
    // is the rebuild itself. The function refers to locals of this test, so it must have run
    // before the test returns.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ran = true;
            meanwhile(dialog, startDpi);
        },
        Qt::QueuedConnection);
    // The dialog finds the new ratio and rebuilds.
    if (byShowing) {
        QCOMPARE(TavroTutorialDialog::ShowDialog(), dialog.data());
        // When the dialog is shown again, the events may also run after ShowDialog() has returned,
        // so this case waits where the other checks at once.
        QTRY_VERIFY(ran);
    } else {
        sendMove(dialog);
        QVERIFY(ran); // within the rebuild
    }
    // Puts the screen back for every row, before checks that could end the test early.
    setScreenDpi(startDpi);

    if (dialogStays) {
        const TavTutorialGeometry g = TavTutorialGeometry::at(startRatio);
        QCOMPARE(dialog->size(), g.dialog);
        for (int i = 0; i < 4; ++i) {
            // Each page is asked for its ratio, and sizes are compared too: a rebuild overtaken by
            // another must not leave some pages on the ratio in between.
            QCOMPARE(static_cast<TavTutorialPage*>(page(dialog, i))->pixelRatio(), startRatio);
            QCOMPARE(page(dialog, i)->size(), g.panel);
        }
        QCOMPARE(find<QWidget>(dialog, "startButton")->size(),
                 QSize(int(140 * startRatio), int(48 * startRatio)));
        pressKey("Escape");
    }
    QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);
    QStringList sources;
    for (const Event& close : closes())
        sources << close.data.value("Source").toString();
    // The whole list is compared, so a close reported twice fails as well as a missing one. A
    // deletion by the host reports none.
    QCOMPARE(sources, closeSources);
}

void TestTutorial::everyPageInBothThemes() {
    const double ratio = getPixelRatio(QGuiApplication::primaryScreen());
    const QString ratioName = ratio > 1.2 ? QStringLiteral("r1.5") : QStringLiteral("r1");
    // Both arrays follow the order of the pages in the stack, as the page index is used for
    // either.
    const char* names[] = {"welcome", "screenshot", "pin", "desktopbar"};
    const char* pictures[] = {"welcomeImageLabel", "screenshotImage", "pinImage", "desktopBarImage"};
    for (const auto theme : {TavStyleTheme::Light, TavStyleTheme::Dark}) {
        // Set before the dialog is made, so that each theme is tried on a newly built dialog; the
        // one before is closed and gone by then.
        TavStyleTheme::instance()->setTheme(theme);
        QPointer<TavroTutorialDialog> dialog = showShown();
        QVERIFY(dialog);
        // The sheets hold fixed dark text, so the dialog keeps the light theme in either one.
        const QString lightSurface =
            TavStyleTheme::instance()->value("surface/surface", TavStyleTheme::Light);
        const QString darkSurface = TavStyleTheme::instance()->value("surface/surface", TavStyleTheme::Dark);
        QVERIFY(dialog->styleSheet().contains(lightSurface));
        QVERIFY(!dialog->styleSheet().contains(darkSurface));
        for (int i = 0; i < 4; ++i) {
            dialog->switchToPage(i);
            QWidget* shown = page(dialog, i);
            QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), TavTest::kDisplayWaitMs);

            // Every picture loaded: none of the placeholders shows.
            auto* picture = find<QLabel>(shown, pictures[i]);
            // Looked up by the picture's own name on its page; the name also serves as the message
            // when it is missing or empty.
            QVERIFY2(picture && !picture->pixmap(Qt::ReturnByValue).isNull(), pictures[i]);
            QVERIFY(picture->text().isEmpty());
            QTest::qWait(50); // let the compositor draw the page before the picture is taken
            // Gives names such as dark-pin-r1.5, so that runs with either theme or ratio do not
            // overwrite each other's pictures.
            const QString name =
                QStringLiteral("%1-%2-%3")
                    .arg(theme == TavStyleTheme::Dark ? "dark" : "light", names[i], ratioName);
            QVERIFY(QFileInfo::exists(TavTest::saveScreenshot(dialog, kTest, name)));

            // No label is smaller than its text needs, nor sticks out of its page.
            QStringList clipped;
            for (QLabel* label : shown->findChildren<QLabel*>()) {
                // Labels without text, such as those that hold a picture, have no letters that
                // could be cut off.
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // Wrapped text needs its lines; a line of plain text needs the whole ink of its
                // letters inside the frame; rich text its laid-out size.
                QSize needed = label->minimumSizeHint();
                // The height that borders and margins take, which is added to the height of the
                // letters below.
                const int frame = label->height() - label->contentsRect().height();
                if (label->wordWrap())
                    needed = QSize(0, label->heightForWidth(label->width()));
                else if (label->textFormat() != Qt::RichText)
                    needed.setHeight(label->fontMetrics().tightBoundingRect(label->text()).height() + frame);
                // The label may sit inside other widgets, so its corner is mapped to the page
                // before the two rectangles are compared.
                const QRect onPage(label->mapTo(shown, QPoint()), label->size());
                if (label->width() < needed.width() || label->height() < needed.height() ||
                    !shown->rect().contains(onPage))
                    clipped << QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                   .arg(label->objectName(), label->text(), QString::number(label->width()),
                                        QString::number(label->height()), QString::number(needed.width()),
                                        QString::number(needed.height()));
            }
            // Checked after the loop over the labels, so that one failure lists all those on the
            // page that do not fit.
            QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join("; ")));
        }
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, TavTest::kDisplayWaitMs);
    }
}

QTEST_MAIN(TestTutorial)
#include "tst_tutorial.moc"
