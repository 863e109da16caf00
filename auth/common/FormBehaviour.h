#pragma once

#include <QList>

class QAbstractButton;
class QLineEdit;
class QWidget;

/// Enter in any of the fields presses the button, when the button is enabled and shown.
void submitOnEnter(const QList<QLineEdit*>& fields, QAbstractButton* button);

/// Tab moves through the widgets in this order.
void setTabChain(const QList<QWidget*>& widgets);
