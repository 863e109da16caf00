/*
 * Gives a tutorial page its fixed size and its single content widget. initPage() builds the
 * content through the virtual createPageContent(). Later, updatePixelRatio() resizes the page and
 * hands over to updatePageContent(), where a subclass can clear its widget pointers and call
 * rebuildPageContent().
 */
#include "tutorial/TavTutorialPage.h"

#include "platform/style/TavStyle.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int kPageWidth = 864;
const int kPageHeight = 646;
const double kRatioTolerance = 0.01;

} // namespace

TavTutorialPage::TavTutorialPage(QWidget* parent)
    : QWidget(parent)
    , mRatio(getPixelRatio(QGuiApplication::primaryScreen())) {}

TavTutorialPage::~TavTutorialPage() = default;

QString TavTutorialPage::pageQssFile() const {
    return QString();
}

QWidget* TavTutorialPage::createPageContent() {
    return nullptr;
}

void TavTutorialPage::updatePageContent() {}

QString TavTutorialPage::sheetPath(const QString& fileName) {
    QString development = QStringLiteral("./res/qss/") + fileName;
    if (QFileInfo::exists(development))
        return development;
    return QStringLiteral(":/TavroTutorial/qss/") + fileName;
}

void TavTutorialPage::fixPageSize() {
    setFixedSize(scaled(kPageWidth), scaled(kPageHeight));
}

void TavTutorialPage::initPage() {
    fixPageSize();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget* content = createPageContent())
        layout->addWidget(content);
}

void TavTutorialPage::updatePixelRatio(double ratio) {
    // Compared with the last applied ratio, so small steps add up: from 1.0, 1.006 is ignored and
    // 1.012 then rebuilds.
    if (std::abs(ratio - mRatio) < kRatioTolerance)
        return;
    mRatio = ratio;
    fixPageSize();
    updatePageContent();
}

void TavTutorialPage::rebuildPageContent() {
    fixPageSize();
    if (QLayout* old = layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // Deleting a layout item does not delete its widget, so the widget is detached at
                // once and destroyed later from the event loop.
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            delete item;
        }
        // A widget holds only one layout, so the new one below would be refused while this exists.
        delete old;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget* content = createPageContent()) {
        content->setFixedSize(size());
        layout->addWidget(content);
        content->show();
    }
    layout->activate();
    updateGeometry();
    update();
}
