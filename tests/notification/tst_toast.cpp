#include "notification/TavToastsMessage.h"
#include "platform/style/TavStyle.h"
#include "tests/notification/NotificationTestHelpers.h"
#include "tests/support/TavTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

TavToastsMessage::Params params(int type, const QString& text, int durationMs, bool showClose) {
    TavToastsMessage::Params p;
    p.type = type;
    p.text = text;
    p.durationMs = durationMs;
    p.showClose = showClose;
    return p;
}

QPushButton* closeButton(TavToastsMessage* toast) {
    return toast->findChild<QPushButton*>("btnClose");
}

QTimer* autoCloseTimer(TavToastsMessage* toast) {
    return toast->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

const QString kLongText = QStringLiteral(
    "A toast with a text far longer than a fifth of the screen is wide, so that it has to wrap onto lines of "
    "its own below the first one instead of running off the edge.");

} // namespace

class TestToast : public QObject {
    Q_OBJECT
private slots:
    void init();
    void closeButtonAndTimer_data();
    void closeButtonAndTimer();
    void styleClasses_data();
    void styleClasses();
    void placedWithoutParent();
    void placedInParent();
    void autoCloseSignalsOnce_data();
    void autoCloseSignalsOnce();
    void manualCloseSignalsOnce();
    void closeDuringFadeIn();
};

void TestToast::init() {
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
}

void TestToast::closeButtonAndTimer_data() {
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<bool>("showClose");
    QTest::addColumn<bool>("closeVisible");
    QTest::addColumn<bool>("timerRuns");
    QTest::newRow("default") << 2000 << false << false << true;
    QTest::newRow("close asked for") << 3000 << true << true << true;
    QTest::newRow("0 forces the close button") << 0 << false << true << false;
    QTest::newRow("-1 stays without a button") << -1 << false << false << false;
    QTest::newRow("-1 with the button") << -1 << true << true << false;
}

void TestToast::closeButtonAndTimer() {
    QFETCH(int, durationMs);
    QFETCH(bool, showClose);
    QFETCH(bool, closeVisible);
    QFETCH(bool, timerRuns);
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QVERIFY(TavTest::waitForExposed(&parent));
    for (QWidget* owner : {&parent, static_cast<QWidget*>(nullptr)}) {
        QPointer<TavToastsMessage> toast =
            new TavToastsMessage(params(1, "Saved", durationMs, showClose), owner);
        QVERIFY(toast->isHidden());
        toast->popup();
        QTRY_VERIFY_WITH_TIMEOUT(toast->isVisible(), TavTest::kDisplayWaitMs);
        QCOMPARE(closeButton(toast)->isVisible(), closeVisible);
        QCOMPARE(autoCloseTimer(toast)->isActive(), timerRuns);
        if (timerRuns)
            QCOMPARE(autoCloseTimer(toast)->interval(), durationMs);
        toast->closeToast();
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), TavTest::kDisplayWaitMs);
    }
}

void TestToast::styleClasses_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("frameClass");
    QTest::addColumn<QString>("textClass");
    QTest::newRow("success") << 0 << "infoSuccessWiget"
                             << "infoSuccessText";
    QTest::newRow("message") << 1 << "infoMessageWiget"
                             << "infoMessageText";
    QTest::newRow("warning") << 2 << "infoWarningWiget"
                             << "infoWarningText";
    QTest::newRow("error") << 3 << "infoErrorWiget"
                           << "infoErrorText";
    QTest::newRow("7 looks like a message") << 7 << "infoMessageWiget"
                                            << "infoMessageText";
    QTest::newRow("-1 looks like a message") << -1 << "infoMessageWiget"
                                             << "infoMessageText";
}

void TestToast::styleClasses() {
    QFETCH(int, type);
    QFETCH(QString, frameClass);
    QFETCH(QString, textClass);
    auto p = params(type, "Text", -1, false);
    p.spareFlag = true;
    TavToastsMessage toast(p, nullptr);
    QCOMPARE(toast.findChild<QFrame*>("mainFrame")->property("class").toString(), frameClass);
    QCOMPARE(toast.findChild<QLabel*>("lblMessage")->property("class").toString(), textClass);
    QCOMPARE(toast.findChild<QLabel*>("lblMessage")->text(), QStringLiteral("Text"));
}

