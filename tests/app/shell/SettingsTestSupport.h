// Helpers of the settings tests: an engine that records what the settings apply to it, and a settings
// file of its own in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include "app/shell/LinearVelocityCurve.h"
#include "app/shell/SettingsEngine.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TemporaryDirectory.h"

#include <memory>
#include <optional>

namespace orvane::testsupport {

struct AppliedSettings {
    std::optional<float> curveX, curveY;
    std::optional<float> masterTuneHz;
    std::optional<int> transpose;
    std::optional<bool> monoMix;
    std::optional<bool> smoothSoundTransition;
    std::optional<int> midiChannel;
    std::optional<int> syncMode;
    std::optional<float> tempo;
    int curveCount = 0;
};

class RecordingSettingsEngine final : public vesk::bramel::SettingsEngine {
public:
    void SetVelocityCurve(std::unique_ptr<vesk::bramel::VelocityCurveBase> curve) override {
        auto* linear = dynamic_cast<vesk::bramel::LinearVelocityCurve*>(curve.get());
        ASSERT_NE(linear, nullptr);
        applied.curveX = linear->GetX();
        applied.curveY = linear->GetY();
        ++applied.curveCount;
        curve_ = std::move(curve);
    }
    void SetMasterTune(float hertz) override { applied.masterTuneHz = hertz; }
    void SetTranspose(int semitones) override { applied.transpose = semitones; }
    void SetMonoMix(bool mono) override { applied.monoMix = mono; }
    void SetSmoothSoundTransitionEnabled(bool enabled) override { applied.smoothSoundTransition = enabled; }
    void SetMidiChannel(int channel) override { applied.midiChannel = channel; }
    void SetSyncMode(int mode) override { applied.syncMode = mode; }
    void SetTempo(std::uint64_t, float beatsPerMinute) override { applied.tempo = beatsPerMinute; }

    vesk::bramel::VelocityCurveBase* curve() { return curve_.get(); }
    AppliedSettings applied;

private:
    std::unique_ptr<vesk::bramel::VelocityCurveBase> curve_;
};

// A settings store in a temporary folder; `reopen` reads the file afresh, as a new process would.
struct SettingsFile {
    orvane::testing::TemporaryDirectory folder;
    std::filesystem::path path = folder / "settings.plist";

    std::unique_ptr<orvane::platform::foundation::UserDefaults> open() const {
        return std::make_unique<orvane::platform::foundation::UserDefaults>("test-settings", path);
    }
    // The stored "Orvane Settings" dictionary, read straight from the file.
    std::optional<orvane::platform::foundation::PropertyValue::Dictionary> stored() const {
        auto root = orvane::platform::foundation::PropertyList::readFile(path);
        const auto* top =
            root ? root->getIf<orvane::platform::foundation::PropertyValue::Dictionary>() : nullptr;
        if (top == nullptr)
            return std::nullopt;
        const auto it = top->find("Orvane Settings");
        if (it == top->end())
            return std::nullopt;
        const auto* settings = it->second.getIf<orvane::platform::foundation::PropertyValue::Dictionary>();
        if (settings == nullptr)
            return std::nullopt;
        return *settings;
    }
    // Writes a whole file whose "Orvane Settings" holds `settings`.
    void write(orvane::platform::foundation::PropertyValue settings) const {
        orvane::platform::foundation::PropertyValue::Dictionary top;
        top.emplace("Orvane Settings", std::move(settings));
        ASSERT_FALSE(orvane::platform::foundation::PropertyList::writeFile(path, top));
    }
};

} // namespace orvane::testsupport
