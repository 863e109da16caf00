#include "notification/TavFeatureGuidePanel.h"
#include "notification/TavMsgBox.h"
#include "notification/TavNotificationWindow.h"
#include "notification/TavToastsMessage.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavLocalStorage.h"
#include "tests/notification/NotificationTestHelpers.h"
#include "tests/support/TavTestSupport.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

/// The output folder's name says which display the pictures come from.
QString runName() {
    return QStringLiteral("tst_screenshots-r%1-%2")
        .arg(TavTest::displayRatio())
        .arg(qEnvironmentVariable("TAVRO_TEST_COMPOSITOR") == "1" ? "compositor" : "plain");
}

QString themeName() {
    return TavStyleTheme::instance()->mThemeType == TavStyleTheme::Dark ? "dark" : "light";
}

/// A desktop behind the windows, so that their edges and shadows show against something.
class Backdrop : public QWidget {
public:
    Backdrop() {
        // A window as large as the screen would count as a full-screen one and stand above the rest.
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -1));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const bool dark = TavStyleTheme::instance()->mThemeType == TavStyleTheme::Dark;
        painter.fillRect(rect(), dark ? QColor("#2b2d31") : QColor("#d9dde3"));
    }
};

/// A window of the host in the theme's colours.
QWidget* hostWindow(QWidget* owner, const QRect& geometry) {
    auto* window = new QWidget(owner, Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, TavStyleTheme::instance()->getColor("ColorBg1"));
    window->setPalette(palette);
    return window;
}

/// Waits until two grabs of the area are the same, so that the picture shows a settled screen.
bool settled(const QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = window->frameGeometry().adjusted(-24, -24, 24, 24);
    QImage previous;
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        const QImage now = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (!previous.isNull() && now == previous)
            return true;
        previous = now;
        QTest::qWait(20);
    }
    return false;
}

/// The share of the window's middle (a quarter of its size in from each side) where the screen
/// shows other colours than the window paints: the window is covered, not drawn yet, or stands
/// elsewhere than Qt thinks.
double unlikeShare(QWidget* window) {
    const QRect middle(window->width() / 4, window->height() / 4, window->width() / 2, window->height() / 2);
    const QImage painted = window->grab(middle).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = window->mapToGlobal(middle.topLeft());
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, at.x(), at.y(), middle.width(), middle.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (painted.size() != shown.size() || painted.isNull())
        return 1.0;
    int unlike = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = painted.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                qAbs(qBlue(a) - qBlue(b)) > 8)
                ++unlike;
        }
    }
    return double(unlike) / (shown.width() * shown.height());
}

/// Saves the picture of a settled window, which must show what the window paints.
void shoot(QWidget* window, const QString& name) {
    QVERIFY2(settled(window), qPrintable(name + " did not settle"));
    const QString path = TavTest::saveScreenshot(window, runName(), name + "-" + themeName());
    QVERIFY(QFile::exists(path));
    const double unlike = unlikeShare(window);
    QVERIFY2(unlike < 0.01,
             qPrintable(QStringLiteral("%1: %2 % of its middle shows something else than it paints")
                            .arg(name, QString::number(unlike * 100, 'f', 1))));
}

} // namespace

class TestScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void allWidgets_data();
    void allWidgets();

private:
    std::unique_ptr<Backdrop> mBackdrop;
    QTemporaryDir mStoreFolder;
};

void TestScreenshots::initTestCase() {
    // An empty store of its own, so that no choice stored elsewhere keeps the guide away.
    QVERIFY(mStoreFolder.isValid());
    LocalStorage.setFilePath(mStoreFolder.filePath("LocalStorage.json"));
}

void TestScreenshots::init() {
    QFETCH(int, theme);
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center() + QPoint(0, 300));
    mBackdrop = std::make_unique<Backdrop>();
    mBackdrop->show();
    QVERIFY(TavTest::waitForExposed(mBackdrop.get()));
}

