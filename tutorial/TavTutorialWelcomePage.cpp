/*
 * Builds the welcome page from a picture section stacked on a content section, and reports the
 * user's two start-up choices. The choices live twice: in the check boxes, which a ratio change
 * replaces, and in mAutoStart and mShowToolBall, which survive it and fill the new boxes. The
 * toggled handlers keep the members in step with the boxes. The floating-ball choice is announced
 * on each click, the launch choice only through applyAutoStartSetting().
 */
#include "tutorial/TavTutorialWelcomePage.h"

#include "tutorial/TavTutorialPictures.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const int kWidth = 864;
const int kImageHeight = 364;
const int kContentHeight = 282;
// Only the start of the name; welcomeSuffix() supplies the rest.
const QString kWelcomePicture = QStringLiteral(":/TavroTutorial/welcome_picture/21");
const QString kAppIcon = QStringLiteral(":/TavroTutorial/AppIcon.ico");

QLabel* badge(const QString& name, const QString& text, int maximumHeight, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setContentsMargins(0, 0, 0, 0);
    label->setMaximumHeight(maximumHeight);
    return label;
}

} // namespace

TavTutorialWelcomePage::TavTutorialWelcomePage(QWidget* parent)
    : TavTutorialPage(parent) {
    // The member initializers have run by now, so the pointers and choices set during the build
    // are not overwritten afterwards.
    initPage();
}

QString TavTutorialWelcomePage::pageQssFile() const {
    return sheetPath(QStringLiteral("TavTutorialWelcomePage.qss"));
}

void TavTutorialWelcomePage::applyAutoStartSetting() {
    if (mAutoStartBox)
        emit sigAutoStartChanged(mAutoStartBox->isChecked());
}

void TavTutorialWelcomePage::applyShowToolBallSetting() {
    if (mToolBallBox)
        emit sigShowToolBallChanged(mToolBallBox->isChecked());
}

// Without a box the answer is true, which matches the initial value of mAutoStart.
bool TavTutorialWelcomePage::isAutoStartChecked() const {
    return mAutoStartBox ? mAutoStartBox->isChecked() : true;
}

bool TavTutorialWelcomePage::isShowToolBallChecked() const {
    return mToolBallBox ? mToolBallBox->isChecked() : true;
}

void TavTutorialWelcomePage::setShowToolBallChecked(bool checked) {
    // Follows the other page's box quietly: the dialog reports each change once, from the box
    // that the user toggled.
    mShowToolBall = checked;
    // The blocker also silences the toggled handler that stores the choice, which is why the
    // member is set directly above.
    if (mToolBallBox) {
        const QSignalBlocker quiet(mToolBallBox);
        mToolBallBox->setChecked(checked);
    }
}

QWidget* TavTutorialWelcomePage::createPageContent() {
    // Created without a parent; the page's layout takes it over when initPage() or
    // rebuildPageContent() adds it.
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createImageSection());
    layout->addWidget(createContentSection());
    return content;
}

// Cleared first because the rebuild discards the widgets they point to; createPageContent() then
// sets them again.
void TavTutorialWelcomePage::updatePageContent() {
    mImageLabel = nullptr;
    mStartButton = nullptr;
    mAutoStartBox = nullptr;
    mToolBallBox = nullptr;
    rebuildPageContent();
}

QWidget* TavTutorialWelcomePage::createImageSection() {
    mImageLabel = new QLabel;
    mImageLabel->setObjectName(QStringLiteral("welcomeImageLabel"));
    const QSize size(scaled(kWidth), scaled(kImageHeight));
    mImageLabel->setFixedSize(size);
    mImageLabel->setScaledContents(false);
    // The file is chosen by the screen's device pixel ratio, but the picture is then stretched to
    // the label's size, which follows the page's own ratio. If it does not load, the label stays
    // empty and keeps its space.
    const QPixmap picture(kWelcomePicture +
                          TavTutorialPictures::welcomeSuffix(TavTutorialPictures::primaryDevicePixelRatio()));
    if (!picture.isNull()) {
        const QPixmap fitted = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Only the top corners are rounded, as the lower edge meets the content section.
        mImageLabel->setPixmap(applyRoundedCornersToImage(fitted, scaled(12), true));
    }
    return mImageLabel;
}

