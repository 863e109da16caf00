/*
 * Drives the movie play bar with synthetic mouse events and setter calls, and checks the times,
 * ranges, signals, texts and sizes that come out. The tests of the bare progress bar mostly place
 * it in a shown window, set it up, and only then attach a signal recorder, so that setup leaves no
 * lines in the log. Pointer moves that a result depends on are awaited through an event filter
 * before the next step. The later tests build the whole control strip or the time label and check
 * styling, time texts and the play button.
 */
#include "movie/widgets/PlayProgressBar.h"
#include "movie/widgets/PlayProgressGeometry.h"
#include "movie/widgets/TavPlayCtrlWidget.h"
#include "movie/widgets/TavPlayTimeLable.h"
#include "movie/widgets/TavTimeTexts.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tests/support/TavTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A bar 1030 px wide and 30 px high: its whole bar runs from x 15 to 1015, so with a duration of
// 10000 ms one pixel is 10 ms.
constexpr int kWidth = 1030;
constexpr int kBarHeight = 20;
constexpr int kDuration = 10000;
constexpr int kMiddle = 15;

// Integer division drops anything below 10 ms, so use multiples of 10: 2000 ms gives pixel 215,
// and pixel 216 stands for 2010 ms.
int xOf(int ms) {
    return 15 + ms / 10;
}

/// Everything the bar reports, as text in order.
struct SignalLog {
    QStringList lines;
    // The connections hold this without a context object, so the log must stay at its address and
    // outlive the signals it records. Create it after the setters have run, because it records
    // from that moment on.
    explicit SignalLog(PlayProgressBar* bar) {
        QObject::connect(bar, &PlayProgressBar::sigPlayTimePress, [this] { lines << "press"; });
        QObject::connect(bar, &PlayProgressBar::sigPlayTimeRelease, [this] { lines << "release"; });
        QObject::connect(bar, &PlayProgressBar::sigPlayTimeChanged,
                         [this](int ms) { lines << QString("time %1").arg(ms); });
        QObject::connect(bar, &PlayProgressBar::sigPlayRangeChanged, [this](int s, int e, int type) {
            lines << QString("range %1 %2 %3").arg(s).arg(e).arg(type);
        });
        QObject::connect(bar, &PlayProgressBar::sigRangeAdjustStart,
                         [this](int a) { lines << QString("adjust start %1").arg(a); });
        QObject::connect(bar, &PlayProgressBar::sigRangeAdjustEnd,
                         [this](int a) { lines << QString("adjust end %1").arg(a); });
    }
};

struct ShownBar {
    QWidget window;
    PlayProgressBar* bar;
    // A QVERIFY in the constructor would return from the constructor alone, so the result is kept
    // here for the test to check.
    bool exposed = false;
    // The window is the parent and deletes the bar, so the raw pointer is valid as long as this
    // object lives. The window member has to come before the pointer, since the initializer passes
    // its address.
    explicit ShownBar(int width = kWidth)
        : bar(new PlayProgressBar(&window)) {
        bar->setBarHeight(kBarHeight);
        bar->setFixedWidth(width);
        bar->move(0, 0);
        window.resize(width, 60);
        window.show();
        exposed = TavTest::waitForExposed(&window);
    }
};

using Points = QList<QPoint>;

/// The last pointer position that reached a widget. A move that QTest makes goes through the X
/// server, and a loaded machine may deliver it after the next step of a test.
struct MoveWatch : QObject {
    // No real target has negative coordinates, so a wait cannot succeed before the first move
    // arrives.
    QPoint last{-1, -1};
    explicit MoveWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->pos();
        // Returning false passes the event on to the widget; true would swallow the move and no
        // drag would happen.
        return false;
    }
};

} // namespace

class TestMoviePlayBar : public QObject {
    Q_OBJECT
private slots:
    void drags_data();
    void drags();
    void pendingPlayTime();
    void noDurationOrRoom_data();
    void noDurationOrRoom();
    void setters();
    void anchorsHidden();
    void barHeight();
    void playBarStylesItselfAtOnce();
    void playBarTimes_data();
    void playBarTimes();
    void playTimeLabel();
    void playButton();
};

