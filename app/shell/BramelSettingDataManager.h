// The process-wide keeper of the global settings: every screen reads and changes them here, each change
// is applied (to the engine, or to the assignable control layer) and then stored. Stored changes reach
// the settings file on their own: the first change after a quiet spell before its setter returns,
// quicker ones together at the end of the spell, anything still waiting on saveData(), before a reload
// and when the manager ends. Main thread only (the writes themselves may finish on a writer thread).
#pragma once

#include "app/shell/BramelSettingRecord.h"
#include "app/shell/SettingsSaveScheduler.h"

#include <functional>

namespace orvane::platform::foundation {
class UserDefaults;
}
namespace vesk::uilayer {
class BramelAssignableControlLayer;
}

namespace vesk::bramel {

class SettingsEngine;

class BramelSettingDataManager {
public:
    // Where the assignable control layer is found once the main window has built it (null before).
    using AssignableLayerSource = std::function<vesk::uilayer::BramelAssignableControlLayer*()>;

    // The one manager of the app, over the standard user defaults, created on first use.
    static BramelSettingDataManager& sharedManager();

    explicit BramelSettingDataManager(
        orvane::platform::foundation::UserDefaults& defaults, SettingsEngine* engine = nullptr,
        std::chrono::nanoseconds saveQuietSpell = SettingsSaveScheduler::kQuietSpell);
    ~BramelSettingDataManager();
    BramelSettingDataManager(const BramelSettingDataManager&) = delete;
    BramelSettingDataManager& operator=(const BramelSettingDataManager&) = delete;

    void setEngine(SettingsEngine* engine) { engine_ = engine; }
    void setAssignableLayerSource(AssignableLayerSource source) { assignableLayer_ = std::move(source); }
    // The assignable control layer once the main window has built it; null before.
    vesk::uilayer::BramelAssignableControlLayer* assignableLayer() const {
        return assignableLayer_ ? assignableLayer_() : nullptr;
    }

    // Writes the settings now (with any change still waiting); true when they reached the file.
    bool saveData();
    // Re-reads the stored settings (after writing any change still waiting) and applies every value;
    // false, with nothing applied, when none are stored.
    bool loadData();

    SettingPoint velocityCurvePoint() const; // (0, 0) for text that does not parse
    bool isMonoMix() const;                  // NO when absent, likewise the next two
    bool isSmoothSoundTransitionEnabled() const;
    bool isOrganPedalRotary() const;
    int getMidiChannel() const; // the low 8 bits of the stored number
    int getMasterTune() const;  // tenths of a hertz; 0 or absent reads as 4400
    int getTranspose() const;
    int getSyncMode() const;
    float getTempo() const; // beats per minute; 0 when absent
    SettingDictionary getMidiCCSettings() const;
    static SettingDictionary getDefaultMidiCCSettings();

    // Each applies the value first, then stores it.
    void setVelocityCurvePoint(SettingPoint point);
    void setMidiChannel(int channel);
    void setMasterTune(int tenthsOfHertz);
    void setTranspose(int semitones);
    void setSyncMode(int mode);
    void setTempo(float beatsPerMinute);
    void setMonoMix(bool mono);
    void setSmoothSoundTransitionEnabled(bool enabled);
    void setOrganPedalRotary(bool on);
    void setMidiCCSettings(SettingDictionary table); // stored only

    // Apply to the sequencer without storing.
    void updateSyncMode(int mode);
    void updateTempo(float beatsPerMinute);

    BramelSettingRecord& settingRecord() { return record_; }
    const BramelSettingRecord& settingRecord() const { return record_; }

private:
    void store_(int index, SettingValue value);
    void applyVelocityCurve_(SettingPoint point);
    std::int64_t integerSetting_(int index) const;
    bool boolSetting_(int index) const;

    BramelSettingRecord record_;
    SettingsEngine* engine_;
    AssignableLayerSource assignableLayer_;
    SettingsSaveScheduler saver_;
};

} // namespace vesk::bramel
