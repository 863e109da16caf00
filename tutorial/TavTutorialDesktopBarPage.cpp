/*
 * Supplies the desktop toolbar page's texts, pictures and check box state to the shared
 * feature-page layout. featureContent() hands over plain data, the base class turns it into
 * widgets, and createPageContent() then hooks up the check box it finds there. The state lives in
 * mShowToolBall as well as in the box, because the box is made anew with the page content.
 */
#include "tutorial/TavTutorialDesktopBarPage.h"

#include "tutorial/TavTutorialPictures.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace {

// Lacks its ending: featureContent() appends the suffix for the screen's pixel ratio.
const QString kInlinePicture = QStringLiteral(":/TavroTutorial/desktopbar_picture/3/Frame 159");

} // namespace

TavTutorialDesktopBarPage::TavTutorialDesktopBarPage(QWidget* parent)
    : TavTutorialFeaturePage(parent) {
    // Called here because virtual calls made while a base constructor runs would not reach this
    // class's overrides.
    initPage();
}

QString TavTutorialDesktopBarPage::pageQssFile() const {
    return sheetPath(QStringLiteral("TavTutorialDesktopBarPage.qss"));
}

void TavTutorialDesktopBarPage::updatePageContent() {
    TavTutorialFeaturePage::updatePageContent();
}

bool TavTutorialDesktopBarPage::isShowToolBallChecked() const {
    return toolBallBox() ? toolBallBox()->isChecked() : true;
}

void TavTutorialDesktopBarPage::setShowToolBallChecked(bool checked) {
    // Follows the other page's box quietly: the dialog reports each change once, from the box
    // that the user toggled.
    mShowToolBall = checked;
    // Without a box the choice still waits in mShowToolBall for the next build.
    if (QCheckBox* box = toolBallBox()) {
        const QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

QWidget* TavTutorialDesktopBarPage::createPageContent() {
    // The base call must come first, since it creates the box that toolBallBox() returns.
    QWidget* content = TavTutorialFeaturePage::createPageContent();
    if (QCheckBox* box = toolBallBox()) {
        connect(box, &QCheckBox::toggled, this, [this](bool checked) { mShowToolBall = checked; });
        // Announced from clicked, the last that the box emits: a host may delete the dialog in its
        // slot, and the box still works on itself after toggled.
        connect(box, &QCheckBox::clicked, this, &TavTutorialDesktopBarPage::sigShowToolBallChanged);
    }
    return content;
}

TavTutorialFeatureContent TavTutorialDesktopBarPage::featureContent() const {
    TavTutorialFeatureContent content;
    content.contentName = QStringLiteral("desktopBarPageContent");
    content.title = tr("Desktop Toolbar");
    // The label shows rich text, so the translated words are escaped to keep a "<" or "&" from
    // being read as markup.
    content.leadLine =
        QStringLiteral("%1 <img src=\"%2\" height=\"%3\" style=\"vertical-align: middle;\"/> %4")
            .arg(tr("Click").toHtmlEscaped(),
                 kInlinePicture +
                     TavTutorialPictures::featureSuffix(TavTutorialPictures::primaryDevicePixelRatio()),
                 QString::number(scaled(70)), tr("icon to start screenshot").toHtmlEscaped());
    content.rows = {{tr("Drag and drop to pin images directly"), {}, QString(), QChar()}};
    content.midPicture = QStringLiteral(":/TavroTutorial/desktopbar_picture/2/representation");
    content.midPictureWidth = 380;
    content.toolBallText = tr("Show floating ball on desktop");
    content.toolBallChecked = mShowToolBall;
    content.tip = {{TavTutorialTipPart::Shortcut, tr("\"Image\"")},
                   {TavTutorialTipPart::Text, tr("and")},
                   {TavTutorialTipPart::Shortcut, tr("\"Text\"")},
                   {TavTutorialTipPart::Text, tr("can quickly cast a pin")}};
    content.pictureName = QStringLiteral("desktopBarImage");
    content.picture = QStringLiteral(":/TavroTutorial/desktopbar_picture/1/Frame 2095586321");
    // ToHeight uses just the 526 of the box below; the width follows from the picture's
    // proportions.
    content.pictureFit = TavTutorialFeatureContent::PictureFit::ToHeight;
    content.pictureBox = QSize(348, 526);
    content.placeholder = tr("Desktop Toolbar Demo Image\nTo be added");
    return content;
}
