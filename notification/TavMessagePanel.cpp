/*
 * Builds a widget tree under the given window and hands its parts back through public pointers, so
 * that each window can add its own buttons and connect the signals. setupPanel() must run before
 * retranslatePanel(), which writes to the labels without checking them. Qt's parent-child tree
 * owns the widgets; the struct deletes nothing.
 */
#include "notification/TavMessagePanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

void TavMessagePanel::setupPanel(QWidget* window) {
    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // Has the style sheet's background drawn for this plain container, since the windows around it
    // are translucent.
    centralwidget->setAttribute(Qt::WA_StyledBackground);
    verticalLayout_2 = new QVBoxLayout(centralwidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    lblIcon = new QLabel(centralwidget);
    lblIcon->setObjectName(QStringLiteral("lblIcon"));
    lblIcon->setScaledContents(true);
    horizontalLayout->addWidget(lblIcon);
    lblTitle = new QLabel(centralwidget);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // The title takes the spare width, which keeps the close button at the right end of the row.
    lblTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lblTitle->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout->addWidget(lblTitle);
    btnCloseIcon = new QPushButton(centralwidget);
    btnCloseIcon->setObjectName(QStringLiteral("btnCloseIcon"));
    btnCloseIcon->setFlat(false);
    horizontalLayout->addWidget(btnCloseIcon);
    verticalLayout_2->addLayout(horizontalLayout);

    lblText = new QLabel(centralwidget);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    lblText->setWordWrap(true);
    verticalLayout_2->addWidget(lblText);

    // Created without a parent: addLayout() below puts it under the panel's layout, which then
    // owns it.
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    verticalLayout_2->addLayout(horizontalLayout_2);
}

void TavMessagePanel::retranslatePanel(const char* context) {
    lblIcon->setText(QString());
    lblTitle->setText(QCoreApplication::translate(context, "Notification title"));
    btnCloseIcon->setText(QCoreApplication::translate(context, "x"));
    lblText->setText(QCoreApplication::translate(context, "Notification text"));
}
