#include "auth/common/FormBehaviour.h"

#include <QAbstractButton>
#include <QLineEdit>

void submitOnEnter(const QList<QLineEdit*>& fields, QAbstractButton* button) {
    for (QLineEdit* field : fields) {
        QObject::connect(field, &QLineEdit::returnPressed, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
}

void setTabChain(const QList<QWidget*>& widgets) {
    for (int i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}
