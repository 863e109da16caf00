/*
 * Sizes the settings panels by their pixel ratio and builds the list and radio panels on that
 * base. useGrid, useBox and useList register a layout or list, and updateQSS applies the matching
 * rule to it on each restyle. The list panel hands a chosen value to its callback and closes,
 * while the radio panel only builds its button group and leaves the reaction to its subclasses.
 */
#include "movie/widgets/TavSettingsPanel.h"

#include "movie/widgets/TavSettingControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

TavSettingsPanel::TavSettingsPanel(QWidget* parent)
    : FloatPanel(parent, QssOwnSheet) {
    setExtraStyleFiles({TavSettingControls::sheetPath()});
}

void TavSettingsPanel::updateQSS() {
    // Styling comes first because the list rule below measures the styled rows.
    FloatPanel::updateQSS();
    if (mLayout)
        TavSettingControls::applyLayoutRule(mLayout, mPixelRatio);
    for (QBoxLayout* row : mSpacedRows)
        row->setSpacing(int(6 * mPixelRatio));
    // A ratio that is not positive is replaced by 1.0, so the list still gets its extra 6 pixels.
    if (mList)
        TavSettingControls::applyListRule(mList, mPixelRatio > 0 ? mPixelRatio : 1.0, mWider);
    if (centralWidget())
        centralWidget()->adjustSize();
    adjustSize();
}

QGridLayout* TavSettingsPanel::useGrid() {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    mLayout = grid;
    setCentralWidget(central);
    // The qualified call bypasses virtual dispatch: from a subclass constructor, a further
    // override could otherwise run before its widgets exist.
    TavSettingsPanel::updateQSS();
    return grid;
}

QVBoxLayout* TavSettingsPanel::useBox() {
    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    mLayout = box;
    setCentralWidget(central);
    TavSettingsPanel::updateQSS();
    return box;
}

void TavSettingsPanel::addSpacedRow(QBoxLayout* row) {
    // The pointer is used again on each restyle, so the row must live as long as the panel.
    mSpacedRows.append(row);
    row->setSpacing(int(6 * mPixelRatio));
}

void TavSettingsPanel::useList(QListWidget* list, bool wider) {
    mList = list;
    mWider = wider;
    TavSettingsPanel::updateQSS();
}

TavListPanel::TavListPanel(QWidget* parent, const QString& listName, const Rows& rows,
                           const QVariant& current, bool centred, Layout layout,
                           std::function<void(const QVariant&)> chosen, const QString& description,
                           bool wider)
    : TavSettingsPanel(parent)
    , mList(new QListWidget) {
    mList->setObjectName(listName);
    mList->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const auto& row : rows) {
        auto* item = new QListWidgetItem(row.first, mList);
        item->setData(Qt::UserRole, row.second);
        if (centred)
            item->setTextAlignment(Qt::AlignCenter);
        // The test on currentItem keeps the first match when several rows hold the same value.
        if (!mList->currentItem() && row.second == current)
            mList->setCurrentItem(item);
    }
    const auto choose = [this, chosen = std::move(chosen)](QListWidgetItem* item) {
        if (!item)
            return;
        // An empty function is allowed; the panel then just closes.
        if (chosen)
            chosen(item->data(Qt::UserRole));
        hideManual();
    };
    connect(mList, &QListWidget::itemClicked, this, choose);
    // Return on the current row chooses it as a click does (a double click has chosen already).
    connect(mList, &QListWidget::itemActivated, this, [this, choose](QListWidgetItem* item) {
        // Drops an activation that arrives once the panel is hidden, so one choice is not handed
        // over twice.
        if (isVisible())
            choose(item);
    });
    if (layout == ListOnly) {
        setCentralWidget(mList);
    } else {
        auto* central = new QWidget(this);
        auto* box = new QVBoxLayout(central);
        box->setContentsMargins(0, 0, 0, 0);
        // A null description, which is the default argument, means that no label is made.
        if (!description.isNull()) {
            auto* label = new QLabel(description, central);
            label->setObjectName(QStringLiteral("DescLabel"));
            box->addWidget(label);
        }
        box->addWidget(mList);
        setCentralWidget(central);
    }
    // Comes last because the size rule needs all the rows. It also sets the base's own mList, a
    // separate pointer from the one here.
    useList(mList, wider);
}

TavRadioPanel::TavRadioPanel(QAbstractButton* button, const QString& title, const QStringList& choices,
                             int current)
    : TavSettingsPanel(button)
    , mGroup(new QButtonGroup(this)) {
    QGridLayout* grid = useGrid();
    QWidget* central = centralWidget();
    auto* label = new QLabel(title, central);
    label->setObjectName(QStringLiteral("qualitySectionLabel"));
    grid->addWidget(label, 0, 0, 1, 2);
    for (int id = 0; id < choices.size(); ++id) {
        auto* radio = new QRadioButton(choices.at(id), central);
        radio->setObjectName(QStringLiteral("qualityRadioButton"));
        // Checked while the panel is being built, before a subclass connects to the group, so the
        // initial choice is not reported.
        radio->setChecked(id == current);
        // The explicit id ties each radio to its choice's index; without it the group would assign
        // negative ids.
        mGroup->addButton(radio, id);
        grid->addWidget(radio, id + 1, 0);
    }
}
