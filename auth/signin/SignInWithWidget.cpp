/*
 * Carries out one social sign-in, from opening a session with the service to reporting the login.
 * The constructor prepares the verifier and challenge and calls createSession; its reply fills
 * mSessionId and mLoginUrl, and showLogin then presents the address and starts mPollTimer. From
 * there checkSession and the timer take turns until the service reports a final state or something
 * fails. What the user sees in the middle is a single view, built by a make function and swapped
 * in by setCenterView. Failures end in the error view, whose button goes back to createSession.
 */
#include "auth/signin/SignInWithWidget.h"

#include "ui_SignInWithWidget.h"

#include "auth/common/AuthFormText.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/AuthSession.h"
#include "auth/common/AvatarImage.h"
#include "auth/common/LoadingIndicator.h"
#include "auth/common/SocialLoginVerifier.h"
#include "notification/TavToastsMessage.h"
#include "platform/icon/TavIconLabel.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"
#include "platform/widget/TavQrCodeWidget.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

namespace {
/// "state" values of a social-session check.
enum CheckState { StateWaiting = 0, StateConfirming = 1, StateSignedIn = 2 };
constexpr int kPollMs = 1000;
constexpr uint kErrorGlyph = 0xE70D;
constexpr uint kRetryGlyph = 0xE66B;
const char kWechatLogo[] = ":/TavAuthOS/icon/wechat.webp";
// The two link names are not addresses but tokens, compared by the linkActivated handler in the
// constructor; rename them in both places. Places %1 to %5 are filled in order by showBrowserTips.
const char kTipsTemplate[] =
    "<html><head/><body><p align=\"center\"><span style=\" font-size:14pt; "
    "font-weight:600;\">%1</span></p><p "
    "align=\"center\">%2<a href=\"OpenManally\"><span style=\" text-decoration: underline; "
    "color:#3388ff;\">%3</span></a>%4<a href=\"CopyUrl\"><span style=\" text-decoration: underline; "
    "color:#3388ff;\">%5</span></a></p></body></html>";
/// A button whose face is a layout of labels: it asks for the room of its layout.
class LayoutButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton works out its size from its own text and icon and takes no account of a layout
    // inside it. The retry button has neither, so without this override it would be too small for
    // its labels. With no layout set, the usual hint applies.
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};
} // namespace

SignInWithWidget::SignInWithWidget(const QString& type, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::SignInWithWidget)
    , mType(type) {
    ui->setupUi(this);
    if (mType == QLatin1String("Google"))
        ui->title->setText(tr("Sign in with Google"));
    else if (mType == QLatin1String("Apple"))
        ui->title->setText(tr("Sign in with Apple"));
    else if (mType == QLatin1String("Wechat"))
        ui->title->setText(tr("Sign in with WeChat"));
    setUpLinkLabel(ui->lblBackSignIn);
    ui->lblBackSignIn->setText(QStringLiteral("<a href=\"http://backSignIn\"><span style=\"color: #3388ff; "
                                              "text-decoration: none;\">%1</span></a>")
                                   .arg(tr("Back to Sign In").toHtmlEscaped()));
    connect(ui->lblBackSignIn, &QLabel::linkActivated, this, &SignInWithWidget::sigBackSignIn);
    setUpAgreementLabel(ui->lblAgree);
    ui->lblAgree->setText(
        agreementHtml({tr("Please read the "), tr("Terms of Service"), tr(" and "), tr("Privacy Policy"),
                       tr(" carefully. By continuing, you are indicating your agreement.")},
                      currentTermsUrl(), currentPrivacyUrl()));
    setUpLinkLabel(ui->lblSignInWithTips);
    ui->lblSignInWithTips->setWordWrap(true);

    // The order in the pair matters: the first part is the verifier, sent with each check, and the
    // second is the challenge, sent when the session is created.
    const QPair<QString, QString> pair = createSocialLoginVerifier();
    mVerifier = pair.first;
    mChallenge = pair.second;

    mPollTimer.setInterval(kPollMs);
    // Single shot, so the next check is due one interval after a reply and not after the last
    // request. If a reply takes 300 ms, the requests are about 1300 ms apart, and a slow network
    // cannot pile them up.
    mPollTimer.setSingleShot(true);
    connect(&mPollTimer, &QTimer::timeout, this, &SignInWithWidget::checkSession);
    connect(ui->lblSignInWithTips, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String("OpenManally")) {
            openLoginUrl();
        } else if (link == QLatin1String("CopyUrl")) {
            QGuiApplication::clipboard()->setText(mLoginUrl, QClipboard::Clipboard);
            TavToastsMessage::Params params;
            params.type = 0;
            params.text = tr("URL has been copied");
            params.durationMs = 2000;
            params.showClose = false;
            params.spareFlag = true;
            TavToastsMessage::showMessage(params, parentWidget());
        }
    });
    // Comes last because it uses mType and mChallenge, and its reply starts the timer configured
    // above.
    createSession();
}

