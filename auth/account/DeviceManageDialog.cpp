#include "auth/account/DeviceManageDialog.h"

#include "auth/account/AccountBoxes.h"
#include "auth/common/AuthRequest.h"
#include "auth/common/LoadingIndicator.h"
#include "auth/session/Application.h"
#include "auth/session/JsonMilliseconds.h"
#include "auth/session/Token.h"
#include "network/TavNetwork.h"
#include "network/TavNetworkReply.h"
#include "platform/style/TavStyle.h"
#include "platform/style/TavStyleTheme.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

namespace {

constexpr int kListTimeoutMs = 30000;
constexpr int kWindows11FirstBuild = 22000;
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
constexpr qint64 kMonth = 2592000;
constexpr qint64 kYear = 31536000;

} // namespace

bool LoginSessionInfo::isActive() const {
    return updateAt.isValid() && updateAt > QDateTime::currentDateTime().addDays(-1);
}

LoginSessionInfo parseLoginSession(const QJsonObject& object) {
    LoginSessionInfo info;
    if (object.value(QLatin1String("session_id")).isString())
        info.sessionId = object.value(QLatin1String("session_id")).toString();
    const QJsonValue update = object.value(QLatin1String("updateAt"));
    if (update.isDouble()) {
        // A number past what a time holds leaves the time unknown.
        if (const std::optional<qint64> ms = TavAuth::millisecondsFromJson(update))
            info.updateAt = QDateTime::fromMSecsSinceEpoch(*ms);
    } else if (update.isString()) {
        info.updateAt = QDateTime::fromString(update.toString(), Qt::ISODateWithMs);
        if (!info.updateAt.isValid())
            info.updateAt = QDateTime::fromString(update.toString(), Qt::ISODate);
    }
    if (object.value(QLatin1String("isCurrent")).isBool())
        info.isCurrent = object.value(QLatin1String("isCurrent")).toBool();
    const QJsonValue os = object.value(QLatin1String("osinfo"));
    if (os.isObject()) {
        const QJsonObject o = os.toObject();
        if (o.value(QLatin1String("os_type")).isString())
            info.osType = o.value(QLatin1String("os_type")).toString();
        if (o.value(QLatin1String("os_ver_major")).isDouble())
            info.osMajor = o.value(QLatin1String("os_ver_major")).toInt();
        if (o.value(QLatin1String("os_ver_minor")).isDouble())
            info.osMinor = o.value(QLatin1String("os_ver_minor")).toInt();
        if (o.value(QLatin1String("os_ver_patch")).isDouble())
            info.osPatch = o.value(QLatin1String("os_ver_patch")).toInt();
        if (o.value(QLatin1String("host_name")).isString())
            info.hostName = o.value(QLatin1String("host_name")).toString();
    }
    return info;
}

void sortLoginSessions(QList<LoginSessionInfo>& sessions) {
    std::sort(sessions.begin(), sessions.end(), [](const LoginSessionInfo& a, const LoginSessionInfo& b) {
        if (a.isCurrent != b.isCurrent)
            return !a.isCurrent;
        return a.updateAt < b.updateAt;
    });
}

QString osDisplayText(const LoginSessionInfo& session) {
    if (session.osType == QLatin1String("windows")) {
        if (session.osMajor == 10 && session.osPatch >= kWindows11FirstBuild)
            return QStringLiteral("Windows 11");
        return QStringLiteral("Windows %1").arg(session.osMajor);
    }
    if (session.osType == QLatin1String("macos"))
        return QStringLiteral("MacOS %1.%2").arg(session.osMajor).arg(session.osMinor);
    if (session.osType == QLatin1String("linux"))
        return QStringLiteral("Linux");
    return DeviceItem::tr("Unknown");
}

QString relativeTimeText(const QDateTime& then, const QDateTime& now) {
    const qint64 s = then.isValid() ? then.secsTo(now) : 0;
    if (s < kMinute)
        return DeviceItem::tr("Just now");
    if (s < kHour)
        return DeviceItem::tr("%1 minutes ago").arg(s / kMinute);
    if (s < kDay)
        return DeviceItem::tr("%1 hours ago").arg(s / kHour);
    if (s < kMonth)
        return DeviceItem::tr("%1 days ago").arg(s / kDay);
    if (s < kYear)
        return DeviceItem::tr("%1 months ago").arg(s / kMonth);
    return DeviceItem::tr("%1 years ago").arg(s / kYear);
}

// ---- DeviceItem ----