// The last number of a range line is the anchor being dragged, 0 for start and 1 for end. When
// anchors cross, the first report still carries the old number and the next one the new: dragging
// start from 2000 to 7000 past an end of 6000 logs "range 6000 7000 0", then 8000 logs "range 6000
// 8000 1".
void TestMoviePlayBar::drags_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("playTime");
    QTest::addColumn<Points>("path"); // press at the first point, move through the rest, release at the last
    QTest::addColumn<int>("endStart");
    QTest::addColumn<int>("endEnd");
    QTest::addColumn<int>("endPlayTime");
    QTest::addColumn<QStringList>("log");
    const int y = kMiddle;
    // The play time of 3000 is outside the new range of 6000 to 8000, so it is pulled to 6000. No
    // "time" line is logged for that; such lines come from seeking.
    QTest::newRow("start anchor past the end anchor swaps them")
        << 2000 << 6000 << 3000 << Points{{xOf(2000), y}, {xOf(7000), y}, {xOf(8000), y}} << 6000 << 8000
        << 6000 << QStringList{"adjust start 0", "range 6000 7000 0", "range 6000 8000 1", "adjust end 1"};
    QTest::newRow("end anchor below the start anchor swaps them")
        << 2000 << 6000 << 3000 << Points{{xOf(6000), y}, {xOf(1000), y}, {xOf(500), y}} << 500 << 2000
        << 2000 << QStringList{"adjust start 1", "range 1000 2000 1", "range 500 2000 0", "adjust end 0"};
    // Pixel 1029 would be 10140 ms, which is cut to 10000. In the next row pixel 0 would be -150
    // ms, which is cut to 0.
    QTest::newRow("end anchor past the right end stops at the duration")
        << 0 << 8000 << 0 << Points{{xOf(8000), y}, {1029, y}} << 0 << 10000 << 0
        << QStringList{"adjust start 1", "range 0 10000 1", "adjust end 1"};
    QTest::newRow("start anchor past the left end stops at 0")
        << 3000 << 10000 << 5000 << Points{{xOf(3000), y}, {0, y}} << 0 << 10000 << 5000
        << QStringList{"adjust start 0", "range 0 10000 0", "adjust end 0"};
    // Equal ends do not count as crossing, so the dragged anchor keeps number 0.
    QTest::newRow("anchors meet: the range may have no length")
        << 2000 << 6000 << 4000 << Points{{xOf(2000), y}, {xOf(6000), y}} << 6000 << 6000 << 6000
        << QStringList{"adjust start 0", "range 6000 6000 0", "adjust end 0"};
    QTest::newRow("time drag is clamped into the range")
        << 2000 << 6000 << 3000 << Points{{xOf(4000), y}, {xOf(9000), y}, {xOf(1000), y}} << 2000 << 6000
        << 2000 << QStringList{"press", "time 4000", "time 6000", "time 2000", "release"};
    // The later move to 4000 is inside the range but still does nothing: a drag has to begin with
    // a press that hits.
    QTest::newRow("press beside the range does nothing")
        << 2000 << 6000 << 3000 << Points{{xOf(1000), y}, {xOf(4000), y}} << 2000 << 6000 << 3000
        << QStringList{};
    // y 2 here and y 28 in the next row are inside the 30 px high widget but outside a 20 px bar
    // centred on 15.
    QTest::newRow("press above the bar does nothing")
        << 2000 << 6000 << 3000 << Points{{xOf(4000), 2}, {xOf(5000), 2}} << 2000 << 6000 << 3000
        << QStringList{};
    QTest::newRow("press below the bar does nothing")
        << 2000 << 6000 << 3000 << Points{{xOf(4000), 28}, {xOf(5000), 28}} << 2000 << 6000 << 3000
        << QStringList{};
}

