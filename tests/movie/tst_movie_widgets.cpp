/*
 * Drives the recorder and playback controls as a user would, by clicks, keys and dialogs, and
 * checks the settings they write, the signals they send and the texts they show. Before each test
 * or data row, init swaps in a fresh MemoryConfigIO, which logs writes in calls, and resets the
 * global gTavMovieConfig. Widgets take their first state from that global, so a test that needs
 * other values sets them before it creates a widget. Table rows carry an Action, a function run
 * later on the test's own Controls. Further tests cover recorders, locked switches with their
 * message box, and panel lifetime.
 */
#include "movie/TavMovieConfig.h"
#include "movie/TavMultiTrackRecorder.h"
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
#include "movie/widgets/TavRecordButton.h"
#include "movie/widgets/TavRecordFpsLabel.h"
#include "movie/widgets/TavRecordTimeLable.h"
#include "movie/widgets/TavSettingControls.h"
#include "movie/widgets/TavTimeTexts.h"
#include "notification/TavMsgBox.h"
#include "platform/icon/TavIconButton.h"
#include "platform/style/TavStyle.h"
#include "platform/widget/ColorSelectButton.h"
#include "platform/widget/TavSlider.h"
#include "tests/movie/WidgetTestSupport.h"
#include "tests/support/TavTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <map>
#include <memory>

using namespace WidgetTest;

namespace {

/// Every label of the toolbar and the playback window, built from the current settings.
struct Controls {
    // Both flags are needed for the full cursor panel; labelOwnsPanelWithoutParent shows that with
    // one of them off only "Show cursor" remains.
    CursorCtrlWidget cursor{true, true};
    KeyboardCtrlWidget keyboard;
    ProgressCtrlWidget progress;
    AudioCtrlWidget audio;
    EncodeFormatLabel format;
    TavRecordFpsLabel fps;
    TavRecordTimeLable delay;
    KeyboardMouseCtrlLabel switches;
    RecordAudioCtrlWidget recordAudio;
    // The audio panel has no sections until it is told which audio exists, so the mute and gain
    // rows would find nothing to operate without this call.
    Controls() { qobject_cast<FloatPlaneAudioCtrl*>(audio.panel())->updateSections(true, true); }
};

using Action = std::function<void(Controls&)>;
using Pick = std::function<LabelWidthFloatPanel&(Controls&)>;

FloatPanel* panelOf(LabelWidthFloatPanel& label) {
    return label.panel();
}

// Only describes the click: the label is looked up when the Action runs, because the data rows are
// built before the test has its Controls. The text must be the button's caption in that label's
// panel.
Action clickIn(Pick label, const QString& text) {
    return [label, text](Controls& c) {
        FloatPanel* panel = panelOf(label(c));
        clickButton(panel, button(panel, text));
    };
}

// The same for a panel with a list: the row is found by its full text, so a changed caption breaks
// the rows that name it.
Action rowIn(Pick label, const QString& text) {
    return [label, text](Controls& c) {
        FloatPanel* panel = panelOf(label(c));
        clickRow(panel, panel->findChild<QListWidget*>(), text);
    };
}

/// The n-th slider of a panel, moved to an end by its keyboard key.
Action sliderKey(Pick label, int n, Qt::Key key) {
    return [label, n, key](Controls& c) {
        FloatPanel* panel = panelOf(label(c));
        panel->popup();
        QVERIFY(TavTest::waitForExposed(panel));
        // value(n) gives null when the panel has fewer sliders, which the next check turns into a
        // test failure in place of a crash. The key goes to the inner slider, whose Home and End
        // keys jump to the ends of the range.
        TavSlider* slider = panel->findChildren<TavSlider*>().value(n);
        QVERIFY(slider);
        QTest::keyClick(slider->slider(), key);
    };
}

/// The n-th mute button of the audio panel, clicked.
Action mute(int n) {
    return [n](Controls& c) {
        FloatPanel* panel = c.audio.panel();
        // Filtered by object name, since the panel may hold other buttons. The order is that of
        // the sections: 0 is the system audio, 1 the microphone, as the rows that use mute expect.
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
            if (b->objectName() == "audioMuteButton")
                buttons.append(b);
        }
        clickButton(panel, buttons.value(n));
    };
}

/// A colour button clicked, a colour chosen in its dialog and the dialog confirmed.
Action colour(Pick label, const QString& text, const QColor& picked) {
    return [label, text, picked](Controls& c) {
        FloatPanel* panel = panelOf(label(c));
        // The local variable hides the helper of the same name even inside its own initializer, so
        // the helper has to be called with its namespace.
        auto* button = qobject_cast<ColorSelectButton*>(WidgetTest::button(panel, text));
        clickButton(panel, button);
        // The click returns while the dialog is open, so the test can operate the dialog directly;
        // it waits here until the dialog shows.
        QTRY_VERIFY(button->dialog() && button->dialog()->isVisible());
        // The colour used in the table has alpha 40. Without the alpha channel in the dialog the
        // comparison of the whole colour below could not hold.
        QVERIFY(button->dialog()->testOption(QColorDialog::ShowAlphaChannel));
        button->dialog()->setCurrentColor(picked);
        button->dialog()->accept();
        QCOMPARE(button->color(), picked);
    };
}

// Searches the top-level windows, so the caller needs no pointer to the box or to whatever opened
// it. Null means that no message box is showing.
TavMsgBox* visibleMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<TavMsgBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

/// Acts on the next message box once it shows, from the box's own event loop.
void whenBoxShows(QTimer& poll, const std::function<void(TavMsgBox*)>& act) {
    // The click that opens such a box does not return until the box is closed, so the test has to
    // place its reaction beforehand; the timer still fires inside the box's loop. poll is captured
    // by reference and must outlive the wait, while act is copied. The timer stops before act
    // runs, so events handled within act cannot start it a second time.
    QObject::connect(&poll, &QTimer::timeout, [&poll, act] {
        if (TavMsgBox* box = visibleMessageBox()) {
            poll.stop();
            act(box);
        }
    });
    poll.start(20);
}

// Turns a member of Controls into a Pick that works on whichever Controls it is given. The return
// type is spelled out because a lambda would otherwise return the widget by value, and widgets
// cannot be copied.
template <typename L> Pick as(L Controls::*label) {
    return [label](Controls& c) -> LabelWidthFloatPanel& { return c.*label; };
}

} // namespace