void TestToast::placedWithoutParent() {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    TavToastsMessage toast(params(2, kLongText, -1, false), nullptr);
    toast.popup();
    QVERIFY(TavTest::waitForExposed(&toast));
    QVERIFY(toast.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(toast.windowFlags().testFlag(Qt::Tool));
    QLabel* label = toast.findChild<QLabel*>("lblMessage");
    QCOMPARE(label->width(), int(0.2 * available.width()));
    // Every wrapped line is shown.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QCOMPARE(toast.y(), int(available.y() + 0.1 * available.height()));
    QCOMPARE(toast.x(), available.x() + (available.width() - toast.width()) / 2);

    TavToastsMessage shortOne(params(0, "Saved", -1, false), nullptr);
    QLabel* shortLabel = shortOne.findChild<QLabel*>("lblMessage");
    QVERIFY(shortLabel->width() < int(0.2 * available.width()));
}

void TestToast::placedInParent() {
    QWidget parent;
    parent.resize(500, 300);
    parent.show();
    QVERIFY(TavTest::waitForExposed(&parent));
    TavToastsMessage toast(params(3, kLongText, -1, false), &parent);
    toast.popup();
    QTRY_VERIFY_WITH_TIMEOUT(toast.isVisible(), TavTest::kDisplayWaitMs);
    QVERIFY(!toast.isWindow());
    QCOMPARE(toast.findChild<QLabel*>("lblMessage")->width(), 400);
    QCOMPARE(toast.x(), (500 - toast.width()) / 2);
    QCOMPARE(toast.y(), 30);
}

void TestToast::autoCloseSignalsOnce_data() {
    QTest::addColumn<bool>("withParent");
    QTest::newRow("in a parent") << true;
    QTest::newRow("without a parent") << false;
}

void TestToast::autoCloseSignalsOnce() {
    QFETCH(bool, withParent);
    QWidget parent;
    parent.resize(600, 400);
    if (withParent) {
        parent.show();
        QVERIFY(TavTest::waitForExposed(&parent));
    }
    QPointer<TavToastsMessage> toast =
        new TavToastsMessage(params(1, "Encoding completed.", 150, true), withParent ? &parent : nullptr);
    QSignalSpy autoClosed(toast.data(), &TavToastsMessage::sigMessageAutoClosed);
    QSignalSpy manuallyClosed(toast.data(), &TavToastsMessage::sigMessageManuallyClosed);
    bool closedBeforeSignal = false;
    connect(toast.data(), &TavToastsMessage::sigMessageAutoClosed, this,
            [&] { closedBeforeSignal = toast && !toast->isVisible(); });
    toast->popup();
    QVERIFY(autoClosed.wait(TavTest::kDisplayWaitMs));
    QVERIFY(closedBeforeSignal);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), TavTest::kDisplayWaitMs);
    QCOMPARE(autoClosed.count(), 1);
    QCOMPARE(manuallyClosed.count(), 0);
}

void TestToast::manualCloseSignalsOnce() {
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QVERIFY(TavTest::waitForExposed(&parent));
    for (QWidget* owner : {&parent, static_cast<QWidget*>(nullptr)}) {
        QPointer<TavToastsMessage> toast = new TavToastsMessage(params(0, "Copied", 0, false), owner);
        QSignalSpy autoClosed(toast.data(), &TavToastsMessage::sigMessageAutoClosed);
        QSignalSpy manuallyClosed(toast.data(), &TavToastsMessage::sigMessageManuallyClosed);
        toast->popup();
        QTRY_VERIFY_WITH_TIMEOUT(toast->isVisible(), TavTest::kDisplayWaitMs);
        QTest::mouseClick(closeButton(toast), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), TavTest::kDisplayWaitMs);
        QCOMPARE(manuallyClosed.count(), 1);
        QCOMPARE(autoClosed.count(), 0);
    }
}

void TestToast::closeDuringFadeIn() {
    QPointer<TavToastsMessage> toast = new TavToastsMessage(params(1, "Soon gone", 5000, false), nullptr);
    QSignalSpy manuallyClosed(toast.data(), &TavToastsMessage::sigMessageManuallyClosed);
    toast->popup();
    toast->closeToast();
    QVERIFY(!autoCloseTimer(toast)->isActive());
    QVERIFY(manuallyClosed.wait(TavTest::kDisplayWaitMs));
    QCOMPARE(manuallyClosed.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), TavTest::kDisplayWaitMs);
}

QTEST_MAIN(TestToast)
#include "tst_toast.moc"
