#pragma once

#include "auth/TavAuthExport.h"

#include <QWidget>

class QVBoxLayout;

namespace TavAuth {

/// The account area that a host embeds: the sign-in form while nobody is signed in and, when
/// asked for, the account page while a user is. It follows the session and swaps by itself.
class TAVAUTH_EXPORT TavAuthWidget : public QWidget {
    Q_OBJECT
public:
    enum WidgetType {
        /// Always the sign-in form.
        LoginOnly = 0,
        /// The sign-in form while signed out, the account page while signed in.
        LoginOrUserPage = 1,
    };

    TavAuthWidget(WidgetType type, QWidget* parent = nullptr);
    QWidget* currentWidget() const { return mainWidget; }

private:
    void initUI();
    void refreshUI();
    void setMainWidget(QWidget* widget, bool centred);

    QWidget* mainWidget = nullptr;
    WidgetType widgetType;
    QVBoxLayout* layout = nullptr;
};

} // namespace TavAuth