void TestScreenshots::cleanup() {
    mBackdrop.reset();
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestScreenshots::allWidgets_data() {
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(TavStyleTheme::Light);
    QTest::newRow("dark") << int(TavStyleTheme::Dark);
}

void TestScreenshots::allWidgets() {
    // Message boxes: an information with two buttons, and a question with the don't-ask-again box.
    TavTest::whenShown<TavMsgBox>([](TavMsgBox* box) {
        shoot(box, "msgbox-information");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    TavMsgBox::information(nullptr, "Export finished",
                           "The recording was saved as an MP4 video in your Videos folder.",
                           QMessageBox::Ok | QMessageBox::Cancel);
    {
        TavMsgBox box;
        box.setTitle("Delete the recording?");
        box.setMessage(
            "The recording and its sound tracks are removed from this computer. This cannot be undone.");
        box.setButton(TavMsgBox::Confirm, "Delete", TavMsgBox::Danger);
        box.setButton(TavMsgBox::Cancel, "Keep", TavMsgBox::Default);
        box.setNotAskAgainVisible(true);
        TavTest::whenShown<TavMsgBox>([](TavMsgBox* shown) {
            shoot(shown, "msgbox-question");
            QTest::keyClick(shown, Qt::Key_Escape);
        });
        box.exec();
    }

    // Toasts: every type on its own, without a parent; one inside a window of the host.
    const char* typeNames[] = {"success", "message", "warning", "error"};
    const char* texts[] = {"URL has been copied", "Encoding completed.", "The microphone is muted.",
                           "The video could not be written."};
    for (int type = 0; type < 4; ++type) {
        TavToastsMessage::Params params;
        params.type = type;
        params.text = texts[type];
        params.durationMs = -1;
        params.showClose = type == 1;
        QPointer<TavToastsMessage> toast = new TavToastsMessage(params, nullptr);
        toast->popup();
        QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, TavTest::kDisplayWaitMs);
        shoot(toast, QString("toast-%1").arg(typeNames[type]));
        toast->closeToast();
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), TavTest::kDisplayWaitMs);
    }
    {
        const double r = TavTest::displayRatio();
        QWidget* window =
            hostWindow(mBackdrop.get(), QRect(QPoint(400, 200), QSize(int(560 * r), int(320 * r))));
        window->show();
        QVERIFY(TavTest::waitForExposed(window));
        TavToastsMessage::Params params;
        params.type = 0;
        params.text = "URL has been copied";
        params.durationMs = -1;
        auto* toast = new TavToastsMessage(params, window);
        toast->popup();
        QTRY_COMPARE_WITH_TIMEOUT(static_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect())->opacity(),
                                  1.0, TavTest::kDisplayWaitMs);
        shoot(window, "toast-in-parent");
        delete window;
    }

    // The corner notification, with its main button.
    {
        TavNotificationParams params;
        params.message = "You have been signed out because your account signed in on another device.";
        params.autoCloseMs = 30000;
        params.mainButtonText = "Login";
        params.onMainButton = [] {};
        TavNotificationShow(params);
        TavNotificationWindow* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<TavNotificationWindow*>(widget))
                window = found;
        }
        QVERIFY(window);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().right(),
                                  available.right() - int(8 * TavTest::displayRatio()),
                                  TavTest::kDisplayWaitMs);
        shoot(window, "notification");
        TavNotificationClear();
    }

    // The feature guide above a tool bar of the host.
    {
        const double r = TavTest::displayRatio();
        QWidget* window =
            hostWindow(mBackdrop.get(), QRect(QPoint(300, 500), QSize(int(640 * r), int(160 * r))));
        auto* layout = new QVBoxLayout(window);
        layout->addStretch();
        auto* bar = new QWidget(window);
        auto* barLayout = new QHBoxLayout(bar);
        QPushButton* target = nullptr;
        for (const char* name : {"Capture", "Pin", "Record"}) {
            target = new QPushButton(name, bar);
            barLayout->addWidget(target);
        }
        barLayout->addStretch();
        layout->addWidget(bar);
        TavStyleTheme::instance()->appleStyleTo(window, {{}, r, true, 0});
        window->show();
        QVERIFY(TavTest::waitForExposed(window));

        auto* guidePanel = new TavFeatureGuidePanel(window);
        TavFeatureGuidePanel& guide = *guidePanel;
        guide.setTitleText("<b>Record your screen</b>");
        guide.setDescriptionText(
            "Record an area of the screen with the cursor, the keys you press and the sound, "
            "then export it as a video or an animation.");
        guide.setHighlightText("<b>Tip:</b> press Ctrl+Alt+R to start from anywhere.");
        guide.setNoShowText("Don't show again", "guide/record");
        guide.setButtonTexts("Try it", "Later");
        guide.setAnchorWidgets(bar, target);
        guide.setArrowSide(FloatPanel::PanelAbove);
        guide.present();
        guide.show();
        QTRY_COMPARE_WITH_TIMEOUT(guide.geometry().left(), bar->mapToGlobal(QPoint(0, 0)).x(),
                                  TavTest::kDisplayWaitMs);
        shoot(&guide, "guide");
        guide.dismiss();
        delete window;
    }
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
