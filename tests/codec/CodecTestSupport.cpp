/*
 * Makes test pictures, measures how far two pictures differ, and reads finished videos back
 * through ffprobe. The probing functions go through run(), which turns any failure into empty
 * output; that becomes an empty object or list, so a caller's comparison with expected values
 * fails instead of the program crashing.
 */
#include "CodecTestSupport.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <cmath>

namespace CodecTest {

QImage numberedFrame(QSize size, int index) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // 37 and 360 share no factor, so the hue repeats only after 360 frames. Frame 10, for example,
    // has hue 370 % 360 = 10.
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 200));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    // A picture one pixel high would give a size of 0, which QFont does not accept.
    font.setPixelSize(std::max(6, size.height() / 4));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    // A band whose place moves with the index, so that neighbouring frames differ in shape too.
    painter.fillRect(
        QRect((index * 7) % std::max(1, size.width()), 0, std::max(1, size.width() / 10), size.height()),
        Qt::white);
    return image;
}

double psnr(const QImage& a, const QImage& b) {
    // Pictures that cannot be compared count as the worst match.
    if (a.size() != b.size() || a.isNull())
        return 0;
    // One common 32-bit format lets both be read as QRgb.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal pictures would divide by zero. A difference of 5 in every channel gives an mse of 25
    // and about 34 dB.
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << "failed:" << process.readAllStandardError();
        // Ends a program that ran past its time, so none is left running when process is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QJsonObject probeVideo(const QString& path) {
    const QByteArray out =
        run("ffprobe", {"-v", "error", "-count_packets", "-count_frames", "-select_streams", "v:0",
                        "-show_streams", "-show_format", "-of", "json", path});
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    QJsonObject stream = root.value("streams").toArray().first().toObject();
    // The container's values travel inside the stream's object, under "format".
    stream.insert("format", root.value("format"));
    return stream;
}

QVector<double> probeDurations(const QString& path) {
    const QByteArray out = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                           "packet=duration_time", "-of", "csv=p=0", path});
    QVector<double> durations;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            durations << line.trimmed().toDouble();
    }
    return durations;
}

} // namespace CodecTest
