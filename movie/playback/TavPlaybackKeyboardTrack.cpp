/*
 * Reads the key log once, in the constructor, and replays it into a list of entries that say which
 * labels each logic frame shows; painting then only looks entries up. setFrame must run before
 * paint, as it picks the entry through mCurrentIndex, where -1 means nothing to draw. paint draws
 * the current label at the bottom and the history above it, newest lowest, with paintLabel moving
 * mStackOffset up box by box and reusing one image, mCache. When the log can't be read, the error
 * text is set and the entry list stays empty.
 */
#include "movie/playback/TavPlaybackKeyboardTrack.h"

#include "movie/format/TavRecordFolder.h"

#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QKeySequence>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using Label = TavPlaybackKeyboardTrack::Label;

Qt::KeyboardModifier modifierOf(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

int classOf(int key) {
    // Qt's key codes for digits and letters equal their ASCII values, so character ranges work
    // here.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return TavPlaybackKeyboardTrack::Characters;
    if (modifierOf(key) != Qt::NoModifier)
        return TavPlaybackKeyboardTrack::Modifiers;
    return TavPlaybackKeyboardTrack::OtherKey;
}

QString prefixOf(Qt::KeyboardModifiers held) {
    QString prefix;
    if (held & Qt::ShiftModifier)
        prefix += QStringLiteral("Shift+");
    if (held & Qt::ControlModifier)
        prefix += QStringLiteral("Ctrl+");
    if (held & Qt::AltModifier)
        prefix += QStringLiteral("Alt+");
    if (held & Qt::MetaModifier)
        prefix += QStringLiteral("Meta+");
    return prefix;
}

bool goesToHistory(const Label& label) {
    return label.kind == TavPlaybackKeyboardTrack::Characters ||
           label.kind == TavPlaybackKeyboardTrack::OtherKey ||
           label.kind == TavPlaybackKeyboardTrack::Combination;
}

void applyState(const TavKeyRecord& record, Qt::KeyboardModifiers& held, bool& capture) {
    // A record with key 0 is no key but a switch: it turns the capture of labels on or off.
    // Modifiers are tracked even while capture is off, so held is right when it comes back on.
    if (record.key == 0) {
        capture = record.pressed != 0;
        return;
    }
    const Qt::KeyboardModifier modifier = modifierOf(record.key);
    if (modifier == Qt::NoModifier)
        return;
    if (record.pressed)
        held |= modifier;
    else
        held &= ~modifier;
}

} // namespace