// Lets a std::function travel through a test table, whose cells are stored as QVariant. The macro
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)
using WhileOpen = std::function<void(QWidget* toolbar, RecordAudioCtrlWidget* label)>;
Q_DECLARE_METATYPE(WhileOpen)

class TestMovieWidgets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void controlWrites_data();
    void controlWrites();
    // Runs the same actions again, so a row added to controlWrites is also tried without a back
    // end.
    void withoutBackEnd_data() { controlWrites_data(); }
    void withoutBackEnd();
    void initialStates_data();
    void initialStates();
    void listsAndLabels_data();
    void listsAndLabels();
    void speedIsReportedNotStored();
    void choicePanels();
    void restyleRules();
    void recordButtons();
    void recordTimeText_data();
    void recordTimeText();
    void recordTimeLabel();
    void audioSections();
    void audioPanelFollowsRecording();
    void switchesWithRecorder();
    void deletedRecorderCountsAsNone();
    void lockedAudioSwitches();
    void whileTheLockedBoxExplains_data();
    void whileTheLockedBoxExplains();
    void labelOwnsPanelWithoutParent();
    void keyboardOpensAndChooses();

private:
    // Owned here while the settings work through the raw pointer, so it must live as long as a
    // test uses them. It stays readable after resetSettings(nullptr), which withoutBackEnd relies
    // on.
    std::unique_ptr<MemoryConfigIO> mIO;
};

// Qt Test calls this before each data row too, so a row does not see the writes of the one before.
void TestMovieWidgets::init() {
    mIO = std::make_unique<MemoryConfigIO>();
    resetSettings(mIO.get());
}

// Each row names one action and the single write it must cause: the type of the write, its key and
// its value. needsBackEnd is true for the two countdown rows alone.
void TestMovieWidgets::controlWrites_data() {
    QTest::addColumn<Action>("act");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("needsBackEnd");
    QTest::addColumn<QString>("reporter"); // the label whose sigConfigUpdated tells of the change
    const auto cursor = as(&Controls::cursor);
    const auto keyboard = as(&Controls::keyboard);
    const auto progress = as(&Controls::progress);
    const auto format = as(&Controls::format);
    const auto fps = as(&Controls::fps);
    const auto delay = as(&Controls::delay);
    const auto switches = as(&Controls::switches);
    const auto recordAudio = as(&Controls::recordAudio);
    const QString mouse = "TavMovie.playback.mouse.";
    const QString keys = "TavMovie.playback.keyboard.";
    const QString bar = "TavMovie.playback.progress.";
    const QString audio = "TavMovie.playback.audio.";
    // The four parts differ from each other, so swapped channels or a lost alpha value would show
    // in the comparison.
    const QColor picked(10, 20, 30, 40);

    QTest::newRow("show cursor off") << clickIn(cursor, "Show cursor") << "bool" << mouse + "enable"
                                     << QVariant(false) << false << QString("cursor");
    // The three mouse buttons share one mask that starts at 7 (4+2+1). Right takes away 2, left
    // takes away 1 and middle takes away 4, which leaves 5, 6 and 3; the other two bits have to
    // survive.
    QTest::newRow("right click off: 7 -> 5")
        << clickIn(cursor, "Right click") << "int" << mouse + "showActionButton" << QVariant(5) << false
        << QString("cursor");
    QTest::newRow("left click off: 7 -> 6")
        << clickIn(cursor, "Left click") << "int" << mouse + "showActionButton" << QVariant(6) << false
        << QString("cursor");
    QTest::newRow("middle click off: 7 -> 3")
        << clickIn(cursor, "Middle click") << "int" << mouse + "showActionButton" << QVariant(3) << false
        << QString("cursor");
    QTest::newRow("wheel off") << clickIn(cursor, "Wheel") << "bool" << mouse + "showWheel" << QVariant(false)
                               << false << QString("cursor");
    // The key types share a mask as well, starting at 14 (8+4+2), where characters are off.
    // Switching them on adds 1 and gives 15. The next rows each clear one bit: 2 for other keys, 4
    // for modifiers and 8 for combinations.
    QTest::newRow("character keys on: 14 -> 15")
        << clickIn(keyboard, "Character Keys") << "int" << keys + "showKeyType" << QVariant(15) << false
        << QString("keyboard");
    QTest::newRow("other keys off: 14 -> 12")
        << clickIn(keyboard, "Other Keys") << "int" << keys + "showKeyType" << QVariant(12) << false
        << QString("keyboard");
    QTest::newRow("modifier keys off: 14 -> 10")
        << clickIn(keyboard, "Modifier Keys") << "int" << keys + "showKeyType" << QVariant(10) << false
        << QString("keyboard");
    QTest::newRow("combinations off: 14 -> 6")
        << clickIn(keyboard, "Combinations Keys") << "int" << keys + "showKeyType" << QVariant(6) << false
        << QString("keyboard");
    // The End and Home rows pin down the slider's range, here 12 to 48, along with the key it
    // writes.
    QTest::newRow("key font size to its end")
        << sliderKey(keyboard, 0, Qt::Key_End) << "int" << keys + "fontSizePx" << QVariant(48) << false
        << QString("keyboard");
    QTest::newRow("key font size to its start")
        << sliderKey(keyboard, 0, Qt::Key_Home) << "int" << keys + "fontSizePx" << QVariant(12) << false
        << QString("keyboard");
    QTest::newRow("key text colour") << colour(keyboard, "Key Text", picked) << "color" << keys + "fontColor"
                                     << QVariant(picked) << false << QString("keyboard");
    QTest::newRow("key background colour")
        << colour(keyboard, "Background", picked) << "color" << keys + "bgColor" << QVariant(picked) << false
        << QString("keyboard");
    QTest::newRow("show progress on") << clickIn(progress, "Show progress") << "bool" << bar + "enable"
                                      << QVariant(true) << false << QString("progress");
    QTest::newRow("countdown as a bar") << clickIn(progress, "Progress Bar") << "int" << bar + "displayMode"
                                        << QVariant(1) << true << QString("progress");
    // Mode 0 is also what the "defaults" row of initialStates starts from, so choosing the current
    // style again is still expected to write once and report once.
    QTest::newRow("countdown as text again") << clickIn(progress, "Text") << "int" << bar + "displayMode"
                                             << QVariant(0) << true << QString("progress");
    QTest::newRow("overlay size to its end") << sliderKey(progress, 0, Qt::Key_End) << "int" << bar + "size"
                                             << QVariant(48) << false << QString("progress");
    QTest::newRow("overlay foreground")
        << colour(progress, "Foreground", picked) << "color" << bar + "fgColor" << QVariant(picked) << false
        << QString("progress");
    QTest::newRow("overlay background")
        << colour(progress, "Background", picked) << "color" << bar + "bgColor" << QVariant(picked) << false
        << QString("progress");
    QTest::newRow("mute system audio")
        << mute(0) << "bool" << audio + "system.muted" << QVariant(true) << false << QString("audio");
    QTest::newRow("mute microphone") << mute(1) << "bool" << audio + "microphone.muted" << QVariant(true)
                                     << false << QString("audio");
    // The second argument picks the slider in section order, as with mute: 0 is the system gain, 1
    // the microphone gain. The ends are 500 and 0, the same limits that audioSections reads from
    // the gain label.
    QTest::newRow("system gain to its end")
        << sliderKey(as(&Controls::audio), 0, Qt::Key_End) << "int" << audio + "system.gain" << QVariant(500)
        << false << QString("audio");
    QTest::newRow("microphone gain to its start")
        << sliderKey(as(&Controls::audio), 1, Qt::Key_Home) << "int" << audio + "microphone.gain"
        << QVariant(0) << false << QString("audio");
    // An empty reporter matches none of the spies in controlWrites, so such a row demands that all
    // five watched labels stay silent.
    QTest::newRow("format GIF") << rowIn(format, "GIF - Image, highly compatible, lower quality.") << "int"
                                << "TavMovie.playback.encodeFormat" << QVariant(1) << false << QString();
    // The stored number is not the position in the list: WEBP is 3, while the format numbered 2
    // has no row, as listsAndLabels shows.
    QTest::newRow("format WEBP") << rowIn(format, "WEBP - Image, good quality, moderate compatibility.")
                                 << "int"
                                 << "TavMovie.playback.encodeFormat" << QVariant(3) << false << QString();
    QTest::newRow("frame rate 60") << rowIn(fps, "60FPS") << "int"
                                   << "TavMovie.record.fps" << QVariant(60) << false << QString();
    QTest::newRow("frame rate 5") << rowIn(fps, "5FPS") << "int"
                                  << "TavMovie.record.fps" << QVariant(5) << false << QString();
    // The list writes the delay with a minus sign, but the setting holds the plain number of
    // seconds.
    QTest::newRow("delay 10 s") << rowIn(delay, "-10s") << "int"
                                << "TavMovie.record.delay" << QVariant(10) << false << QString();
    QTest::newRow("keyboard actions off")
        << clickIn(switches, "Record Keyboard Actions") << "bool"
        << "TavMovie.record.keyboard" << QVariant(false) << false << QString("switches");
    QTest::newRow("mouse actions off")
        << clickIn(switches, "Record Mouse Actions") << "bool"
        << "TavMovie.record.mouse" << QVariant(false) << false << QString("switches");
    QTest::newRow("system audio off")
        << clickIn(recordAudio, "Record System Audio") << "bool"
        << "TavMovie.record.recordSystemAudio" << QVariant(false) << false << QString();
    QTest::newRow("microphone off") << clickIn(recordAudio, "Record Microphone Audio") << "bool"
                                    << "TavMovie.record.recordMicrophone" << QVariant(false) << false
                                    << QString();
}

