#pragma once

#include "tutorial/TavTutorialPage.h"

class QCheckBox;
class QLabel;
class QPushButton;

/// The tutorial's first page: a wide picture over the application icon, the welcome title, two
/// shortcut badges, a description, the Start button and the two start-up choices.
class TavTutorialWelcomePage : public TavTutorialPage {
    Q_OBJECT
public:
    explicit TavTutorialWelcomePage(QWidget* parent = nullptr);

    QString pageQssFile() const override;

    /// Emits sigAutoStartChanged with the launch-at-startup choice; the dialog calls it once, on closing.
    void applyAutoStartSetting();
    /// Emits sigShowToolBallChanged with the floating-ball choice.
    void applyShowToolBallSetting();
    bool isAutoStartChecked() const;
    bool isShowToolBallChecked() const;
    /// Sets the floating-ball box; setting the state it already has emits nothing.
    void setShowToolBallChecked(bool checked);

signals:
    void sigStartClicked();
    void sigAutoStartChanged(bool enabled);
    void sigShowToolBallChanged(bool enabled);

protected:
    QWidget* createPageContent() override;
    void updatePageContent() override;

private:
    QWidget* createImageSection();
    QWidget* createContentSection();
    QPixmap applyRoundedCornersToImage(const QPixmap& pixmap, int radius, bool topOnly);

    QLabel* mImageLabel = nullptr;
    QPushButton* mStartButton = nullptr;
    QCheckBox* mAutoStartBox = nullptr;
    QCheckBox* mToolBallBox = nullptr;
    // The user's choices; a rebuilt page shows them again.
    bool mAutoStart = true;
    bool mShowToolBall = true;
};