DeviceItem::DeviceItem(const LoginSessionInfo& session, QWidget* parent)
    : QFrame(parent)
    , mSessionId(session.sessionId) {
    setObjectName(QStringLiteral("DeviceItem"));
    resize(805, 57);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    int left = 0, top = 0, right = 0, bottom = 0;
    row->getContentsMargins(&left, &top, &right, &bottom);
    row->setContentsMargins(left, 0, right, bottom);
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    // Host names come from other machines: plain text, one line, elided by nothing but the row.
    auto* lblName = new QLabel(QStringLiteral("%1(%2)").arg(session.hostName, osDisplayText(session)), this);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setTextFormat(Qt::PlainText);
    lblName->setWordWrap(true);
    column->addWidget(lblName);
    auto* tags = new QHBoxLayout;
    tags->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* tagCurrent = new QLabel(tr("Current device"), this);
    tagCurrent->setObjectName(QStringLiteral("tagCurrent"));
    auto* tagActive = new QLabel(tr("Active device"), this);
    tagActive->setObjectName(QStringLiteral("tagActive"));
    auto* lblActiveTime = new QLabel(this);
    lblActiveTime->setObjectName(QStringLiteral("lblActiveTime"));
    tags->addWidget(tagCurrent);
    tags->addWidget(tagActive);
    tags->addWidget(lblActiveTime);
    tags->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(tags);
    row->addLayout(column, 1);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnDelete = new QPushButton(tr("Sign out"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setProperty("DangerButton", QStringLiteral("1"));
    row->addWidget(btnDelete);

    if (session.isCurrent) {
        tagActive->hide();
        lblActiveTime->hide();
        btnDelete->hide();
    } else {
        tagCurrent->hide();
        tagActive->setVisible(session.isActive());
    }
    lblActiveTime->setText(relativeTimeText(session.updateAt, QDateTime::currentDateTime()));
    connect(btnDelete, &QPushButton::clicked, this, &DeviceItem::signOut);
}

void DeviceItem::signOut() {
    btnDelete->setEnabled(false);
    btnDelete->setText(tr("Logging out..."));
    postJson(
        this, QStringLiteral("LogoutLoginSession"), {{QStringLiteral("sid"), mSessionId}},
        [this](const QJsonObject& reply) {
            if (reply.value(QLatin1String("result")).toString() == QLatin1String("ok")) {
                emit deviceDeleted();
                return;
            }
            btnDelete->setEnabled(true);
            btnDelete->setText(tr("Sign Out"));
            AccountBoxes::showWarning(this, tr("Error"), tr("Failed to sign out device"));
        },
        [this](const QString& message) {
            btnDelete->setEnabled(true);
            btnDelete->setText(tr("Sign Out"));
            AccountBoxes::showWarning(this, tr("Error"), tr("Failed to sign out device: %1").arg(message));
        });
}

// ---- DeviceManageDialog ----

DeviceManageDialog* DeviceManageDialog::sOpen = nullptr;

DeviceManageDialog::DeviceManageDialog(QWidget* parent)
    : QDialog(parent) {
    AppleStyleParams params;
    params.files = QStringList{QStringLiteral(":/TavAuthOS/qss/DeviceManageDialog.qss")};
    TavStyleTheme::instance()->appleStyleTo(this, params);
    const double ratio = getPixelRatio(static_cast<QWidget*>(this));
    setMinimumSize(int(400 * ratio), int(500 * ratio));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    mLayout = new QVBoxLayout(this);
    setWindowTitle(tr("Device Manage"));
    setObjectName(QStringLiteral("DeviceManageDialog"));
    mSpinner = new LoadingIndicator(this);
    mSpinner->setIndicatorSize(40);
    mLayout->addWidget(mSpinner, 0, Qt::AlignHCenter);
    // A long list scrolls, so that "Close" stays on the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("deviceList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("deviceRows"));
    mRows = new QVBoxLayout(rows);
    mRows->setContentsMargins(0, 0, 0, 0);
    mRows->addStretch();
    scroll->setWidget(rows);
    mLayout->addWidget(scroll, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumWidth(100);
    closeRow->addWidget(closeButton);
    closeRow->addStretch();
    mLayout->addLayout(closeRow);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    TavNetwork::GetParams get;
    get.url = QStringLiteral("GetLoginSessionList");
    get.timeoutMs = kListTimeoutMs;
    if (TavNetworkReply* reply = TavNetwork::instance()->get(get, this)) {
        connect(reply, &TavNetworkReply::replyFinished, this, &DeviceManageDialog::onLoaded);
        connect(reply, &TavNetworkReply::replyError, this, &DeviceManageDialog::onLoadFailed);
    }
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    if (sOpen)
        sOpen->close();
    sOpen = this;
}

DeviceManageDialog::~DeviceManageDialog() {
    if (sOpen == this)
        sOpen = nullptr;
}

void DeviceManageDialog::onLoaded(const QByteArray& body) {
    mSpinner->hide();
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    // A reply without the list (a proxy's page, a service in trouble) is a failure, not a list of none.
    if (!reply.value(QLatin1String("sessions")).isArray()) {
        onLoadFailed(tr("The reply holds no device list"));
        return;
    }
    QList<LoginSessionInfo> sessions;
    for (const QJsonValue& element : reply.value(QLatin1String("sessions")).toArray())
        sessions << parseLoginSession(element.toObject());
    sortLoginSessions(sessions);
    for (const LoginSessionInfo& session : sessions) {
        auto* item = new DeviceItem(session, this);
        mRows->insertWidget(mRows->count() - 1, item);
        connect(item, &DeviceItem::deviceDeleted, this, [this, item] {
            mRows->removeWidget(item);
            item->deleteLater();
        });
    }
}

void DeviceManageDialog::onLoadFailed(const QString& message) {
    mSpinner->hide();
    auto* label = new QLabel(tr("Failed to load device list: %1").arg(message), this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #ff0000;"));
    label->setAlignment(Qt::AlignCenter);
    mLayout->insertWidget(0, label);
}
