#pragma once

#include "tutorial/TavTutorialFeaturePage.h"

/// The tutorial page that introduces the desktop toolbar. It carries the second "Show floating
/// ball on desktop" box, which the dialog keeps in step with the welcome page's.
class TavTutorialDesktopBarPage : public TavTutorialFeaturePage {
    Q_OBJECT
public:
    explicit TavTutorialDesktopBarPage(QWidget* parent = nullptr);

    QString pageQssFile() const override;
    void updatePageContent() override;

    /// The box's state; true without the box.
    bool isShowToolBallChecked() const;
    /// Sets the box; setting the state it already has emits nothing.
    void setShowToolBallChecked(bool checked);

signals:
    void sigShowToolBallChanged(bool enabled);

protected:
    TavTutorialFeatureContent featureContent() const override;
    QWidget* createPageContent() override;

private:
    // The user's choice; a rebuilt page shows it again.
    bool mShowToolBall = true;
};
