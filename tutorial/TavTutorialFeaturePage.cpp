/*
 * Builds a two-column tutorial page, text on the left and a picture on the right, from the data
 * that a subclass returns from featureContent(). createPageContent() fetches that data once and
 * passes it to both column builders, which leave out optional parts that are empty. They also
 * store mPicture and mToolBallBox, so updatePageContent() clears these before it asks for a
 * rebuild. Sizes in the data are unscaled and are multiplied up here.
 */
#include "tutorial/TavTutorialFeaturePage.h"

#include "platform/icon/TavIconLabel.h"
#include "tutorial/TavTutorialPictures.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Unscaled sizes: pass them through scaled() wherever they are used.
const int kPageWidth = 864;
const int kPageHeight = 646;
const int kTextColumnWidth = 420;
const int kPlaceholderWidth = 348;
const QChar kTipGlyph(0xE6AE);
const QString kPlaceholderSheet =
    QStringLiteral("background:#f0f0f0;color:#999;font-size:18px;border-radius:8px;");

// The widget takes ownership of the effect and holds one at a time, so a second call replaces the
// first shadow.
void addShadow(QWidget* widget, double blur, double offset) {
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(blur);
    shadow->setColor(QColor(0, 0, 0, 40));
    shadow->setOffset(0, offset);
    widget->setGraphicsEffect(shadow);
}

QLabel* namedLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The row has no parent yet; the caller must add it to another layout, which then owns it.
QHBoxLayout* tightRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

} // namespace

TavTutorialFeaturePage::TavTutorialFeaturePage(QWidget* parent)
    : TavTutorialPage(parent) {}

// Returns the page without a parent, so the caller has to take ownership of it.
QWidget* TavTutorialFeaturePage::createPageContent() {
    const TavTutorialFeatureContent content = featureContent();
    auto* page = new QWidget;
    page->setObjectName(content.contentName);
    page->setFixedSize(scaled(kPageWidth), scaled(kPageHeight));
    auto* layout = new QHBoxLayout(page);
    // The margins leave 646 - 48 - 72 = 526 units of height, which is what the desktop toolbar
    // page asks for its picture.
    layout->setContentsMargins(scaled(48), scaled(48), scaled(48), scaled(72));
    layout->setSpacing(scaled(24));
    layout->addWidget(createLeftTextSection(content));
    layout->addWidget(createRightImageSection(content));
    return page;
}

void TavTutorialFeaturePage::updatePageContent() {
    // Cleared before the rebuild because the builders set them again. A build without tool-ball
    // text leaves mToolBallBox untouched, so it would otherwise keep pointing to the previous box.
    mPicture = nullptr;
    mToolBallBox = nullptr;
    rebuildPageContent();
}

QWidget* TavTutorialFeaturePage::createLeftTextSection(const TavTutorialFeatureContent& content) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("leftTextSection"));
    section->setFixedWidth(scaled(kTextColumnWidth));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout* title = tightRow(scaled(12));
    title->addWidget(namedLabel(QStringLiteral("pageTitle"), content.title, section));
    if (!content.titleKeys.isEmpty())
        title->addLayout(createKeyGroup(content.titleKeys, QStringLiteral("shortcutKeyLabelPrimary"),
                                        QStringLiteral("shortcutKeyLabelSecondary"),
                                        QStringLiteral("shortcutPlusLabel"), 4 * pixelRatio(),
                                        2 * pixelRatio(), section));
    title->addStretch();
    column->addLayout(title);
    column->addSpacing(scaled(24));

    // The lead line may hold an inline image, hence the explicit rich text format; wrapping is off
    // to keep words and image on one line.
    if (!content.leadLine.isEmpty()) {
        QLabel* lead = namedLabel(QStringLiteral("featureName"), content.leadLine, section);
        lead->setTextFormat(Qt::RichText);
        lead->setWordWrap(false);
        column->addWidget(lead);
    }
    for (const TavTutorialFeatureRow& row : content.rows) {
        column->addLayout(createFeatureRow(row, content.iconBeforeAltText, section));
        column->addSpacing(scaled(16));
    }

    if (!content.midPicture.isEmpty()) {
        // Adds to the 16 already placed after the last row, so the gap above the picture is 32
        // units.
        column->addSpacing(scaled(16));
        const QPixmap picture(content.midPicture + TavTutorialPictures::featureSuffix(
                                                       TavTutorialPictures::primaryDevicePixelRatio()));
        // A picture that fails to load is left out without a placeholder, unlike the one in the
        // right column.
        if (!picture.isNull()) {
            QLabel* mid = namedLabel(QStringLiteral("midDemoImage"), QString(), section);
            const QPixmap fitted =
                picture.scaledToWidth(scaled(content.midPictureWidth), Qt::SmoothTransformation);
            mid->setPixmap(fitted);
            mid->setFixedSize(fitted.size());
            mid->setAlignment(Qt::AlignCenter);
            column->addWidget(mid, 0, Qt::AlignHCenter);
        }
    }
    // Takes up the spare height, which pushes the check box and the tip to the bottom of the
    // column.
    column->addStretch();

    if (!content.toolBallText.isEmpty()) {
        mToolBallBox = new QCheckBox(content.toolBallText, section);
        // Set before a subclass can connect to the box, so showing the initial state does not run
        // its handlers.
        mToolBallBox->setChecked(content.toolBallChecked);
        // A click leaves the keyboard focus with the dialog, whose Left and Right keys turn pages.
        mToolBallBox->setFocusPolicy(Qt::TabFocus);
        column->addWidget(mToolBallBox);
        column->addSpacing(scaled(8));
    }
    column->addLayout(createTipRow(content.tip, section));
    return section;
}

