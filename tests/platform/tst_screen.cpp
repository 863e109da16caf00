/*
 * Checks screen capture and cursor reading against a live display: windows of known colour are
 * placed at fixed screen positions, xdotool moves the real pointer, and the captured pixels are
 * compared. The capture tests create a streamer through the manager, run settle() until it reports
 * no further change, and then look at the picture. The positions suppose a 1920x1080 screen.
 * Window changes arrive from the display server with a delay, so expected ones are polled for
 * rather than checked once.
 */
#include "platform/screen/TavScreenManager.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// A failed comparison here marks the running test as failed but returns from this helper alone, so
// the caller still goes on.
void movePointer(const QPoint& to) {
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(to.x()), QString::number(to.y())}),
             0);
}

// An image without pixels passes, so its size needs a check of its own. Alpha is compared too, and
// qRgb() colours are opaque.
bool allPixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour)
                return false;
    return true;
}

/// Captures until the streamer reports no change: the picture is then what the screen shows.
bool settle(TavScreenStreamer& streamer, QImage& picture) {
    // The capture comes first because it takes the pending change; a change that arrives during
    // the wait after it keeps the loop going. Up to 200 rounds of at least 10 ms give the screen
    // two seconds or more before this gives up.
    for (int i = 0; i < 200; ++i) {
        streamer.captureTo(picture);
        QCoreApplication::processEvents();
        QTest::qWait(10);
        if (!streamer.hasFrameChanged())
            return true;
    }
    return false;
}

} // namespace

class TestScreen : public QObject {
    Q_OBJECT
private slots:
    void capturesTheAreaWithoutTheCursor();
    void areaPastTheScreenIsBlack_data();
    void areaPastTheScreenIsBlack();
    void changesComeFromTheServerAndStayUntilCaptured();
    void followsAMovedArea();
    void cursorShapeHotspotAndId();
};

void TestScreen::capturesTheAreaWithoutTheCursor() {
    TavTest::ColourWindow window(QRect(100, 100, 300, 200), Qt::white);
    QVERIFY(TavTest::waitForExposed(&window));
    // The pointer stands in the middle of the area (x 150 to 350, y 150 to 250), so a captured
    // cursor would break the uniform white.
    movePointer(QPoint(250, 200));
    std::unique_ptr<TavScreenStreamer> streamer(
        TavScreenManager::instance()->createScreenStreamer(QRect(150, 150, 200, 100), false));
    QVERIFY(streamer);
    QVERIFY(streamer->usesSharedMemory());
    QImage picture;
    QVERIFY(settle(*streamer, picture));
    QCOMPARE(picture.size(), QSize(200, 100));
    QVERIFY2(allPixels(picture, qRgb(255, 255, 255)), "the cursor or something else is in the picture");
}

// The points are relative to the area: (10, 10) in the area at 1880,1040 is screen point
// 1890,1050, while (70, 70) is 1950,1110 and past the edge.
void TestScreen::areaPastTheScreenIsBlack_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");
    QTest::newRow("past the bottom right corner")
        << QRect(1880, 1040, 80, 80) << QPoint(10, 10) << QPoint(70, 70);
    QTest::newRow("before the top left corner")
        << QRect(-40, -40, 80, 80) << QPoint(70, 70) << QPoint(10, 10);
}

void TestScreen::areaPastTheScreenIsBlack() {
    QFETCH(QRect, area);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);
    // The window covers just the 40x40 part of the area that is on the screen.
    TavTest::ColourWindow window(area.intersected(QRect(0, 0, 1920, 1080)), Qt::white);
    QVERIFY(TavTest::waitForExposed(&window));
    movePointer(QPoint(960, 540));
    std::unique_ptr<TavScreenStreamer> streamer(
        TavScreenManager::instance()->createScreenStreamer(area, false));
    QImage picture;
    QVERIFY(settle(*streamer, picture));
    QCOMPARE(picture.size(), area.size());
    QCOMPARE(QColor(picture.pixel(inside)), QColor(Qt::white));
    QCOMPARE(QColor(picture.pixel(outside)), QColor(Qt::black));
}