SignInWithWidget::~SignInWithWidget() {
    delete ui;
}

// Replaces the middle of the page and takes charge of the new view. It also clears mQrCodeView, so
// a caller that shows a QR code must set that pointer after this call, not before.
void SignInWithWidget::setCenterView(QWidget* view) {
    if (mCenterView) {
        // The old view remains a child of the page until the event loop deletes it, so it is
        // hidden and taken out of the layout at once.
        mCenterView->hide();
        ui->centerWidLayout->removeWidget(mCenterView);
        // Must not be a plain delete: on a retry this runs inside the clicked signal of a button
        // that lives in the old view, and the button would be destroyed while it is still
        // emitting.
        mCenterView->deleteLater();
    }
    mCenterView = view;
    mQrCodeView = nullptr;
    ui->centerWidLayout->insertWidget(1, view, 0, Qt::AlignCenter);
}

// Like the other make functions, this returns a child of the page that is not in its layout yet;
// the caller passes it to setCenterView, which also disposes of it later.
QWidget* SignInWithWidget::makeConnectingView() {
    const double ratio = getPixelRatio(this);
    // The fraction is cut off: a ratio of 1.5 gives 315, and 1.25 gives 262 from 262.5.
    const int side = int(210 * ratio);
    auto* view = new QWidget(this);
    view->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* spinner = new LoadingIndicator(view);
    spinner->setIndicatorSize(int(32 * ratio));
    // Black on the light card; on the dark card black would vanish, so the theme's text colour.
    spinner->setColor(TavStyleTheme::instance()->mThemeType == TavStyleTheme::Dark
                          ? TavStyleTheme::instance()->getColor(QStringLiteral("ColorFg0"))
                          : QColor(Qt::black));
    spinner->setLineWidth(int(2 * ratio));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addSpacing(int(16 * ratio));
    auto* text = new QLabel(tr("Connecting to server"), view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    return view;
}

// Encodes mLoginUrl as it is at this moment, so createSession must have stored the address first.
QWidget* SignInWithWidget::makeQrCodeView() {
    const int side = qRound(210 * getPixelRatio(this));
    auto* code = new TavQrCodeWidget(QSize(side, side), this);
    code->setLogo(QPixmap(QString::fromLatin1(kWechatLogo)));
    code->setObjectName(QStringLiteral("qrCode"));
    code->setQrCode(mLoginUrl, TavQrCodeWidget::High);
    return code;
}

QWidget* SignInWithWidget::makeConfirmView() {
    const double ratio = getPixelRatio(this);
    const int side = int(210 * ratio);
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("confirmContainer"));
    view->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* logo = new QLabel(view);
    const int logoSide = int(60 * ratio);
    logo->setPixmap(QPixmap(QString::fromLatin1(kWechatLogo))
                        .scaled(logoSide, logoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addSpacing(int(16 * ratio));
    auto* text = new QLabel(tr("Please confirm on WeChat"), view);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    return view;
}

QWidget* SignInWithWidget::makeErrorView(const QString& message) {
    const double ratio = getPixelRatio(this);
    const int side = int(210 * ratio);
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("errorContainer"));
    view->setFixedSize(side, side);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    auto* icon = new TavIconLabel(view);
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setIconChar(QChar(kErrorGlyph));
    icon->setIconSize(int(48 * ratio));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto* text = new QLabel(view);
    text->setObjectName(QStringLiteral("errorText"));
    // The text may come from the service or the network: never markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(message);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* retry = new LayoutButton(view);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setProperty("MainButton", QStringLiteral("1"));
    retry->setCursor(Qt::PointingHandCursor);
    auto* buttonLayout = new QVBoxLayout(retry);
    // LayoutButton takes its size from this layout, so these margins are the padding around the
    // icon and text: 24 and 12 pixels at a ratio of 1.5.
    buttonLayout->setContentsMargins(int(16 * ratio), int(8 * ratio), int(16 * ratio), int(8 * ratio));
    auto* inner = new QWidget(retry);
    // Lets clicks on the icon and the text fall through to the button. Without it the widgets on
    // top would be hit in its place.
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(6 * ratio));
    row->addStretch();
    auto* retryIcon = new QLabel(QString(QChar(kRetryGlyph)), inner);
    retryIcon->setObjectName(QStringLiteral("retryIcon"));
    row->addWidget(retryIcon);
    auto* retryText = new QLabel(tr("Retry"), inner);
    retryText->setObjectName(QStringLiteral("retryText"));
    row->addWidget(retryText);
    row->addStretch();
    buttonLayout->addWidget(inner);
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch();
    connect(retry, &QPushButton::clicked, this, &SignInWithWidget::createSession);
    return view;
}

