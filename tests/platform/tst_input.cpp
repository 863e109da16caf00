#include "platform/input/TavKeyMouse.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QtTest>

namespace {

/// Keeps what its callbacks saw.
class RecordingHook : public TavKeyMouseHook {
public:
    ~RecordingHook() override { setHookType(TavHookOff); }

    bool OnKeyboardEvent(TavKeyboardEvent event) override {
        QMutexLocker lock(&mMutex);
        mKeys.append({event.key, event.kind});
        return false;
    }
    bool OnMouseEvent(const TavMouseEvent& event) override {
        QMutexLocker lock(&mMutex);
        mButtons.append({event.button, event.kind, event.position});
        return false;
    }
    bool OnMouseWheelEvent(const TavMouseWheelEvent& event) override {
        QMutexLocker lock(&mMutex);
        mWheel.append(event.delta);
        return false;
    }

    struct Key {
        int key, kind;
        bool operator==(const Key& o) const { return key == o.key && kind == o.kind; }
    };
    struct Button {
        int button, kind;
        QPoint position;
        bool operator==(const Button& o) const {
            return button == o.button && kind == o.kind && position == o.position;
        }
    };
    QList<Key> keys() {
        QMutexLocker lock(&mMutex);
        return mKeys;
    }
    QList<Button> buttons() {
        QMutexLocker lock(&mMutex);
        return mButtons;
    }
    QList<int> wheel() {
        QMutexLocker lock(&mMutex);
        return mWheel;
    }

private:
    QMutex mMutex;
    QList<Key> mKeys;
    QList<Button> mButtons;
    QList<int> mWheel;
};

int xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments);
}

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestInput : public QObject {
    Q_OBJECT
private slots:
    void keysAsQtKeys_data();
    void keysAsQtKeys();
    void buttonsAndWheel();
    void noCallbackAfterOff();
    void keysymTable_data();
    void keysymTable();
};

void TestInput::keysAsQtKeys_data() {
    QTest::addColumn<QStringList>("xdotoolKeys");
    QTest::addColumn<QList<int>>("qtKeys");
    QTest::newRow("letters are upper case keys") << QStringList{"a", "b"} << QList<int>{Qt::Key_A, Qt::Key_B};
    QTest::newRow("digits and return") << QStringList{"7", "Return"} << QList<int>{Qt::Key_7, Qt::Key_Return};
    QTest::newRow("modifiers and a function key")
        << QStringList{"Control_L", "Alt_L", "F5"} << QList<int>{Qt::Key_Control, Qt::Key_Alt, Qt::Key_F5};
}

void TestInput::keysAsQtKeys() {
    QFETCH(QStringList, xdotoolKeys);
    QFETCH(QList<int>, qtKeys);
    RecordingHook hook;
    QVERIFY(hook.setHookType(TavHookKeyboard));
    QCOMPARE(xdotool(QStringList{"key"} + xdotoolKeys), 0);
    QList<RecordingHook::Key> expected;
    for (int key : qtKeys)
        expected << RecordingHook::Key{key, 1} << RecordingHook::Key{key, 0};
    QTRY_COMPARE(hook.keys().size(), expected.size());
    QCOMPARE(hook.keys(), expected);
    QVERIFY2(hook.buttons().isEmpty(), "a keyboard hook heard the mouse");
}

void TestInput::buttonsAndWheel() {
    RecordingHook hook;
    QVERIFY(hook.setHookType(TavHookMouseButtons | TavHookMouseMove | TavHookMouseWheel));
    QCOMPARE(xdotool({"mousemove", "321", "123"}), 0);
    QCOMPARE(xdotool({"click", "1", "click", "3", "click", "2"}), 0);
    QCOMPARE(xdotool({"click", "4", "click", "4", "click", "5"}), 0);
    const QPoint at(321, 123);
    const QList<RecordingHook::Button> expected{{1, 1, at}, {1, 0, at}, {2, 1, at},
                                                {2, 0, at}, {4, 1, at}, {4, 0, at}};
    QTRY_COMPARE(hook.wheel().size(), 3);
    QCOMPARE(hook.buttons(), expected);
    QCOMPARE(hook.wheel(), (QList<int>{120, 120, -120}));
    QCOMPARE(xdotool({"key", "x"}), 0);
    QTest::qWait(0);
    QVERIFY2(hook.keys().isEmpty(), "a mouse hook heard the keyboard");
}

void TestInput::noCallbackAfterOff() {
    RecordingHook witness;
    auto* hook = new RecordingHook;
    QVERIFY(witness.setHookType(TavHookKeyboard));
    QVERIFY(hook->setHookType(TavHookKeyboard));
    QCOMPARE(xdotool({"key", "a"}), 0);
    QTRY_COMPARE(hook->keys().size(), 2);
    QVERIFY(hook->setHookType(TavHookOff));
    QCOMPARE(hook->hookType(), int(TavHookOff));
    QCOMPARE(xdotool({"key", "b"}), 0);
    // Both hooks are served by one thread in turn: once the witness has the key, the other would too.
    QTRY_COMPARE(witness.keys().size(), 4);
    QCOMPARE(hook->keys().size(), 2);

    // Destroyed while keys flow: nothing reaches it afterwards (the sanitizers would tell).
    QVERIFY(hook->setHookType(TavHookKeyboard));
    QProcess typing;
    typing.start("xdotool", {"type", "--delay", "1", "abcdefghijklmnopqrstuvwxyz"});
    QTRY_VERIFY(hook->keys().size() > 2);
    delete hook;
    QTRY_COMPARE(typing.state(), QProcess::NotRunning);
    QVERIFY(witness.setHookType(TavHookOff));
}

void TestInput::keysymTable_data() {
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<int>("key");
    QTest::newRow("lower case letter") << uint(0x0061) << int(Qt::Key_A);
    QTest::newRow("upper case letter") << uint(0x005a) << int(Qt::Key_Z);
    QTest::newRow("space") << uint(0x0020) << int(Qt::Key_Space);
    QTest::newRow("keypad digit") << uint(0xffb3) << int(Qt::Key_3);
    QTest::newRow("F12") << uint(0xffc9) << int(Qt::Key_F12);
    QTest::newRow("escape") << uint(0xff1b) << int(Qt::Key_Escape);
    QTest::newRow("page down") << uint(0xff56) << int(Qt::Key_PageDown);
    QTest::newRow("right alt") << uint(0xffea) << int(Qt::Key_Alt);
    QTest::newRow("latin small a with grave") << uint(0x00e0) << int(Qt::Key_Agrave);
    QTest::newRow("division sign stays") << uint(0x00f7) << int(Qt::Key_division);
    QTest::newRow("no key") << uint(0x1234567) << int(Qt::Key_unknown);
}

void TestInput::keysymTable() {
    QFETCH(uint, keysym);
    QFETCH(int, key);
    QCOMPARE(TavQtKeyFromKeysym(keysym), key);
}

QTEST_MAIN(TestInput)
#include "tst_input.moc"