// Replays the records frame by frame: each frame starts from the last entry's label and history,
// applies its own records, drops what has expired and is stored if something is left. The records
// must be in frame order, since next only moves forward.
QVector<TavPlaybackKeyboardTrack::Entry>
TavPlaybackKeyboardTrack::buildLabels(const QVector<TavKeyRecord>& records, int totalFrames,
                                      const Rules& rules) {
    QVector<Entry> entries;
    if (totalFrames < 1 || rules.fps < 1)
        return entries;
    const qint64 keepMs = qint64(rules.keepSeconds) * 1000;
    Qt::KeyboardModifiers held;
    bool capture = true;
    int next = 0;
    for (int h = 0; h < totalFrames; ++h) {
        // Time of the frame in ms, widened to 64 bits before the multiplication: frame 45 at 30
        // fps is 1500.
        const int u = int(qint64(h) * 1000 / rules.fps);
        // Records left behind with an earlier frame number, such as a negative one, only update
        // the modifiers and the capture switch; they make no label.
        while (next < records.size() && records.at(next).frame < h)
            applyState(records.at(next++), held, capture);

        Label label;
        QVector<Label> history;
        if (!entries.isEmpty()) {
            const Entry& last = entries.last();
            const bool hasSomething = last.label.kind != NoKind || !last.history.isEmpty();
            // An expired label takes the history with it, as history labels are never newer than
            // the label. Without a label, the history is carried over and expires one by one
            // below.
            if (hasSomething && (last.label.kind == NoKind || keepMs + last.label.timeMs >= u)) {
                label = last.label;
                history = last.history;
            }
        }
        for (; next < records.size() && records.at(next).frame == h; ++next) {
            const TavKeyRecord& record = records.at(next);
            if (record.key == 0 || !capture) {
                applyState(record, held, capture);
                continue;
            }
            const Qt::KeyboardModifier modifier = modifierOf(record.key);
            const QString keyText = QKeySequence(record.key).toString();
            if (record.pressed) {
                if (modifier != Qt::NoModifier) {
                    held |= modifier;
                    if (goesToHistory(label))
                        history.append(label);
                    QString text = prefixOf(held);
                    text.chop(1);
                    label = {text, Modifiers, u, 1};
                } else if (label.kind == Modifiers) {
                    // The text is built from held and not from the label, because a modifier may
                    // have been released since: Shift and Ctrl down, Shift up, then C gives
                    // "Ctrl+C".
                    label.text = prefixOf(held) + keyText;
                    label.kind = Combination;
                    label.timeMs = u;
                } else if (classOf(record.key) == Characters && held == Qt::NoModifier &&
                           label.kind == Characters) {
                    // With a runLength of 20, the 21st plain character sends the full run to the
                    // history and starts a new one.
                    if (label.text.size() >= rules.runLength) {
                        history.append(label);
                        label.text.clear();
                        label.count = 1;
                    }
                    label.text += keyText;
                    label.timeMs = u;
                } else {
                    const bool combined = held != Qt::NoModifier;
                    const QString text = combined ? prefixOf(held) + keyText : keyText;
                    const int kind = combined ? int(Combination) : classOf(record.key);
                    // The same key or combination again only raises the count, so Ctrl+C pressed
                    // twice with Ctrl held shows as one label with count 2. Plain characters don't
                    // get here while a run is open; they extend it.
                    if (label.kind == kind && label.text == text) {
                        label.timeMs = u;
                        ++label.count;
                    } else {
                        if (goesToHistory(label))
                            history.append(label);
                        label = {text, kind, u, 1};
                    }
                }
            } else {
                if (modifier != Qt::NoModifier)
                    held &= ~modifier;
                // A release restarts the keep time of the label still shown, so it stays for
                // keepSeconds after the key goes up, not after it went down.
                if (label.kind != NoKind)
                    label.timeMs = u;
                if (modifier != Qt::NoModifier && held == Qt::NoModifier && label.kind == Modifiers)
                    label = Label();
            }
            // The current label counts towards historyLimit: a limit of 5 keeps 4 old labels.
            while (history.size() > std::max(rules.historyLimit - 1, 0))
                history.removeFirst();
        }
        // A label last touched at 1000 ms with 3 seconds to keep still shows at 4000 ms and is
        // gone at the next frame.
        history.erase(std::remove_if(history.begin(), history.end(),
                                     [&](const Label& old) { return keepMs + old.timeMs < u; }),
                      history.end());
        if (label.kind != NoKind && keepMs + label.timeMs < u)
            label = Label();
        if (label.kind != NoKind || !history.isEmpty())
            entries.append({h, label, history});
    }
    return entries;
}

