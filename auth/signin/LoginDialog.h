#pragma once

#include <QDialog>
#include <QPoint>

class LoginWidget;
class TavIconButton;

/// The frameless sign-in window around one LoginWidget: a card with a shadow, its own close
/// button and dragging by the background. It deletes itself when closed, follows the height of
/// the page shown and closes itself when the session reports a sign-in.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog();
    ~LoginDialog() override;

signals:
    void sigLoginSuccess();

public slots:
    void updateDialogSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LoginWidget* mLoginWidget = nullptr;
    QWidget* mCentralWidget = nullptr;
    TavIconButton* mCloseButton = nullptr;
    double mPixelRatio = 1.0;
    int mShadowMargin = 0;
    bool mDragging = false;
    QPoint mDragOffset;
    bool mResizing = false;
};

/// Shows the one sign-in dialog, made when none is open, and brings it to the front.
LoginDialog* showLoginDialog();