void TestMoviePlayBar::drags() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, playTime);
    QFETCH(Points, path);
    QFETCH(int, endStart);
    QFETCH(int, endEnd);
    QFETCH(int, endPlayTime);
    QFETCH(QStringList, log);
    ShownBar shown;
    QVERIFY(shown.exposed);
    PlayProgressBar* bar = shown.bar;
    // The order matters: a new duration resets the range to its full length, and a new range pulls
    // the play time into it. Setting them the other way round would lose the row's values.
    bar->setDuration(kDuration);
    bar->setPlayRange(start, end);
    bar->setPlayTime(playTime);
    SignalLog signalLog(bar);
    MoveWatch moves(bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, path.first());
    for (int i = 1; i < path.size(); ++i) {
        QTest::mouseMove(bar, path.at(i));
        QTRY_COMPARE(moves.last, path.at(i));
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, path.last());
    QCOMPARE(signalLog.lines, log);
    QCOMPARE(bar->rangeStartMs(), endStart);
    QCOMPARE(bar->rangeEndMs(), endEnd);
    QCOMPARE(bar->playTimeMs(), endPlayTime);
    QVERIFY(!bar->isDragging());
}

// A play time set during a drag is held back until release, and whichever came last wins, the set
// value or a pointer move.
void TestMoviePlayBar::pendingPlayTime() {
    ShownBar shown;
    QVERIFY(shown.exposed);
    PlayProgressBar* bar = shown.bar;
    bar->setDuration(kDuration);
    QTest::mousePress(bar, Qt::LeftButton, {}, {xOf(5000), kMiddle});
    QVERIFY(bar->isDragging());
    bar->setPlayTime(3000);
    // Still the value from before the press: neither the 5000 under the pointer nor the 3000 just
    // set shows yet.
    QCOMPARE(bar->playTimeMs(), 0);
    MoveWatch moves(bar);
    QTest::mouseMove(bar, {xOf(6000), kMiddle});
    QTRY_COMPARE(moves.last, QPoint(xOf(6000), kMiddle));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, {xOf(6000), kMiddle});
    QCOMPARE(bar->playTimeMs(), 6000); // the move came after the time: the drag wins
    // This time no move follows the set value, so the release applies 3000 and not the 5000 under
    // the pointer.
    QTest::mousePress(bar, Qt::LeftButton, {}, {xOf(5000), kMiddle});
    bar->setPlayTime(3000);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, {xOf(5000), kMiddle});
    QCOMPARE(bar->playTimeMs(), 3000);
}

void TestMoviePlayBar::noDurationOrRoom_data() {
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("width");
    QTest::newRow("no duration yet") << 0 << kWidth;
    // The bar loses 15 px at each side, so a width of 30 leaves 0 px for the time scale and a
    // width of 12 leaves less than none.
    QTest::newRow("as wide as high") << kDuration << 30;
    QTest::newRow("narrower than high") << kDuration << 12;
}

// Nothing divides by zero: the bar shows only its groove and ignores the mouse.
void TestMoviePlayBar::noDurationOrRoom() {
    QFETCH(int, duration);
    QFETCH(int, width);
    ShownBar shown(width);
    PlayProgressBar* bar = shown.bar;
    // Red makes the played part easy to find in the pixel scan below, which looks for strong red
    // with little green.
    bar->setPlayedColor(Qt::red);
    bar->setDuration(duration);
    SignalLog signalLog(bar);
    for (int x : {0, width / 2, width - 1}) {
        QTest::mousePress(bar, Qt::LeftButton, {}, {x, kMiddle});
        QVERIFY(!bar->isDragging());
        QTest::mouseMove(bar, {x + 5, kMiddle});
        QTest::mouseRelease(bar, Qt::LeftButton, {}, {x + 5, kMiddle});
    }
    QCOMPARE(signalLog.lines, QStringList());
    QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    const QImage image = bar->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY2(!(c.red() > 200 && c.green() < 100), "the played part or an anchor was drawn");
        }
    }
}