TavPlaybackKeyboardTrack::TavPlaybackKeyboardTrack(const QString& folder, int totalFrames, double pixelRatio)
    : TavPlaybackTrack(QStringLiteral("Keyboard"), folder)
    , mTotalFrames(totalFrames)
    , mPixelRatio(pixelRatio) {
    QFile file(TavRecordFolder::join(folder, TavRecordFolder::kKeyLogFile));
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorText(QStringLiteral("TavPlaybackKeyboardTrack open meta file failed: ") + folder);
        qCritical().noquote() << errorText();
        return;
    }
    // The size is checked against the header's count before anything else is read.
    const QByteArray head = file.read(TavKeyLogFile::kHeaderSize);
    TavKeyLogFile::Header header;
    QVector<TavKeyRecord> records;
    // Only the header is parsed at this point, so a result other than TooShort is enough; Ok is
    // asked for below, with the whole file. The expected size is computed in 64 bits, so a large
    // count doesn't overflow an int.
    bool sizeOk =
        TavKeyLogFile::fromBytes(head, header, records) != TavKeyLogFile::ReadResult::TooShort &&
        header.count >= 0 &&
        file.size() == TavKeyLogFile::kHeaderSize + qint64(TavKeyLogFile::kRecordSize) * header.count;
    if (sizeOk) {
        // The header read moved the position, and fromBytes needs the bytes from the start.
        file.seek(0);
        sizeOk = TavKeyLogFile::fromBytes(file.readAll(), header, records) == TavKeyLogFile::ReadResult::Ok;
    }
    if (!sizeOk) {
        setErrorText(QStringLiteral("TavPlaybackKeyboardTrack meta file size error: ") + folder);
        qCritical().noquote() << errorText();
        return;
    }
    // A frame rate of 0 or less cannot turn frames into time: the writer's rate stands in.
    mRules.fps = header.frameRate > 0 ? header.frameRate : TavKeyLogFile::kFrameRateField;
    mFrameSize = header.area;
    mRecords = records;
    if (header.count > 0)
        mEntries = buildLabels(mRecords, mTotalFrames, mRules);
}

void TavPlaybackKeyboardTrack::setFrame(int frame) {
    mStackOffset = 0;
    if (mEntries.isEmpty()) {
        mCurrentIndex = -1;
        if (!mCleared) {
            mCache = QImage();
            mCleared = true;
        }
        return;
    }
    if (frame == 0)
        mCache = QImage();
    // Only an exact match counts: with entries at 10, 11 and 30, frame 20 finds 30 and yields -1,
    // so nothing is painted.
    const auto it = std::lower_bound(mEntries.begin(), mEntries.end(), frame,
                                     [](const Entry& e, int f) { return e.frame < f; });
    mCurrentIndex = (it != mEntries.end() && it->frame == frame) ? int(it - mEntries.begin()) : -1;
}

int TavPlaybackKeyboardTrack::nextChangeFrame() {
    if (mCurrentIndex < 0 || mCurrentIndex + 1 >= mEntries.size())
        return -1;
    return mEntries.at(mCurrentIndex + 1).frame;
}

void TavPlaybackKeyboardTrack::reset() {
    mStackOffset = 0;
    mCache = QImage();
    mCurrentIndex = -1;
}

