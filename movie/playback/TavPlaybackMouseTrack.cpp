/*
 * Replays the recorded mouse moves and clicks as a cursor picture with click and wheel effects.
 * The constructor loads the files; then setFrame does the work for a frame in a fixed order: place
 * the cursor, age the running effects, then turn the clicks up to that frame into new ones, and
 * paint only draws the outcome. The running effects live in mEntries, where kind holds a button
 * name or "wheel". mShrink, the cursor's own press animation, runs apart from them. Moves and
 * clicks must be in frame order, because both are searched by halving.
 */
#include "movie/playback/TavPlaybackMouseTrack.h"

#include "movie/format/TavRecordFolder.h"
#include "movie/playback/TavMouseButtonLottie.h"
#include "movie/playback/TavMouseWheelLottie.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kEntryFrames = 24;
constexpr int kDefaultFrameCount = 24;
constexpr int kDefaultHoldFrame = 12;
constexpr int kDefaultWheelFrames = 23;
constexpr int kWheelIdleLimit = 14;
constexpr qint64 kHoldMs = 500;
constexpr double kContinueTurn = 0.8;
constexpr int kEffectSize = 64;
const QString kWheelKind = QStringLiteral("wheel");

QByteArray readFile(const QString& path, bool& ok) {
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

// A name that is none of the three gives 0 and so passes no mask in buttonAllowed.
int buttonBit(const QString& button) {
    if (button == QLatin1String("left"))
        return 1;
    if (button == QLatin1String("right"))
        return 2;
    if (button == QLatin1String("middle"))
        return 4;
    return 0;
}

int buttonIndex(const QString& button) {
    if (button == QLatin1String("right"))
        return 1;
    if (button == QLatin1String("middle"))
        return 2;
    return 0;
}

/// A picture name that stays inside the "cursors" folder.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
} // namespace

TavPlaybackMouseTrack::TavPlaybackMouseTrack(const QString& folder)
    : TavPlaybackTrack(QStringLiteral("MouseTrack"), folder)
    , mClickEffect(createButtonEffect(mEffectFps, mClickKind))
    , mWheelEffect(createWheelEffect(mEffectFps, mWheelKind)) {
    const QString moves = TavRecordFolder::join(folder, TavRecordFolder::kMouseMovesFile);
    const QString clicks = TavRecordFolder::join(folder, TavRecordFolder::kMouseClicksFile);
    const QString cursors = TavRecordFolder::join(folder, TavRecordFolder::kCursorFile);
    bool loaded = false;
    if (QFile::exists(moves) && QFile::exists(cursors)) {
        if (!loadCursors()) {
            qWarning() << "Failed to load cursor types";
        } else if (!loadMouseMoves()) {
            qWarning() << "Failed to load mouse moves";
        } else {
            // Clicks are optional: without them, or when they fail to load, the track still counts
            // as loaded and shows the cursor alone.
            if (QFile::exists(clicks))
                loadMouseClicks();
            loaded = true;
        }
    }
    if (!loaded) {
        setErrorText(QStringLiteral("Failed to load mouse track JSON data"));
        qCritical().noquote() << errorText();
    }
}

TavPlaybackMouseTrack::~TavPlaybackMouseTrack() = default;

bool TavPlaybackMouseTrack::loadCursors() {
    bool ok = false;
    const QByteArray bytes = readFile(TavRecordFolder::join(folder(), TavRecordFolder::kCursorFile), ok);
    QList<TavCursorEntry> cursors;
    if (!ok || !TavMouseTrackFiles::cursorsFromBytes(bytes, cursors))
        return false;
    const QString pictures = TavRecordFolder::join(folder(), TavRecordFolder::kCursorPictureFolder);
    // A picture that is missing or refused is skipped, not fatal; loading fails only when none is
    // left. The three maps are filled together, so an id with a picture also has a name and a
    // hotspot.
    for (const TavCursorEntry& cursor : cursors) {
        const QString path = TavRecordFolder::join(pictures, cursor.image);
        if (!isPlainFileName(cursor.image)) {
            qWarning().noquote() << "Failed to load cursor image:" << path;
            continue;
        }
        QPixmap picture(path);
        if (picture.isNull()) {
            qWarning().noquote() << "Failed to load cursor image:" << path;
            continue;
        }
        if (cursor.devicePixelRatio > 0)
            picture.setDevicePixelRatio(cursor.devicePixelRatio);
        mCursorPictures.insert(cursor.id, picture);
        mImageNames.insert(cursor.id, cursor.image);
        mHotspots.insert(cursor.id, cursor.hotspot);
    }
    return !mCursorPictures.isEmpty();
}

