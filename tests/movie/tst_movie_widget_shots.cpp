/*
 * Builds a window with the recorder toolbar and the playback row, opens the float panels of its
 * controls one after another and saves pictures of them, failing when a control is clipped or
 * leaves its panel. HostLike creates the controls, styleAsHost gives them the sheet and background
 * of the current theme, and shoot opens, checks, pictures and hides one panel. The theme is a
 * shared singleton, read while HostLike is built and again by prefix, so a test sets it first.
 * everyPanel gets its themes from data rows; atTheScreensEdge loops over them itself, with the
 * window in the bottom right corner.
 */
#include "movie/TavMovieConfig.h"
#include "movie/widgets/AudioCtrlWidget.h"
#include "movie/widgets/CursorCtrlWidget.h"
#include "movie/widgets/EncodeFormatLabel.h"
#include "movie/widgets/KeyboardCtrlWidget.h"
#include "movie/widgets/KeyboardMouseCtrlLabel.h"
#include "movie/widgets/PlaySpeedLabel.h"
#include "movie/widgets/ProgressCtrlWidget.h"
#include "movie/widgets/RecordAudioCtrlWidget.h"
#include "movie/widgets/RecordModePanel.h"
#include "movie/widgets/SaveQualityPanel.h"
#include "movie/widgets/TavPlayCtrlWidget.h"
#include "movie/widgets/TavRecordButton.h"
#include "movie/widgets/TavRecordFpsLabel.h"
#include "movie/widgets/TavRecordTimeLable.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tests/movie/WidgetTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const char* const kTest = "tst_movie_widget_shots";

/// A window styled as the host styles its own: the recorder controls' sheet on a themed background.
void styleAsHost(QWidget* window) {
    TavStyleTheme* theme = TavStyleTheme::instance();
    theme->appleStyleTo(window, {{":/TavMovie/TavPlayCtrlWidget"}, getPixelRatio(window), true, 0});
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, theme->getColor("ColorBg1"));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

// The theme and the pixel ratio go into the file name so that runs under other settings keep their
// own pictures. The ratio is formatted without trailing zeros: the light theme at ratio 1 gives
// "light-1-", the dark one at 1.5 gives "dark-1.5-".
QString prefix() {
    const double r = getPixelRatio(QGuiApplication::primaryScreen());
    return QString("%1-%2-").arg(TavStyleTheme::instance()->mThemeType == 1 ? "dark" : "light").arg(r);
}

/// Controls under `root` that stick out of `area` (in root's coordinates).
QStringList outside(QWidget* root, const QRect& area) {
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // The widget's origin is mapped to root first, because pos() would be relative to its
        // direct parent only. isVisibleTo leaves out controls that are hidden within the panel,
        // and an empty control covers nothing that could stick out.
        const QRect place(w->mapTo(root, QPoint()), w->size());
        if (w->isVisibleTo(root) && !w->size().isEmpty() && !area.contains(place))
            found << QStringLiteral("%1 at %2,%3 %4x%5")
                         .arg(QString::fromLatin1(w->metaObject()->className()), QString::number(place.x()),
                              QString::number(place.y()), QString::number(place.width()),
                              QString::number(place.height()));
    }
    return found;
}

/// Opens the panel, checks that it stays on the screen with every control inside its balloon and
/// given the room its text needs, and saves what the screen shows.
void shoot(FloatPanel* panel, const QString& name) {
    panel->popup();
    // A failed QVERIFY returns from shoot alone, so the calling test still goes on to its next
    // panel.
    QVERIFY(TavTest::waitForExposed(panel));
    QTest::qWait(50); // let the window manager place it before the picture
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(available.contains(panel->frameGeometry()), qPrintable(name));
    const QStringList clipped = TavTest::clippedWidgets(panel);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + ": " + clipped.join(", ")));
    // The balloon is the panel's rectangle less the margin on each side: a 200x100 panel with a
    // margin of 10 leaves 180x80 at 10,10.
    const int m = panel->edgeMargin();
    const QStringList out = outside(panel, panel->rect().adjusted(m, m, -m, -m));
    QVERIFY2(out.isEmpty(), qPrintable(name + " outside its balloon: " + out.join(", ")));
    qInfo() << name << panel->geometry() << panel->isVisible()
            << TavTest::saveScreenshot(panel, kTest, prefix() + name);
    panel->hideManual();
}

/// The toolbar and the playback row of the host, at a place on the screen.
struct HostLike {
    // Held by value as the parent of the controls, so it deletes them when HostLike goes; the
    // pointers below own nothing.
    QWidget window;
    TavRecordTimeLable* time;
    TavRecordFpsLabel* fps;
    KeyboardMouseCtrlLabel* switches;
    RecordAudioCtrlWidget* audioSwitches;
    RecordModePanel* modes;
    TavPlayCtrlWidget* playBar;
    AudioCtrlWidget* audio;
    CursorCtrlWidget* cursor;
    KeyboardCtrlWidget* keys;
    ProgressCtrlWidget* overlay;
    PlaySpeedLabel* speed;
    EncodeFormatLabel* format;
    SaveQualityPanel* quality;

