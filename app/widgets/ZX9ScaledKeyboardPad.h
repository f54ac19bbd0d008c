// The scaled keyboard: one key per note of the current scale from the lowest at or above MIDI note 0 to
// the highest at or below 127. Every touch plays its key with velocity 100; a finger sliding onto
// another key starts the new note one host tick before it stops the old one. A key stays lit while any
// finger holds it. Main thread only.
#pragma once

#include "app/widgets/ZX9ScaledPad.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvane::app::widgets {

class ZX9ScaledKeyboardPad;

// Both methods are optional (the defaults do nothing).
class ZX9ScaledKeyboardPadDelegate {
public:
    virtual ~ZX9ScaledKeyboardPadDelegate() = default;
    virtual void scaledKeyboardNoteOn(ZX9ScaledKeyboardPad&, int /*note*/, int /*velocity*/,
                                      std::uint64_t /*timeStamp*/) {}
    virtual void scaledKeyboardNoteOff(ZX9ScaledKeyboardPad&, int /*note*/, std::uint64_t /*timeStamp*/) {}
};

class ZX9ScaledKeyboardPad : public ZX9ScaledPad {
public:
    explicit ZX9ScaledKeyboardPad(const platform::ui::Rect& frame = {});
    // Torn down while touched, the pad still sends the note-offs of its fingers first.
    ~ZX9ScaledKeyboardPad() override;

    void setDelegate(std::weak_ptr<ZX9ScaledKeyboardPadDelegate> d) { m_delegate = std::move(d); }
    std::uint64_t now() const { return hostNow(); }

    void triggerOn(int note, int velocity, std::uint64_t timeStamp);
    void triggerOff(int note, std::uint64_t timeStamp);
    // (note, velocity) of the key at `p` (pad coordinates); (-1, 0) for none.
    std::pair<int, int> hitKeyboardTest(platform::ui::Point p) const;
    void finishTracking();

    void setUpScaleTable() override;
    const std::vector<int>& noteTable() const { return m_noteTable; }
    bool isTracking() const { return m_isTracking; }
    const platform::ui::TouchSet& trackingTouches() const { return m_trackingTouches; }
    int noteCount(int note) const {
        return note >= 0 && note < 128 ? m_noteCounts[static_cast<std::size_t>(note)] : 0;
    }

    void touchesBegan(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesMoved(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesEnded(const platform::ui::TouchSet& touches, const platform::ui::TouchEvent& event) override;
    void touchesCancelled(const platform::ui::TouchSet& touches,
                          const platform::ui::TouchEvent& event) override;

protected:
    std::size_t tableCount() const override { return m_noteTable.size(); }
    void configureKey(ZX9ScaledKeyView& key, std::size_t index, int rootPitchClass) override;

private:
    void showNote_(int note, bool down);

    std::vector<int> m_noteTable;
    std::vector<std::pair<int, int>> m_triggerList;
    std::array<int, 128> m_noteCounts{};
    bool m_isTracking = false;
    std::weak_ptr<ZX9ScaledKeyboardPadDelegate> m_delegate;
    platform::ui::TouchSet m_trackingTouches;
};

} // namespace orvane::app::widgets