// Runs one action on fresh controls and checks the write from three sides: exactly one call
// reaches the back end, the field then holds the value, and only the named label reports.
void TestMovieWidgets::controlWrites() {
    QFETCH(Action, act);
    QFETCH(QString, op);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, reporter);
    Controls controls;
    // A QSignalSpy cannot be copied or moved, so the map holds pointers. The keys are the names
    // used in the reporter column.
    std::map<QString, std::unique_ptr<QSignalSpy>> reports;
    reports["cursor"] = std::make_unique<QSignalSpy>(&controls.cursor, &CursorCtrlWidget::sigConfigUpdated);
    reports["keyboard"] =
        std::make_unique<QSignalSpy>(&controls.keyboard, &KeyboardCtrlWidget::sigConfigUpdated);
    reports["progress"] =
        std::make_unique<QSignalSpy>(&controls.progress, &ProgressCtrlWidget::sigConfigUpdated);
    reports["audio"] = std::make_unique<QSignalSpy>(&controls.audio, &AudioCtrlWidget::sigConfigUpdated);
    reports["switches"] =
        std::make_unique<QSignalSpy>(&controls.switches, &KeyboardMouseCtrlLabel::sigConfigUpdated);
    // Creating the controls must not write anything; a call logged here would also be mistaken for
    // the result of the action.
    QVERIFY(mIO->calls.isEmpty());
    act(controls);
    // Waits for the first write, since a control may write only after the event loop has run.
    QTRY_VERIFY(!mIO->calls.isEmpty());
    // Exactly one report from the expected label and none from the others. A label that reports
    // twice fails here even if it wrote once.
    for (const auto& [label, spy] : reports)
        QVERIFY2(spy->count() == (label == reporter ? 1 : 0), qPrintable(label));
    QCOMPARE(mIO->calls.size(), 1);
    QCOMPARE(mIO->calls.first().op, op);
    QCOMPARE(mIO->calls.first().key, key);
    QCOMPARE(mIO->calls.first().value, value);
    QCOMPARE(mIO->field(key), value);
}

// Without a back end no control crashes: each keeps its field itself (the countdown style, which
// only writes through a back end, leaves it alone and reports nothing).
void TestMovieWidgets::withoutBackEnd() {
    QFETCH(Action, act);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, needsBackEnd);
    // Read before the reset, so that the rows which must change nothing have something to compare
    // with.
    const QVariant before = mIO->field(key);
    // Detaches the back end that init attached. mIO is still used below: field() shows what the
    // setting holds, and calls must stay empty because nothing may reach the old back end.
    resetSettings(nullptr);
    Controls controls;
    QSignalSpy progressReports(&controls.progress, &ProgressCtrlWidget::sigConfigUpdated);
    act(controls);
    if (needsBackEnd) {
        QCOMPARE(mIO->field(key), before);
        QCOMPARE(progressReports.count(), 0);
    } else {
        // The control has to change the field by itself here, possibly after a turn of the event
        // loop, so the check retries.
        QTRY_COMPARE(mIO->field(key), value);
    }
    QVERIFY(mIO->calls.isEmpty());
}