bool TavPlaybackMouseTrack::loadMouseMoves() {
    bool ok = false;
    const QByteArray bytes = readFile(TavRecordFolder::join(folder(), TavRecordFolder::kMouseMovesFile), ok);
    return ok && TavMouseTrackFiles::movesFromBytes(bytes, mMoves);
}

bool TavPlaybackMouseTrack::loadMouseClicks() {
    bool ok = false;
    const QByteArray bytes = readFile(TavRecordFolder::join(folder(), TavRecordFolder::kMouseClicksFile), ok);
    return ok && TavMouseTrackFiles::clicksFromBytes(bytes, mClicks);
}

// mNextEntryId isn't reset, so new entries don't take up old ids again. setFrame must read
// mLastClickFrame before calling this.
void TavPlaybackMouseTrack::resetEffects() {
    mEntries.clear();
    mActiveWheel = -1;
    mLastWheelDirection = 0;
    mWheelIdle = 0;
    mShrink = Shrink();
    mLastClickFrame = -1;
}

bool TavPlaybackMouseTrack::hiddenAt(const TavMouseEventRecord& move) const {
    if (move.action == TavMouseTrackFiles::kHide || (move.x == -1 && move.y == -1))
        return true;
    const int limitX = std::max(kHideBeyondX, mArea.width());
    const int limitY = std::max(kHideBeyondY, mArea.height());
    // Past the limits the cursor is hidden only if both coordinates are at least 0: (-5, 10) still
    // shows, while (-1, -1) was caught above.
    return move.x >= 0 && move.y >= 0 && (move.x > limitX || move.y > limitY);
}

void TavPlaybackMouseTrack::placeCursor(int frame) {
    int lo = 0;
    int hi = mMoves.size() - 1;
    int found = -1;
    // Finds the last move at or before the frame: with moves at 0, 10 and 20, frame 15 takes the
    // one at 10. Of several moves in one frame the last one wins.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (frame < mMoves.at(mid).frame) {
            hi = mid - 1;
        } else {
            found = mid;
            lo = mid + 1;
        }
    }
    if (found < 0) {
        mHasCursorPicture = false;
        mCursorShown = true;
        return;
    }
    const TavMouseEventRecord& move = mMoves.at(found);
    mCursorPosition = QPoint(move.x, move.y);
    mCurrentCursorId = move.cursor;
    if (hiddenAt(move)) {
        mHasCursorPicture = false;
        mCursorShown = false;
        return;
    }
    mCursorShown = true;
    const auto picture = mCursorPictures.constFind(move.cursor);
    if (picture == mCursorPictures.constEnd()) {
        qWarning() << "Cursor type not found:" << move.cursor;
        mHasCursorPicture = false;
        return;
    }
    mCurrentCursor = *picture;
    mHasCursorPicture = true;
}

void TavPlaybackMouseTrack::ageEntries() {
    // Runs backwards so that removeAt doesn't shift entries still to be visited.
    for (int i = mEntries.size() - 1; i >= 0; --i) {
        Entry& e = mEntries[i];
        if (e.hold && e.waitingForRelease && e.currentFrame >= e.holdFrame)
            e.holdReached = true;
        // A held button stops at holdFrame until its release, then plays on to the last frame:
        // with 24 frames and a holdFrame of 12 it waits on 12 and then runs to 23.
        if (!(e.holdReached && e.waitingForRelease) && e.currentFrame < e.frameCount - 1)
            ++e.currentFrame;
        // handleWheel sets hold but not waitingForRelease, so the remaining of a wheel entry stays
        // as it is and the entry ends by currentFrame alone.
        if (!e.hold || e.waitingForRelease || e.holdReached)
            --e.remaining;
        const bool done = e.hold ? (!e.waitingForRelease && e.currentFrame >= e.frameCount - 1)
                                 : (e.remaining < 1 || e.currentFrame >= e.frameCount);
        if (done) {
            if (e.id == mActiveWheel)
                mActiveWheel = -1;
            mEntries.removeAt(i);
        }
    }
}

