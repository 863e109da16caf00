#pragma once

#include <QWidget>

namespace Ui {
class ResetPasswordSuccessWidget;
}

/// What ResetPasswordDialog shows once the password is reset.
class ResetPasswordSuccessWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResetPasswordSuccessWidget(QWidget* parent = nullptr);
    ~ResetPasswordSuccessWidget() override;

signals:
    void sigReturnClicked();

private slots:
    void onReturnClicked();

private:
    Ui::ResetPasswordSuccessWidget* ui;
};
