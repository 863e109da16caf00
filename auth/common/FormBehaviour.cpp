#include "auth/common/FormBehaviour.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace {
/// Set on a form whose layouts were scaled, so that a form that embeds it leaves them alone.
const char kScaledProperty[] = "tavLayoutsScaled";

bool insideScaledForm(const QLayout* layout, const QWidget* form) {
    for (const QWidget* w = layout->parentWidget(); w && w != form; w = w->parentWidget()) {
        if (w->property(kScaledProperty).toBool())
            return true;
    }
    return false;
}
} // namespace

void scaleFormLayouts(QWidget* form, double pixelRatio) {
    const auto scale = [pixelRatio](int value) { return int(value * pixelRatio); };
    const QList<QLayout*> layouts = form->findChildren<QLayout*>();
    form->setProperty(kScaledProperty, true);
    if (qFuzzyCompare(pixelRatio, 1.0))
        return;
    for (QLayout* layout : layouts) {
        if (insideScaledForm(layout, form))
            continue;
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(scale(m.left()), scale(m.top()), scale(m.right()), scale(m.bottom()));
        if (layout->spacing() > 0)
            layout->setSpacing(scale(layout->spacing()));
    }
}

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