QWidget* TavTutorialFeaturePage::createRightImageSection(const TavTutorialFeatureContent& content) {
    // Created without a parent; the layout in createPageContent() gives it to the page.
    mPicture = namedLabel(content.pictureName, QString(), nullptr);
    mPicture->setScaledContents(false);
    mPicture->setAlignment(Qt::AlignCenter);
    const QSize box(scaled(content.pictureBox.width()), scaled(content.pictureBox.height()));
    const QPixmap picture(content.picture +
                          TavTutorialPictures::featureSuffix(TavTutorialPictures::primaryDevicePixelRatio()));
    if (picture.isNull()) {
        // The placeholder has its own fixed width and takes only its height from the picture box.
        mPicture->setFixedSize(scaled(kPlaceholderWidth), box.height());
        mPicture->setText(content.placeholder);
        mPicture->setStyleSheet(kPlaceholderSheet);
        return mPicture;
    }
    // InsideBox respects both sides, ToHeight just the height. At scale 1, a 696 x 526 picture in
    // a 348 x 526 box becomes 348 x 263 with InsideBox and stays 696 x 526 with ToHeight, so it
    // may be wider than the box.
    const QPixmap fitted = content.pictureFit == TavTutorialFeatureContent::PictureFit::InsideBox
                               ? picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : picture.scaledToHeight(box.height(), Qt::SmoothTransformation);
    mPicture->setPixmap(fitted);
    mPicture->setFixedSize(fitted.size());
    return mPicture;
}

// Lays out the keys with a plus label between neighbours: two keys give three labels, a single key
// gives one, and an empty list gives an empty row. The caller passes the object names, so the
// title and the feature rows can be styled differently.
QBoxLayout* TavTutorialFeaturePage::createKeyGroup(const QStringList& keys, const QString& primaryName,
                                                   const QString& secondaryName, const QString& plusName,
                                                   double shadowBlur, double shadowOffset, QWidget* parent) {
    QHBoxLayout* group = tightRow(scaled(4));
    for (int i = 0; i < keys.size(); ++i) {
        if (i > 0)
            group->addWidget(namedLabel(plusName, QStringLiteral("+"), parent));
        // A combination's first key stands out; a single key looks like the others.
        const bool primary = i == 0 && keys.size() > 1;
        QLabel* key = namedLabel(primary ? primaryName : secondaryName, keys.at(i), parent);
        addShadow(key, shadowBlur, shadowOffset);
        group->addWidget(key);
    }
    return group;
}

// Places the text first, then the keys, then the icon and the alternative text in the order that
// iconBeforeAltText selects. Empty parts add no widget.
QBoxLayout* TavTutorialFeaturePage::createFeatureRow(const TavTutorialFeatureRow& row, bool iconBeforeAltText,
                                                     QWidget* parent) {
    QHBoxLayout* line = tightRow(scaled(8));
    line->addWidget(namedLabel(QStringLiteral("featureName"), row.text, parent));
    if (!row.keys.isEmpty())
        line->addLayout(createKeyGroup(
            row.keys, QStringLiteral("featureKeyPrimary"), QStringLiteral("featureKeySecondary"),
            QStringLiteral("featurePlusLabel"), 3 * pixelRatio(), 1.5 * pixelRatio(), parent));

    QWidget* icon = nullptr;
    if (!row.icon.isNull()) {
        auto* glyph = new TavIconLabel(parent);
        glyph->setObjectName(QStringLiteral("featureIconLabel"));
        glyph->setIconChar(row.icon);
        glyph->setIconSize(scaled(18));
        glyph->setPadding(scaled(6));
        glyph->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Multiplied by pixelRatio() as a double, so that the offset of 1.5 keeps its fraction.
        addShadow(glyph, 3 * pixelRatio(), 1.5 * pixelRatio());
        icon = glyph;
    }
    QWidget* alternative = nullptr;
    if (!row.altText.isEmpty()) {
        QLabel* label = namedLabel(QStringLiteral("featureAltText"), row.altText, parent);
        label->setWordWrap(false);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        alternative = label;
    }
    // With this flag the icon is shown even when there is no alternative text; without the flag it
    // depends on that text.
    if (iconBeforeAltText) {
        if (icon)
            line->addWidget(icon);
        if (alternative)
            line->addWidget(alternative);
    } else if (alternative) {
        // The icon is the alternative to the keys: without the "or" text it is not shown.
        line->addWidget(alternative);
        if (icon)
            line->addWidget(icon);
    } else {
        // The icon is already a child of parent but sits in no layout, so left alive it could
        // appear unplaced over the column. Deleting null is harmless when the row has no icon.
        delete icon;
    }
    line->addStretch();
    return line;
}

QBoxLayout* TavTutorialFeaturePage::createTipRow(const QList<TavTutorialTipPart>& tip, QWidget* parent) {
    QHBoxLayout* row = tightRow(scaled(8));
    // Shared by the icon and the labels so that they line up. It is a minimum, which lets a
    // wrapped label grow taller.
    const int height = scaled(56);
    auto* icon = new TavIconLabel(parent);
    icon->setObjectName(QStringLiteral("tipIcon"));
    icon->setIconChar(kTipGlyph);
    icon->setIconSize(scaled(18));
    icon->setMinimumHeight(height);
    row->addWidget(icon);
    for (const TavTutorialTipPart& part : tip) {
        // The kind affects just the object name, by which a style sheet can tell shortcuts from
        // plain words.
        QLabel* label = namedLabel(part.kind == TavTutorialTipPart::Shortcut ? QStringLiteral("tipShortcut")
                                                                             : QStringLiteral("tipText"),
                                   part.text, parent);
        label->setMinimumHeight(height);
        // A long tip takes a second line rather than running out of the column.
        label->setWordWrap(true);
        row->addWidget(label);
    }
    row->addStretch();
    return row;
}
