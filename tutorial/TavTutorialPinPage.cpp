/*
 * Describes the pin page as data, which the shared feature page turns into widgets.
 */
#include "tutorial/TavTutorialPinPage.h"

TavTutorialPinPage::TavTutorialPinPage(QWidget* parent)
    : TavTutorialFeaturePage(parent) {
    // Called from this constructor because virtual calls reach this class's overrides only after
    // the base constructors have finished.
    initPage();
}

QString TavTutorialPinPage::pageQssFile() const {
    return sheetPath(QStringLiteral("TavTutorialPinPage.qss"));
}

TavTutorialFeatureContent TavTutorialPinPage::featureContent() const {
    TavTutorialFeatureContent content;
    content.contentName = QStringLiteral("pinPageContent");
    content.title = tr("Pin");
    content.titleKeys = QStringList{QStringLiteral("Ctrl"), QStringLiteral("2")};
    // Neither row has keys. The second also has an empty alternative text and a null icon, so it
    // is text alone.
    content.rows = {
        {tr("Zoom Pin"), {}, tr("Scroll mouse wheel up and down"), QChar(0xE650)},
        {tr("You can directly select text on the pin with mouse"), {}, QString(), QChar()},
    };
    content.iconBeforeAltText = true;
    content.tip = {{TavTutorialTipPart::Shortcut, tr("\"Ctrl+C\"")},
                   {TavTutorialTipPart::Text, tr("or")},
                   {TavTutorialTipPart::Shortcut, tr("\"Double-click Left Mouse Button\"")},
                   {TavTutorialTipPart::Text, tr("Quickly copy screenshot")}};
    content.pictureName = QStringLiteral("pinImage");
    // A name without its ending, since the size suffix and extension depend on the screen.
    content.picture = QStringLiteral(":/TavroTutorial/pin_picture/Group 18");
    content.pictureFit = TavTutorialFeatureContent::PictureFit::ToHeight;
    content.pictureBox = QSize(348, 600);
    content.placeholder = tr("Pin Demo Image\nTo be added");
    return content;
}
