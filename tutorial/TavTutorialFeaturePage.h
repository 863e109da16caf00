#pragma once

#include "tutorial/TavTutorialPage.h"

#include <QList>
#include <QSize>
#include <QStringList>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QVBoxLayout;

/// One line of a feature page's list: its text, then its keys, alternative text and icon where
/// it has them.
struct TavTutorialFeatureRow {
    QString text;
    QStringList keys;
    QString altText;
    QChar icon;
};

/// One piece of a feature page's tip line: a highlighted shortcut or plain text.
struct TavTutorialTipPart {
    enum Kind { Shortcut, Text };
    Kind kind;
    QString text;
};

/// What a feature page shows. The pages share one layout and differ only by this.
struct TavTutorialFeatureContent {
    enum class PictureFit { InsideBox, ToHeight };

    /// Object name of the content widget, which the page's sheet selects on.
    QString contentName;
    QString title;
    /// The page's own shortcut beside the title; none for no key group.
    QStringList titleKeys;
    /// A rich-text line above the rows, standing directly in the column; empty for none.
    QString leadLine;
    QList<TavTutorialFeatureRow> rows;
    /// Puts a row's icon before its alternative text instead of after it.
    bool iconBeforeAltText = false;
    /// A picture below the rows, scaled to `midPictureWidth`, without a file extension or size
    /// suffix; empty for none. Left out when it does not load.
    QString midPicture;
    int midPictureWidth = 0;
    /// The floating-ball box's text (empty for no box) and its state.
    QString toolBallText;
    bool toolBallChecked = true;
    QList<TavTutorialTipPart> tip;

    /// The demonstration picture on the right, its object name, how it is fitted into the design
    /// box, and the placeholder text shown in that box when the picture does not load.
    QString pictureName;
    QString picture;
    PictureFit pictureFit = PictureFit::InsideBox;
    QSize pictureBox;
    QString placeholder;
};

/// The layout that the screenshot, pin and desktop-toolbar pages share: a text column on the
/// left (title with keys, feature rows, tip line) and a demonstration picture on the right.
class TavTutorialFeaturePage : public TavTutorialPage {
    Q_OBJECT
public:
    explicit TavTutorialFeaturePage(QWidget* parent = nullptr);

protected:
    /// The page's texts and pictures at the current ratio.
    virtual TavTutorialFeatureContent featureContent() const = 0;

    QWidget* createPageContent() override;
    void updatePageContent() override;

    /// The floating-ball box of the current content; null when the page has none.
    QCheckBox* toolBallBox() const { return mToolBallBox; }

private:
    QWidget* createLeftTextSection(const TavTutorialFeatureContent& content);
    QWidget* createRightImageSection(const TavTutorialFeatureContent& content);
    QBoxLayout* createKeyGroup(const QStringList& keys, const QString& primaryName,
                               const QString& secondaryName, const QString& plusName, double shadowBlur,
                               double shadowOffset, QWidget* parent);
    QBoxLayout* createFeatureRow(const TavTutorialFeatureRow& row, bool iconBeforeAltText, QWidget* parent);
    QBoxLayout* createTipRow(const QList<TavTutorialTipPart>& tip, QWidget* parent);

    QLabel* mPicture = nullptr;
    QCheckBox* mToolBallBox = nullptr;
};
