#include "notification/TavMsgBox.h"
#include "platform/style/TavStyle.h"
#include "tests/notification/NotificationTestHelpers.h"
#include "tests/support/TavTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

/// How a test ends a box.
enum class Ending { Confirm, Cancel, CloseIcon, Escape };

QPushButton* button(TavMsgBox* box, const char* name) {
    return box->findChild<QPushButton*>(QLatin1String(name));
}

/// What the box showed when it was ended.
struct Seen {
    bool confirmVisible = false;
    QString confirmText;
    QVariant mainProperty;
    QVariant dangerProperty;
    bool cancelVisible = false;
    QString cancelText;
    bool confirmFocused = false;
};

void end(TavMsgBox* box, Ending ending, Seen* seen) {
    QPushButton* confirm = button(box, "btnConfirm");
    QPushButton* cancel = button(box, "btnClose");
    seen->confirmVisible = confirm->isVisible();
    seen->confirmText = confirm->text();
    seen->mainProperty = confirm->property("MainButton");
    seen->dangerProperty = confirm->property("DangerButton");
    seen->cancelVisible = cancel->isVisible();
    seen->cancelText = cancel->text();
    seen->confirmFocused = confirm->hasFocus();
    switch (ending) {
    case Ending::Confirm:
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
    case Ending::Cancel:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    case Ending::CloseIcon:
        QTest::mouseClick(button(box, "btnCloseIcon"), Qt::LeftButton);
        break;
    case Ending::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    }
}

void end(TavMsgBox* box, Ending ending) {
    Seen ignored;
    end(box, ending, &ignored);
}

} // namespace

class TestMsgBox : public QObject {
    Q_OBJECT
private slots:
    void init();
    void staticFunctions_data();
    void staticFunctions();
    void twoButtonWarning_data();
    void twoButtonWarning();
    void closedByCancel();
    void setButton();
    void sizeAndPlace();
    void topmost_data();
    void topmost();
    void applicationIconWins();
    void noAskAgain();
    void dragged();
    void parentDeletedWhileOpen_data();
    void parentDeletedWhileOpen();
};

void TestMsgBox::init() {
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
}

void TestMsgBox::staticFunctions_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("confirmText");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QMessageBox::StandardButton>("expected");

    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const int confirm = int(Ending::Confirm), cancel = int(Ending::Cancel), icon = int(Ending::CloseIcon),
              escape = int(Ending::Escape);
    QTest::newRow("information OK") << "information" << okCancel << confirm << "OK"
                                    << "Cancel"
                                    << "MainButton" << QMessageBox::Ok;
    QTest::newRow("information cancel button") << "information" << okCancel << cancel << "OK"
                                               << "Cancel"
                                               << "MainButton" << QMessageBox::Cancel;
    QTest::newRow("information x") << "information" << okCancel << icon << "OK"
                                   << "Cancel"
                                   << "MainButton" << QMessageBox::Cancel;
    QTest::newRow("information Esc") << "information" << okCancel << escape << "OK"
                                     << "Cancel"
                                     << "MainButton" << QMessageBox::Cancel;
    QTest::newRow("critical is a danger") << "critical" << okCancel << confirm << "OK"
                                          << "Cancel"
                                          << "DangerButton" << QMessageBox::Ok;
    QTest::newRow("question Yes") << "question" << yesNo << confirm << "Yes"
                                  << "No"
                                  << "MainButton" << QMessageBox::Yes;
    QTest::newRow("question No") << "question" << yesNo << cancel << "Yes"
                                 << "No"
                                 << "MainButton" << QMessageBox::No;
    QTest::newRow("question Esc with No") << "question" << yesNo << escape << "Yes"
                                          << "No"
                                          << "MainButton" << QMessageBox::No;
    QTest::newRow("question OK and Cancel") << "question" << okCancel << confirm << "OK"
                                            << "Cancel"
                                            << "MainButton" << QMessageBox::Ok;
    QTest::newRow("question cancels with Cancel") << "question" << okCancel << cancel << "OK"
                                                  << "Cancel"
                                                  << "MainButton" << QMessageBox::Cancel;
    QTest::newRow("question Yes and Ok shows Yes")
        << "question" << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::Ok) << confirm << "Yes"
        << "Cancel"
        << "MainButton" << QMessageBox::Yes;
    QTest::newRow("warning Ok and Yes keeps Yes")
        << "warning" << QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No)
        << confirm << "Yes"
        << "No"
        << "MainButton" << QMessageBox::Yes;
    QTest::newRow("warning Ok x") << "warning" << QMessageBox::StandardButtons(QMessageBox::Ok) << icon
                                  << "OK"
                                  << "Cancel"
                                  << "MainButton" << QMessageBox::Cancel;
}

