// What scripts/bench times: our decoders and encoders on a screen video, as an export uses them.
//
//   tavro-bench-codec render FRAMES FPS
//       writes FRAMES raw 1920 x 1080 BGRA pictures to stdout: the text as a screen recording at
//       FPS holds it when it scrolls 3 pixels every 16 ms. Drawn, not grabbed from a screen, so
//       that every run measures the same video whatever else the machine is doing.
//   tavro-bench-codec encode mp4|gif|apng|webp SOURCE OUTPUT FRAMES FPS QUALITY
//       decodes SOURCE ahead on a thread of its own, paints each picture into one export image
//       and hands it to the encoder; prints the milliseconds it took
//   tavro-bench-codec screen SOURCE OUTPUT FRAMES
//       hands FRAMES pictures of SOURCE (its first 30, again and again) to the screen encoder
//       as fast as it takes them; prints the CPU milliseconds of the encoding alone
//   tavro-bench-codec psnr-webp WEBP RAW_BGRA WIDTH HEIGHT FPS
//       the PSNR (dB, from the mean squared error of every frame) of an animated WebP as libwebp's
//       own animation decoder shows it at each frame's time, against raw pictures at FPS

#include "platform/codec/TavAsyncEncoder.h"
#include "platform/codec/h264Decoder.h"
#include "platform/codec/h264Encoder.h"
#include "platform/codec/pngEncoder.h"
#include "platform/codec/tavGifEncoder.h"
#include "platform/codec/webpEncoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <webp/demux.h>

namespace {

constexpr int kScrollStepPx = 3;
constexpr int kScrollTickMs = 16;

/// The page of text, scrolled down by offset pixels.
void paintText(QPainter& painter, QSize size, int offset) {
    painter.fillRect(QRect(QPoint(), size), Qt::white);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(14);
    painter.setFont(font);
    const int lineHeight = 18;
    const int first = offset / lineHeight;
    for (int row = 0; row * lineHeight < size.height() + lineHeight; ++row) {
        const int line = first + row;
        painter.setPen(line % 7 == 0 ? QColor(30, 90, 200) : QColor(40, 40, 40));
        const QString text = QStringLiteral("%1  The quick brown fox jumps over the lazy dog; 0123456789 "
                                            "(){}[] <> +-*/ = status: ok, value %2, sum %3")
                                 .arg(line, 6)
                                 .arg(line * 37 % 1000)
                                 .arg(line * line % 9973);
        painter.drawText(8, row * lineHeight - offset % lineHeight + 14, text + "   " + text);
    }
}

int render(const QStringList& args) {
    if (args.size() != 2)
        return 2;
    const int frames = args[0].toInt();
    const int fps = std::max(1, args[1].toInt());
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < frames; ++i) {
        // Where the scroller is at the picture's time.
        const int offset = kScrollStepPx * int(qint64(i) * 1000 / fps / kScrollTickMs);
        QPainter painter(&picture);
        paintText(painter, picture.size(), offset);
        painter.end();
        const auto bytes = qint64(picture.sizeInBytes());
        if (out.write(reinterpret_cast<const char*>(picture.constBits()), bytes) != bytes)
            return 1;
    }
    return out.flush() ? 0 : 1;
}

/// Decodes pictures 0..count-1 ahead of their use, at most a few at a time.
class DecodeAhead {
public:
    DecodeAhead(const QString& path, int count)
        : mDecoder(path, h264Decoder::PreferH264DecodeParams(false))
        , mCount(std::min(count, mDecoder.getFrameCount())) {
        mThread = std::thread([this] {
            for (int i = 0; i < mCount; ++i) {
                QImage picture = mDecoder.decodeFrame(i);
                std::unique_lock<std::mutex> lock(mMutex);
                mRoom.wait(lock, [this] { return mQueue.size() < 4; });
                mQueue.push_back(std::move(picture));
                mReady.notify_one();
            }
        });
    }
    ~DecodeAhead() { mThread.join(); }
    int count() const { return mCount; }
    QImage next() {
        std::unique_lock<std::mutex> lock(mMutex);
        mReady.wait(lock, [this] { return !mQueue.empty(); });
        QImage picture = std::move(mQueue.front());
        mQueue.pop_front();
        mRoom.notify_one();
        return picture;
    }

private:
    h264Decoder mDecoder;
    int mCount;
    std::mutex mMutex;
    std::condition_variable mReady;
    std::condition_variable mRoom;
    std::deque<QImage> mQueue;
    std::thread mThread;
};