void TavPlaybackKeyboardTrack::paint(QPainter* painter) {
    if (!painter || !isVisible() || mCurrentIndex < 0)
        return;
    const Entry& entry = mEntries.at(mCurrentIndex);
    if (entry.label.kind == NoKind && entry.history.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    mStackOffset = 0;
    // Kinds are single bits, so one mask can select several. A label left out takes no room in the
    // stack, because only paintLabel moves mStackOffset.
    if (entry.label.kind & mKindMask)
        paintLabel(painter, entry.label);
    for (int i = entry.history.size() - 1; i >= 0; --i) {
        if (entry.history.at(i).kind & mKindMask)
            paintLabel(painter, entry.history.at(i));
    }
    painter->restore();
}

QRect TavPlaybackKeyboardTrack::paintLabel(QPainter* painter, const Label& label) {
    const int pixelSize = std::max(1, int(mFontPixelSize * mPixelRatio));
    const int padding = int(8 * mPixelRatio);
    const double r = 4 * mPixelRatio;
    QFont font = mFont;
    font.setPixelSize(pixelSize);
    QFont countFont = font;
    countFont.setPixelSize(std::max(1, int(std::lround(pixelSize * 0.8))));
    const QFontMetrics metrics(font);
    const QFontMetrics countMetrics(countFont);

    QString modifiers;
    QString key = label.text;
    // Splits at the last plus: "Shift+Ctrl+C" becomes "Shift+Ctrl" in a box of its own and " + C"
    // beside it. A text whose only plus is at index 0 stays whole.
    const int plus = label.text.lastIndexOf(QLatin1Char('+'));
    if (plus > 0) {
        modifiers = label.text.left(plus);
        key = QStringLiteral(" + ") + label.text.mid(plus + 1);
    }
    QRect modifierRect;
    if (!modifiers.isEmpty())
        modifierRect =
            metrics.boundingRect(modifiers).adjusted(int(-4 * r), int(-2 * r), int(4 * r), int(2 * r));
    const QSize keySize = metrics.size(Qt::TextSingleLine, key);
    const QString countText = label.count > 1 ? QStringLiteral("x%1").arg(label.count) : QString();
    const QSize countSize = countText.isEmpty() ? QSize() : countMetrics.size(Qt::TextSingleLine, countText);
    const int contentWidth =
        modifierRect.width() + keySize.width() + (countText.isEmpty() ? 0 : countSize.width() + int(r));
    const int contentHeight = std::max(modifierRect.height(), keySize.height());
    const QSize size(contentWidth + 2 * padding, contentHeight + 2 * padding);

    const int w = mFrameSize.width();
    const int h = mFrameSize.height();
    QPoint topLeft;
    switch (mPosition) {
    case BottomLeft:
        topLeft = QPoint(int(r), int(h - mStackOffset - r) - size.height());
        break;
    case BottomRight:
        topLeft = QPoint(int(w - r) - size.width(), int(h - mStackOffset - r) - size.height());
        break;
    default:
        topLeft = QPoint(w / 2 - size.width() / 2, int(h - mStackOffset - r) - size.height());
        break;
    }
    // The next box goes above this one with a gap of r: at ratio 1 and a height of 50, the first
    // spans h - 54 to h - 4 and the next ends at h - 58.
    mStackOffset += size.height() + int(r);

    // The image grows but doesn't shrink here, so smaller labels reuse its top left part; the fill
    // wipes what the label before left there, and only size is copied out at the end.
    if (mCache.width() < size.width() || mCache.height() < size.height())
        mCache = QImage(size.expandedTo(mCache.size()), QImage::Format_ARGB32_Premultiplied);
    mCache.fill(Qt::transparent);
    {
        QPainter cache(&mCache);
        cache.setRenderHint(QPainter::Antialiasing, true);
        cache.setCompositionMode(QPainter::CompositionMode_Source);
        cache.setPen(Qt::NoPen);
        cache.setBrush(mBackground);
        cache.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), r, r);
        cache.setCompositionMode(QPainter::CompositionMode_SourceOver);
        int x = padding;
        const int bottom = padding + contentHeight;
        if (!modifiers.isEmpty()) {
            const QRect box(x, bottom - modifierRect.height(), modifierRect.width(), modifierRect.height());
            cache.setBrush(mTextColor);
            cache.drawRoundedRect(box, r, r);
            cache.setFont(font);
            // rgb() drops the alpha of the background, so the modifier text is solid against its
            // box of text colour.
            cache.setPen(mBackground.rgb());
            cache.drawText(box, Qt::AlignCenter, modifiers);
            x += box.width();
        }
        cache.setFont(font);
        cache.setPen(mTextColor);
        cache.drawText(QRect(x, bottom - keySize.height(), keySize.width(), keySize.height()),
                       Qt::AlignCenter, key);
        x += keySize.width();
        if (!countText.isEmpty()) {
            cache.setFont(countFont);
            cache.drawText(
                QRect(x + int(r), bottom - countSize.height(), countSize.width(), countSize.height()),
                Qt::AlignCenter, countText);
        }
    }
    painter->drawImage(topLeft, mCache, QRect(QPoint(0, 0), size));
    return QRect(topLeft, size);
}