void TestMovieWidgets::initialStates_data() {
    QTest::addColumn<int>("keyMask");
    QTest::addColumn<int>("displayMode");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("unchecked");
    QTest::newRow("defaults") << 14 << 0
                              << QStringList{"Modifier Keys", "Combinations Keys", "Other Keys", "Text"}
                              << QStringList{"Character Keys", "Progress Bar"};
    // The mask 1 leaves only the character keys on. Mode 2 is none of the values that the two
    // buttons write (0 and 1), yet it has to show as "Progress Bar".
    QTest::newRow("characters only, mode 2") << 1 << 2 << QStringList{"Character Keys", "Progress Bar"}
                                             << QStringList{"Modifier Keys", "Other Keys", "Text"};
}

void TestMovieWidgets::initialStates() {
    QFETCH(int, keyMask);
    QFETCH(int, displayMode);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, unchecked);
    // Set before the two widgets are created, because the check marks are taken from the fields at
    // that point.
    gTavMovieConfig.playbackKeyboardShowKeyType = keyMask;
    gTavMovieConfig.playbackProgressDisplayMode = displayMode;
    KeyboardCtrlWidget keyboard;
    ProgressCtrlWidget progress;
    // Looks in the keyboard panel first and then in the progress panel, so the table can list
    // captions from both without saying which is which.
    const auto find = [&](const QString& text) {
        QAbstractButton* b = button(keyboard.panel(), text);
        return b ? b : button(progress.panel(), text);
    };
    for (const QString& text : checked)
        QVERIFY2(find(text)->isChecked(), qPrintable(text));
    for (const QString& text : unchecked)
        QVERIFY2(!find(text)->isChecked(), qPrintable(text));
    // A bit-mask box changes only its own bit of what the field holds at that moment.
    gTavMovieConfig.playbackKeyboardShowKeyType = 0x70 | keyMask;
    // The extra bits 0x70 belong to none of the four boxes, and the field was changed behind the
    // widget's back. In the first row it holds 0x7E, and toggling combinations (8) must write
    // 0x76; in the second 0x71 becomes 0x79. A box that rebuilt the mask from the check marks
    // would lose 0x70.
    static_cast<QCheckBox*>(find("Combinations Keys"))->setChecked(!find("Combinations Keys")->isChecked());
    QCOMPARE(mIO->calls.last().value.toInt(), (0x70 | keyMask) ^ 8);
    // A partly checked box counts as off.
    QCheckBox* characters = static_cast<QCheckBox*>(find("Character Keys"));
    characters->setTristate(true);
    // In the second row this box was fully checked and bit 1 was set, so the partly checked state
    // has to clear it.
    characters->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(mIO->calls.last().value.toInt() & 1, 0);
}

void TestMovieWidgets::listsAndLabels_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("fps");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("formatGlyph");
    QTest::addColumn<QString>("fpsText");
    QTest::addColumn<QString>("currentFormat");
    QTest::addColumn<QString>("currentFps");
    QTest::addColumn<QString>("currentDelay");
    // With the default settings each label has a matching row, and that row is the current one in
    // its list.
    QTest::newRow("defaults") << 0 << 24 << 0 << QString(QChar(0xE64E)) << "24FPS"
                              << "MP4 - Video, small size, good quality."
                              << "24FPS"
                              << "No delay";
    // Format 2 and 25 fps are valid field values without a row in their lists. No row may then be
    // current, which the empty texts stand for; the rate label still shows "25FPS", and the format
    // label holds a single null character.
    QTest::newRow("APNG, 25 fps, 10 s: no rows for the first two")
        << 2 << 25 << 10 << QString(QChar(0)) << "25FPS" << QString() << QString() << "-10s";
    QTest::newRow("WEBP, 60 fps, 3 s") << 3 << 60 << 3 << QString(QChar(0xE64D)) << "60FPS"
                                       << "WEBP - Image, good quality, moderate compatibility."
                                       << "60FPS"
                                       << "-3s";
}

void TestMovieWidgets::listsAndLabels() {
    QFETCH(int, format);
    QFETCH(int, fps);
    QFETCH(int, delay);
    QFETCH(QString, formatGlyph);
    QFETCH(QString, fpsText);
    QFETCH(QString, currentFormat);
    QFETCH(QString, currentFps);
    QFETCH(QString, currentDelay);
    // The three fields are set before the labels exist, since the labels take their text and
    // current row from them when created.
    gTavMovieConfig.playbackEncodeFormat = format;
    gTavMovieConfig.recordFps = fps;
    gTavMovieConfig.recordDelay = delay;
    EncodeFormatLabel formatLabel;
    TavRecordFpsLabel fpsLabel;
    TavRecordTimeLable delayLabel;
    QCOMPARE(formatLabel.text(), formatGlyph);
    QCOMPARE(fpsLabel.text(), fpsText);
    // A list without a current row gives an empty string, so the table can describe that case like
    // any other text.
    const auto current = [](LabelWidthFloatPanel& label) {
        QListWidgetItem* item = label.panel()->findChild<QListWidget*>()->currentItem();
        return item ? item->text() : QString();
    };
    QCOMPARE(current(formatLabel), currentFormat);
    QCOMPARE(current(fpsLabel), currentFps);
    QCOMPARE(current(delayLabel), currentDelay);

    // A choice updates the label and closes the list, also when no row was current.
    QListWidget* list = fpsLabel.panel()->findChild<QListWidget*>();
    QCOMPARE(list->objectName(), QString("RecordFpsListWidget"));
    // In the 25 fps row the list starts with no current row, so this click also proves that a
    // choice can be made from that state.
    clickRow(fpsLabel.panel(), list, "16FPS");
    QCOMPARE(fpsLabel.text(), QString("16FPS"));
    // The panel may close only after the click has been handled, so the test waits for it.
    QTRY_VERIFY(!fpsLabel.panel()->isVisible());
    clickRow(formatLabel.panel(), formatLabel.panel()->findChild<QListWidget*>(),
             "GIF - Image, highly compatible, lower quality.");
    QCOMPARE(formatLabel.text(), QString(QChar(0xE64F)));
    // The suffix is taken from the setting, so it follows the choice of GIF at once.
    QCOMPARE(TavMovieFormatSuffix(), QString("gif"));
    clickRow(delayLabel.panel(), delayLabel.panel()->findChild<QListWidget*>(), "-2s");
    // The list row and the label word the same delay differently: the row reads "-2s", while the
    // label uses the time form.
    QCOMPARE(delayLabel.text(), QString("-0:02"));
}