std::unique_ptr<TavAVCodecEncoder> makeEncoder(const QString& format, QSize size, const QString& path,
                                               int fps, int quality) {
    if (format == "mp4")
        return std::make_unique<h264Encoder>(h264Encoder::Params{size, 6, path, fps, quality});
    if (format == "gif")
        return std::make_unique<tavGifEncoder>(size, path, fps, quality, QString());
    if (format == "apng")
        return std::make_unique<pngEncoder>(size, path, fps, quality, QString());
    if (format == "webp")
        return std::make_unique<webpEncoder>(size, path, fps, quality, QString());
    return nullptr;
}

int encode(const QStringList& args) {
    if (args.size() != 6)
        return 2;
    QElapsedTimer clock;
    clock.start();
    DecodeAhead source(args[1], args[3].toInt());
    if (source.count() < 1) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage first = source.next();
    QImage image(first.size(), QImage::Format_ARGB32_Premultiplied);
    auto encoder = makeEncoder(args[0], image.size(), args[2], args[4].toInt(), args[5].toInt());
    if (!encoder)
        return 2;
    for (int i = 0; i < source.count(); ++i) {
        const QImage picture = i == 0 ? first : source.next();
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, picture);
        painter.end();
        if (!encoder->addFrame(quint64(i), image)) {
            std::fprintf(stderr, "%s\n", qPrintable(encoder->lastError()));
            return 1;
        }
    }
    if (!encoder->close()) {
        std::fprintf(stderr, "%s\n", qPrintable(encoder->lastError()));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
    return 0;
}

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

int screen(const QStringList& args) {
    if (args.size() != 3)
        return 2;
    h264Decoder decoder(args[0], h264Decoder::PreferH264DecodeParams(false));
    QVector<QImage> pictures;
    for (int i = 0; i < std::min(30, decoder.getFrameCount()); ++i)
        pictures << decoder.decodeFrame(i).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    decoder.close();
    if (pictures.isEmpty())
        return 1;
    const double start = cpuMilliseconds();
    TavAsyncEncoder encoder(TavAsyncEncoder::Params{pictures[0].size(), 6, args[1], 30, 100, 0, 10, 10, 4});
    for (int i = 0; i < args[2].toInt(); ++i)
        encoder.addFrame(i, pictures[i % pictures.size()]);
    if (!encoder.waitForClosed())
        return 1;
    std::printf("%.0f\n", cpuMilliseconds() - start);
    return 0;
}

int psnrWebp(const QStringList& args) {
    if (args.size() != 5)
        return 2;
    QFile file(args[0]);
    QFile raw(args[1]);
    if (!file.open(QIODevice::ReadOnly) || !raw.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray webp = file.readAll();
    const QSize size(args[2].toInt(), args[3].toInt());
    const int fps = std::max(1, args[4].toInt());
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    options.use_threads = 1;
    WebPData data{reinterpret_cast<const uint8_t*>(webp.constData()), size_t(webp.size())};
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                         WebPAnimDecoderDelete);
    if (!decoder)
        return 1;
    double sum = 0;
    qint64 samples = 0;
    uint8_t* pixels = nullptr;
    int shownUntil = -1; // ms: when the picture in pixels ends
    for (int i = 0;; ++i) {
        const QByteArray frame = raw.read(bytes);
        if (frame.size() != bytes)
            break;
        // The picture on show at the frame's time.
        const double time = 1000.0 * i / fps;
        while (shownUntil <= time && WebPAnimDecoderHasMoreFrames(decoder.get())) {
            if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &shownUntil))
                return 1;
        }
        if (!pixels)
            return 1;
        for (qint64 k = 0; k < bytes; k += 4) {
            for (int c = 0; c < 3; ++c) {
                const int d = int(pixels[k + c]) - int(uint8_t(frame[int(k + c)]));
                sum += d * d;
            }
        }
        samples += qint64(size.width()) * size.height() * 3;
    }
    if (samples == 0)
        return 1;
    std::printf("%.2f\n", 10 * std::log10(255.0 * 255.0 / std::max(sum / samples, 1e-10)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    args.removeFirst();
    if (mode == "render")
        return render(args);
    if (mode == "encode")
        return encode(args);
    if (mode == "psnr-webp")
        return psnrWebp(args);
    if (mode == "screen")
        return screen(args);
    std::fprintf(stderr,
                 "usage: tavro-bench-codec render FRAMES FPS | encode FORMAT SOURCE OUTPUT FRAMES FPS QUALITY"
                 " | screen SOURCE OUTPUT FRAMES | psnr-webp WEBP RAW_BGRA WIDTH HEIGHT FPS\n");
    return 2;
}
