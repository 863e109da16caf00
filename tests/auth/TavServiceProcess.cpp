/*
 * Runs the service as a child process and learns what it does from its standard output. Complete
 * lines gather in mLines, where start looks for the address, waitForCode for a code and
 * requestCount for requests. start empties the list, so results belong to the current run.
 */
#include "tests/auth/TavServiceProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {
constexpr int kStartMs = 10000;
constexpr int kCodeMs = 10000;
} // namespace

TavServiceProcess::~TavServiceProcess() {
    stop();
}

bool TavServiceProcess::start(const QStringList& options) {
    stop();
    mLines.clear();
    mPartial.clear();
    mUrl.clear();
    connect(
        &mProcess, &QProcess::readyReadStandardOutput, this,
        [this] {
            mPartial += mProcess.readAllStandardOutput();
            int end;
            // A read may end in the middle of a line; the rest stays in mPartial until its line
            // break arrives.
            while ((end = mPartial.indexOf('\n')) >= 0) {
                mLines.append(QString::fromUtf8(mPartial.left(end)));
                mPartial.remove(0, end + 1);
            }
        },
        Qt::UniqueConnection);
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 conventionally asks for any free port, so the real address has to come from the
    // printed line.
    mProcess.start(
        QStringLiteral(TAVRO_SERVICE_PATH),
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--until-stdin-closes")} +
            options);
    QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && mProcess.state() != QProcess::NotRunning) {
        for (const QString& line : qAsConst(mLines)) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("listening on (http://\\S+)")).match(line);
            if (match.hasMatch()) {
                mUrl = match.captured(1);
                return true;
            }
        }
        // Waiting lets the handler above add lines; the short limit brings the loop back to check
        // the deadline and whether the process has ended.
        mProcess.waitForReadyRead(100);
    }
    return false;
}

void TavServiceProcess::stop() {
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        // kill does not wait for the process to end, and start needs it gone before launching
        // another.
        mProcess.waitForFinished(5000);
    }
}

QString TavServiceProcess::waitForCode(const QString& account, const QString& purpose) {
    const QString prefix = QStringLiteral("code %1 %2: ").arg(account, purpose);
    QDeadlineTimer deadline(kCodeMs);
    while (!deadline.hasExpired()) {
        // Searches from the newest line back, so the latest code printed for this account and
        // purpose wins.
        for (int i = mLines.size() - 1; i >= 0; --i)
            if (mLines[i].startsWith(prefix))
                return mLines[i].mid(prefix.size());
        // Runs the event loop, through which new output reaches mLines.
        QTest::qWait(10);
    }
    return QString();
}

int TavServiceProcess::requestCount(const QString& endpoint) const {
    // The closing $ keeps "/login" from also counting "/login/password". The endpoint is read as
    // part of the pattern.
    return mLines.filter(QRegularExpression(QStringLiteral("^request \\w+ %1$").arg(endpoint))).size();
}