void TestMovieWidgets::speedIsReportedNotStored() {
    PlaySpeedLabel speed;
    QCOMPARE(speed.text(), QString("1.0X"));
    QListWidget* list = speed.panel()->findChild<QListWidget*>("PlaySpeedListWidget");
    QCOMPARE(list->currentItem()->text(), QString("1.0X"));
    QCOMPARE(list->count(), 8);
    // 1.3 is not among the eight rows. The label shows it all the same, while the list keeps its
    // former current row.
    speed.setSpeed(1.3);
    QCOMPARE(speed.text(), QString("1.3X"));
    QCOMPARE(list->currentItem()->text(), QString("1.0X"));
    // Created only after setSpeed, so the count below covers the click alone.
    QSignalSpy spy(&speed, &PlaySpeedLabel::sigSpeedChanged);
    clickRow(speed.panel(), list, "1.5X");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toDouble(), 1.5);
    QCOMPARE(speed.getSpeed(), 1.5);
    // The speed travels by signal and is kept in the label; no setting is written.
    QVERIFY(mIO->calls.isEmpty());
}

void TestMovieWidgets::choicePanels() {
    // Declared before the panels that receive it, so it is destroyed after them. In the other
    // order a parent would delete children that live on the stack.
    QPushButton host("Quality");
    // No button stands for mode 2, so neither of the two may be checked; the field must also still
    // hold 2 at the end.
    gTavMovieConfig.recordMode = 2;
    SaveQualityPanel quality(&host);
    RecordModePanel mode(&host);
    QCOMPARE(button(&quality, "Standard Quality")->isChecked(), true);
    QVERIFY(!button(&mode, "Normal Recording")->isChecked());
    QVERIFY(!button(&mode, "Quick Recording")->isChecked());

    QSignalSpy picked(&quality, &SaveQualityPanel::qualitySelected);
    clickButton(&quality, button(&quality, "Original Quality"));
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().first().toInt(), 2);
    // The quality goes straight into the field. No call reaches the back end, which the last line
    // of this test confirms.
    QCOMPARE(gTavMovieConfig.exportQuality, 2);
    QTRY_VERIFY(!quality.isVisible());

    QSignalSpy modes(&mode, &RecordModePanel::sigRecordModeSelected);
    // Opened first to show that setting the mode from code leaves the panel open and sends no
    // signal. Both belong to the user's click.
    mode.popup();
    mode.setSelectedMode(1);
    QVERIFY(button(&mode, "Quick Recording")->isChecked());
    QVERIFY(mode.isVisible());
    // An unknown mode is ignored: "Quick Recording" stays checked and no signal is sent.
    mode.setSelectedMode(5);
    QVERIFY(button(&mode, "Quick Recording")->isChecked());
    QCOMPARE(modes.count(), 0);
    clickButton(&mode, button(&mode, "Normal Recording"));
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.first().first().toInt(), 0);
    QCOMPARE(gTavMovieConfig.recordMode, 2); // storing the mode is the host's
    QVERIFY(mIO->calls.isEmpty());
}

void TestMovieWidgets::restyleRules() {
    // The products are cut to whole pixels, not rounded: at 2.25 the spacing is 13 (from 13.5) and
    // the margins are 18; at 1.5 they are 9 and 12.
    for (double ratio : {1.0, 1.5, 2.25}) {
        QGridLayout grid;
        TavSettingControls::applyLayoutRule(&grid, ratio);
        QCOMPARE(grid.spacing(), int(6 * ratio));
        QCOMPARE(grid.contentsMargins(),
                 QMargins(int(8 * ratio), int(8 * ratio), int(8 * ratio), int(8 * ratio)));
    }
    // A list shows every row: restyled twice it keeps its size, and more rows make it taller.
    TavRecordFpsLabel fps;
    QListWidget* list = fps.panel()->findChild<QListWidget*>();
    // The first call settles the size, the second must not change it. A size computed from the
    // list's present size would grow with each restyle.
    fps.panel()->updateQSS();
    const QSize once = list->size();
    fps.panel()->updateQSS();
    QCOMPARE(list->size(), once);
    int rows = 0;
    for (int i = 0; i < list->count(); ++i)
        rows += list->sizeHintForRow(i);
    // The height is the sum of the row heights plus 6 scaled pixels, 9 at a ratio of 1.5. It is
    // computed from the rows because a fixed height would start to scroll as rows are added.
    QCOMPARE(list->height(), rows + int(6 * getPixelRatio(fps.panel()->attachParentWidget())));
    TavRecordTimeLable delay;
    QListWidget* delays = delay.panel()->findChild<QListWidget*>();
    QVERIFY(delays->height() > list->height());
    // The width follows the widest content of the first column plus the same 6 scaled pixels, here
    // cut to a whole number after the addition.
    QCOMPARE(delays->width(),
             int(6 * getPixelRatio(fps.panel()->attachParentWidget()) + delays->sizeHintForColumn(0)));
}

void TestMovieWidgets::recordButtons() {
    TavRecordButton record;
    QCOMPARE(record.objectName(), QString("PlayPauseButton"));
    QVERIFY(!record.isRecording());
    QSignalSpy states(&record, &TavRecordButton::sigRecordStateChanged);
    // Each click flips the state and sends the new one, first true and then false.
    QTest::mouseClick(&record, Qt::LeftButton);
    QTest::mouseClick(&record, Qt::LeftButton);
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.at(0).first().toBool(), true);
    QCOMPARE(states.at(1).first().toBool(), false);
    // Setting the state from code changes the glyph but sends no signal, even when it is repeated:
    // the count stays at the two clicks.
    record.setRecording(true);
    QCOMPARE(record.text(), QString(QChar(0xE692)));
    record.setRecording(true);
    QCOMPARE(states.count(), 2);

    TavRecordPauseButton pause;
    QVERIFY(!pause.isPause());
    QSignalSpy pauses(&pause, &TavRecordPauseButton::sigPauseStateChanged);
    QTest::mouseClick(&pause, Qt::LeftButton);
    QCOMPARE(pause.text(), QString(QChar(0xE624)));
    QCOMPARE(pauses.last().first().toBool(), true);
    // A foreign text must not disturb the state. isPause still answers true, and the next click
    // resumes and restores the proper glyph, so the state cannot be derived from the text.
    pause.setText("odd");
    QVERIFY(pause.isPause());
    QTest::mouseClick(&pause, Qt::LeftButton);
    QCOMPARE(pause.text(), QString(QChar(0xE622)));
    QCOMPARE(pauses.last().first().toBool(), false);
}