void TestMoviePlayBar::setters() {
    ShownBar shown;
    QVERIFY(shown.exposed);
    PlayProgressBar* bar = shown.bar;
    bar->setDuration(kDuration);
    QCOMPARE(bar->rangeEndMs(), kDuration);
    bar->setPlayRange(1000, 4000);
    // Setting the same duration again keeps the range, while a different one resets it to 0 up to
    // the new duration.
    bar->setDuration(kDuration);
    QCOMPARE(bar->rangeStartMs(), 1000);
    bar->setDuration(12000);
    QCOMPARE(bar->rangeStartMs(), 0);
    QCOMPARE(bar->rangeEndMs(), 12000);
    bar->setPlayTime(3000);
    // A reversed range is stored as given, not sorted, and the play time of 3000 moves to its
    // start, 5000.
    bar->setPlayRange(5000, 1000);
    QCOMPARE(bar->rangeStartMs(), 5000);
    QCOMPARE(bar->rangeEndMs(), 1000);
    QCOMPARE(bar->playTimeMs(), 5000);
    // The setter does not clamp: 20000 stays although the duration is 12000. Clamping belongs to
    // drags and range changes.
    bar->setPlayTime(20000);
    QCOMPARE(bar->playTimeMs(), 20000);
}

void TestMoviePlayBar::anchorsHidden() {
    ShownBar shown;
    QVERIFY(shown.exposed);
    PlayProgressBar* bar = shown.bar;
    bar->setDuration(kDuration);
    bar->setPlayRange(2000, 6000);
    SignalLog signalLog(bar);
    MoveWatch moves(bar);
    QTest::mouseMove(bar, {xOf(2000), kMiddle});
    QTRY_COMPARE(moves.last, QPoint(xOf(2000), kMiddle));
    QCOMPARE(bar->cursor().shape(), Qt::SizeHorCursor);
    bar->setShowRangeAnchors(false);
    // One pixel further on, so that the wait below cannot be met by the position left from the
    // previous move.
    QTest::mouseMove(bar, {xOf(2000) + 1, kMiddle});
    QTRY_COMPARE(moves.last, QPoint(xOf(2000) + 1, kMiddle));
    QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    // On the range's edge the press seeks instead of grabbing the anchor.
    QTest::mousePress(bar, Qt::LeftButton, {}, {xOf(2000) + 1, kMiddle});
    QTest::mouseRelease(bar, Qt::LeftButton, {}, {xOf(2000) + 1, kMiddle});
    QCOMPARE(signalLog.lines, (QStringList{"press", "time 2010", "release"}));
}

// The widget is one and a half times as high as its bar, rounded up: 12 gives 18, and 13 gives
// 19.5 and so 20.
void TestMoviePlayBar::barHeight() {
    QWidget parent;
    // Declared after its parent so that it is destroyed first and leaves the parent's child list;
    // otherwise the parent would delete an object on the stack.
    PlayProgressBar bar(&parent);
    QCOMPARE(bar.sizeHint().height(), 20);
    bar.setBarHeight(12);
    QCOMPARE(bar.height(), 18);
    bar.setBarHeight(13);
    QCOMPARE(bar.height(), 20);
}

