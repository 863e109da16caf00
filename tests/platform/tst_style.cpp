/*
 * Checks how style sheet templates become Qt style sheets: sca() sizes and pt font sizes are
 * scaled by a ratio, and var() names are replaced by the values of a theme. The expansion is
 * tested on bare strings, then through the widget call that reads sheet files, and the sheets of
 * the source tree are run through Qt to see that it accepts them. The theme object is one shared
 * instance, so a test that changes the theme affects those after it; the tests that do so end by
 * setting the light theme.
 */
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

class TestStyle : public QObject {
    Q_OBJECT
private slots:
    void expand_data();
    void expand();
    void unknownVariableWarns();
    void everyThemeDefinesTheSameVariables();
    void everySheetParses_data();
    void everySheetParses();
    void appleStyleTo();
    void pixelRatioFollowsTheScreen();
};

// The theme column is 0 for light and 1 for dark. This differs from the last value given to
// appleStyleTo(), where 0 means the current theme and 1 the light one.
void TestStyle::expand_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("expected");

    QTest::newRow("sca at 1.5") << "border-radius: sca(6)px;" << 1.5 << 0 << "border-radius: 9px;";
    // 3 x 1.25 = 3.75, which rounds to 4.
    QTest::newRow("sca rounds") << "padding: sca(3)px;" << 1.25 << 0 << "padding: 4px;";
    // Half a pixel must not vanish: 1 x 0.5 gives 1, whereas sca(0) in the next row stays 0.
    QTest::newRow("a hairline stays") << "border: sca(1)px solid;" << 0.5 << 0 << "border: 1px solid;";
    QTest::newRow("sca of zero") << "margin: sca(0)px;" << 2.0 << 0 << "margin: 0px;";
    QTest::newRow("sca in a property")
        << "qproperty-barHeight: sca(12);" << 1.5 << 0 << "qproperty-barHeight: 18;";
    // The size comes out in px, 16 x 1.5 = 24. Left in pt, it would be converted by Qt with the
    // screen's dpi as well.
    QTest::newRow("pt are design pixels")
        << "font: normal 16pt var(FontMain);" << 1.5 << 0 << "font: normal 24px Inter;";
    QTest::newRow("pt at ratio 1") << "font: 14pt \"TavroIconfont\";" << 1.0 << 0
                                   << "font: 14px \"TavroIconfont\";";
    QTest::newRow("a ratio of 0 counts as 1") << "padding: sca(5)px;" << 0.0 << 0 << "padding: 5px;";
    QTest::newRow("light variable") << "background-color: var(ColorBg0);" << 1.0 << 0
                                    << "background-color: #ffffff;";
    QTest::newRow("dark variable") << "background-color: var(ColorBg0);" << 1.0 << 1
                                   << "background-color: #1f2023;";
    QTest::newRow("variable with a slash")
        << "color: var( foreground/muted );" << 1.0 << 0 << "color: #646a73;";
    // A length without sca() keeps its value, even at ratio 2.
    QTest::newRow("hex colours stay") << "color: #12ab34; border: 1px solid #909399;" << 2.0 << 0
                                      << "color: #12ab34; border: 1px solid #909399;";
    // The "Pt" in the selector name must survive while 12pt becomes 24px.
    QTest::newRow("words ending in pt stay")
        << "QLabel#lblPt { font: 12pt; }" << 2.0 << 0 << "QLabel#lblPt { font: 24px; }";
}

void TestStyle::expand() {
    QFETCH(QString, sheet);
    QFETCH(double, ratio);
    QFETCH(int, theme);
    QFETCH(QString, expected);
    QCOMPARE(TavStyleTheme::instance()->expand(sheet, ratio, theme), expected);
}

void TestStyle::unknownVariableWarns() {
    TavTest::MessageLog log;
    // An unknown name is replaced by nothing and the rest of the line stays, so the warning is
    // what points to a misspelt name.
    const QString result = TavStyleTheme::instance()->expand("color: var(NoSuchColour);", 1.0, 0);
    QCOMPARE(result, QStringLiteral("color: ;"));
    QVERIFY(log.contains("Unknown style variable: NoSuchColour", QtWarningMsg));
}

void TestStyle::everyThemeDefinesTheSameVariables() {
    TavStyleTheme* theme = TavStyleTheme::instance();
    const QStringList names = theme->variableNames();
    for (const char* required : {"FontMain",
                                 "ColorFg0",
                                 "ColorMain",
                                 "ColorMainHover",
                                 "ColorMainPress",
                                 "ColorBg0",
                                 "ColorBg1",
                                 "ColorBg2",
                                 "ColorBg3",
                                 "ColorBg3Border",
                                 "ColorBg3Hover",
                                 "ColorBg3Press",
                                 "ColorDisable",
                                 "ColorDisableBack",
                                 "ColorDisableBorder",
                                 "surface/surface",
                                 "foreground/foreground",
                                 "foreground/muted",
                                 "accent/accent",
                                 "white/white",
                                 "accent/accent-hover",
                                 "form-field/bg",
                                 "form-field/bg-hover",
                                 "surface/surface-tertiary",
                                 "success/success-soft",
                                 "success/success-soft-foreground"})
        QVERIFY2(names.contains(QLatin1String(required)), required);
    // The loop takes its names from the theme object and not from the list above, so a variable
    // outside that list is checked in both themes too.
    for (const QString& name : names) {
        QVERIFY2(!theme->value(name, TavStyleTheme::Light).isEmpty(), qPrintable(name));
        QVERIFY2(!theme->value(name, TavStyleTheme::Dark).isEmpty(), qPrintable(name));
        // FontMain holds a font family, so it is left out of the colour check.
        if (name != QLatin1String("FontMain"))
            QVERIFY2(QColor(theme->value(name, TavStyleTheme::Dark)).isValid(), qPrintable(name));
    }
}