// Follows a sigSignInSuccess, after which checkSession has not restarted the timer, so no later
// reply replaces this error view.
void SignInWithWidget::loginRefused() {
    showErrorView(tr("Login failed. Please try again."));
}

void SignInWithWidget::showErrorView(const QString& text) {
    setCenterView(makeErrorView(text));
}

void SignInWithWidget::createSession() {
    // Both lines undo what the confirm step of an earlier attempt left behind: the flag would keep
    // the confirm view from appearing again, and the tips would stay hidden.
    mConfirming = false;
    ui->lblSignInWithTips->show();
    setCenterView(makeConnectingView());
    postJson(
        this, QStringLiteral("LoginCreateSocialSession"),
        {{"type", mType}, {"challengeCode", mChallenge}, {"verifyUse", mType}},
        [this](const QJsonObject& reply) {
            if (!reply.contains(QLatin1String("sid"))) {
                showErrorView(tr("Failed to get session id"));
                return;
            }
            mSessionId = reply.value(QLatin1String("sid")).toString();
            const QUrl url(reply.value(QLatin1String("url")).toString());
            // Only a web address may leave the program: anything else could open a file or start a program.
            if (!reply.contains(QLatin1String("url")) || !isWebUrl(url)) {
                showErrorView(tr("Failed to get login url"));
                return;
            }
            // Stored only after the check above, so the QR code, the clipboard and the browser all
            // get an address that has passed it.
            mLoginUrl = reply.value(QLatin1String("url")).toString();
            if (reply.contains(QLatin1String("type")))
                mIsQrCode = reply.value(QLatin1String("type")).toString() == QLatin1String("qrcode");
            showLogin();
        },
        [this](const QString& error) { showErrorView(error); });
}

void SignInWithWidget::openLoginUrl() {
    const QUrl url(mLoginUrl);
    if (isWebUrl(url))
        QDesktopServices::openUrl(url);
}

void SignInWithWidget::showBrowserTips(const QString& headline) {
    // One arg call fills all five places in a single pass, so a "%2" that happens to be in a
    // translated text is not taken for a place. Chained calls would replace it.
    ui->lblSignInWithTips->setText(
        QString::fromLatin1(kTipsTemplate)
            .arg(headline.toHtmlEscaped(),
                 tr("If your browser does not open the login page, ").toHtmlEscaped(),
                 tr("open it manually").toHtmlEscaped(), tr(" or ").toHtmlEscaped(),
                 tr("copy the URL").toHtmlEscaped()));
}

void SignInWithWidget::showLogin() {
    if (mIsQrCode) {
        QWidget* view = makeQrCodeView();
        setCenterView(view);
        // Set after setCenterView, which resets it to null. checkSession compares it with
        // mCenterView to learn whether the QR code is what the user is looking at.
        mQrCodeView = view;
        ui->lblSignInWithTips->setText(tr("Scanning QR code with WeChat").toHtmlEscaped());
    } else {
        // The browser way leaves the connecting view in the middle and changes only the tips below
        // it.
        openLoginUrl();
        showBrowserTips(tr("Sign in from your browser to continue"));
    }
    mPollTimer.start();
}

// Makes one check. Only the waiting and confirming states start the timer again; a final state, an
// unusable reply or a single failed request ends the polling, and the user goes on with the retry
// button.
void SignInWithWidget::checkSession() {
    postJson(
        this, QStringLiteral("LoginCheckSocialSession"),
        {{"sid", mSessionId}, {"verify", mVerifier}, {"osinfo", currentOsInfo()}},
        [this](const QJsonObject& reply) {
            // A missing state has to be caught here, because toInt() would turn it into 0, which
            // is StateWaiting, and the page would go on polling.
            if (!reply.contains(QLatin1String("state"))) {
                showErrorView(tr("Failed to verify"));
                return;
            }
            switch (reply.value(QLatin1String("state")).toInt()) {
            case StateWaiting:
                mPollTimer.start();
                return;
            case StateConfirming:
                if (mType != QLatin1String("Wechat")) {
                    showBrowserTips(tr("Please confirm on %1").arg(mType));
                } else if (!mConfirming && mCenterView && mCenterView == mQrCodeView) {
                    mConfirming = true;
                    QWidget* view = makeConfirmView();
                    ui->lblSignInWithTips->hide();
                    setCenterView(view);
                }
                mPollTimer.start();
                return;
            case StateSignedIn:
                // A sign-in without its login info is no sign-in.
                if (!reply.value(QLatin1String("loginInfo")).isObject()) {
                    showErrorView(tr("Failed to verify"));
                    return;
                }
                emit sigSignInSuccess(reply.value(QLatin1String("loginInfo")).toObject());
                return;
            // States outside the enum, such as 3, end the attempt and do not keep the user
            // waiting.
            default:
                showErrorView(tr("Failed to verify"));
                return;
            }
        },
        [this](const QString& error) { showErrorView(error); });
}
