/*
 * Builds the panel that sets which recorded keys are shown in playback, and their font size and
 * colours. Its controls are bound to fields of the global configuration and share one callback,
 * through which the owning label emits sigConfigUpdated.
 */
#include "movie/widgets/KeyboardCtrlWidget.h"

#include "movie/TavMovieConfig.h"
#include "movie/widgets/TavSettingControls.h"
#include "platform/widget/ColorSelectButton.h"
#include "platform/widget/TavSlider.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace {
constexpr uint kKeyboardGlyph = 0xE65B;
// Each kind is one bit of a single stored integer, so kinds combine by adding: modifier keys with
// combinations give 4 + 8 = 12. A new kind needs an unused power of two, and changing a value
// would give settings already stored another meaning.
constexpr int kCharacterKeys = 1;
constexpr int kOtherKeys = 2;
constexpr int kModifierKeys = 4;
constexpr int kCombinations = 8;
constexpr int kSmallestFont = 12;
constexpr int kLargestFont = 48;
} // namespace

using namespace TavSettingControls;

FloatPlaneKeyboardCtrl::FloatPlaneKeyboardCtrl(KeyboardCtrlWidget* owner)
    : TavSettingsPanel(owner) {
    QGridLayout* grid = useGrid();
    QWidget* central = centralWidget();
    const Written written = [owner] { emit owner->sigConfigUpdated(); };
    TavMovieConfig& c = gTavMovieConfig;

    const QString mask = QStringLiteral("TavMovie.playback.keyboard.showKeyType");
    // One entry for each check box. The row and column fix its place in the grid, independent of
    // its bit; the four boxes fill rows 0 and 1, and the rows below are placed by hand.
    const struct {
        QString text;
        QString tip;
        int bit;
        int row, column;
    } kinds[] = {
        {tr("Modifier Keys"), tr("Ctrl, Shift, Alt, Win/Meta"), kModifierKeys, 0, 0},
        {tr("Character Keys"), tr("A-Z, 0-9"), kCharacterKeys, 0, 1},
        {tr("Combinations Keys"), tr("Ctrl+A, ALT+B, Shift/Ctrl/Alt/Win+C, ..."), kCombinations, 1, 0},
        {tr("Other Keys"), tr("F1-F12, ESC, TAB, SPACE, ENTER, ..."), kOtherKeys, 1, 1},
    };
    for (const auto& kind : kinds) {
        // Every box gets the same key and the same integer; only the bit tells them apart.
        QCheckBox* box = maskBox(kind.text, mask, c.playbackKeyboardShowKeyType, kind.bit, written, central);
        box->setToolTip(kind.tip);
        grid->addWidget(box, kind.row, kind.column);
    }

    // Created without a parent: the grid takes ownership when the row is added to it below.
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(0);
    auto* sizeLabel = new QLabel(tr("Font Size"), central);
    sizeLabel->setObjectName(QStringLiteral("keyboardFontSizeLabel"));
    TavSlider* size = intSlider(kSmallestFont, kLargestFont, "TavMovie.playback.keyboard.fontSizePx",
                                c.playbackKeyboardFontSizePx, written, central);
    size->setObjectName(QStringLiteral("keyboardFontSizeSlider"));
    size->setTicksVisible(false);
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(size);
    grid->addLayout(sizeRow, 2, 0, 1, 2);

    grid->addWidget(colorButton(tr("Key Text"), "TavMovie.playback.keyboard.fontColor",
                                c.playbackKeyboardFontColor, written, central),
                    3, 0);
    grid->addWidget(colorButton(tr("Background"), "TavMovie.playback.keyboard.bgColor",
                                c.playbackKeyboardBgColor, written, central),
                    3, 1);
}

KeyboardCtrlWidget::KeyboardCtrlWidget(QWidget* parent)
    : LabelWidthFloatPanel(parent) {
    setObjectName(QStringLiteral("KeyboardCtrlWidget"));
    setText(QString(QChar(kKeyboardGlyph)));
    setPanel(new FloatPlaneKeyboardCtrl(this));
}