void TestMovieWidgets::recordTimeText_data() {
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // Negative values stand for a delay still to run and get a minus sign with a one-digit minute,
    // so -3000 ms becomes "-0:03".
    QTest::newRow("delay 3 s") << -3000 << "-0:03";
    QTest::newRow("no delay") << 0 << "00:00";
    // Parts of a second are dropped: 65400 ms are 65 whole seconds, hence "01:05". In the next row
    // minutes run past 59 without turning into hours.
    QTest::newRow("65.4 s") << 65400 << "01:05";
    QTest::newRow("75 minutes") << 75 * 60000 << "75:00";
    QTest::newRow("negative while recording") << -61000 << "-1:01";
}

void TestMovieWidgets::recordTimeText() {
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(tavRecordTimeText(ms), text);
}

void TestMovieWidgets::recordTimeLabel() {
    // The idle label shows the delay from this field, so it has to be set before the label is
    // created.
    gTavMovieConfig.recordDelay = 3;
    TavRecordTimeLable label;
    QCOMPARE(label.text(), QString("-0:03"));
    label.setIsRecording(true);
    label.setRecordTime(65400);
    QCOMPARE(label.text(), QString("01:05"));
    // The foreign text serves as a marker: if it survives, the label was not rewritten. 65900 ms
    // lies in the same second as 65400, so nothing is drawn; 66000 begins second 66 and replaces
    // the marker.
    label.setText("kept");
    label.setRecordTime(65900);
    QCOMPARE(label.text(), QString("kept"));
    label.setRecordTime(66000);
    QCOMPARE(label.text(), QString("01:06"));
    // While recording the delay list does not open.
    label.panel()->popup();
    QVERIFY(!label.panel()->isVisible());
    // Leaving the recording state brings back the delay text and lets the list open again.
    label.setIsRecording(false);
    QCOMPARE(label.text(), QString("-0:03"));
    label.panel()->popup();
    QVERIFY(label.panel()->isVisible());
    label.panel()->hideManual();
    // The last recorded time is kept through the idle phase, so "01:06" returns without another
    // setRecordTime.
    label.setIsRecording(true);
    QCOMPARE(label.text(), QString("01:06"));
}

void TestMovieWidgets::audioSections() {
    AudioCtrlWidget audio;
    auto* panel = qobject_cast<FloatPlaneAudioCtrl*>(audio.panel());
    QVERIFY(panel);
    auto* grid = qobject_cast<QGridLayout*>(panel->centralWidget()->layout());
    // A new panel has an empty grid; sections appear only through updateSections.
    QCOMPARE(grid->count(), 0);
    // Titles stand in column 0. An empty cell or a widget that is no label gives an empty string,
    // so a wrong layout fails the comparison and does not crash.
    const auto titleAt = [grid](int row) {
        QLayoutItem* item = grid->itemAtPosition(row, 0);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text() : QString();
    };
    panel->updateSections(false, true);
    // A section takes the first free row, so the microphone moves up to row 0 when there is no
    // system audio. With both present the system audio comes first and the microphone starts at
    // row 2.
    QCOMPARE(titleAt(0), QString("Microphone"));
    panel->updateSections(true, true);
    QCOMPARE(titleAt(0), QString("System Audio"));
    QCOMPARE(titleAt(2), QString("Microphone"));
    // Follows one title widget through the next calls. The same flags again must keep the existing
    // widgets, while switching both sections off must delete them at once, since no event loop
    // runs before the check.
    QPointer<QWidget> kept = grid->itemAtPosition(2, 0)->widget();
    panel->updateSections(true, true);
    QVERIFY(kept);
    panel->updateSections(false, false);
    QVERIFY(!kept);
    QCOMPARE(grid->count(), 0);

    // The mute glyph follows the button; the gain label follows the slider.
    panel->updateSections(true, false);
    auto* muteButton = panel->findChild<TavIconButton*>("audioMuteButton");
    QCOMPARE(muteButton->iconChar(), QChar(0xECA6));
    muteButton->click();
    QCOMPARE(muteButton->iconChar(), QChar(0xECA9));
    // Values outside the range are clamped: 9999 shows as "500%" and -5 as "0%".
    panel->findChild<TavSlider*>()->setValue(9999);
    QCOMPARE(panel->findChild<QLabel*>("audioGainLabel")->text(), QString("500%"));
    panel->findChild<TavSlider*>()->setValue(-5);
    QCOMPARE(panel->findChild<QLabel*>("audioGainLabel")->text(), QString("0%"));

    audio.show();
    // Without a playback manager the label hides itself, but the sections of the panel stay as
    // they were, as the last check shows.
    audio.setPlaybackManager(nullptr);
    QVERIFY(audio.isHidden());
    QVERIFY(panel->hasSystemAudio());
}

// The label asks the loaded recording which audio it has.
void TestMovieWidgets::audioPanelFollowsRecording() {
    // Makes a short recording with or without a microphone and loads it again. The recorder is
    // handed back through out because QVERIFY returns without a value, which a lambda that returns
    // the recorder would not allow.
    const auto record = [](const QString& name, bool microphone,
                           std::unique_ptr<TavMultiTrackRecorder>& out) {
        const QString folder = TavTest::outputFolder("tst_movie_widgets") + "/" + name;
        // Removes the result of an earlier run. An old microphone file would otherwise end the
        // wait below at once.
        QDir(folder).removeRecursively();
        TavMultiTrackRecorder::RecordConfig config;
        config.outputDir = folder;
        config.recordScreen = false;
        config.recordMouse = false;
        config.recordMicrophone = microphone;
        out = std::make_unique<TavMultiTrackRecorder>();
        TavMultiTrackRecorder* recorder = out.get();
        recorder->setRecordConfig(config);
        recorder->setRecordArea(QRect(0, 0, 64, 64));
        QVERIFY(recorder->startRecording());
        if (microphone) {
            // The device may need time to start, so the recording goes on until its file exists,
            // for at most 10 seconds. Stopping sooner could leave a recording with no microphone
            // track to load.
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder + "/Voice").entryList({"microphone_*.wav"}).isEmpty(),
                                     10000);
        }
        recorder->stopRecording();
        QVERIFY(recorder->loadRecording(folder));
    };
    std::unique_ptr<TavMultiTrackRecorder> withMicrophone;
    std::unique_ptr<TavMultiTrackRecorder> silent;
    record("microphone-only", true, withMicrophone);
    record("no-audio", false, silent);
    // A failed check inside the lambda ends only the lambda, so the test makes sure here that both
    // recordings were really loaded.
    QVERIFY(withMicrophone->playbackManager());
    QVERIFY(silent->playbackManager());

    QWidget window;
    auto* audio = new AudioCtrlWidget(&window);
    // Shown first, because isVisible stays false for a child as long as its window is hidden.
    window.show();
    auto* panel = qobject_cast<FloatPlaneAudioCtrl*>(audio->panel());
    audio->setPlaybackManager(withMicrophone->playbackManager());
    QVERIFY(audio->isVisible());
    QVERIFY(!panel->hasSystemAudio());
    QVERIFY(panel->hasMicrophone());
    auto* grid = qobject_cast<QGridLayout*>(panel->centralWidget()->layout());
    QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget())->text(), QString("Microphone"));
    // Changing from a recording with a microphone to one without audio has to hide the label and
    // also remove the old section.
    audio->setPlaybackManager(silent->playbackManager());
    QVERIFY(!audio->isVisible());
    QCOMPARE(grid->count(), 0);
}

