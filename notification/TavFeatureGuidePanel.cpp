#include "notification/TavFeatureGuidePanel.h"

#include "notification/TavGuideHighlightHtml.h"
#include "platform/icon/TavIconButton.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavLocalStorage.h"

#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPanelDevelopmentSheet = QStringLiteral("./res/qss/FloatPanel.qss");
const QString kPanelResourceSheet = QStringLiteral(":/TavWidget/FloatPanelQss");
const QString kGuideDevelopmentSheet = QStringLiteral("./res/TavFeatureGuidePanel.qss");
const QString kGuideResourceSheet = QStringLiteral(":/TavNotification/TavFeatureGuidePanel.qss");
const QChar kCloseGlyph(0xE62E);

QString existingOr(const QString& development, const QString& resource) {
    return QFileInfo::exists(development) ? development : resource;
}

} // namespace

TavFeatureGuidePanel::TavFeatureGuidePanel(QWidget* parent)
    : FloatPanel(parent, QssOwnSheet) {
    setProperty("class", QStringLiteral("TavFeatureGuidePanel"));
    // The guide places itself at its anchors (alignToAnchorWidgets).
    setPlacementMode(PlaceByCaller);
    setDisplayEnable(false);

    setupUi();
    updateQSS();

    connect(mAccept, &QPushButton::clicked, this, [this] {
        storeNoShowChoice();
        emit sigAccepted();
    });
    connect(mCancel, &QPushButton::clicked, this, [this] {
        storeNoShowChoice();
        emit sigCancelled();
    });
}

TavFeatureGuidePanel::~TavFeatureGuidePanel() = default;

void TavFeatureGuidePanel::setupUi() {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("TavFeatureGuidePanel"));
    const double r0 = getPixelRatio(QCursor::pos());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("TavFeatureGuidePanelCentralWidget"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* header = new QWidget(central);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    mTitle = new QLabel(header);
    mTitle->setObjectName(QStringLiteral("TavFeatureGuidePanelTitle"));
    mTitle->setTextFormat(Qt::RichText);
    mTitle->setWordWrap(true);
    headerLayout->addWidget(mTitle, 1);
    mCloseButton = new TavIconButton(header);
    mCloseButton->setObjectName(QStringLiteral("TavFeatureGuidePanelCloseButton"));
    const int side = qRound(24 * r0);
    mCloseButton->setFixedSize(side, side);
    mCloseButton->setIconChar(kCloseGlyph);
    mCloseButton->setIconSize(qRound(12 * r0));
    mCloseButton->setCursor(Qt::PointingHandCursor);
    connect(mCloseButton, &QPushButton::clicked, this, &TavFeatureGuidePanel::dismiss);
    headerLayout->addWidget(mCloseButton, 0, Qt::AlignTop);
    layout->addWidget(header);

    mDescription = new QLabel(central);
    mDescription->setObjectName(QStringLiteral("TavFeatureGuidePanelDescription"));
    mDescription->setWordWrap(true);
    layout->addWidget(mDescription);

    mHighlight = new QLabel(central);
    mHighlight->setObjectName(QStringLiteral("TavFeatureGuidePanelHighlight"));
    mHighlight->setTextFormat(Qt::RichText);
    mHighlight->setWordWrap(true);
    layout->addWidget(mHighlight);

    auto* bottom = new QWidget(central);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 4, 0, 0);
    bottomLayout->setSpacing(8);
    mNoShow = new QCheckBox(bottom);
    mNoShow->setObjectName(QStringLiteral("TavFeatureGuidePanelNoShowCheckBox"));
    bottomLayout->addWidget(mNoShow);
    bottomLayout->addStretch();
    mAccept = new QPushButton(bottom);
    mAccept->setObjectName(QStringLiteral("TavFeatureGuidePanelAcceptButton"));
    bottomLayout->addWidget(mAccept);
    mCancel = new QPushButton(bottom);
    mCancel->setObjectName(QStringLiteral("TavFeatureGuidePanelCancelButton"));
    bottomLayout->addWidget(mCancel);
    layout->addWidget(bottom);

    setCentralWidget(central);
}

void TavFeatureGuidePanel::setTitleText(const QString& text) {
    mTitle->setText(text);
}

void TavFeatureGuidePanel::setDescriptionText(const QString& text) {
    mDescription->setText(text);
}

void TavFeatureGuidePanel::setHighlightText(const QString& text) {
    mHighlightText = text;
    applyHighlightText();
}

