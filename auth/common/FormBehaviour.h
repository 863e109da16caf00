#pragma once

#include "auth/TavAuthExport.h"

#include <QList>

class QAbstractButton;
class QLineEdit;
class QWidget;

/// Enter in any of the fields presses the button, when the button is enabled and shown.
TAVAUTH_EXPORT void submitOnEnter(const QList<QLineEdit*>& fields, QAbstractButton* button);

/// Tab moves through the widgets in this order.
TAVAUTH_EXPORT void setTabChain(const QList<QWidget*>& widgets);
