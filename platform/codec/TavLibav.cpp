#include "platform/codec/TavLibav.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <mutex>

namespace TavAV {

QByteArray fileName(const QString& path) {
    return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

int Output::open(const QString& path, const char* formatName) {
    close();
    const QByteArray file = fileName(path);
    int result = avformat_alloc_output_context2(&mContext, nullptr, formatName, file.constData());
    if (result < 0)
        return result;
    if (!(mContext->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&mContext->pb, file.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            avformat_free_context(mContext);
            mContext = nullptr;
        }
    }
    return result;
}

int Output::close() {
    if (!mContext)
        return 0;
    int result = 0;
    if (mContext->pb) {
        avio_flush(mContext->pb);
        if (mContext->pb->error < 0)
            result = mContext->pb->error;
        if (!(mContext->oformat->flags & AVFMT_NOFILE)) {
            const int closed = avio_closep(&mContext->pb);
            if (result == 0 && closed < 0)
                result = closed;
        }
    }
    avformat_free_context(mContext);
    mContext = nullptr;
    return result;
}

namespace {

void forward(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (!text.isEmpty())
        qWarning().noquote() << "[libav]" << QString::fromUtf8(text);
}

} // namespace

void routeLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(forward); });
}

QString errorText(const char* what, int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(buffer);
}

} // namespace TavAV
