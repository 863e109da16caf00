/*
 * Shows one page at a time in a layout without margins and exchanges it when Application signals a
 * login, a logout or an expired login. refreshUI() chooses the page from the current login state,
 * and setMainWidget() carries out the exchange.
 */
#include "auth/TavAuthWidget.h"

#include "auth/account/UserPageWidgetGlobal.h"
#include "auth/session/Application.h"
#include "auth/signin/LoginWidget.h"

#include <QVBoxLayout>
#include <QVariant>

namespace TavAuth {

TavAuthWidget::TavAuthWidget(WidgetType type, QWidget* parent)
    : QWidget(parent)
    , widgetType(type) {
    // The layout has to exist before refreshUI() puts the first page into it.
    initUI();
    refreshUI();
    Application* app = Application::instance();
    connect(app, &Application::sigUserLogout, this, &TavAuthWidget::refreshUI);
    connect(app, &Application::sigLoginInfoExpired, this, &TavAuthWidget::refreshUI);
    connect(app, &Application::sigUserLogined, this, &TavAuthWidget::refreshUI);
    if (app->isLogined())
        app->fetchUserInfo(false);
}

void TavAuthWidget::initUI() {
    layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TavAuthWidget::refreshUI() {
    const bool signedIn = Application::instance()->isLogined();
    if (!signedIn || widgetType == LoginOnly) {
        // The cast gives null both for no page and for the other kind, so a repeated signal keeps
        // the form already on screen.
        if (!qobject_cast<LoginWidget*>(mainWidget))
            setMainWidget(new LoginWidget(this), true);
        return;
    }
    if (!qobject_cast<UserPageWidgetGlobal*>(mainWidget))
        setMainWidget(new UserPageWidgetGlobal(this), false);
}

void TavAuthWidget::setMainWidget(QWidget* widget, bool centred) {
    if (mainWidget) {
        layout->removeWidget(mainWidget);
        // The page may be replaced while one of its dialogs runs: hidden at once, deleted later,
        // and its heap dialogs and boxes go with it.
        mainWidget->hide();
        mainWidget->deleteLater();
    }
    // A centred form keeps its own size; with an empty alignment the account page fills the area.
    layout->addWidget(widget, 0, centred ? Qt::AlignCenter : Qt::Alignment());
    mainWidget = widget;
}

} // namespace TavAuth