void TestMovieWidgets::switchesWithRecorder() {
    TavTest::MessageLog log;
    KeyboardMouseCtrlLabel label;
    auto* panel = qobject_cast<FloatPlaneKeyboardMouseCtrl*>(label.panel());
    QSignalSpy reports(&label, &KeyboardMouseCtrlLabel::sigConfigUpdated);
    // Without a recorder the mouse switch works and reports once.
    panel->mouseBox()->setChecked(false);
    QCOMPARE(reports.count(), 1);

    TavMultiTrackRecorder recorder;
    // Attaching a recorder locks the mouse switch but leaves the keyboard switch usable. Detaching
    // it at the end unlocks the mouse switch again.
    label.setRecorder(&recorder);
    QVERIFY(panel->keyboardBox()->isEnabled());
    QVERIFY(!panel->mouseBox()->isEnabled());
    // Not recording: the switch only writes its setting.
    panel->keyboardBox()->setChecked(false);
    QCOMPARE(gTavMovieConfig.recordKeyboard, false);
    QVERIFY(!log.contains("TavMultiTrackRecorder"));

    // Recording without a keyboard track: the switch reaches the recorder, which says so.
    const QString folder = TavTest::outputFolder("tst_movie_widgets") + "/switches";
    QDir(folder).removeRecursively();
    TavMultiTrackRecorder::RecordConfig config;
    config.outputDir = folder;
    config.recordScreen = false;
    config.recordMouse = false;
    recorder.setRecordConfig(config);
    recorder.setRecordArea(QRect(0, 0, 64, 64));
    QVERIFY(recorder.startRecording());
    // The recorder has no keyboard track here, so its log message is the visible proof that the
    // switch reached it. The setting is written all the same.
    panel->keyboardBox()->setChecked(true);
    QVERIFY(log.contains("TavMultiTrackRecorder: Keyboard track not found"));
    QCOMPARE(gTavMovieConfig.recordKeyboard, true);
    recorder.stopRecording();
    // The recorder is declared after the label and so is destroyed first; it is stopped and
    // detached before that.
    label.setRecorder(nullptr);
    QVERIFY(panel->mouseBox()->isEnabled());
}

void TestMovieWidgets::deletedRecorderCountsAsNone() {
    TavTest::MessageLog log;
    KeyboardMouseCtrlLabel label;
    auto* panel = qobject_cast<FloatPlaneKeyboardMouseCtrl*>(label.panel());
    // On the heap, so that the test can delete it while the label still refers to it.
    auto* recorder = new TavMultiTrackRecorder;
    label.setRecorder(recorder);
    delete recorder;
    // The panel notices the deletion by itself, without a call to setRecorder(nullptr). The switch
    // is then moved both ways: it must write its setting and not touch the recorder that is gone.
    QVERIFY(!panel->recorder());
    panel->keyboardBox()->setChecked(false);
    panel->keyboardBox()->setChecked(true);
    QCOMPARE(gTavMovieConfig.recordKeyboard, true);
    QVERIFY(!log.contains("TavMultiTrackRecorder"));
}

void TestMovieWidgets::lockedAudioSwitches() {
    RecordAudioCtrlWidget label;
    FloatPlaneRecordAudioCtrl* panel = label.audioPanel();
    QCheckBox* system = panel->systemAudioBox();
    QVERIFY(system->isEnabled());
    // Locking disables the switch and gives it a tooltip with the reason. The panel is opened only
    // afterwards, to show that opening keeps the lock.
    label.setAudioOptionsEnabled(false);
    QVERIFY(!system->isEnabled());
    QCOMPARE(system->toolTip(), QString("Cannot modify during recording"));
    panel->popup();
    QVERIFY(TavTest::waitForExposed(panel));
    QVERIFY(!system->isEnabled()); // showing the panel does not unlock
    // The box explains once; ticking "Don't show this message again" silences it.
    bool shown = false;
    QTimer poll;
    // Prepared before the click, which does not return until this reaction has closed the box with
    // OK.
    whenBoxShows(poll, [&](TavMsgBox* box) {
        shown = true;
        auto* check = box->findChild<QCheckBox*>();
        QVERIFY(check);
        QCOMPARE(check->text(), QString("Don't show this message again"));
        check->setChecked(true);
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            if (b->text() == "OK")
                b->click();
        }
    });
    // Near the left end at half height, where an unlocked switch would toggle. The later check
    // that it is still ticked shows that the lock held.
    QTest::mouseClick(system, Qt::LeftButton, {}, QPoint(8, system->height() / 2));
    QVERIFY(shown);
    QCOMPARE(gTavMovieConfig.recordDontShowRecordingWarning, true);
    // The answer is stored in the field and also written through the back end, so it can outlast
    // this run.
    QCOMPARE(mIO->calls.last().key, QString("TavMovie.record.dontShowRecordingWarning"));
    // The same click again: the stored answer now keeps the box away, and the switch still does
    // not change.
    QTest::mouseClick(system, Qt::LeftButton, {}, QPoint(8, system->height() / 2));
    QVERIFY(!visibleMessageBox());
    QVERIFY(system->isChecked());

    // Unlocking restores the switch fully: it is enabled, has no tooltip, and keeps the tick that
    // it had before the lock.
    label.setAudioOptionsEnabled(true);
    QVERIFY(system->isEnabled());
    QVERIFY(system->toolTip().isEmpty());
    QVERIFY(system->isChecked());
}

