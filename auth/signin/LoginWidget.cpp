#include "auth/signin/LoginWidget.h"

#include "ui_LoginWidget.h"

#include "auth/common/AuthFormText.h"
#include "auth/session/Application.h"
#include "auth/signin/CreateAccountWidget.h"
#include "auth/signin/ResetPasswordWidget.h"
#include "auth/signin/SignInWidget.h"
#include "auth/signin/SignInWithWidget.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/utils/TavMetaDataClass.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QtDebug>

#include <functional>

namespace {
constexpr int kDesignWidth = 400;
const char kSheet[] = ":/TavAuthOS/qss/LoginWidget.qss";

/// Every login that the page reports goes to the session. Taken, `taken` runs (the switcher shows
/// a fresh sign-in page); refused, the page stays and says so.
template <typename Page>
void handOverLogins(LoginWidget* switcher, Page* page, void (Page::*reported)(const QJsonObject&),
                    const std::function<void()>& taken) {
    QObject::connect(page, reported, switcher, [switcher, page, taken](const QJsonObject& loginInfo) {
        QPointer<LoginWidget> alive(switcher);
        QPointer<Page> reporter(page);
        const bool accepted = TavAuth::Application::instance()->onReceiveLoginInfo(loginInfo);
        // The session's signals close the dialog, may replace the switcher, and run the host's
        // slots, which may run an event loop in which either is deleted.
        if (!alive)
            return;
        if (accepted) {
            taken();
            return;
        }
        qWarning() << "The service's login info lacks its token or profile; nobody is signed in";
        if (reporter)
            reporter->loginRefused();
    });
}
} // namespace

LoginWidget::LoginWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LoginWidget) {
    setAttribute(Qt::WA_StyledBackground);
    updateQSS();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LoginWidget"));
    ui->setupUi(this);
    setUpLinkLabel(ui->lblRegion);
    setLoginState(StateSignIn);
    updateRegionLabel();
    connect(ui->lblRegion, &QLabel::linkActivated, this, [this] {
        TavMetaDataClass* meta = TavMetaDataClass::instance();
        meta->setRegion(meta->region() == RegionChinaMainland ? RegionGlobal : RegionChinaMainland);
        updateRegionLabel();
        setLoginState(StateSignIn);
    });
}

LoginWidget::~LoginWidget() {
    delete ui;
}

void LoginWidget::updateQSS() {
    setFixedWidth(int(getPixelRatio(window()) * kDesignWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    AppleStyleParams params;
    params.files = QStringList{QString::fromLatin1(kSheet)};
    TavStyleTheme::instance()->appleStyleTo(this, params);
}

void LoginWidget::updateRegionLabel() {
    const QString text = TavMetaDataClass::instance()->region() != RegionChinaMainland
                             ? tr("Switch to China Mainland Account")
                             : tr("Switch to Global Account");
    ui->lblRegion->setText(QStringLiteral("<p><a href=\"switchRegion\"><span style=\"color: #3388ff; "
                                          "text-decoration: none;\">%1</span></a></p>")
                               .arg(text.toHtmlEscaped()));
}

void LoginWidget::setLoginState(LoginState state) {
    mLoginState = state;
    switch (state) {
    case StateSignIn: {
        auto* page = new SignInWidget(this);
        setMainWidget(page);
        connect(page, &SignInWidget::sigForgotPassword, this, [this] { setLoginState(StateResetPassword); });
        connect(page, &SignInWidget::sigCreateAccount, this, [this] { setLoginState(StateCreateAccount); });
        connect(page, &SignInWidget::sigSignInWith, this, [this](const QString& type) {
            mSignInWithType = type;
            setLoginState(StateSignInWith);
        });
        handOverLogins(this, page, &SignInWidget::sigSignInSuccess, [this] { setLoginState(StateSignIn); });
        break;
    }
    case StateCreateAccount: {
        auto* page = new CreateAccountWidget(this);
        setMainWidget(page);
        connect(page, &CreateAccountWidget::sigBackToSignIn, this, [this] { setLoginState(StateSignIn); });
        handOverLogins(this, page, &CreateAccountWidget::sigCreateAccountSuccess,
                       [this] { setLoginState(StateSignIn); });
        break;
    }
    case StateSignInWith: {
        auto* page = new SignInWithWidget(mSignInWithType, this);
        setMainWidget(page);
        connect(page, &SignInWithWidget::sigBackSignIn, this, [this] { setLoginState(StateSignIn); });
        handOverLogins(this, page, &SignInWithWidget::sigSignInSuccess,
                       [this] { setLoginState(StateSignIn); });
        break;
    }
    case StateResetPassword: {
        auto* page = new ResetPasswordWidget(this);
        setMainWidget(page);
        connect(page, &ResetPasswordWidget::sigBackToSignIn, this, [this] { setLoginState(StateSignIn); });
        connect(page, &ResetPasswordWidget::sigResetPasswordSuccess, this,
                [this] { setLoginState(StateSignIn); });
        break;
    }
    }
}

void LoginWidget::setMainWidget(QWidget* widget) {
    if (mMainWidget) {
        ui->verticalLayout->removeWidget(mMainWidget);
        // Hidden at once: a page replaced from its own signal lives on until the handler returns.
        mMainWidget->hide();
        mMainWidget->deleteLater();
    }
    mMainWidget = widget;
    ui->verticalLayout->insertWidget(0, widget);
    // Typing starts in the page's first field, not on whatever button kept the focus.
    if (QLineEdit* first = widget->findChild<QLineEdit*>())
        first->setFocus(Qt::OtherFocusReason);
}
