/*
 * Turns touches on the key strip into the note-ons and note-offs of one chord at a time.
 * setUpScaleTable reads the chords from the scale host, configureKey gives a key layer its index
 * in that table, and hitKeyboardTest leads from a point back to the table entry. The touch
 * handlers compare that entry with m_current and act through switchTo_ or silence_. m_noteFlags
 * records which notes sound and the key lighting reads it, so notes are triggered before their key
 * is animated.
 */
#include "app/widgets/ZX9ScaledChordPad.h"

#include "app/widgets/ScaleHost.h"
#include "app/widgets/ZX9ScaledKeyView.h"

#include <algorithm>

namespace orvane::app::widgets {

using namespace platform::ui;

// No table entry has a negative Key, so a chord that is hit never equals this one and a touch
// after silence can strike again.
const Chord& ZX9ScaledChordPad::noChord() {
    static const Chord none{{-1, -1, -1, -1}, 4, -1};
    return none;
}

bool ZX9ScaledChordPad::sameChord(const Chord& a, const Chord& b) {
    if (a.Count != b.Count || a.Key != b.Key)
        return false;
    // Count is held to the four note slots; slots past Count are not compared.
    const int n = std::clamp(a.Count, 0, 4);
    return std::equal(a.Notes, a.Notes + n, b.Notes);
}

ZX9ScaledChordPad::ZX9ScaledChordPad(const Rect& frame) : ZX9ScaledPad(frame), m_current(noChord()) {
    m_chordTable.reserve(128);
    m_touchList.reserve(10);
}

ZX9ScaledChordPad::~ZX9ScaledChordPad() {
    releaseAll_(now());
    m_delegate.reset();
    removeKeyLayers_();
    m_touchList.clear();
}

void ZX9ScaledChordPad::setUpScaleTable() {
    m_chordTable.clear();
    if (!scale())
        return;
    // The host ends the list by returning a Key outside 0 to 127; nothing else stops this loop.
    for (int i = 0;; ++i) {
        const Chord c = scale()->GetChordNotes(i, 0);
        if (c.Key >= 128 || c.Key < 0)
            break;
        m_chordTable.push_back(c);
    }
    // Roots rise from left to right, and the stable sort keeps chords with the same root in the
    // host's order.
    std::stable_sort(m_chordTable.begin(), m_chordTable.end(),
                     [](const Chord& a, const Chord& b) { return a.Key < b.Key; });
}

void ZX9ScaledChordPad::configureKey(ZX9ScaledKeyView& key, std::size_t index, int rootPitchClass) {
    const int k = m_chordTable[index].Key;
    key.setNoteNumber(k);
    key.setNoteIndex(static_cast<int>(index));
    key.setKeyDown(noteFlag(k) > 0);
    key.setIsKey(k % 12 == rootPitchClass);
    key.setBlack(isBlackPitchClass(k));
}

const Chord* ZX9ScaledChordPad::hitKeyboardTest(Point p) const {
    const ZX9ScaledKeyView* key = keyLayerAt(p);
    // A reload replaces the table at once, but the layers keep their old indexes until the next
    // layout, so an index may lie past the end.
    if (!key || key->noteIndex() < 0 || static_cast<std::size_t>(key->noteIndex()) >= m_chordTable.size())
        return nullptr;
    return &m_chordTable[static_cast<std::size_t>(key->noteIndex())];
}

void ZX9ScaledChordPad::triggerOn(int note, int velocity, std::uint64_t timeStamp) {
    if (note < 0 || note > 127)
        return;
    if (velocity == 0) {
        triggerOff(note, timeStamp);
        return;
    }
    int& flag = m_noteFlags[static_cast<std::size_t>(note)];
    // A note is off (0) or on (1). A repeated note-on stops here, just as triggerOff drops the
    // note-off of a silent note.
    if (flag != 0)
        return;
    flag = 1;
    if (auto d = m_delegate.lock())
        d->scaledChordPadNoteOn(*this, note, velocity, timeStamp);
}

void ZX9ScaledChordPad::triggerOff(int note, std::uint64_t timeStamp) {
    if (note < 0 || note > 127)
        return;
    int& flag = m_noteFlags[static_cast<std::size_t>(note)];
    if (flag != 1)
        return;
    flag = 0;
    if (auto d = m_delegate.lock())
        d->scaledChordPadNoteOff(*this, note, timeStamp);
}

void ZX9ScaledChordPad::triggerOnChord(const Chord* chord, int velocity, std::uint64_t timeStamp) {
    if (!chord)
        return;
    for (int v = 0; v < std::clamp(chord->Count, 0, 4); ++v)
        triggerOn(chord->Notes[v], velocity, timeStamp);
}

void ZX9ScaledChordPad::triggerOffChord(const Chord* chord, std::uint64_t timeStamp) {
    if (!chord)
        return;
    for (int v = 0; v < std::clamp(chord->Count, 0, 4); ++v)
        triggerOff(chord->Notes[v], timeStamp);
}

void ZX9ScaledChordPad::animateKeyboardFor(int key, bool on) {
    for (auto& layer : keyLayers()) {
        if (!layer || layer->isHidden() || layer->noteNumber() != key)
            continue;
        // The flag must already agree with the wanted state, so a root that is not among the
        // sounding notes does not light.
        if (on ? noteFlag(key) > 0 : noteFlag(key) < 1) {
            layer->setKeyDown(on);
            return;
        }
    }
}

// The old notes must stop first. Going from 60-64-67 to 60-65-69, note 60 gets an off and then a
// new on; in the other order its on would be dropped as already sounding and the off would then
// silence it.
void ZX9ScaledChordPad::switchTo_(const Chord& chord, std::uint64_t t) {
    const Chord old = m_current;
    triggerOffChord(&old, t);
    animateKeyboardFor(old.Key, false);
    m_current = chord;
    triggerOnChord(&m_current, kVelocity, t);
    animateKeyboardFor(m_current.Key, true);
}

void ZX9ScaledChordPad::silence_(std::uint64_t t) {
    const Chord old = m_current;
    triggerOffChord(&old, t);
    animateKeyboardFor(old.Key, false);
    m_current = noChord();
}

void ZX9ScaledChordPad::releaseAll_(std::uint64_t t) {
    // Sweeps the flags instead of m_current, so notes started directly through triggerOn stop too.
    for (int n = 0; n < 128; ++n)
        while (m_noteFlags[static_cast<std::size_t>(n)] > 0)
            triggerOff(n, t);
    for (auto& layer : keyLayers())
        if (layer && !layer->isHidden())
            layer->setKeyDown(false);
    m_current = noChord();
}

void ZX9ScaledChordPad::touchBegan_(const std::shared_ptr<Touch>& touch) {
    const Chord* hit = hitKeyboardTest(touch->locationInView(this));
    // A touch that lands here is not recorded, so its later moves and its lift have no effect.
    if (!hit || sameChord(*hit, m_current))
        return;
    m_touchList.push_back(touch);
    switchTo_(*hit, now());
}

void ZX9ScaledChordPad::touchMoved_(const std::shared_ptr<Touch>& touch) {
    // Only the newest recorded touch can change the chord by moving.
    if (m_touchList.empty() || m_touchList.back() != touch)
        return;
    const std::uint64_t t = now();
    const Chord* hit = hitKeyboardTest(touch->locationInView(this));
    // The touch stays recorded when it slides off the keys, so sliding back on strikes a chord
    // again.
    if (!hit) {
        silence_(t);
    } else if (!sameChord(*hit, m_current)) {
        switchTo_(*hit, t);
    }
}

void ZX9ScaledChordPad::finishTracking_(const std::shared_ptr<Touch>& touch) {
    auto it = std::find(m_touchList.begin(), m_touchList.end(), touch);
    if (it == m_touchList.end())
        return;
    m_touchList.erase(it);
    const std::uint64_t t = now();
    if (m_touchList.empty()) {
        releaseAll_(t);
        return;
    }
    // The newest remaining touch leads from where it is now. If that is still the sounding chord,
    // as when an older finger lifts, nothing is struck again.
    const Chord* hit = hitKeyboardTest(m_touchList.back()->locationInView(this));
    if (!hit) {
        silence_(t);
    } else if (!sameChord(*hit, m_current)) {
        switchTo_(*hit, t);
    }
}

void ZX9ScaledChordPad::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    for (auto& touch : touches)
        touchBegan_(touch);
}

void ZX9ScaledChordPad::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    // Only moves are held back while interaction is off; lifts still get through and release their
    // notes.
    if (!isUserInteractionEnabled())
        return;
    for (auto& touch : touches)
        touchMoved_(touch);
}

void ZX9ScaledChordPad::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    for (auto& touch : touches)
        finishTracking_(touch);
}

void ZX9ScaledChordPad::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    for (auto& touch : touches)
        finishTracking_(touch);
}

} // namespace orvane::app::widgets
