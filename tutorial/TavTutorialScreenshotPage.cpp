/*
 * Describes the screenshot page as data, which the shared feature page turns into widgets.
 */
#include "tutorial/TavTutorialScreenshotPage.h"

TavTutorialScreenshotPage::TavTutorialScreenshotPage(QWidget* parent)
    : TavTutorialFeaturePage(parent) {
    // Virtual calls made while a base constructor runs would not reach featureContent() below, so
    // the build starts here.
    initPage();
}

QString TavTutorialScreenshotPage::pageQssFile() const {
    return sheetPath(QStringLiteral("TavTutorialScreenshotPage.qss"));
}

TavTutorialFeatureContent TavTutorialScreenshotPage::featureContent() const {
    TavTutorialFeatureContent content;
    content.contentName = QStringLiteral("screenshotPageContent");
    content.title = tr("Screenshot");
    content.titleKeys = QStringList{QStringLiteral("Ctrl"), QStringLiteral("1")};
    // Each row gives text, keys, alternative text and icon, in that order. iconBeforeAltText keeps
    // its default of false, so the icon follows "or Click". The Excel row offers keys only, with
    // an empty alternative text and a null icon.
    content.rows = {
        {tr("Text Recognition"),
         {QStringLiteral("Shift"), QStringLiteral("C")},
         tr("or Click"),
         QChar(0xE9CE)},
        {tr("Scrolling Screenshot"), {QStringLiteral("L")}, tr("or Click"), QChar(0xE61A)},
        {tr("Record Screen"), {QStringLiteral("G")}, tr("or Click"), QChar(0xE7A6)},
        {tr("Text Translation"),
         {QStringLiteral("Ctrl"), QStringLiteral("Q")},
         tr("or Click"),
         QChar(0xE6BA)},
        {tr("Recognize as Excel"), {QStringLiteral("Shift"), QStringLiteral("Q")}, QString(), QChar()},
    };
    // The key name stays the same in every language, while the text after it is translated.
    content.tip = {{TavTutorialTipPart::Shortcut, QStringLiteral("Ctrl+~")},
                   {TavTutorialTipPart::Text, tr("Quickly switch pin groups")}};
    content.pictureName = QStringLiteral("screenshotImage");
    content.picture = QStringLiteral(":/TavroTutorial/Screenshot_picture/Group 17");
    content.pictureFit = TavTutorialFeatureContent::PictureFit::InsideBox;
    content.pictureBox = QSize(348, 526);
    content.placeholder = tr("Screenshot Demo Image\nTo be added");
    return content;
}