    HostLike() {
        window.setWindowFlags(Qt::FramelessWindowHint);
        auto* column = new QVBoxLayout(&window);
        auto* toolbar = new QHBoxLayout;
        auto* record = new TavRecordButton(&window);
        auto* pause = new TavRecordPauseButton(&window);
        pause->setEnabled(false);
        time = new TavRecordTimeLable(&window);
        fps = new TavRecordFpsLabel(&window);
        switches = new KeyboardMouseCtrlLabel(&window);
        audioSwitches = new RecordAudioCtrlWidget(&window);
        auto* mode = new QPushButton("Mode", &window);
        modes = new RecordModePanel(mode);
        modes->setAttachParentWidget(mode);
        for (QWidget* w :
             std::initializer_list<QWidget*>{record, pause, time, fps, switches, audioSwitches, mode})
            toolbar->addWidget(w);
        toolbar->addStretch();
        column->addLayout(toolbar);
        playBar = new TavPlayCtrlWidget(&window);
        playBar->setDuration(83500);
        // About a quarter of the duration, so the picture shows the play position away from both
        // ends.
        playBar->setPlayTime(21000);
        column->addWidget(playBar);
        auto* row = new QHBoxLayout;
        audio = new AudioCtrlWidget(&window);
        // The audio panel starts without any section, and no playback manager is set here that
        // could tell it which audio exists. Without this call its picture would show no controls.
        qobject_cast<FloatPlaneAudioCtrl*>(audio->panel())->updateSections(true, true);
        cursor = new CursorCtrlWidget(true, true, &window);
        keys = new KeyboardCtrlWidget(&window);
        overlay = new ProgressCtrlWidget(&window);
        speed = new PlaySpeedLabel(&window);
        format = new EncodeFormatLabel(&window);
        auto* qualityButton = new QPushButton("Quality", &window);
        quality = new SaveQualityPanel(qualityButton);
        quality->setAttachParentWidget(qualityButton);
        for (QWidget* w : std::initializer_list<QWidget*>{audio, cursor, keys, overlay, speed, format})
            row->addWidget(w);
        row->addStretch();
        row->addWidget(qualityButton);
        column->addLayout(row);
        // Styling follows the last control that is added and precedes the size hint, because the
        // sheet can change the sizes that the hint is made of.
        styleAsHost(&window);
        // At least 640 wide, scaled by the pixel ratio (960 at 1.5); the zero leaves the height to
        // the size hint.
        window.resize(window.sizeHint().expandedTo(QSize(int(640 * getPixelRatio(&window)), 0)));
    }
};

} // namespace

class TestMovieWidgetShots : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, so the pictures start from reset settings with no back end
    // attached.
    void initTestCase() { WidgetTest::resetSettings(nullptr); }
    void everyPanel_data();
    void everyPanel();
    void atTheScreensEdge();
};

void TestMovieWidgetShots::everyPanel_data() {
    QTest::addColumn<int>("theme");
    QTest::newRow("light") << int(TavStyleTheme::Light);
    QTest::newRow("dark") << int(TavStyleTheme::Dark);
}

void TestMovieWidgetShots::everyPanel() {
    QFETCH(int, theme);
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
    // Created after the theme is set, since its constructor takes the colours from the theme, and
    // anew for each row so that no panel state is carried over.
    HostLike host;
    host.window.move(40, 40);
    host.window.show();
    QVERIFY(TavTest::waitForExposed(&host.window));
    const QStringList clipped = TavTest::clippedWidgets(&host.window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    qInfo() << TavTest::saveScreenshot(&host.window, kTest, prefix() + "toolbar-and-play-bar");
    // Most controls hand out their panel through panel(), while modes and quality are panels
    // themselves. shoot hides a panel once it is saved, before the next one opens.
    shoot(host.time->panel(), "delay");
    shoot(host.fps->panel(), "frame-rate");
    shoot(host.switches->panel(), "keyboard-mouse");
    shoot(host.audioSwitches->panel(), "record-audio");
    shoot(host.modes, "recording-mode");
    shoot(host.audio->panel(), "audio");
    shoot(host.cursor->panel(), "cursor");
    shoot(host.keys->panel(), "key-labels");
    shoot(host.overlay->panel(), "progress-overlay");
    shoot(host.speed->panel(), "speed");
    shoot(host.format->panel(), "format");
    shoot(host.quality, "quality");
}

// Near the screen's bottom right the panels open above their labels and stay on the screen.
void TestMovieWidgetShots::atTheScreensEdge() {
    for (auto theme : {TavStyleTheme::Light, TavStyleTheme::Dark}) {
        TavStyleTheme::instance()->setTheme(theme);
        HostLike host;
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::right() and bottom() name the last pixel inside, hence the +1. With an available
        // area of 0 to 1919 and a window 700 wide, x becomes 1220 and the window's last column is
        // 1919.
        host.window.move(available.right() - host.window.width() + 1,
                         available.bottom() - host.window.height() + 1);
        host.window.show();
        QVERIFY(TavTest::waitForExposed(&host.window));
        shoot(host.format->panel(), "edge-format");
        shoot(host.keys->panel(), "edge-key-labels");
        shoot(host.quality, "edge-quality");
        // shoot has hidden the panel by now, but it still tells the side on which it last opened.
        QCOMPARE(host.quality->arrowSide(), int(FloatPanel::PanelAbove));
    }
}

// Supplies main() with a QApplication. The test class is declared in a .cpp file, so its moc
// output has to be included below.
QTEST_MAIN(TestMovieWidgetShots)
#include "tst_movie_widget_shots.moc"