void TestStyle::everySheetParses_data() {
    QTest::addColumn<QString>("path");
    const QString root = qEnvironmentVariable("TAVRO_SOURCE_DIR");
    QVERIFY(!root.isEmpty());
    QDirIterator it(root, {QStringLiteral("*.qss")}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/build/")) || path.contains(QLatin1String("/.git/")))
            continue;
        QTest::newRow(qPrintable(QDir(root).relativeFilePath(path))) << path;
        ++count;
    }
    // A root without sheets must fail here, or the run would say nothing about the sheets.
    QVERIFY(count > 0);
}

void TestStyle::everySheetParses() {
    QFETCH(QString, path);
    // Each kind of widget that the sheets select on, so that Qt reads every rule.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QPushButton("Button"));
    layout->addWidget(new QLabel("Label"));
    layout->addWidget(new QCheckBox("Check"));
    layout->addWidget(new QLineEdit("Line"));
    layout->addWidget(new QProgressBar);
    // The menu is a child of the window, so findChildren() below reaches it although it is not in
    // the layout.
    auto* menu = new QMenu(&window);
    menu->addAction("Action");

    for (int theme : {0, 1}) {
        for (double ratio : {1.0, 1.5}) {
            // There is a fresh log for each pair of theme and ratio, made before the sheet is
            // applied, so a warning belongs to that pair.
            TavTest::MessageLog log;
            TavStyleTheme::instance()->setTheme(TavStyleTheme::ThemeType(theme));
            TavStyleTheme::instance()->appleStyleTo(&window, {{path}, ratio, true, 0});
            // Qt polishes a widget when it is first shown, and this window is never shown, so
            // polishing is asked for by hand to have the rules applied.
            window.ensurePolished();
            for (QWidget* child : window.findChildren<QWidget*>())
                child->ensurePolished();
            const QStringList warnings = log.messages(QtWarningMsg);
            QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        }
    }
    TavStyleTheme::instance()->setTheme(TavStyleTheme::Light);
}

void TestStyle::appleStyleTo() {
    const QString folder = TavTest::outputFolder("tst_style");
    QFile sheet(folder + "/sample.qss");
    QVERIFY(sheet.open(QIODevice::WriteOnly));
    sheet.write("QLabel { color: var(ColorFg0); padding: sca(4)px; }");
    sheet.close();

    QLabel label;
    TavStyleTheme* theme = TavStyleTheme::instance();
    theme->setTheme(TavStyleTheme::Dark);

    // The values are the sheets, the ratio, whether the base look goes in front, and the theme
    // override. Here 4 x 2.0 gives 8px.
    theme->appleStyleTo(&label, {{sheet.fileName()}, 2.0, false, 0});
    QCOMPARE(label.styleSheet().trimmed(), QStringLiteral("QLabel { color: #e8eaed; padding: 8px; }"));

    // The override shows the light theme whatever the current one.
    theme->appleStyleTo(&label, {{sheet.fileName()}, 2.0, false, 1});
    QCOMPARE(label.styleSheet().trimmed(), QStringLiteral("QLabel { color: #1f2329; padding: 8px; }"));

    // A ratio of 0 takes the widget's screen; the base look comes first.
    theme->appleStyleTo(&label, {{sheet.fileName()}, 0.0, true, 0});
    // At a screen ratio of 1.5 this expects 6px. The base look stands in front, so just the end of
    // the text is compared.
    const QString expected = QString("padding: %1px; }").arg(qRound(4 * getPixelRatio(&label)));
    QVERIFY(label.styleSheet().trimmed().endsWith(expected));
    QVERIFY(label.styleSheet().contains("QPushButton[MainButton=\"1\"]"));

    // The override above held for one call: the current theme is still dark.
    QCOMPARE(theme->getColor("ColorMain"), QColor("#4c8dff"));
    theme->setTheme(TavStyleTheme::Light);
    QCOMPARE(theme->getColor("ColorMain"), QColor("#2f6fed"));
    QVERIFY(!theme->getColor("NoSuchColour").isValid());
}

void TestStyle::pixelRatioFollowsTheScreen() {
    // Without the variable 96 dpi is expected, a ratio of 1; a value of 144 would mean 1.5.
    const int dpi =
        qEnvironmentVariableIsSet("TAVRO_TEST_DPI") ? qEnvironmentVariableIntValue("TAVRO_TEST_DPI") : 96;
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(getPixelRatio(screen), dpi / 96.0);
    QCOMPARE(getPixelRatio(screen->geometry().center()), dpi / 96.0);
    QCOMPARE(getPixelRatio(screen->geometry()), dpi / 96.0);
    QWidget widget;
    QCOMPARE(getPixelRatio(&widget), dpi / 96.0);
    // The cast picks the widget overload. A null widget has to give the same ratio as the primary
    // screen.
    QCOMPARE(getPixelRatio(static_cast<const QWidget*>(nullptr)), dpi / 96.0);
    // The device pixel ratio is expected to stay 1 whatever the dpi is.
    QCOMPARE(getDevicePixelRatio(screen->geometry()), 1.0);
}

QTEST_MAIN(TestStyle)
#include "tst_style.moc"
