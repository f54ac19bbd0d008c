/*
 * Plays single notes, with each finger holding its own. touchesBegan appends a finger to
 * m_trackingTouches and its struck note to m_triggerList at the same index, and moves and lifts
 * rely on that pairing. m_noteCounts counts the holds on each note and decides whether its key is
 * lit. Since the struck note is remembered, a finger releases what it started even if the scale
 * has changed under it.
 */
#include "app/widgets/ZX9ScaledKeyboardPad.h"

#include "app/widgets/ScaleHost.h"
#include "app/widgets/ZX9ScaledKeyView.h"

#include <algorithm>

namespace orvane::app::widgets {

using namespace platform::ui;

ZX9ScaledKeyboardPad::ZX9ScaledKeyboardPad(const Rect& frame) : ZX9ScaledPad(frame) {
    m_noteTable.reserve(128);
    m_trackingTouches.reserve(10);
}

ZX9ScaledKeyboardPad::~ZX9ScaledKeyboardPad() {
    // The note-offs go out while the delegate is still known, then the pad lets go of it.
    finishTracking();
    m_delegate.reset();
    removeKeyLayers_();
    m_trackingTouches.clear();
}

void ZX9ScaledKeyboardPad::setUpScaleTable() {
    m_noteTable.clear();
    if (!scale())
        return;
    // The table keeps the host's order and ends at the first note outside 0 to 127, which the host
    // must return at some point.
    for (int i = 0;; ++i) {
        const int n = scale()->GetNoteForKey(i, 0);
        if (n >= 128 || n < 0)
            break;
        m_noteTable.push_back(n);
    }
}

void ZX9ScaledKeyboardPad::configureKey(ZX9ScaledKeyView& key, std::size_t index, int rootPitchClass) {
    const int n = m_noteTable[index];
    key.setNoteNumber(n);
    key.setNoteIndex(static_cast<int>(index));
    // Layers are reused for other notes after a reload, so the lit state is taken from the counts
    // again and a held note stays lit.
    key.setKeyDown(m_noteCounts[static_cast<std::size_t>(n)] > 0);
    key.setIsKey(n % 12 == rootPitchClass);
    key.setBlack(isBlackPitchClass(n));
}

std::pair<int, int> ZX9ScaledKeyboardPad::hitKeyboardTest(Point p) const {
    if (const ZX9ScaledKeyView* key = keyLayerAt(p))
        return {key->noteNumber(), calcVelocity(0)};
    return {-1, 0};
}

void ZX9ScaledKeyboardPad::showNote_(int note, bool down) {
    for (auto& key : keyLayers())
        if (key && !key->isHidden() && key->noteNumber() == note)
            key->setKeyDown(down);
}

void ZX9ScaledKeyboardPad::triggerOn(int note, int velocity, std::uint64_t timeStamp) {
    if (note < 0 || note > 127)
        return;
    if (velocity == 0) {
        triggerOff(note, timeStamp);
        return;
    }
    // Counts holds instead of setting a flag. With two fingers on note 60 the count is 2, the
    // first lift makes it 1 and the key stays lit, and the second makes it 0 and the key goes up.
    // The delegate hears of both strikes and both lifts.
    ++m_noteCounts[static_cast<std::size_t>(note)];
    showNote_(note, true);
    if (auto d = m_delegate.lock())
        d->scaledKeyboardNoteOn(*this, note, velocity, timeStamp);
}

void ZX9ScaledKeyboardPad::triggerOff(int note, std::uint64_t timeStamp) {
    if (note < 0 || note > 127)
        return;
    int& count = m_noteCounts[static_cast<std::size_t>(note)];
    // A note-off without a matching note-on must not push the count below zero, or the next strike
    // would not light the key.
    if (count > 0)
        --count;
    if (count == 0)
        showNote_(note, false);
    if (auto d = m_delegate.lock())
        d->scaledKeyboardNoteOff(*this, note, timeStamp);
}

void ZX9ScaledKeyboardPad::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    const std::uint64_t t = now();
    for (auto& touch : touches) {
        m_isTracking = true;
        m_trackingTouches.push_back(touch);
        const auto hit = hitKeyboardTest(touch->locationInView(this));
        m_triggerList.push_back(hit);
        triggerOn(hit.first, hit.second, t);
    }
}

void ZX9ScaledKeyboardPad::touchesMoved(const TouchSet&, const TouchEvent&) {
    if (!isUserInteractionEnabled())
        return;
    const std::uint64_t t = now();
    // Looks at every tracked finger, whichever ones the event names.
    for (std::size_t i = 0; i < m_trackingTouches.size() && i < m_triggerList.size(); ++i) {
        const auto hit = hitKeyboardTest(m_trackingTouches[i]->locationInView(this));
        const auto old = m_triggerList[i];
        if (hit.first == old.first)
            continue;
        // A finger that slides off the keys hits note -1: triggerOn ignores it and the old note
        // still ends. Sliding back on then strikes a new note.
        triggerOn(hit.first, hit.second, t);
        triggerOff(old.first, t + 1);
        m_triggerList[i] = hit;
    }
}

void ZX9ScaledKeyboardPad::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    for (auto& touch : touches) {
        const std::uint64_t t = now();
        for (std::size_t i = 0; i < m_trackingTouches.size();) {
            if (m_trackingTouches[i] != touch) {
                ++i;
                continue;
            }
            if (i < m_triggerList.size()) {
                triggerOff(m_triggerList[i].first, t);
                // Both lists lose the same index, and i stays put because the next finger has
                // moved into its place.
                m_triggerList.erase(m_triggerList.begin() + static_cast<std::ptrdiff_t>(i));
            }
            m_trackingTouches.erase(m_trackingTouches.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (m_trackingTouches.empty())
        finishTracking();
}

void ZX9ScaledKeyboardPad::touchesCancelled(const TouchSet&, const TouchEvent&) {
    // A cancel ends all tracked fingers, not just those in the event.
    finishTracking();
    m_trackingTouches.clear();
}

void ZX9ScaledKeyboardPad::finishTracking() {
    if (!m_isTracking)
        return;
    const std::uint64_t t = now();
    // The list is emptied before the note-offs go out, so a delegate that calls back into
    // finishTracking does not send them twice.
    const auto held = std::move(m_triggerList);
    m_triggerList.clear();
    for (auto& [note, velocity] : held)
        triggerOff(note, t);
    m_isTracking = false;
}

} // namespace orvane::app::widgets
