/*
 * Draws the click and wheel animations into off-screen images and judges them by counting or
 * comparing pixels, with no stored reference pictures. One helper paints a single frame on a
 * transparent canvas, and the other splits the visible pixels by a rectangle, which shows both
 * that something was drawn and that nothing spilled out. Each test loads its own animation, so the
 * tests do not depend on their order. Files that cannot be loaded must give an object that reports
 * zeros and paints nothing.
 */
#include "platform/lottie/TavLottie.h"
#include "tests/support/TavTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

/// How many pixels of the picture are not transparent, inside and outside a rectangle.
QPair<int, int> inkInsideAndOutside(const QImage& image, const QRect& rect) {
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha of 16 or less counts as empty, so faint smoothed edges do not register as ink.
            if (qAlpha(image.pixel(x, y)) > 16)
                (rect.contains(x, y) ? inside : outside)++;
        }
    }
    return {inside, outside};
}

// The frame and rectangle are in logical units, the image in physical pixels: a ratio of 1.5 gives
// 240 x 240 pixels for the same 160 x 160 canvas. The ratio is set before the painter begins,
// because the painter takes its scale from the image at that point.
QImage paintFrame(TavLottie& lottie, float frame, const QRectF& rect, double angle = 0, qreal ratio = 1) {
    QImage image(QSize(160, 160) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    lottie.paint(&painter, frame, rect, angle);
    return image;
}

} // namespace

class TestLottie : public QObject {
    Q_OBJECT

private slots:
    void animationsPlayInTheirSquare_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("holdFrame"); // where a held button pauses the effect
        QTest::newRow("ray") << ":/TavScreenRecord/click_ray.json" << 9;
        QTest::newRow("floral") << ":/TavScreenRecord/click_floral.json" << 1;
        QTest::newRow("fireworks") << ":/TavScreenRecord/click_fireworks.json" << 12;
        QTest::newRow("stars") << ":/TavScreenRecord/click_starts.json" << 9;
        QTest::newRow("ripple") << ":/TavScreenRecord/click_ripple.json" << 12;
        QTest::newRow("wheel arrow") << ":/TavScreenRecord/wheel_arrow.json" << 7;
    }
    void animationsPlayInTheirSquare() {
        QFETCH(QString, path);
        QFETCH(int, holdFrame);
        TavLottie lottie(path);
        QVERIFY(lottie.isValid());
        QCOMPARE(lottie.frameRate(), 30.0);
        // Leaves room for the frames compared below: with a hold at 12 there must be at least 18
        // frames, so the last, 17, comes after the later one, 16.
        QVERIFY(lottie.totalFrame() > quint64(holdFrame) + 5);
        QVERIFY(lottie.totalFrame() <= 30); // a click's effect is short

        const QRect square(30, 40, 80, 80);
        const QImage held = paintFrame(lottie, float(holdFrame), square);
        const auto ink = inkInsideAndOutside(held, square);
        QVERIFY2(ink.first > 50, qPrintable(QString::number(ink.first)));
        QCOMPARE(ink.second, 0);
        // It moves, and it is over by its last frame or fades towards it.
        const QImage later = paintFrame(lottie, float(holdFrame + 4), square);
        QVERIFY(later != held);
        const int lastInk =
            inkInsideAndOutside(paintFrame(lottie, float(lottie.totalFrame() - 1), square), square).first;
        QVERIFY2(lastInk < ink.first, qPrintable(QString("%1 against %2").arg(lastInk).arg(ink.first)));

        // Turned, and at a pixel ratio of 1.5, it stays in its square.
        const QImage turned = paintFrame(lottie, float(holdFrame), square, 50, 1.5);
        // QImage::pixel counts physical pixels whatever the ratio, so the square is scaled too:
        // (30, 40) with side 80 becomes (45, 60) with side 120. Two more pixels on each side allow
        // for smoothed edges.
        const QRect physical(QRect(square.topLeft() * 1.5, square.size() * 1.5).adjusted(-2, -2, 2, 2));
        QCOMPARE(inkInsideAndOutside(turned, physical).second, 0);

        // A strip of frames for people to look at.
        QImage strip(QSize(80 * 8, 80), QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::white);
        QPainter painter(&strip);
        // Multiplying before dividing spreads the eight pictures over the animation: 30 frames
        // give 0, 3, 7, 11, 15, 18, 22 and 26.
        for (int i = 0; i < 8; ++i)
            lottie.paint(&painter, float(i * lottie.totalFrame() / 8), QRectF(i * 80, 0, 80, 80));
        painter.end();
        strip.save(TavTest::outputFolder("tst_lottie") + "/" + QFileInfo(path).baseName() + ".png");
    }

    void turnsAboutTheCentre() {
        TavLottie arrow(":/TavScreenRecord/wheel_arrow.json");
        const QRect square(40, 40, 80, 80); // centred in the picture
        const QImage down = paintFrame(arrow, 7, square, 0);
        const QImage up = paintFrame(arrow, 7, square, 180);
        // If the two were equal, the angle would have no visible effect and the comparison below
        // would prove nothing.
        QVERIFY(down != up);
        // Half a turn about the centre: the same as the whole picture upside down and mirrored.
        const QImage turned = down.mirrored(true, true);
        qint64 difference = 0;
        for (int y = 0; y < up.height(); ++y) {
            for (int x = 0; x < up.width(); ++x)
                difference += qAbs(qAlpha(up.pixel(x, y)) - qAlpha(turned.pixel(x, y)));
        }
        // The bound is on the summed alpha difference: 1024 for 160 x 160 pixels, about as much as
        // four pixels changing from clear to opaque. Smoothing may differ a little, the shape may
        // not.
        QVERIFY2(difference < 4 * up.width() * up.height() / 100, qPrintable(QString::number(difference)));
    }

    void badInputPaintsNothing_data() {
        QTest::addColumn<QByteArray>("content");
        // Empty content is the mark for "write no file"; the test then uses a path that it never
        // creates.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("\x89PNG not an animation");
        QTest::newRow("JSON without layers") << QByteArray("{\"v\":\"5.7.4\",\"fr\":30,\"ip\":0,\"op\":0}");
    }
    void badInputPaintsNothing() {
        QFETCH(QByteArray, content);
        QString path = TavTest::outputFolder("tst_lottie") + "/bad.json";
        QFile::remove(path);
        if (content.isEmpty()) {
            path += ".missing";
        } else {
            // The file closes at the end of this block, so its content is complete before the
            // animation is loaded.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Set up before the animation is constructed, so that a warning given while loading is in
        // the log as well.
        TavTest::MessageLog log;
        TavLottie lottie(path);
        QVERIFY(!lottie.isValid());
        QCOMPARE(lottie.totalFrame(), quint64(0));
        QCOMPARE(lottie.frameRate(), 0.0);
        const QImage image = paintFrame(lottie, 3, QRectF(0, 0, 80, 80));
        QCOMPARE(inkInsideAndOutside(image, image.rect()).first, 0);
        // A null painter must be harmless too, at least for an animation that did not load.
        lottie.paint(nullptr, 0, QRectF(0, 0, 10, 10));
        QVERIFY(log.contains("[TavLottie]", QtWarningMsg));
    }
};

QTEST_MAIN(TestLottie)
#include "tst_lottie.moc"