void TestMsgBox::staticFunctions() {
    QFETCH(QString, function);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(int, ending);
    QFETCH(QString, confirmText);
    QFETCH(QString, cancelText);
    QFETCH(QString, colour);
    QFETCH(QMessageBox::StandardButton, expected);

    Seen seen;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* box) { end(box, Ending(ending), &seen); });
    QMessageBox::StandardButton result = QMessageBox::NoButton;
    if (function == "information")
        result = TavMsgBox::information(nullptr, "Title", "Text", buttons);
    else if (function == "critical")
        result = TavMsgBox::critical(nullptr, "Title", "Text", buttons);
    else if (function == "question")
        result = TavMsgBox::question(nullptr, "Title", "Text", buttons);
    else
        result = TavMsgBox::warning(nullptr, "Title", "Text", buttons);

    QCOMPARE(result, expected);
    QVERIFY(seen.confirmVisible);
    QCOMPARE(seen.confirmText, confirmText);
    QVERIFY(seen.confirmFocused);
    QCOMPARE(seen.cancelVisible, true);
    QCOMPARE(seen.cancelText, cancelText);
    const QVariant other = colour == "MainButton" ? seen.dangerProperty : seen.mainProperty;
    QCOMPARE((colour == "MainButton" ? seen.mainProperty : seen.dangerProperty), QVariant(1));
    QVERIFY(!other.isValid());
}

void TestMsgBox::twoButtonWarning_data() {
    QTest::addColumn<QMessageBox::StandardButton>("button1");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<int>("expected");

    QTest::newRow("Retry confirmed") << QMessageBox::Abort << int(Ending::Confirm) << "Abort"
                                     << int(QMessageBox::Retry);
    QTest::newRow("Abort pressed") << QMessageBox::Abort << int(Ending::Cancel) << "Abort"
                                   << int(QMessageBox::Abort);
    QTest::newRow("Esc gives button1")
        << QMessageBox::Ignore << int(Ending::Escape) << "Ignore" << int(QMessageBox::Ignore);
    QTest::newRow("no button1, confirmed")
        << QMessageBox::NoButton << int(Ending::Confirm) << "Cancel" << int(QMessageBox::Retry);
    QTest::newRow("no button1, cancelled")
        << QMessageBox::NoButton << int(Ending::Cancel) << "Cancel" << int(QMessageBox::Retry);
    QTest::newRow("no button1, x") << QMessageBox::NoButton << int(Ending::CloseIcon) << "Cancel"
                                   << int(QMessageBox::Retry);
    QTest::newRow("no button1, Esc") << QMessageBox::NoButton << int(Ending::Escape) << "Cancel"
                                     << int(QMessageBox::Retry);
}

void TestMsgBox::twoButtonWarning() {
    QFETCH(QMessageBox::StandardButton, button1);
    QFETCH(int, ending);
    QFETCH(QString, cancelText);
    QFETCH(int, expected);
    Seen seen;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* box) { end(box, Ending(ending), &seen); });
    QCOMPARE(TavMsgBox::warning(nullptr, "Title", "Text", QMessageBox::Retry, button1), expected);
    QCOMPARE(seen.confirmText, QStringLiteral("Retry"));
    QCOMPARE(seen.cancelText, cancelText);
}

