/*
 * Writes an animated PNG in 8-bit RGB. The animation pipeline is given a PngFormat, whose encode()
 * compresses one rectangle of a picture, while begin(), write() and end() put the chunks into the
 * output file. begin() writes a picture count of 0, which end() overwrites once the total is
 * known. write() numbers the animation chunks as it goes, so pictures must reach it in playing
 * order.
 */
#include "platform/codec/pngEncoder.h"

#include "platform/codec/TavAnimationPipeline.h"
#include "platform/codec/TavByteWriter.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

/// zlib's default: level 9 saves another 4 % on screen text for three times the time.
constexpr int kDeflateLevel = 6;

QByteArray chunk(const char* type, const QByteArray& body) {
    QByteArray out;
    // Length, type and CRC add 4 bytes each. The length counts the body alone, the CRC covers type
    // and body. A 26-byte fcTL body makes a 38-byte chunk.
    out.reserve(body.size() + 12);
    TavAV::putBe32(out, quint32(body.size()));
    out.append(type, 4);
    out.append(body);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    TavAV::putBe32(out, quint32(crc));
    return out;
}

// Picks whichever of left (a), above (b) and above left (c) is nearest to a + b - c: for 10, 20
// and 15 that is 15, so c. Ties go to a, then b; decoders follow the same order, so changing it
// would corrupt pictures.
inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

/// Filters one row five ways and keeps the one whose bytes are smallest as signed numbers (the
/// usual heuristic: small residues deflate best).
void filterRow(const uint8_t* row, const uint8_t* above, int length, std::vector<uint8_t>& out,
               std::vector<uint8_t> (&trial)[5]) {
    constexpr int bpp = 3;
    for (int f = 0; f < 5; ++f)
        trial[f].resize(size_t(length));
    for (int i = 0; i < length; ++i) {
        // Neighbours outside the rectangle count as 0, as PNG's filters require; above is null for
        // the top row.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= bpp ? above[i - bpp] : 0;
        trial[0][size_t(i)] = row[i];
        // Residues wrap modulo 256 and the decoder's addition wraps back: 5 after 250 is stored as
        // 11.
        trial[1][size_t(i)] = uint8_t(row[i] - a);
        trial[2][size_t(i)] = uint8_t(row[i] - b);
        trial[3][size_t(i)] = uint8_t(row[i] - ((a + b) >> 1));
        trial[4][size_t(i)] = uint8_t(row[i] - paeth(a, b, c));
    }
    int best = 0;
    quint64 bestSum = ~quint64(0);
    for (int f = 0; f < 5; ++f) {
        quint64 sum = 0;
        // A byte of 254 counts as 2, being -2 when signed. The strict comparison below gives ties
        // to the lower filter number, so a row of zeros stays unfiltered.
        for (uint8_t v : trial[f])
            sum += v < 128 ? v : 256 - v;
        if (sum < bestSum) {
            bestSum = sum;
            best = f;
        }
    }
    out.push_back(uint8_t(best));
    out.insert(out.end(), trial[best].begin(), trial[best].end());
}

class PngFormat : public TavAV::AnimationFormat {
public:
    explicit PngFormat(int fps)
        : mFps(fps) {}

