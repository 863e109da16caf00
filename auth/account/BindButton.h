#pragma once

#include <QPushButton>

class QMenu;

namespace TavAuth {

/// The button of a binding row of the account page: the bound value, or "Bind ..." when nothing
/// is bound. A release opens the matching dialog, at once when nothing is bound, else through a
/// one-action menu. After an accepted dialog it asks the session for a fresh profile.
class BindButton : public QPushButton {
    Q_OBJECT
public:
    enum Kind { Phone = 0, Email = 1, Wechat = 2 };

    explicit BindButton(QWidget* parent = nullptr);

    void setBindInfo(int kind, const QString& value);

    /// The dialog for a kind, value and rule, as a class name; empty for none.
    static QString dialogFor(int kind, const QString& value, bool requirePhoneBinding);
    /// Whether the rule that a phone comes first lets this kind go on.
    static bool phoneFirstPasses(int kind, bool requirePhoneBinding, const QString& phone);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// The menu at `globalPos` when a value is bound, else the dialog.
    void openAt(const QPoint& globalPos);
    void openDialog();

    QMenu* mMenu = nullptr;
    QString mValue;
    int mKind = Phone;
    /// A release has asked for the menu or a dialog, which is not closed yet.
    bool mOpening = false;
};

} // namespace TavAuth