void TestMsgBox::closedByCancel() {
    struct Row {
        const char* name;
        Ending ending;
        bool closedByCancel;
    };
    for (const Row& row : {Row{"cancel button", Ending::Cancel, true},
                           Row{"x button", Ending::CloseIcon, false}, Row{"Esc", Ending::Escape, false}}) {
        TavMsgBox box;
        box.setTitle("Title");
        box.setMessage("A box with a title and a message only");
        Seen seen;
        bool checkBoxShown = true;
        TavTest::whenShown<TavMsgBox>([&](TavMsgBox* shown) {
            checkBoxShown = shown->findChild<QCheckBox*>("chkNoAskAgain")->isVisible();
            end(shown, row.ending, &seen);
        });
        QCOMPARE(box.exec(), 0);
        QVERIFY2(box.isClosedByCancel() == row.closedByCancel, row.name);
        QVERIFY2(!seen.confirmVisible, row.name);
        QVERIFY2(seen.cancelVisible && seen.cancelText == "Cancel", row.name);
        QVERIFY2(!checkBoxShown, row.name);
    }

    // A box shown again starts with the flag false.
    TavMsgBox box;
    TavTest::whenShown<TavMsgBox>([](TavMsgBox* shown) { end(shown, Ending::Cancel); });
    QCOMPARE(box.exec(), 0);
    QVERIFY(box.isClosedByCancel());
    bool flagWhileShown = true;
    TavTest::whenShown<TavMsgBox>(
        [&](TavMsgBox* shown) {
            flagWhileShown = shown->isClosedByCancel();
            end(shown, Ending::CloseIcon);
        },
        false);
    QCOMPARE(box.exec(), 0);
    QVERIFY(!flagWhileShown);
    QVERIFY(!box.isClosedByCancel());
}

void TestMsgBox::setButton() {
    TavMsgBox box;
    box.setButton(TavMsgBox::ButtonType(2), "Ignored", TavMsgBox::Main);
    QPushButton* confirm = button(&box, "btnConfirm");
    QPushButton* cancel = button(&box, "btnClose");
    QVERIFY(confirm->isHidden());
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(!confirm->property("MainButton").isValid() && !cancel->property("MainButton").isValid());

    box.setButton(TavMsgBox::Confirm, "Delete", TavMsgBox::Danger);
    // A colour once set stays.
    box.setButton(TavMsgBox::Confirm, "Delete", TavMsgBox::Default);
    QCOMPARE(confirm->property("DangerButton"), QVariant(1));
    QVERIFY(confirm->isDefault() && confirm->autoDefault());
    box.setButton(TavMsgBox::Cancel, "Keep", TavMsgBox::Default);
    QVERIFY(!cancel->autoDefault());

    bool focused = false;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* shown) {
        QTRY_VERIFY_WITH_TIMEOUT(button(shown, "btnConfirm")->hasFocus(), TavTest::kDisplayWaitMs);
        focused = true;
        // Enter presses the default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QCOMPARE(box.exec(), 1);
    QVERIFY(focused);
    QVERIFY(!box.isClosedByCancel());
}

void TestMsgBox::sizeAndPlace() {
    const double r = TavTest::displayRatio();
    QCOMPARE(getPixelRatio(QCursor::pos()), r);
    QRect geometry;
    int textWidth = 0;
    QSize iconSize;
    int textHeight = 0;
    int textHint = 0;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* box) {
        geometry = box->frameGeometry();
        QLabel* text = box->findChild<QLabel*>("lblText");
        textWidth = text->width();
        textHeight = text->height();
        textHint = text->heightForWidth(text->width());
        iconSize = box->findChild<QLabel*>("lblIcon")->size();
        end(box, Ending::Escape);
    });
    TavMsgBox::information(nullptr, "Title",
                           "A long text that wraps onto several lines, so that the box grows in height with "
                           "it and shows every line of it without cutting any part of the last one off.");
    QCOMPARE(geometry.width(), int(400 * r));
    QCOMPARE(textWidth, int(400 * r - 40 * r));
    QCOMPARE(iconSize, QSize(int(20 * r), int(20 * r)));
    QVERIFY2(textHeight >= textHint, qPrintable(QString("%1 < %2").arg(textHeight).arg(textHint)));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(geometry.x(), available.center().x() - geometry.width() / 2);
    QCOMPARE(geometry.y(), available.center().y() - geometry.height() / 2);
}

void TestMsgBox::topmost_data() {
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("topmostSetting");
    QTest::addColumn<bool>("expected");
    QTest::newRow("no parent") << false << true << true;
    QTest::newRow("no parent, not top-most") << false << false << false;
    QTest::newRow("with a parent") << true << true << false;
}

void TestMsgBox::topmost() {
    QFETCH(bool, withParent);
    QFETCH(bool, topmostSetting);
    QFETCH(bool, expected);
    QWidget parent;
    parent.resize(300, 200);
    if (withParent)
        parent.show();
    TavMsgBox box(withParent ? &parent : nullptr);
    box.setIsTopmost(topmostSetting);
    bool topmost = false;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* shown) {
        topmost = shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        end(shown, Ending::Escape);
    });
    QCOMPARE(box.exec(), 0);
    QCOMPARE(topmost, expected);
}