QWidget* TavTutorialWelcomePage::createContentSection() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("contentWidget"));
    // The two sections fill the page: 364 + 282 = 646. Each height is cut separately, so their sum
    // can fall a pixel short: at ratio 1.2, 436 + 338 = 774 against a page height of 775.
    section->setFixedSize(scaled(kWidth), scaled(kContentHeight));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(scaled(48), scaled(30), scaled(48), scaled(24));
    column->setSpacing(0);

    auto* icon = new QLabel(section);
    icon->setObjectName(QStringLiteral("iconLabel"));
    icon->setFixedSize(scaled(48), scaled(48));
    const QPixmap appIcon(kAppIcon);
    if (!appIcon.isNull()) {
        const QPixmap fitted = appIcon.scaled(icon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        icon->setPixmap(applyRoundedCornersToImage(fitted, scaled(12), false));
    }
    auto* welcome = new QLabel(tr("Welcome to"), section);
    welcome->setObjectName(QStringLiteral("welcomeLabel"));
    auto* tavro = new QLabel(QStringLiteral("Tavro"), section);
    tavro->setObjectName(QStringLiteral("tavroLabel"));

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* title = new QHBoxLayout;
    title->setSpacing(scaled(7));
    title->addWidget(icon);
    title->addWidget(welcome);
    title->addWidget(tavro);
    header->addLayout(title);
    header->addStretch();
    header->addWidget(badge(QStringLiteral("screenshotLabel"), tr("Ctrl+1 Screenshot"), scaled(28), section));
    header->addSpacing(scaled(7));
    header->addWidget(badge(QStringLiteral("pinLabel"), tr("Ctrl+2 Pin"), scaled(28), section));
    column->addLayout(header);
    column->addSpacing(scaled(18));

    auto* description = new QLabel(
        tr("Tavro is a powerful screenshot tool that integrates screen capture, information recording "
           "and management. You can easily capture, annotate and share any information on your screen."),
        section);
    description->setObjectName(QStringLiteral("descLabel"));
    description->setWordWrap(true);
    column->addWidget(description);
    // Takes up the spare height, which keeps the button and the choices at the bottom however many
    // lines the description wraps to.
    column->addStretch();

    mStartButton = new QPushButton(tr("Start"), section);
    mStartButton->setObjectName(QStringLiteral("startButton"));
    mStartButton->setFixedSize(scaled(140), scaled(48));
    connect(mStartButton, &QPushButton::clicked, this, &TavTutorialWelcomePage::sigStartClicked);

    // Built with the user's current choices, before any connection, so a rebuild emits nothing.
    mAutoStartBox = new QCheckBox(tr("Launch Tavro at startup"), section);
    mAutoStartBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard focus with the dialog, whose Left and Right keys turn pages.
    mAutoStartBox->setFocusPolicy(Qt::TabFocus);
    mAutoStartBox->setChecked(mAutoStart);
    // Only remembers the choice for a rebuild; nothing is announced here.
    connect(mAutoStartBox, &QCheckBox::toggled, this, [this](bool checked) { mAutoStart = checked; });
    mToolBallBox = new QCheckBox(tr("Show floating ball on desktop"), section);
    mToolBallBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mToolBallBox->setFocusPolicy(Qt::TabFocus);
    mToolBallBox->setChecked(mShowToolBall);
    // The box emits toggled before clicked, so the member already holds the new value when
    // sigShowToolBallChanged goes out. Unlike toggled, clicked is not emitted by setChecked().
    connect(mToolBallBox, &QCheckBox::toggled, this, [this](bool checked) { mShowToolBall = checked; });
    // Announced from clicked, the last that the box emits: a host may delete the dialog in its
    // slot, and the box still works on itself after toggled.
    connect(mToolBallBox, &QCheckBox::clicked, this, &TavTutorialWelcomePage::sigShowToolBallChanged);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    bottom->addWidget(mStartButton);
    bottom->addStretch();
    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(scaled(8));
    choices->addWidget(mAutoStartBox);
    choices->addWidget(mToolBallBox);
    bottom->addLayout(choices);
    column->addLayout(bottom);
    return section;
}

// Draws the rounded shape first, then uses it as a mask for the picture, so pixels outside the
// shape stay transparent. The result has the same pixel size as the input.
QPixmap TavTutorialWelcomePage::applyRoundedCornersToImage(const QPixmap& pixmap, int radius, bool topOnly) {
    QPixmap result(pixmap.size());
    // A new pixmap's pixels are undefined, and the mask below relies on their being transparent.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const int width = pixmap.width();
    const int height = pixmap.height();
    QPainterPath path;
    if (topOnly) {
        // Runs clockwise from the left edge. Angles count counter-clockwise from the right, so 180
        // with a sweep of -90 goes from the left side to the top, and 90 with -90 from the top to
        // the right side. For width 864 and radius 12 the second arc's box starts at x = 840. The
        // bottom corners stay square.
        path.moveTo(0, radius);
        path.arcTo(0, 0, 2 * radius, 2 * radius, 180, -90);
        path.lineTo(width - radius, 0);
        path.arcTo(width - 2 * radius, 0, 2 * radius, 2 * radius, 90, -90);
        path.lineTo(width, height);
        path.lineTo(0, height);
        path.lineTo(0, radius);
    } else {
        path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    }
    path.closeSubpath();

    // The colour does not matter, only the coverage. SourceIn keeps the picture in proportion to
    // the alpha already there, which gives smooth corners, so the fill must come before the mode
    // changes.
    painter.fillPath(path, Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawPixmap(0, 0, pixmap);
    return result;
}