void TavPlaybackMouseTrack::stepShrink(int frames) {
    if (!mShrink.active || mClickKind != TavMouseButtonLottie::Conventional || frames < 1)
        return;
    mShrink.counter += frames;
    // Once the press has run its course both flags are off while active stays set, which keeps the
    // cursor small until handleRelease.
    if (!mShrink.pressing && !mShrink.releasing)
        return;
    const float t = std::min(1.0f, float(mShrink.counter) / float(mShrink.duration));
    // Cosine easing, slow at both ends: a quarter of the press time gives about 0.15 of the change
    // in scale, half of it gives 0.5.
    const float eased = (1.0f - std::cos(t * float(M_PI))) * 0.5f;
    const float start = mShrink.pressing ? 1.0f : mShrink.scale;
    mShrink.scale = start + eased * (mShrink.target - start);
    if (t >= 1.0f) {
        if (mShrink.releasing) {
            mShrink.active = false;
            mShrink.releasing = false;
            mShrink.scale = 1.0f;
        } else {
            mShrink.pressing = false;
        }
    }
}

bool TavPlaybackMouseTrack::buttonAllowed(const QString& button) const {
    return (buttonBit(button) & mButtonMask) != 0;
}

void TavPlaybackMouseTrack::addButtonEntry(const Entry& entry) {
    if (!buttonAllowed(entry.kind))
        return;
    // Drops the older effect of the same button first, so a quick second click starts over instead
    // of adding another effect on top.
    if (mOneEntryPerButton) {
        mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                      [&](const Entry& e) { return e.kind == entry.kind; }),
                       mEntries.end());
    }
    Entry added = entry;
    added.id = mNextEntryId++;
    mEntries.append(added);
}

void TavPlaybackMouseTrack::handleClick(int index, int frame) {
    const TavMouseEventRecord& click = mClicks.at(index);
    // Runs before the checks below, so the cursor also shrinks for a button the mask leaves out. A
    // shrink still active, even another button's, isn't restarted.
    if (!mShrink.active && mClickKind == TavMouseButtonLottie::Conventional) {
        mShrink = Shrink();
        mShrink.active = true;
        mShrink.pressing = true;
        mShrink.button = click.button;
        mShrink.target = kShrinkScale;
    }
    const bool heldAlready = std::any_of(mEntries.begin(), mEntries.end(),
                                         [&](const Entry& e) { return e.kind == click.button && e.hold; });
    if (heldAlready)
        return;
    Entry entry;
    entry.kind = click.button;
    entry.startFrame = frame;
    entry.position = QPoint(click.x, click.y);
    const TavMouseEventRecord* release = nullptr;
    for (int i = index + 1; i < mClicks.size(); ++i) {
        const TavMouseEventRecord& next = mClicks.at(i);
        // A release in the click's own frame doesn't count, nor does one of another button; the
        // search goes on to later records.
        if (next.action == TavMouseTrackFiles::kRelease && next.button == click.button &&
            next.frame > click.frame) {
            release = &next;
            break;
        }
    }
    if (!release || release->timestamp < 1) {
        entry.endFrame = frame + kEntryFrames;
        entry.remaining = kEntryFrames;
    } else {
        // Pressed at 1000 ms and released at 1500 ms makes a hold, which lasts until
        // handleRelease; released at 1499 ms it plays the short effect of 24 frames.
        entry.hold = release->timestamp - click.timestamp >= kHoldMs;
        entry.frameCount = mClickEffect ? mClickEffect->frameCount() : kDefaultFrameCount;
        entry.holdFrame = mClickEffect ? mClickEffect->holdFrame() : kDefaultHoldFrame;
        entry.endFrame = release->frame;
        if (entry.hold) {
            entry.waitingForRelease = true;
            entry.pressed = true;
            entry.remaining = release->frame - frame;
        } else {
            entry.remaining = kEntryFrames;
        }
    }
    addButtonEntry(entry);
}