void TestMovieWidgets::whileTheLockedBoxExplains_data() {
    QTest::addColumn<WhileOpen>("meanwhile");
    QTest::addColumn<bool>("labelStays");
    // In the first three rows the label goes away while the box is open, either later through the
    // event loop or at once, so labelStays is false.
    QTest::newRow("the host deletes its toolbar later")
        << WhileOpen([](QWidget* toolbar, RecordAudioCtrlWidget*) { toolbar->deleteLater(); }) << false;
    QTest::newRow("the host deletes the label later")
        << WhileOpen([](QWidget*, RecordAudioCtrlWidget* label) { label->deleteLater(); }) << false;
    QTest::newRow("the host deletes the label")
        << WhileOpen([](QWidget*, RecordAudioCtrlWidget* label) { delete label; }) << false;
    // The lock is taken off, put on and taken off again, all under the open box. The last call
    // counts, so the switch is expected to be unlocked afterwards.
    QTest::newRow("the recording stops and another starts")
        << WhileOpen([](QWidget*, RecordAudioCtrlWidget* label) {
               label->setAudioOptionsEnabled(true);
               label->setAudioOptionsEnabled(false);
               label->setAudioOptionsEnabled(true);
           })
        << true;
}

// The box that explains a locked switch runs its own event loop, in which the host goes on: it
// may end the recording, or delete the toolbar and the label with it.
void TestMovieWidgets::whileTheLockedBoxExplains() {
    QFETCH(WhileOpen, meanwhile);
    QFETCH(bool, labelStays);
    // Guarded pointers, since the action of a row may delete these widgets; they turn null then,
    // and the test can ask who is left.
    QPointer<QWidget> toolbar = new QWidget;
    QPointer<RecordAudioCtrlWidget> label = new RecordAudioCtrlWidget(toolbar);
    QPointer<QCheckBox> system = label->audioPanel()->systemAudioBox();
    label->setAudioOptionsEnabled(false);
    label->audioPanel()->popup();
    QVERIFY(TavTest::waitForExposed(label->audioPanel()));

    bool shown = false;
    QTimer poll;
    whenBoxShows(poll, [&](TavMsgBox* shownBox) {
        shown = true;
        // The host's deletion may take the box with it at once.
        const QPointer<TavMsgBox> box = shownBox;
        // Ticked in every row, so that the final checks can tell a counted answer from one that
        // was dropped along with the label.
        box->findChild<QCheckBox*>()->setChecked(true);
        // This runs while the press handler is still waiting for the box. If the label is not to
        // stay but the box is still there, a delayed reject makes sure that the test cannot hang;
        // the box is the timer's context, so the timer lapses when the box is deleted first.
        meanwhile(toolbar, label);
        // The host's deletion ends the box; else the user confirms it.
        if (labelStays)
            box->accept();
        else if (box)
            QTimer::singleShot(TavTest::kDisplayWaitMs, box, &QDialog::reject);
    });
    // A press alone: the label that handles it may be gone before a release could follow.
    QTest::mousePress(system, Qt::LeftButton, {}, QPoint(8, system->height() / 2));
    QVERIFY(shown);
    QTRY_VERIFY(!visibleMessageBox());
    // The switch must share the fate of its label: both live or both are gone.
    QCOMPARE(bool(label), labelStays);
    QCOMPARE(bool(system), labelStays);
    if (labelStays) {
        // The answer counts, and the switch shows the state that the host left.
        QCOMPARE(gTavMovieConfig.recordDontShowRecordingWarning, true);
        QVERIFY(system->isEnabled());
        QVERIFY(system->toolTip().isEmpty());
    } else {
        // The box was ticked, but its label was deleted before a confirmation, so the setting must
        // keep its old value.
        QCOMPARE(gTavMovieConfig.recordDontShowRecordingWarning, false);
    }
    // Deletes the label too if it is still a child. If the row has already deleted the toolbar,
    // the pointer is null and nothing happens.
    delete toolbar;
}

void TestMovieWidgets::labelOwnsPanelWithoutParent() {
    QPointer<FloatPanel> unparented;
    QPointer<FloatPanel> parented;
    {
        // The inner scope ends the life of both labels, which are created without a parent, while
        // the guarded pointers outside tell what became of their panels.
        CursorCtrlWidget cursor(false, true);
        KeyboardCtrlWidget keyboard;
        unparented = cursor.panel();
        parented = keyboard.panel();
        // The two panels are tied to their labels in different ways: this one has no parent, so
        // the label itself must delete it, whereas the keyboard panel is a child and goes with its
        // parent.
        QVERIFY(!unparented->parent());
        QCOMPARE(parented->parent(), &keyboard);
        // Without both flags only "Show cursor" is offered.
        QCOMPARE(unparented->findChildren<QCheckBox*>().size(), 1);
    }
    QVERIFY(!unparented);
    QVERIFY(!parented);
}

void TestMovieWidgets::keyboardOpensAndChooses() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* fps = new TavRecordFpsLabel(&window);
    layout->addWidget(fps);
    window.show();
    // Keyboard focus needs an active window, so the test waits for that before it sets the focus.
    QVERIFY(TavTest::waitForActive(&window));
    fps->setFocus();
    QTest::keyClick(fps, Qt::Key_Space);
    QTRY_VERIFY(fps->panel()->isVisible());
    QListWidget* list = fps->panel()->findChild<QListWidget*>();
    // Either sign will do, because the focus may rest on the panel or already on its list. The
    // next line then puts it on the list, so that the keys below arrive there in both cases.
    QTRY_VERIFY(list->hasFocus() || QApplication::activeWindow() == fps->panel());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // The list opens on the current rate, 24FPS by default, and one step down reaches 60FPS.
    // Moving alone does not have to store anything; Return makes the choice, writes 60 and closes
    // the panel.
    QCOMPARE(list->currentItem()->text(), QString("60FPS"));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(gTavMovieConfig.recordFps, 60);
    QTRY_VERIFY(!fps->panel()->isVisible());
}

// Supplies main() for the widget tests; the include below brings in the moc output that the
// Q_OBJECT class in this .cpp file needs.
QTEST_MAIN(TestMovieWidgets)
#include "tst_movie_widgets.moc"
