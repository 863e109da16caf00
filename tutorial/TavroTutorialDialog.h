#pragma once

#include "tutorial/TavroTutorialExport.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>

class QLabel;
class QStackedWidget;
class TavIconButton;
class TavTutorialPage;

/// The first-run tutorial: a frameless, rounded dialog with a shadow that shows the welcome,
/// screenshot, pin and desktop-toolbar pages one at a time, with page dots, two arrows and a close
/// button. It tells the host the user's two start-up choices by its signals and reports page views
/// and its closing as usage events. Every size is a design size times the pixel ratio of the
/// screen it stands on. A slot of any of its signals may delete it. GUI thread only.
class TAVROTUTORIAL_EXPORT TavroTutorialDialog : public QDialog {
    Q_OBJECT
public:
    /// Builds the one dialog of the process with its four pages on the first call; every call
    /// shows, activates and raises it and reports a page view. The dialog deletes itself on closing.
    static TavroTutorialDialog* ShowDialog();

    explicit TavroTutorialDialog(QWidget* parent = nullptr);
    ~TavroTutorialDialog() override;

    /// Appends a page to the stack, at the dialog's ratio and with its style sheet. The order is
    /// fixed: the welcome page at 0, the desktop-toolbar page at 3.
    void addPage(TavTutorialPage* page);
    /// Shows the page at index; an index out of range, or the page already shown, changes nothing.
    void switchToPage(int index);

signals:
    /// Whether the host should start with the system; emitted once, when the dialog closes.
    void sigAutoStartChanged(bool enabled);
    /// Whether the host should show its floating ball; emitted each time the user changes either
    /// page's box.
    void sigShowToolBallChanged(bool enabled);

protected:
    /// Reports the closing and emits the launch-at-startup choice, once each, then closes.
    void done(int r) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initUI();
    void createCloseButton();
    void createCarouselIndicator();
    void createNavigationArrows();
    void updateCarouselIndicator();
    void updateNavigationArrows();
    void updateAllElementSizes();
    void updateCloseButtonSize();
    void updateCarouselIndicatorSize();
    void updateNavigationArrowsSize();
    void updateWindowSize();
    void updatePixelRatio(double ratio);
    void updateQSS();
    void checkMouseScreen();
    void applyPageSheet(TavTutorialPage* page);
    void goToStartPage();

    QString currentPageClassName() const;
    bool currentAutoStartChecked() const;
    bool currentShowToolBallChecked() const;
    void trackPageView() const;
    void trackCloseAction(const QString& source);
    void trackTutorialEvent(const QString& name, const QJsonObject& data) const;
    void applyAutoStartSettingOnClose();
    void applyShowToolBallSettingOnClose();

    double mRatio;
    int mRebuilds = 0; ///< ratio rebuilds begun: tells a rebuild whether another began inside it
    QWidget* mCentralWidget = nullptr;
    QStackedWidget* mStack = nullptr;
    TavIconButton* mCloseButton = nullptr;
    TavIconButton* mLeftArrow = nullptr;
    TavIconButton* mRightArrow = nullptr;
    QWidget* mDotRow = nullptr;
    QList<QLabel*> mDots;
    int mCurrentPage = 0;
    int mPageCount = 4;
    bool mAutoStartApplied = false;
    bool mShowToolBallApplied = false;
    QString mCloseSource;
    bool mCloseReported = false;
    bool mDragging = false;
    QPoint mDragOffset;
};
