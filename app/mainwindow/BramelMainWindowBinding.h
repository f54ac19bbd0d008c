// The main window's binding to the engine: from the engine's track announcements it finds the twelve
// instrument tracks (per keyboard layer and instrument, by the name of the plug-in in the track's first
// slot), binds their plug-ins, fills the two process-wide knob-descriptor tables, makes the parameter
// backends, the two program layers and the assignable control layer (each once), loads the stored CC
// assignments, registers the installed content packages, hands all of it to the set lists, the global
// settings and MIDI-CI, and loads the current song. It runs with and without a window.
//
// Main thread only.
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/BramelAssignableControlLayer.h"
#include "core/program/BramelInstrumentType.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::foundation {
class NotificationCenter;
}

namespace vesk::bramel {

class Engine;
class ProgramLayerEngine;
class ControlChangeEngine;
class BramelSetListDataManager;
class BramelSettingDataManager;
class EngineMidiCiState;
class EngineSetListAdapter;
class ProgramLayerSetListAdapter;
class AssignableLayerSetListAdapter;
class SetListMidiCiReader;

// Plug-in name of an instrument type ("BramelAPiano" .. "BramelVA"); null outside 0..5.
const char* PindleNameForInstrument(int type);

// The knob layers of keyboard layer 1 and 2 by instrument plug-in name; made empty on first use, entries
// live for the whole run.
vesk::dspif::TrackUILayerTable& GetLayer1KnobDescriptorTable();
vesk::dspif::TrackUILayerTable& GetLayer2KnobDescriptorTable();

// Whether a content package's sound data is installed (the bundle's preset data counts for the maker's
// preset packages).
bool IsPackageAvailable(const vesk::uilayer::PackageDescriptor& package);

// One keyboard layer's instruments, keyed by instrument type.
struct BramelLayerToolkit {
    std::map<BramelInstrumentType, std::vector<vesk::dspif::UIKnobInfo>> knobDescs;
    std::map<BramelInstrumentType, std::string> trackKeys;
    std::map<BramelInstrumentType, vesk::morv::AppPluginComponent*> plugins;
    std::map<BramelInstrumentType, vesk::dspif::TrackUILayer*> uis;
    std::map<BramelInstrumentType, vesk::uilayer::BramelTrackUILayer*> layers;
    std::map<BramelInstrumentType, std::vector<std::int32_t>> dspAssigns;
    vesk::uilayer::BramelProgramLayer* programLayer = nullptr;

    // True when every instrument's plug-in is known.
    bool complete() const;
};

class BramelMainWindowBinding {
public:
    struct Parts {
        Engine* engine = nullptr;
        ProgramLayerEngine* layerEngine = nullptr;    // what the program layers call (not owned)
        ControlChangeEngine* controlEngine = nullptr; // what the control layer calls (not owned)
        BramelSetListDataManager* setLists = nullptr; // may be null (no set lists)
        BramelSettingDataManager* settings = nullptr; // may be null; gets the control layer
        EngineMidiCiState* midiCi = nullptr;          // may be null; gets the program and knob layers
        orvane::platform::foundation::NotificationCenter* center = nullptr; // observed while bound
        // Registers the installed content packages with the program layers once they exist (and makes
        // smooth sound transitions available); false leaves the packages the layers start with.
        bool registerPackages = true;
    };

    explicit BramelMainWindowBinding(Parts parts);
    ~BramelMainWindowBinding();
    BramelMainWindowBinding(const BramelMainWindowBinding&) = delete;
    BramelMainWindowBinding& operator=(const BramelMainWindowBinding&) = delete;

    // Track-key discovery and plug-in binding, then the one-time steps and the view binding. Every track
    // announcement runs it.
    void updateTrackKeys();
    // The shown layer and, on the first complete run, the program layers, the control layer and the
    // hand-over. Every program change runs it.
    void refreshViewPlugins();
    // Registers the installed packages with both program layers.
    void updatePackages();

    const BramelLayerToolkit& toolkit(int index) const { return toolkits_[std::size_t(index & 1)]; }
    vesk::uilayer::BramelProgramLayer* programLayer(int index) const { return toolkit(index).programLayer; }
    vesk::uilayer::BramelAssignableControlLayer* assignableLayer() const { return assignable_.get(); }
    int currentLayerIndex() const { return currentLayerIndex_; }
    void setCurrentLayerIndex(int index);
    // The track key of the shown layer's current instrument; empty before the program layers exist.
    std::string currentTrackKey() const;
    // True once the program layers exist.
    bool isBound() const { return assignable_ != nullptr; }

    // Told after every view binding (the window rebinds its screens); `first` on the first complete one.
    std::function<void(bool first)> onViewBound;
    // Told when a layer's current program changed (layer 0 or 1, the program's name).
    std::function<void(int layer, const std::string& name)> onProgramChanged;

private:
    bool bothLayersComplete_() const { return toolkits_[0].complete() && toolkits_[1].complete(); }
    void updatePluginPointers_();
    void setupUILayer_();
    void refreshMacroPlugins_();
    void createLayers_();
    void handOver_();
    void reportProgramNames_();

    Parts parts_;
    std::array<BramelLayerToolkit, 2> toolkits_;
    bool uiLayerInitialized_ = false;
    bool backendInitialized_ = false;
    int currentLayerIndex_ = 0;
    std::vector<std::unique_ptr<vesk::uilayer::BramelTrackUILayer>> backends_;
    // The user program files the program layers write when a program is saved or deleted.
    std::unique_ptr<vesk::morv::PluginFileOperations> fileOperations_;
    std::array<std::unique_ptr<vesk::uilayer::BramelProgramLayer>, 2> programLayers_;
    std::unique_ptr<vesk::uilayer::BramelAssignableControlLayer> assignable_;
    std::unique_ptr<EngineSetListAdapter> engineAdapter_;
    std::array<std::unique_ptr<ProgramLayerSetListAdapter>, 2> layerAdapters_;
    std::unique_ptr<AssignableLayerSetListAdapter> controlAdapter_;
    std::array<std::string, 2> lastProgramNames_;
    std::vector<std::uint64_t> observers_;
    bool handedToSetLists_ = false;
};

} // namespace vesk::bramel