void TestScreen::changesComeFromTheServerAndStayUntilCaptured() {
    TavTest::ColourWindow inside(QRect(200, 200, 100, 100), Qt::red);
    TavTest::ColourWindow outside(QRect(600, 200, 100, 100), Qt::red);
    QVERIFY(TavTest::waitForExposed(&inside));
    QVERIFY(TavTest::waitForExposed(&outside));
    movePointer(QPoint(1500, 900));
    std::unique_ptr<TavScreenStreamer> streamer(
        TavScreenManager::instance()->createScreenStreamer(QRect(150, 150, 200, 200), false));
    // A second streamer over the other window tells when the server has reported its change.
    std::unique_ptr<TavScreenStreamer> witness(
        TavScreenManager::instance()->createScreenStreamer(QRect(550, 150, 200, 200), false));
    QVERIFY2(streamer->hasFrameChanged(), "nothing captured yet counts as a change");
    QImage picture, witnessPicture;
    QVERIFY(settle(*streamer, picture));
    QVERIFY(settle(*witness, witnessPicture));

    outside.setColour(Qt::blue);
    QTRY_VERIFY(witness->hasFrameChanged());
    QVERIFY2(!streamer->hasFrameChanged(), "a change outside the area was reported");

    inside.setColour(Qt::green);
    QTRY_VERIFY(streamer->hasFrameChanged());
    // Still true however often it is asked, until a capture takes the change.
    QVERIFY(streamer->hasFrameChanged());
    QVERIFY(streamer->hasFrameChanged());
    QVERIFY(settle(*streamer, picture));
    // Picture point (100, 100) is screen point 250,250, the centre of the inner window.
    QCOMPARE(QColor(picture.pixel(100, 100)), QColor(Qt::green));
}

void TestScreen::followsAMovedArea() {
    TavTest::ColourWindow left(QRect(0, 500, 100, 100), Qt::yellow);
    TavTest::ColourWindow right(QRect(300, 500, 100, 100), Qt::cyan);
    QVERIFY(TavTest::waitForExposed(&left));
    QVERIFY(TavTest::waitForExposed(&right));
    movePointer(QPoint(1500, 900));
    std::unique_ptr<TavScreenStreamer> streamer(
        TavScreenManager::instance()->createScreenStreamer(QRect(0, 500, 100, 100), false));
    QImage picture;
    QVERIFY(settle(*streamer, picture));
    QVERIFY(allPixels(picture, qRgb(255, 255, 0)));
    // The new area has the size of the old one, so the change has to be reported for the position
    // alone.
    streamer->updateArea(QRect(300, 500, 100, 100));
    QVERIFY2(streamer->hasFrameChanged(), "a new area is a change");
    QVERIFY(settle(*streamer, picture));
    QVERIFY(allPixels(picture, qRgb(0, 255, 255)));
}

void TestScreen::cursorShapeHotspotAndId() {
    TavTest::ColourWindow window(QRect(400, 400, 200, 200), Qt::white);
    QVERIFY(TavTest::waitForExposed(&window));
    movePointer(QPoint(500, 500));
    QTRY_COMPARE(TavCursorPixmap::GetCursor(QRect())->position(), QPoint(500, 500));
    // The pointer is at 500,500, outside this rect, and the cursor is expected all the same.
    const auto arrow = TavCursorPixmap::GetCursor(QRect(0, 0, 10, 10));
    QVERIFY(arrow->hasCursor());
    QVERIFY(!arrow->pixmap().isNull());
    QVERIFY(QRect(QPoint(0, 0), arrow->pixmap().size()).contains(arrow->hotspot()));
    QVERIFY2(QRegularExpression("^[A-Za-z0-9_]+$").match(arrow->id()).hasMatch(), qPrintable(arrow->id()));

    window.setCursor(Qt::IBeamCursor);
    QTRY_VERIFY(TavCursorPixmap::GetCursor(QRect())->id() != arrow->id());
    const auto beam = TavCursorPixmap::GetCursor(QRect());
    QVERIFY(beam->pixmap().toImage() != arrow->pixmap().toImage());
    window.setCursor(Qt::ArrowCursor);
    // The id belongs to the shape: back at the arrow, it must equal the one read first.
    QTRY_COMPARE(TavCursorPixmap::GetCursor(QRect())->id(), arrow->id());
}

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
