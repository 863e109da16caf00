#include "platform/icon/TavIconButton.h"
#include "platform/icon/TavIconLabel.h"
#include "platform/icon/TavroIcon.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

namespace {

QList<uint> tableCodes() {
    QList<uint> codes;
    QFile table(qEnvironmentVariable("TAVRO_SOURCE_DIR") + "/platform/icon/glyphs.tsv");
    if (!table.open(QIODevice::ReadOnly))
        return codes;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QByteArray code = line.split('#').first().split('\t').first().trimmed();
        if (!code.isEmpty())
            codes << code.toUInt(nullptr, 16);
    }
    return codes;
}

// Pixels of an image whose colour is near the given one.
int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 40 &&
                qAbs(pixel.green() - colour.green()) < 40 && qAbs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT
private slots:
    void fontHasEveryGlyph();
    void pixmapDrawsTheGlyph();
    void buttonColourFollowsItsState();
    void labelTakesTheStyleSheetColour();
};

void TestIcon::fontHasEveryGlyph() {
    const QList<uint> codes = tableCodes();
    QVERIFY(codes.size() > 20);
    const QFont font = TavroIcon::font(32);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("TavroIconfont"));
    const QRawFont raw = QRawFont::fromFont(font);
    for (uint code : codes)
        QVERIFY2(raw.supportsCharacter(code), qPrintable(QString::number(code, 16)));
    QVERIFY(!raw.supportsCharacter(uint('a')));
}

void TestIcon::pixmapDrawsTheGlyph() {
    const QImage close = TavroIcon::Pixmap(0xE62E, Qt::red, 32).toImage();
    QCOMPARE(close.size(), QSize(32, 32) * qApp->devicePixelRatio());
    QVERIFY(pixelsOf(close, Qt::red) > 40);
    // A code point that the font lacks draws nothing rather than a box.
    const QImage missing = TavroIcon::Pixmap(0xE000, Qt::red, 32).toImage();
    QCOMPARE(pixelsOf(missing, Qt::red), 0);
    // Margins shrink the glyph.
    const QImage small = TavroIcon::Pixmap(0xE62E, Qt::red, 32, QMargins(8, 8, 8, 8)).toImage();
    QVERIFY(pixelsOf(small, Qt::red) < pixelsOf(close, Qt::red) / 2);
}

void TestIcon::buttonColourFollowsItsState() {
    TavIconButton button;
    button.setIconChar(QChar(0xECA6));
    button.setIconSize(24);
    button.setCheckable(true);
    button.setStyleSheet("TavIconButton { background: white; border: none; qproperty-iconColor: #0000ff;"
                         " qproperty-checkedColor: #e13d30; }");
    button.resize(36, 36);
    QCOMPARE(button.glyphSize(), 24);
    QVERIFY(pixelsOf(button.grab().toImage(), Qt::blue) > 30);
    button.setChecked(true);
    const QImage checked = button.grab().toImage();
    QCOMPARE(pixelsOf(checked, Qt::blue), 0);
    QVERIFY(pixelsOf(checked, QColor(0xe1, 0x3d, 0x30)) > 30);
}

void TestIcon::labelTakesTheStyleSheetColour() {
    TavIconLabel label;
    label.setIconChar(QChar(0xE6AE));
    label.setIconSize(18);
    label.setPadding(6);
    label.setStyleSheet("TavIconLabel { color: #00aa00; background: white; }");
    label.resize(label.sizeHint());
    QVERIFY(label.sizeHint().width() >= 30);
    QVERIFY(pixelsOf(label.grab().toImage(), QColor(0, 0xaa, 0)) > 20);
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