void TavPlaybackMouseTrack::handleWheel(const TavMouseEventRecord& click, int frame) {
    const int direction = click.delta < 1 ? -1 : 1;
    // Turning the other way removes the running wheel effects, so that the new direction shows at
    // once. A last direction of 0 means no recent turn and removes nothing.
    if (mLastWheelDirection != 0 && mLastWheelDirection != direction) {
        mEntries.erase(std::remove_if(mEntries.begin(), mEntries.end(),
                                      [](const Entry& e) { return e.kind == kWheelKind; }),
                       mEntries.end());
        mActiveWheel = -1;
    }
    bool add = true;
    for (const Entry& e : mEntries) {
        if (e.kind == kWheelKind && e.currentFrame < e.frameCount) {
            // While an effect is under 80 percent done, further turns add none, so fast scrolling
            // doesn't pile them up: with 23 frames, frame 18 is 0.78 and adds nothing, frame 19 is
            // 0.83 and adds one.
            add = double(e.currentFrame) / e.frameCount >= kContinueTurn;
            break;
        }
    }
    if (add && mWheelEffects) {
        Entry entry;
        entry.id = mNextEntryId++;
        entry.kind = kWheelKind;
        entry.startFrame = frame;
        entry.endFrame = frame;
        // hold makes the effect play by currentFrame and follow the cursor in paintEntry.
        entry.hold = true;
        entry.remaining = kEntryFrames;
        entry.delta = click.delta;
        entry.position = QPoint(click.x, click.y);
        entry.frameCount = mWheelEffect ? mWheelEffect->frameCount() : kDefaultWheelFrames;
        mEntries.append(entry);
        mActiveWheel = entry.id;
    }
    mLastWheelDirection = direction;
    mWheelIdle = 0;
}

void TavPlaybackMouseTrack::handleRelease(int index, int frame) {
    const TavMouseEventRecord& release = mClicks.at(index);
    if (mShrink.active && mShrink.button == release.button &&
        mClickKind == TavMouseButtonLottie::Conventional) {
        mShrink.pressing = false;
        mShrink.releasing = true;
        mShrink.target = 1.0f;
        mShrink.counter = 0;
    }
    for (Entry& e : mEntries) {
        if (e.kind == release.button && e.hold && e.waitingForRelease) {
            e.waitingForRelease = false;
            // By now remaining has counted down towards the release; it is set again to cover the
            // frames left, or paintEntry would skip the entry.
            if (e.pressed)
                e.remaining = e.frameCount - e.currentFrame;
            return;
        }
    }
    // Reached when no held effect was waiting. An earlier click of this button has already had its
    // effect; without one, the press isn't among the records and the release gets a short effect
    // of its own.
    for (int i = 0; i < index; ++i) {
        if (mClicks.at(i).action == TavMouseTrackFiles::kClick && mClicks.at(i).button == release.button)
            return;
    }
    Entry entry;
    entry.kind = release.button;
    entry.startFrame = frame;
    entry.endFrame = frame + kEntryFrames;
    entry.remaining = kEntryFrames;
    entry.position = QPoint(release.x, release.y);
    addButtonEntry(entry);
}

