// The keyboard strip of the flat instrument panels: the scaled keyboard pad (chord mode off) or the
// chord pad (chord mode on), with a scale button that opens the scale chooser and a chord button that
// toggles chord mode. Notes of both pads merge into one stream that never switches a note on twice; it
// goes to the panel's keyboard delegate with host-clock time stamps. The root view lets touches on its
// empty area through to the panel behind. Main thread only.
#pragma once

#include "app/widgets/Bramel3DKeyboardViewDelegate.h"
#include "app/widgets/ZX9ScaledChordPad.h"
#include "app/widgets/ZX9ScaledKeyboardPad.h"
#include "platform/ui/Button.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace orvane::app::widgets {

class ZX9ScaleChooserViewController;

class ZX9MiniKeyboardViewController : public platform::ui::ViewController,
                                      public ZX9ScaledKeyboardPadDelegate,
                                      public ZX9ScaledChordPadDelegate {
public:
    ZX9MiniKeyboardViewController();
    // Notes still on go off first.
    ~ZX9MiniKeyboardViewController() override;

    // Set by the panel in this order before the view loads.
    void setDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> d) { m_delegate = std::move(d); }
    void setInstrumentType(int type) { m_instrumentType = type; }
    // Passes the host to the pads; a host set after the view has loaded makes the pads.
    void setScale(vesk::zx9app::scale::ScaleHost* scale);
    vesk::zx9app::scale::ScaleHost* scale() const { return m_scale; }
    int instrumentType() const { return m_instrumentType; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void setupOutlets();
    void setUpKeyboard();
    void modeDidChange();
    void modeButtonPushed();
    void scaleButtonPushed();
    platform::ui::Rect keyboardViewFrame() const;
    platform::ui::Rect scaleButtonFrame() const;
    platform::ui::Rect modeButtonFrame() const;
    bool modeButtonFrameHidden() const { return m_instrumentType == 5; }
    void addObserver();
    void removeObserver();
    void currentTrackChanged() { allNoteOffNow(); }

    // The merged note stream: velocity 0 is a note-off.
    void noteTrigger(std::uint8_t note, std::uint8_t velocity, std::uint64_t timeStamp);
    void allNoteOffNow();
    bool noteIsOn(int note) const {
        return note >= 0 && note < 128 && m_noteFlags[static_cast<std::size_t>(note)] != 0;
    }

    void scaledKeyboardNoteOn(ZX9ScaledKeyboardPad&, int note, int velocity,
                              std::uint64_t timeStamp) override;
    void scaledKeyboardNoteOff(ZX9ScaledKeyboardPad&, int note, std::uint64_t timeStamp) override;
    void scaledChordPadNoteOn(ZX9ScaledChordPad&, int note, int velocity, std::uint64_t timeStamp) override;
    void scaledChordPadNoteOff(ZX9ScaledChordPad&, int note, std::uint64_t timeStamp) override;

    const std::shared_ptr<platform::ui::Button>& modeButton() const { return m_modeButton; }
    const std::shared_ptr<platform::ui::Button>& scaleButton() const { return m_scaleButton; }
    const std::shared_ptr<ZX9ScaledKeyboardPad>& scaledKeyboardView() const { return m_keyboardPad; }
    const std::shared_ptr<ZX9ScaledChordPad>& scaledChordKeyboardView() const { return m_chordPad; }

private:
    std::array<int, 128> m_noteFlags{};
    int m_instrumentType = 0;
    std::weak_ptr<Bramel3DKeyboardViewDelegate> m_delegate;
    vesk::zx9app::scale::ScaleHost* m_scale = nullptr;
    std::shared_ptr<platform::ui::Button> m_modeButton;
    std::shared_ptr<platform::ui::Button> m_scaleButton;
    std::shared_ptr<ZX9ScaledKeyboardPad> m_keyboardPad;
    std::shared_ptr<ZX9ScaledChordPad> m_chordPad;
    platform::ui::NotificationObservers m_observers;
};

} // namespace orvane::app::widgets
