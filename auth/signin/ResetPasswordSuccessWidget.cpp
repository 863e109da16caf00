#include "auth/signin/ResetPasswordSuccessWidget.h"

#include "ui_ResetPasswordSuccessWidget.h"

ResetPasswordSuccessWidget::ResetPasswordSuccessWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ResetPasswordSuccessWidget) {
    ui->setupUi(this);
    connect(ui->btnReturn, &QPushButton::clicked, this, &ResetPasswordSuccessWidget::onReturnClicked);
}

ResetPasswordSuccessWidget::~ResetPasswordSuccessWidget() {
    delete ui;
}

void ResetPasswordSuccessWidget::onReturnClicked() {
    emit sigReturnClicked();
}