void TavFeatureGuidePanel::setNoShowText(const QString& text, const QString& key) {
    mNoShow->setText(text);
    mNoShowKey = key;
}

void TavFeatureGuidePanel::setButtonTexts(const QString& accept, const QString& cancel) {
    mAccept->setText(accept);
    mCancel->setText(cancel);
}

void TavFeatureGuidePanel::setAnchorWidgets(QWidget* anchor, QWidget* arrowTarget) {
    mAnchor = anchor;
    mArrowTarget = arrowTarget;
    if (arrowTarget)
        setAttachParentWidget(arrowTarget);
}

void TavFeatureGuidePanel::present() {
    if (!mNoShowKey.isEmpty() && LocalStorage.get(mNoShowKey, QVariant(false)).toBool())
        return;
    setPreventHide(true);
    QTimer::singleShot(0, this, &TavFeatureGuidePanel::alignToAnchorWidgets);
}

void TavFeatureGuidePanel::dismiss() {
    setPreventHide(false);
    hideManual();
}

void TavFeatureGuidePanel::alignToAnchorWidgets() {
    if (!isVisible() || !mAnchor || !mArrowTarget)
        return;
    QRect r = geometry();
    const QPoint a0 = mAnchor->mapToGlobal(QPoint(0, 0));
    const QPoint t = mArrowTarget->mapToGlobal(QPoint(mArrowTarget->width() / 2, mArrowTarget->height() / 2));
    QScreen* screen = QGuiApplication::screenAt(t);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect v = screen->availableGeometry();
    const int k = cornerInset();
    const int m = edgeMargin();

    r.moveLeft(a0.x());
    if (arrowSide() == PanelAbove)
        r.moveBottom(a0.y() + m);
    else if (arrowSide() == PanelBelow)
        r.moveTop(mAnchor->mapToGlobal(mAnchor->rect().bottomLeft()).y() - m);
    if (r.left() < v.left())
        r.moveLeft(v.left());
    if (r.right() > v.right())
        r.moveRight(v.right());

    setArrowPosition(floatPanelArrowPosition(t.x() - r.left(), r.width(), k, m));
    updateContentMargins();
    setGeometry(r);
    update();
}

void TavFeatureGuidePanel::updateQSS() {
    const double r = getPixelRatio(QCursor::pos());
    const QStringList sheets{existingOr(kPanelDevelopmentSheet, kPanelResourceSheet),
                             existingOr(kGuideDevelopmentSheet, kGuideResourceSheet)};
    TavStyleTheme::instance()->appleStyleTo(this, {sheets, r, false, 0});
    ensurePolished();
    mPixelRatio = r;
    applyHighlightText();
    applyCloseButtonStyle();
}

void TavFeatureGuidePanel::applyHighlightText() {
    if (!mHighlight)
        return;
    if (mHighlightText.isEmpty()) {
        mHighlight->clear();
        return;
    }
    TavStyleTheme* theme = TavStyleTheme::instance();
    mHighlight->setText(tavGuideHighlightHtml(mHighlightText,
                                              theme->getColor(QStringLiteral("foreground/foreground")),
                                              theme->getColor(QStringLiteral("foreground/muted"))));
}

void TavFeatureGuidePanel::applyCloseButtonStyle() {
    if (!mCloseButton)
        return;
    TavStyleTheme* theme = TavStyleTheme::instance();
    const QString hover = theme->mThemeType == TavStyleTheme::Dark
                              ? QStringLiteral("rgba(239, 239, 239, 28)")
                              : QStringLiteral("rgba(239, 239, 239, 192)");
    mCloseButton->setStyleSheet(
        QStringLiteral("TavIconButton {  background-color: transparent;  border: none;  margin: 0px;  "
                       "border-radius: %1px;  qproperty-iconColor: %2;}TavIconButton:hover {  "
                       "background-color: %3;  border-radius: %1px;}")
            .arg(mCloseButton->width() / 2)
            .arg(theme->getColor(QStringLiteral("foreground/muted")).name(QColor::HexArgb), hover));
}

bool TavFeatureGuidePanel::isNoShowChecked() const {
    return mNoShow && mNoShow->isChecked();
}

void TavFeatureGuidePanel::storeNoShowChoice() {
    if (isNoShowChecked() && !mNoShowKey.isEmpty()) {
        LocalStorage.set(mNoShowKey, QVariant(true));
        LocalStorage.save();
    }
}