void TavPlaybackMouseTrack::setFrame(int frame) {
    // Moving forward handles every click since the last frame handled, each once, whatever
    // frames were skipped; showing the same frame again handles none. Frame 0, a step back and
    // the first frame after a reset start afresh with the clicks of that frame.
    const int previous = mLastClickFrame;
    const bool forward = previous >= 0 && frame > previous;
    const bool handle = frame != previous || frame == 0;
    mCurrentFrame = frame;
    mHasCursorPicture = false;
    if (!forward && handle)
        resetEffects();
    // Counts calls, not frames: while a wheel effect is active, the 15th call without a wheel
    // event forgets the direction, so a later turn the other way no longer clears entries.
    if (mActiveWheel >= 0 && ++mWheelIdle > kWheelIdleLimit) {
        mActiveWheel = -1;
        mLastWheelDirection = 0;
        mWheelIdle = 0;
    }
    placeCursor(frame);

    // Going from frame 10 to 15 handles the clicks of 11 to 15 and ages the effects 5 times.
    const int from = forward ? previous + 1 : frame;
    mLastClickFrame = frame;
    int first = mClicks.size();
    if (handle) {
        int lo = 0;
        int hi = mClicks.size();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (mClicks.at(mid).frame < from)
                lo = mid + 1;
            else
                hi = mid;
        }
        first = lo;
    }

    // Effects advance by the logic frames that passed, so they keep time at any export rate.
    const int passed = forward ? frame - previous : (handle ? 1 : 0);
    // Twenty-five rounds are enough to end a short 24-frame effect, so a long jump costs no more.
    // Ageing comes before the clicks, so a new effect is first painted at its frame 0.
    for (int i = 0; i < std::min(passed, kEntryFrames + 1); ++i)
        ageEntries();
    stepShrink(passed);
    for (int i = first; i < mClicks.size() && mClicks.at(i).frame <= frame; ++i) {
        const TavMouseEventRecord& click = mClicks.at(i);
        if (click.action == TavMouseTrackFiles::kClick)
            handleClick(i, frame);
        else if (click.action == TavMouseTrackFiles::kWheel)
            handleWheel(click, frame);
        else if (click.action == TavMouseTrackFiles::kRelease)
            handleRelease(i, frame);
    }
}

void TavPlaybackMouseTrack::paintEntry(QPainter* painter, const Entry& entry, bool wheel) {
    if (entry.remaining < 1)
        return;
    int effectFrame = 0;
    QPoint position = entry.position;
    if (entry.hold) {
        effectFrame = std::min(std::max(entry.currentFrame, 0), std::max(entry.frameCount - 1, 0));
        if (cursorDrawn())
            position = mCursorPosition;
    } else {
        // Short effects count by remaining: 24 gives frame 0 and 1 gives frame 23. They stay where
        // the click was, while held and wheel effects move with the cursor.
        effectFrame = std::min(std::max(kEntryFrames - entry.remaining, 0), kEntryFrames - 1);
    }
    const int size = int(mPixelRatio * kEffectSize);
    const QRectF square(position.x() - size / 2.0, position.y() - size / 2.0, size, size);
    if (wheel) {
        if (mWheelEffect && mWheelEffect->kind() != TavMouseWheelLottie::None)
            mWheelEffect->paint(painter, effectFrame, square, entry.delta <= 0);
    } else if (mClickEffect && mClickEffect->kind() != TavMouseButtonLottie::None) {
        mClickEffect->paint(painter, effectFrame, square, buttonIndex(entry.kind));
    }
}

void TavPlaybackMouseTrack::paint(QPainter* painter) {
    if (!painter || !cursorDrawn())
        return;
    const auto paintEntries = [&](bool wheel) {
        if (mEntries.isEmpty())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (const Entry& e : mEntries) {
            if ((e.kind == kWheelKind) == wheel)
                paintEntry(painter, e, wheel);
        }
        painter->restore();
    };
    // Button effects go under the cursor picture and wheel effects over it, hence two passes over
    // mEntries.
    paintEntries(false);
    if (!mCurrentCursor.isNull()) {
        // The hotspot lands on the recorded position: (100, 50) with hotspot (4, 2) draws from
        // (96, 48).
        const QPoint topLeft = mCursorPosition - mHotspots.value(mCurrentCursorId);
        const bool shrunk =
            mShrink.active && mShrink.scale != 1.0f && mClickKind == TavMouseButtonLottie::Conventional;
        if (shrunk) {
            painter->save();
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Scales around the cursor position, so the pointing spot stays put while the picture
            // shrinks.
            painter->translate(mCursorPosition);
            painter->scale(mShrink.scale, mShrink.scale);
            painter->translate(-mCursorPosition);
            painter->drawPixmap(topLeft, mCurrentCursor);
            painter->restore();
        } else {
            painter->drawPixmap(topLeft, mCurrentCursor);
        }
    }
    paintEntries(true);
}

int TavPlaybackMouseTrack::nextChangeFrame() {
    // Moves are in frame order, so the first later one is the nearest; -1 means there is none
    // left.
    for (const TavMouseEventRecord& move : mMoves) {
        if (move.frame > mCurrentFrame)
            return move.frame;
    }
    return -1;
}
