#pragma once

#include <QDialog>

class QStackedWidget;
class ResetPasswordSuccessWidget;
class ResetPasswordWidget;

/// The password-reset form in a modal dialog of its own, with a success page after it. The
/// dialog takes its looks from the style sheets of its parents. Its width is fixed; its height
/// follows the page shown, messages included.
class ResetPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResetPasswordDialog(QWidget* parent = nullptr);

    void setAccount(const QString& account);
    void setBackToSignInVisible(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onResetPasswordSuccess();
    void onBackToSignIn();
    void onReturnButtonClicked();

private:
    void fitHeight();

    QStackedWidget* mStack;
    ResetPasswordWidget* mForm;
    ResetPasswordSuccessWidget* mSuccess;
    QString mAccount;
};
