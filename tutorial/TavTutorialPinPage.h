#pragma once

#include "tutorial/TavTutorialFeaturePage.h"

/// The tutorial page that introduces pinning pictures on the screen.
class TavTutorialPinPage : public TavTutorialFeaturePage {
    Q_OBJECT
public:
    explicit TavTutorialPinPage(QWidget* parent = nullptr);

    QString pageQssFile() const override;

protected:
    TavTutorialFeatureContent featureContent() const override;
};