    // The second image is not used: pixels are stored whole, not as differences. current must hold
    // 32-bit QRgb pixels; their alpha is dropped.
    bool encode(const QImage& current, const QImage&, const QRect& rect, TavAV::EncodedPicture& out,
                QString& error) const override {
        const int length = rect.width() * 3;
        // A filter byte precedes each row: a 100 x 10 rectangle takes 301 * 10 = 3010 bytes.
        const size_t bytes = size_t(length + 1) * size_t(rect.height());
        // Two ways to filter: none at all, which suits text on flat colour best, and the choice
        // of filter row by row, which suits pictures; the smaller result is kept.
        std::vector<uint8_t> plain;
        std::vector<uint8_t> filtered;
        plain.reserve(bytes);
        filtered.reserve(bytes);
        std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(size_t(length)),
                                        std::vector<uint8_t>(size_t(length))};
        std::vector<uint8_t> trial[5];
        for (int y = 0; y < rect.height(); ++y) {
            // Two buffers take turns: at y = 5, rows[1] is filled while rows[0] still holds row 4,
            // which filterRow() needs unfiltered.
            std::vector<uint8_t>& row = rows[y & 1];
            const auto* pixels =
                reinterpret_cast<const QRgb*>(current.constScanLine(rect.y() + y)) + rect.x();
            for (int x = 0; x < rect.width(); ++x) {
                row[size_t(3 * x)] = uint8_t(qRed(pixels[x]));
                row[size_t(3 * x + 1)] = uint8_t(qGreen(pixels[x]));
                row[size_t(3 * x + 2)] = uint8_t(qBlue(pixels[x]));
            }
            plain.push_back(0);
            plain.insert(plain.end(), row.begin(), row.end());
            filterRow(row.data(), y > 0 ? rows[(y + 1) & 1].data() : nullptr, length, filtered, trial);
        }
        QByteArray candidates[2];
        const std::vector<uint8_t>* inputs[2] = {&plain, &filtered};
        for (int i = 0; i < 2; ++i) {
            // size goes in as the room available and comes back as the length used, to which the
            // buffer is then cut.
            uLongf size = compressBound(uLong(bytes));
            candidates[i].resize(int(size));
            if (compress2(reinterpret_cast<Bytef*>(candidates[i].data()), &size, inputs[i]->data(),
                          uLong(bytes), kDeflateLevel) != Z_OK) {
                error = QStringLiteral("Cannot compress a picture");
                return false;
            }
            candidates[i].resize(int(size));
        }
        out.data = candidates[0].size() <= candidates[1].size() ? candidates[0] : candidates[1];
        return true;
    }

    bool begin(TavAV::OutputFile& file, QSize canvas) override {
        QByteArray header("\x89PNG\r\n\x1a\n", 8);
        QByteArray ihdr;
        TavAV::putBe32(ihdr, quint32(canvas.width()));
        TavAV::putBe32(ihdr, quint32(canvas.height()));
        ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
        header.append(chunk("IHDR", ihdr));
        // The offset of acTL, 8 + 25 = 33, holds because this header starts the file. The chunk
        // has to precede IDAT, before the count is known; its length is the same for any count, so
        // end() can overwrite it in place.
        mAnimationControl = header.size();
        header.append(chunk("acTL", animationControl(0)));
        return file.write(header);
    }

    bool write(TavAV::OutputFile& file, const TavAV::EncodedPicture& picture, qint64 first,
               qint64 count) override {
        // Browsers keep a delay in whole milliseconds: each is the difference of rounded end
        // times, so that they add up to the animation's length. One too long for 16 bits is
        // frames / fps, as exact as 16 bits allow.
        qint64 numerator = TavAV::frameEnd(first + count, mFps, 1000) - TavAV::frameEnd(first, mFps, 1000);
        qint64 denominator = 1000;
        if (numerator > 65535) {
            numerator = count;
            denominator = mFps;
        }
        // At 25 fps one frame lasts 40 ms, which reduces to 1/25. A picture held for 2500 frames
        // lasts 100000 ms, so 2500/25 is used and becomes 100/1.
        const qint64 divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
        // Halving both, rounded up, nearly keeps the ratio: 70001/30 becomes 35001/15.
        while (numerator > 65535 || denominator > 65535) {
            numerator = (numerator + 1) / 2;
            denominator = std::max<qint64>(1, (denominator + 1) / 2);
        }
        QByteArray control;
        // fcTL and fdAT share one count: the first picture takes 0, the second 1 and 2, the third
        // 3 and 4.
        TavAV::putBe32(control, mSequence++);
        TavAV::putBe32(control, quint32(picture.rect.width()));
        TavAV::putBe32(control, quint32(picture.rect.height()));
        TavAV::putBe32(control, quint32(picture.rect.x()));
        TavAV::putBe32(control, quint32(picture.rect.y()));
        TavAV::putBe16(control, quint32(numerator));
        TavAV::putBe16(control, quint32(denominator));
        control.append(char(0)).append(char(0)); // the picture stays; it replaces what it covers
        if (!file.write(chunk("fcTL", control)))
            return false;
        // The first picture is also the still image that plain viewers show.
        QByteArray data;
        // IDAT carries no sequence number. It is decoded at the IHDR size, so the first rectangle
        // has to cover the whole canvas.
        if (mPictures > 0)
            TavAV::putBe32(data, mSequence++);
        data.append(picture.data);
        ++mPictures;
        return file.write(chunk(mPictures == 1 ? "IDAT" : "fdAT", data));
    }

    bool end(TavAV::OutputFile& file) override {
        // IEND goes at the current end, so it is written before patch() moves back to acTL.
        return file.write(chunk("IEND", QByteArray())) &&
               file.patch(mAnimationControl, chunk("acTL", animationControl(mPictures)));
    }

private:
    static QByteArray animationControl(quint32 pictures) {
        QByteArray body;
        TavAV::putBe32(body, pictures);
        TavAV::putBe32(body, 0); // loop for ever
        return body;
    }

    // At least 1, as pngEncoder ensures, since it can become the delay's denominator.
    int mFps;
    qint64 mAnimationControl = 0;
    quint32 mSequence = 0;
    quint32 mPictures = 0;
};

} // namespace

struct pngEncoder::Private {
    TavAV::AnimationEncoderState state;
};

pngEncoder::pngEncoder(const QSize& frameSize, const QString& path, int fps, int quality,
                       const QString& options)
    : d(new Private) {
    // Neither has an effect: the output is lossless and its compression level fixed.
    Q_UNUSED(quality)
    Q_UNUSED(options)
    d->state.pipeline = std::make_unique<TavAV::AnimationPipeline>(
        std::make_unique<PngFormat>(std::max(1, fps)), frameSize, path);
}

pngEncoder::~pngEncoder() {
    d->state.drop();
}

bool pngEncoder::addFrame(quint64 index, const QImage& image) {
    // Pictures are taken in the order of the calls, whatever index says.
    Q_UNUSED(index)
    return d->state.add(image);
}

bool pngEncoder::close() {
    return d->state.close("pngEncoder");
}

QString pngEncoder::lastError() const {
    return d->state.pipeline->error();
}
