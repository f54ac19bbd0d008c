// The chord face of the scaled keyboards: the same strip of keys, each standing for a chord of the
// scale host's chord table. One chord sounds at a time, led by the latest touch that landed on a chord;
// a switch releases the old chord's notes and strikes the new one's on one time stamp, and only the
// root's key lights. Lifting the last finger silences it. Main thread only.
#pragma once

#include "app/widgets/ScaleConcept.h"
#include "app/widgets/ZX9ScaledPad.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::app::widgets {

class ZX9ScaledChordPad;

class ZX9ScaledChordPadDelegate {
public:
    virtual ~ZX9ScaledChordPadDelegate() = default;
    virtual void scaledChordPadNoteOn(ZX9ScaledChordPad&, int note, int velocity,
                                      std::uint64_t timeStamp) = 0;
    virtual void scaledChordPadNoteOff(ZX9ScaledChordPad&, int note, std::uint64_t timeStamp) = 0;
};

using vesk::zx9app::scale::Chord;

class ZX9ScaledChordPad : public ZX9ScaledPad {
public:
    explicit ZX9ScaledChordPad(const platform::ui::Rect& frame = {});
    // Torn down while a chord sounds, the pad sends its note-offs before it lets go of its delegate.
    ~ZX9ScaledChordPad() override;

    // The chord that means "nothing sounds": notes -1 (ignored wherever they are triggered), Key -1.
    static const Chord& noChord();
    static bool sameChord(const Chord& a, const Chord& b);

    void setDelegate(std::weak_ptr<ZX9ScaledChordPadDelegate> d) { m_delegate = std::move(d); }
    std::uint64_t now() const { return hostNow(); }

    void triggerOn(int note, int velocity, std::uint64_t timeStamp);
    void triggerOff(int note, std::uint64_t timeStamp);
    void triggerOnChord(const Chord* chord, int velocity, std::uint64_t timeStamp);
    void triggerOffChord(const Chord* chord, std::uint64_t timeStamp);
    void animateKeyboardFor(int key, bool on);
    // The chord table entry of the key at `p` (pad coordinates), or null.
    const Chord* hitKeyboardTest(platform::ui::Point p) const;

    void setUpScaleTable() override;
    const std::vector<Chord>& chordTable() const { return m_chordTable; }
    const Chord& currentChord() const { return m_current; }
    int noteFlag(int note) const {
        return note >= 0 && note < 128 ? m_noteFlags[static_cast<std::size_t>(note)] : 0;
    }
    std::size_t recordedTouchCount() const { return m_touchList.size(); }

    void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesCancelled(const platform::ui::TouchSet& touches,
                          const platform::ui::TouchEvent& event) override;

protected:
    std::size_t tableCount() const override { return m_chordTable.size(); }
    void configureKey(ZX9ScaledKeyView& key, std::size_t index, int rootPitchClass) override;

private:
    void touchBegan_(const std::shared_ptr<platform::ui::Touch>& touch);
    void touchMoved_(const std::shared_ptr<platform::ui::Touch>& touch);
    void finishTracking_(const std::shared_ptr<platform::ui::Touch>& touch);
    // Off(A), unlight A, current = B, on(B), light B, all at t.
    void switchTo_(const Chord& chord, std::uint64_t t);
    void silence_(std::uint64_t t);
    void releaseAll_(std::uint64_t t);

    platform::ui::TouchSet m_touchList;
    std::vector<Chord> m_chordTable;
    std::array<int, 128> m_noteFlags{};
    Chord m_current;
    std::weak_ptr<ZX9ScaledChordPadDelegate> m_delegate;
};

} // namespace orvane::app::widgets
