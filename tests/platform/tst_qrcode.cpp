// The QR-code widget: whole-pixel modules with a quiet zone, dark on white in either theme, and a
// code that a scanner we did not write reads back, logo and all.

#include "platform/style/TavStyleTheme.h"
#include "platform/widget/TavQrCodeLayout.h"
#include "platform/widget/TavQrCodeWidget.h"
#include "tests/support/TavTestSupport.h"

#include <QPainter>
#include <QProcess>
#include <QTest>

// The layout test checks the size arithmetic on plain numbers, while the other two drive the real
// widget. readsBack() joins them: it recomputes the layout from the widget's own module count to
// know which pixels to look at.
class TestQrCode : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void readsBack_data();
    void readsBack();
    void tooLongText();
};

// Four quiet modules go on both sides, so a module gets square / (modules + 8) pixels, rounded
// down: 210 / (29 + 8) gives 5 and 200 / (57 + 8) gives 3. For 177 modules in 100 px the division
// gives 0, and the row expects 1.
void TestQrCode::layout_data() {
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("square");
    QTest::addColumn<int>("modulePixels");
    QTest::newRow("version 3 in 210 px") << 29 << 210 << 5;
    QTest::newRow("version 3 in 315 px") << 29 << 315 << 8;
    QTest::newRow("version 10 in 200 px") << 57 << 200 << 3;
    QTest::newRow("larger than the square") << 177 << 100 << 1;
}

void TestQrCode::layout() {
    QFETCH(int, modules);
    QFETCH(int, square);
    QFETCH(int, modulePixels);
    const TavQrCodeLayout l = tavQrCodeLayout(modules, square);
    QCOMPARE(l.modulePixels, modulePixels);
    QCOMPARE(l.margin, 4 * modulePixels);
    QCOMPARE(l.side, (modules + 8) * modulePixels);
    // At one pixel per module the code may outgrow its square: 177 modules need 185 pixels where
    // 100 were given.
    if (modulePixels > 1)
        QVERIFY(l.side <= square);
    // The logo hides at most 4 % of the modules.
    QVERIFY(l.logoPixels * l.logoPixels * 25 <= modules * modules * modulePixels * modulePixels);
    QCOMPARE(tavQrCodeLayout(0, square).moduleCount, 0);
}

void TestQrCode::readsBack_data() {
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("level");
    QTest::newRow("light, high") << int(TavStyleTheme::Light) << int(TavQrCodeWidget::High);
    QTest::newRow("dark, high") << int(TavStyleTheme::Dark) << int(TavQrCodeWidget::High);
    QTest::newRow("dark, medium") << int(TavStyleTheme::Dark) << int(TavQrCodeWidget::Medium);
}

void TestQrCode::readsBack() {
    QFETCH(int, theme);
    QFETCH(int, level);
    TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
    const QString text = QStringLiteral("https://127.0.0.1:43210/social/6f1c0a9e?lang=zh-CN&next=%2Fhome");
    QWidget window;
    // This dark background reaches child widgets through the style sheet, so the code has to paint
    // its own white.
    window.setStyleSheet(QStringLiteral("background-color: #1f2023;"));
    TavQrCodeWidget code(QSize(210, 210), &window);
    code.move(20, 20);
    QPixmap logo(64, 64);
    logo.fill(QColor("#1a9a4a"));
    code.setLogo(logo);
    code.setQrCode(text, TavQrCodeWidget::Ecc(level));
    window.resize(250, 250);
    window.show();
    QVERIFY(TavTest::waitForExposed(&window));

    const QString path =
        TavTest::saveScreenshot(&window, "tst_qrcode", QString::fromLatin1(QTest::currentDataTag()));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    // This also fails when zbarimg cannot be started, not just when it takes longer than 30
    // seconds.
    QVERIFY(zbar.waitForFinished(30000));
    const QString read = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    if (read != text)
        qWarning().noquote() << "zbarimg exited with" << zbar.exitCode() << "and said"
                             << QString::fromUtf8(zbar.readAllStandardError());
    QCOMPARE(read, text);

    // White corners (the quiet zone) and black finder patterns, whatever the theme.
    const QImage image = code.grab().toImage();
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
    QCOMPARE(image.pixelColor(image.width() - 2, image.height() - 2), QColor(Qt::white));
    const TavQrCodeLayout l = tavQrCodeLayout(code.moduleCount(), qMin(image.width(), image.height()));
    // The code is centred, so the first finder pattern starts after the leftover border and the
    // quiet zone. For 29 modules in 210 px that is (210 - 185) / 2 + 20 = 32. The same number
    // serves as row and column, which holds because the widget is square.
    const int origin = (image.width() - l.side) / 2 + l.margin;
    // Each module is whole device pixels: the finder's outer ring is 7 modules of solid black,
    // and the pixel after it is white.
    for (int x = origin; x < origin + 7 * l.modulePixels; ++x)
        QCOMPARE(image.pixelColor(x, origin), QColor(Qt::black));
    QCOMPARE(image.pixelColor(origin + 7 * l.modulePixels, origin), QColor(Qt::white));
    QCOMPARE(image.pixelColor(origin - 1, origin), QColor(Qt::white));
}

void TestQrCode::tooLongText() {
    TavTest::MessageLog log;
    TavQrCodeWidget code(QSize(100, 100));
    // No QR version holds 8000 characters in any mode, so encoding must fail, leave a module count
    // of 0 and paint plain white.
    code.setQrCode(QString(8000, QLatin1Char('x')), TavQrCodeWidget::High);
    QCOMPARE(code.moduleCount(), 0);
    QVERIFY(log.contains(QStringLiteral("Cannot encode"), QtWarningMsg));
    const QImage image = code.grab().toImage();
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::white));
}

QTEST_MAIN(TestQrCode)
#include "tst_qrcode.moc"
