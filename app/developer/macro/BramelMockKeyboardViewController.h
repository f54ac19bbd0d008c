// The developer screen's two-octave keyboard (keys 0..24 from C): each key plays note key + 12 x octave
// into the track that holds the instance, through the engine's MIDI entry under the instance's track
// name. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/hosting/PluginComponent.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace vesk::bramel {
class Engine;
}
namespace orvane::platform::ui {
class Button;
}

namespace vesk::morv {

class BramelMockKeyboardViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr int kKeyCount = 25;
    static constexpr int kDefaultOctave = 3;
    static constexpr std::uint8_t kVelocity = 100;

    // `plugin`: the instance (not owned); `engine`: where the notes go (null: the engine does not exist,
    // nothing is sent). The instance's controllable names its track (`trackName`).
    BramelMockKeyboardViewController(AppPluginComponent* plugin, vesk::bramel::Engine* engine);
    ~BramelMockKeyboardViewController() override;

    void setPlugin(AppPluginComponent* plugin) { plugin_ = plugin; }
    AppPluginComponent* plugin() const { return plugin_; }
    int octave() const { return octave_; }

    void keyDown(int key);
    void keyUp(int key);
    // Sends the bytes to the instance's track; nothing without instance, bytes or engine.
    void midiOut(const std::vector<std::uint8_t>& bytes);
    static orvane::platform::ui::Rect calcKeyRect(int key);
    static bool isWhiteKey(int key);
    orvane::platform::ui::Button* keyButton(int key) const;

    void loadView() override;
    void viewDidDisappear(bool animated) override;

private:
    AppPluginComponent* plugin_;
    vesk::bramel::Engine* engine_;
    int octave_ = kDefaultOctave;
    std::array<std::shared_ptr<orvane::platform::ui::Button>, kKeyCount> keys_{};
};

} // namespace vesk::morv
