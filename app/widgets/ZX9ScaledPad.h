// The base of the scaled keyboards: a horizontal strip of equal-width keys, one per entry of the pad's
// table (a note per key, or a chord per key), showing octave range x steps + 1 keys at a time, scrolled
// to the scale host's octave position. Key layers sit in a base view that moves to scroll; they are
// reused from one layout to the next, and until the first scroll only keys in sight get one. Time
// stamps are host-clock nanoseconds. Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace orvane::app::widgets {

class ZX9ScaledKeyView;

class ZX9ScaledPad : public platform::ui::View {
public:
    static constexpr int kVelocity = 100;
    static constexpr double kScrollSeconds = 0.5;
    static constexpr double kFadeOutSeconds = 0.2;
    static constexpr double kFadeInSeconds = 0.15;

    explicit ZX9ScaledPad(const platform::ui::Rect& frame = {});
    ~ZX9ScaledPad() override;

    // The host clock the pads stamp their notes with (nanoseconds); tests put a stepped one in place.
    // Null restores the monotonic host clock.
    static void setHostTimeSource(std::function<std::uint64_t()> source);
    static std::uint64_t hostNow();

    void setScale(vesk::zx9app::scale::ScaleHost* scale);
    vesk::zx9app::scale::ScaleHost* scale() const { return m_scale; }
    int instrumentType() const { return m_instrumentType; }
    void setInstrumentType(int type) { m_instrumentType = type; }

    int calcVelocity(double) const { return kVelocity; }
    // Steps x octave range + 1, or 0 without a host.
    int numberOfKey() const;
    double keyWidth() const;
    // Key i in the base view's coordinates.
    platform::ui::Rect calcKeyRect2(int index) const;
    double calcOneOctWidth() const;
    // The base view's frame that shows octave position p (the last key stops at the right edge).
    platform::ui::Rect calcBaseView(int position) const;

    // Rebuilds the pad's table from the host.
    virtual void setUpScaleTable() = 0;
    void scaleDidChange();
    // Scrolls (animated) to the host's octave position when it differs from the one shown.
    void updateDisplay();
    void reloadKeyboard();
    void reloadKeyboardAnimated(bool animated);
    void layoutKeyboards();
    void setUpKeyboards();

    const std::shared_ptr<platform::ui::View>& baseView() const { return m_baseView; }
    // The key layers by key index (null for keys never shown), and how many exist.
    const std::vector<std::shared_ptr<ZX9ScaledKeyView>>& keyLayers() const { return m_keyLayers; }
    std::size_t keyLayerCount() const;
    int octPosition() const { return m_octPosition; }
    bool setUpAllFlag() const { return m_setUpAll; }

    void layoutSubviews() override;

protected:
    // The number of entries of the pad's table (keys of the whole keyboard).
    virtual std::size_t tableCount() const = 0;
    // Gives key layer `key` (index i of the table) its note number, state and look.
    virtual void configureKey(ZX9ScaledKeyView& key, std::size_t index, int rootPitchClass) = 0;
    // The visible key layer that holds `p` (pad coordinates), when the pad holds it too.
    ZX9ScaledKeyView* keyLayerAt(platform::ui::Point p) const;
    void removeKeyLayers_();
    static bool isBlackPitchClass(int note);

private:
    vesk::zx9app::scale::ScaleHost* m_scale = nullptr;
    int m_instrumentType = 0;
    std::shared_ptr<platform::ui::View> m_baseView;
    std::vector<std::shared_ptr<ZX9ScaledKeyView>> m_keyLayers;
    int m_octPosition = -1;
    bool m_setUpAll = false;
};

} // namespace orvane::app::widgets
