#include "auth/account/VerifyWechatWidget.h"

#include "auth/account/AccountBoxes.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/LoadingIndicator.h"
#include "platform/widget/TavQrCodeWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kStateWaiting = 0;
constexpr int kStateScanned = 1;
constexpr int kStateConfirmed = 2;
constexpr int kStateMismatch = 17;
constexpr int kQrSide = 200;

QSpacerItem* verticalGap() {
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

VerifyWechatWidget::VerifyWechatWidget(QWidget* parent)
    : QWidget(parent)
    , mPollTimer(this)
    , mVerifyFor(QStringLiteral("BindPhoneVeyOld")) {
    setObjectName(QStringLiteral("VerifyWechatWidget"));
    resize(400, 330);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addItem(verticalGap());
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* contentLayout = new QHBoxLayout;
    contentLayout->setObjectName(QStringLiteral("contentLayout"));
    contentWidget = new QWidget(this);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    contentWidget->setMinimumSize(220, 220);
    contentLayout->addWidget(contentWidget);
    layout->addLayout(contentLayout);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblStatus);
    layout->addItem(verticalGap());

    title->setText(tr("Verify with WeChat Account"));
    auto* content = new QVBoxLayout(contentWidget);
    content->setContentsMargins(0, 0, 0, 0);
    content->setAlignment(Qt::AlignCenter);
    auto* scan = new QLabel(tr("Scan the QR code with WeChat"), contentWidget);
    scan->setAlignment(Qt::AlignCenter);
    scan->setWordWrap(true);
    content->addWidget(scan);
    lblStatus->setText(tr("Connecting to server..."));
    lblStatus->hide();
    mPollTimer.setInterval(1000);
    connect(&mPollTimer, &QTimer::timeout, this, &VerifyWechatWidget::checkVerificationResult);
    QTimer::singleShot(100, this, &VerifyWechatWidget::startVerification);
    mPollTimer.setSingleShot(true);
}

void VerifyWechatWidget::setTitle(const QString& text) {
    title->setText(text);
}

void VerifyWechatWidget::clearContent() {
    QLayout* content = contentWidget->layout();
    while (QLayoutItem* item = content->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* widget = child->widget())
                    widget->deleteLater();
                if (QLayout* row = child->layout()) {
                    while (QLayoutItem* cell = row->takeAt(0)) {
                        if (QWidget* widget = cell->widget())
                            widget->deleteLater();
                        delete cell;
                    }
                }
                delete child;
            }
        }
        delete item;
    }
    mScanLabel = nullptr;
}

void VerifyWechatWidget::startVerification() {
    auto* spinner = new LoadingIndicator(contentWidget);
    spinner->setFixedSize(40, 40);
    auto* column = new QVBoxLayout;
    column->addItem(verticalGap());
    column->addWidget(spinner, 0, Qt::AlignCenter);
    column->addItem(verticalGap());
    clearContent();
    static_cast<QVBoxLayout*>(contentWidget->layout())->addLayout(column);
    QPointer<LoadingIndicator> guard(spinner);
    postJson(
        this, QStringLiteral("UserVerifyWxNew"), {{QStringLiteral("verifyFor"), mVerifyFor}},
        [this, guard](const QJsonObject& reply) { onQrReply(reply, guard.data()); },
        [this](const QString& error) { emit verificationFailed(error); });
}

void VerifyWechatWidget::onQrReply(const QJsonObject& reply, LoadingIndicator* spinner) {
    if (spinner)
        spinner->deleteLater();
    auto* content = static_cast<QVBoxLayout*>(contentWidget->layout());
    if (reply.contains(QLatin1String("qrcode")) && reply.contains(QLatin1String("session_id"))) {
        mSessionId = reply.value(QLatin1String("session_id")).toString();
        clearContent();
        auto* column = new QVBoxLayout;
        column->addItem(verticalGap());
        auto* row = new QHBoxLayout;
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* qr = new TavQrCodeWidget(QSize(kQrSide, kQrSide), contentWidget);
        qr->setObjectName(QStringLiteral("qrCode"));
        qr->setQrCode(reply.value(QLatin1String("qrcode")).toString(), TavQrCodeWidget::Ecc(1));
        row->addWidget(qr);
        row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        column->addLayout(row);
        column->addSpacing(20);
        mScanLabel = new QLabel(tr("Scan the QR code with WeChat"), contentWidget);
        mScanLabel->setObjectName(QStringLiteral("lblScanStatus"));
        mScanLabel->setAlignment(Qt::AlignCenter);
        mScanLabel->setWordWrap(true);
        column->addWidget(mScanLabel);
        column->addItem(verticalGap());
        content->addLayout(column);
        mPollTimer.start();
        return;
    }
    clearContent();
    auto* column = new QVBoxLayout;
    column->addItem(verticalGap());
    auto* failed = new QLabel(tr("Failed to get QR code. Please try again."), contentWidget);
    failed->setAlignment(Qt::AlignCenter);
    failed->setWordWrap(true);
    column->addWidget(failed);
    column->addItem(verticalGap());
    content->addLayout(column);
    emit verificationFailed(tr("Failed to get QR code"));
}

void VerifyWechatWidget::checkVerificationResult() {
    if (mSessionId.isEmpty()) {
        mPollTimer.stop();
        return;
    }
    postJson(
        this, QStringLiteral("UserVerifyWxCheck"),
        {{QStringLiteral("sessionID"), mSessionId}, {QStringLiteral("verifyFor"), mVerifyFor}},
        [this](const QJsonObject& reply) { onCheckReply(reply); },
        [this](const QString& error) { emit verificationFailed(error); });
}

void VerifyWechatWidget::onCheckReply(const QJsonObject& reply) {
    if (!reply.contains(QLatin1String("state")))
        return;
    switch (reply.value(QLatin1String("state")).toInt()) {
    case kStateWaiting:
        mPollTimer.start();
        break;
    case kStateScanned:
        if (mScanLabel)
            mScanLabel->setText(tr("Please confirm in WeChat"));
        mPollTimer.start();
        break;
    case kStateConfirmed:
        mPollTimer.stop();
        emit verificationCompleted(mSessionId);
        break;
    case kStateMismatch: {
        mPollTimer.stop();
        QPointer<VerifyWechatWidget> self(this);
        AccountBoxes::showMessage(tr("Verification Failed"),
                                  tr("WeChat account does not match this account"));
        if (self)
            emit verificationFailed(tr("WeChat account does not match"));
        break;
    }
    default:
        break;
    }
}
