/*
 * Builds a page with one message, a Close button and a spinner, and switches it between a running
 * state and two outcomes. setStatus stores the status and text, then refresh applies them; the
 * constructor runs the same refresh, so a new page starts out as a success with its default text.
 * A click on the button only emits closeRequested, and closing is left to whoever listens.
 */
#include "auth/account/BindStatusWidget.h"

#include "auth/common/LoadingIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

BindStatusWidget::BindStatusWidget(QWidget* parent)
    : QWidget(parent) {
    mMessage = tr("Operation completed successfully");
    setObjectName(QStringLiteral("BindStatusWidget"));
    resize(400, 200);
    mLayout = new QVBoxLayout(this);
    mLayout->setObjectName(QStringLiteral("verticalLayout"));
    mLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    mLayout->addWidget(lblMessage);
    mLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(100, 0);
    btnClose->setProperty("MainButton", QStringLiteral("1"));
    row->addWidget(btnClose);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mLayout->addLayout(row);
    mLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // The spinner is created hidden and outside the layout. refresh adds it there when the first
    // Loading status arrives, so a page that never loads keeps the plain layout.
    mSpinner = new LoadingIndicator(this);
    mSpinner->setIndicatorSize(30);
    mSpinner->hide();
    btnClose->setText(tr("Close"));
    connect(btnClose, &QPushButton::clicked, this, &BindStatusWidget::onCloseClicked);
    refresh();
}

void BindStatusWidget::setStatus(int status, const QString& message) {
    mStatus = status;
    mMessage = message;
    refresh();
}

void BindStatusWidget::onCloseClicked() {
    emit closeRequested();
}

void BindStatusWidget::refresh() {
    // A style sheet rule that selects on a dynamic property is not evaluated again when the
    // property changes, so the label is unpolished and polished to take up the new look.
    auto restyle = [this](const QString& tips) {
        lblMessage->setProperty("InputErrorTips", tips);
        lblMessage->style()->unpolish(lblMessage);
        lblMessage->style()->polish(lblMessage);
    };
    switch (mStatus) {
    case Loading:
        lblMessage->setText(mMessage);
        lblMessage->setAlignment(Qt::AlignCenter);
        btnClose->hide();
        if (!mSpinnerPlaced) {
            // Index 1 lies between the top spacer at 0 and the label, so the spinner appears above
            // the text. The flag keeps a second Loading from inserting it again; after that, show
            // and hide are enough.
            mLayout->insertWidget(1, mSpinner, 0, Qt::AlignCenter);
            mSpinnerPlaced = true;
        }
        mSpinner->show();
        break;
    case Error:
        lblMessage->setText(mMessage);
        lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        restyle(QStringLiteral("1"));
        btnClose->show();
        mSpinner->hide();
        break;
    case Success:
        lblMessage->setText(mMessage);
        lblMessage->setAlignment(Qt::AlignCenter);
        restyle(QString());
        btnClose->show();
        mSpinner->hide();
        break;
    default:
        break;
    }
}