void TestMsgBox::applicationIconWins() {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    QPixmap blue(32, 32);
    blue.fill(Qt::blue);
    QApplication::setWindowIcon(QIcon(red));
    TavMsgBox box;
    box.setIcon(blue);
    QColor shown;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* b) {
        QLabel* icon = b->findChild<QLabel*>("lblIcon");
        QVERIFY(icon->isVisible());
        shown = icon->pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 2);
        end(b, Ending::Escape);
    });
    box.exec();
    QApplication::setWindowIcon(QIcon());
    QCOMPARE(shown, QColor(Qt::red));
}

void TestMsgBox::noAskAgain() {
    TavMsgBox box;
    box.setNotAskAgainVisible(true);
    box.setNotAskAgainText("Don't ask about this again");
    box.setButton(TavMsgBox::Confirm, "Delete", TavMsgBox::Danger);
    QString text;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* b) {
        auto* check = b->findChild<QCheckBox*>("chkNoAskAgain");
        text = check->text();
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
        QTest::mouseClick(button(b, "btnConfirm"), Qt::LeftButton);
    });
    QCOMPARE(box.exec(), 1);
    QCOMPARE(text, QStringLiteral("Don't ask about this again"));
    QVERIFY(box.isNotAskAgain());
    box.setNotAskAgainChecked(false);
    QVERIFY(!box.isNotAskAgain());
}

void TestMsgBox::dragged() {
    QPoint before;
    QPoint after;
    TavTest::whenShown<TavMsgBox>([&](TavMsgBox* box) {
        before = box->pos();
        TavTest::dragBy(box->findChild<QLabel*>("lblTitle"), QPoint(10, 5), QPoint(120, -80));
        QTRY_COMPARE_WITH_TIMEOUT(box->pos(), before + QPoint(120, -80), TavTest::kDisplayWaitMs);
        after = box->pos();
        end(box, Ending::Escape);
    });
    TavMsgBox::information(nullptr, "Title", "Dragged by its title");
    QCOMPARE(after, before + QPoint(120, -80));
}

void TestMsgBox::parentDeletedWhileOpen_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("expected");
    // The result that the function gives when the box is not confirmed.
    QTest::newRow("information") << "information" << int(QMessageBox::Cancel);
    QTest::newRow("critical") << "critical" << int(QMessageBox::Cancel);
    QTest::newRow("question") << "question" << int(QMessageBox::No);
    QTest::newRow("warning") << "warning" << int(QMessageBox::Cancel);
    QTest::newRow("two-button warning") << "warning Retry Abort" << int(QMessageBox::Abort);
    QTest::newRow("two-button warning without button1") << "warning Retry" << int(QMessageBox::Retry);
}

void TestMsgBox::parentDeletedWhileOpen() {
    QFETCH(QString, function);
    QFETCH(int, expected);
    QPointer<QWidget> parent = new QWidget;
    parent->resize(300, 200);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    // The owner goes away while the box waits, the way a page replaced under it does.
    bool shown = false;
    TavTest::whenShown<TavMsgBox>(
        [&](TavMsgBox*) {
            shown = true;
            parent->deleteLater();
        },
        false);
    int result = -1;
    if (function == "information")
        result = TavMsgBox::information(parent, "Title", "Text", QMessageBox::Ok | QMessageBox::Cancel);
    else if (function == "critical")
        result = TavMsgBox::critical(parent, "Title", "Text");
    else if (function == "question")
        result = TavMsgBox::question(parent, "Title", "Text");
    else if (function == "warning")
        result = TavMsgBox::warning(parent, "Title", "Text");
    else if (function == "warning Retry Abort")
        result = TavMsgBox::warning(parent, "Title", "Text", QMessageBox::Retry, QMessageBox::Abort);
    else
        result = TavMsgBox::warning(parent, "Title", "Text", QMessageBox::Retry, QMessageBox::NoButton);
    QVERIFY(shown);
    QCOMPARE(result, expected);
    QVERIFY(parent.isNull());
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TavMsgBox*>(top));
}

QTEST_MAIN(TestMsgBox)
#include "tst_msgbox.moc"