// Whatever the pixel ratio, the play bar styles itself when it is built.
void TestMoviePlayBar::playBarStylesItselfAtOnce() {
    for (auto theme : {TavStyleTheme::Light, TavStyleTheme::Dark}) {
        TavStyleTheme::instance()->setTheme(theme);
        TavPlayCtrlWidget playBar;
        QVERIFY(!playBar.styleSheet().isEmpty());
        // Polishing applies the style sheet without showing the widget, so the sizes and colours
        // can be read right away.
        playBar.ensurePolished();
        PlayProgressBar* bar = playBar.progressBar();
        bar->ensurePolished();
        const double r = getPixelRatio(QCursor::pos());
        // With a ratio of 1.25 the bar is 15 high and the widget 23, from 22.5 rounded up.
        QCOMPARE(bar->barHeight(), qRound(12 * r));
        QCOMPARE(bar->height(), int(std::ceil(1.5 * qRound(12 * r))));
        QCOMPARE(bar->playedColor(), TavStyleTheme::instance()->getColor("ColorMain"));
    }
    // The theme object is shared by the whole process, so the light theme is put back for the
    // tests that follow.
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

// barText is what the strip shows, labelText what tavPlayTimeText() returns. They differ in two
// ways: the strip rounds to the nearest second where the function cuts off, so 65500 ms gives
// 01:06 against 01:05, and without a duration the function omits the second part. Minutes run past
// 59 with no hours.
void TestMoviePlayBar::playBarTimes_data() {
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("playTime");
    QTest::addColumn<QString>("barText");
    QTest::addColumn<QString>("labelText");
    QTest::newRow("65.499 s rounds down") << qint64(65499) << qint64(0) << "00:00/01:05"
                                          << "00:00/01:05";
    QTest::newRow("65.5 s rounds up") << qint64(65500) << qint64(0) << "00:00/01:06"
                                      << "00:00/01:05";
    QTest::newRow("beyond the duration") << qint64(10000) << qint64(12400) << "00:12/00:10"
                                         << "00:12/00:10";
    QTest::newRow("no duration") << qint64(0) << qint64(61000) << "01:01/00:00"
                                 << "01:01";
    QTest::newRow("75 minutes") << qint64(75 * 60000) << qint64(0) << "00:00/75:00"
                                << "00:00/75:00";
}

void TestMoviePlayBar::playBarTimes() {
    QFETCH(qint64, duration);
    QFETCH(qint64, playTime);
    QFETCH(QString, barText);
    QFETCH(QString, labelText);
    TavPlayCtrlWidget playBar;
    playBar.setDuration(duration);
    playBar.setPlayTime(playTime);
    // The label is looked up by object name, so the name in the widget must stay the same;
    // findChild() returns null if nothing matches.
    QCOMPARE(playBar.findChild<QLabel*>("playTimeLabel")->text(), barText);
    QCOMPARE(playBar.progressBar()->playTimeMs(), int(playTime));
    QCOMPARE(tavPlayTimeText(playTime, duration), labelText);
}

void TestMoviePlayBar::playTimeLabel() {
    TavPlayTimeLable label;
    QCOMPARE(label.text(), QString("00:00"));
    label.setPlayTime(1000);
    QCOMPARE(label.text(), QString("00:01"));
    // A foreign text reveals whether the label rewrites itself: 1999 ms is still second 1, so the
    // text stays, and 2000 ms starts second 2 and replaces it.
    label.setText("kept");
    label.setPlayTime(1999);
    QCOMPARE(label.text(), QString("kept"));
    label.setPlayTime(2000);
    QCOMPARE(label.text(), QString("00:02"));
    label.setDuration(0);
    QCOMPARE(label.text(), QString("00:02"));
    label.setDuration(90000);
    QCOMPARE(label.text(), QString("00:02/01:30"));
}

void TestMoviePlayBar::playButton() {
    TavPlayCtrlWidget playBar;
    PlayPauseButton* button = playBar.playButton();
    QVERIFY(!button->isPlay());
    QStringList order;
    connect(button, &PlayPauseButton::sigPlay, [&](bool play) { order << QString("button %1").arg(play); });
    connect(&playBar, &TavPlayCtrlWidget::sigPlayPause,
            [&](bool play) { order << QString("bar %1").arg(play); });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QString(QChar(0xE622)));
    // Sorted because the order in which the two receivers run is not part of what is checked.
    order.sort();
    QCOMPARE(order, (QStringList{"bar 1", "button 1"}));
    playBar.setPlayButtonState(false);
    QCOMPARE(button->text(), QString(QChar(0xE624)));
    // Setting the state from code changes the button's text but emits neither signal, so the count
    // stays at two.
    QCOMPARE(order.size(), 2);
    // The bar's seeks arrive in ms.
    QSignalSpy seeks(&playBar, &TavPlayCtrlWidget::sigPlayTimeChanged);
    // Emitting the inner bar's signal directly checks the forwarding without a shown window or a
    // mouse.
    emit playBar.progressBar()->sigPlayTimeChanged(4321);
    QCOMPARE(seeks.first().first().toInt(), 4321);
}

// The test class is declared in a source file, so the moc output has to be included below for its
// meta-object to be compiled.
QTEST_MAIN(TestMoviePlayBar)
#include "tst_movie_playbar.moc"
