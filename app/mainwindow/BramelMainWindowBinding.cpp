/*
 * Ties the engine's instrument tracks to two program layers and to the knob tables that the user
 * interface shares. Track notifications start a chain: tracks are matched to instruments, plug-in
 * pointers are collected, knob descriptors and backends are made, and finally the program layers
 * and the control layer. The descriptor, backend and layer steps wait until both layers have their
 * plug-ins, and flags or existing objects keep them from running twice. The finished layers are
 * then lent as raw pointers to the set lists, the settings and MIDI-CI, so the destructor takes
 * them back before it frees anything.
 */
#include "app/mainwindow/BramelMainWindowBinding.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/setlists/SetListConstants.h"
#include "app/shell/BramelSettingDataManager.h"
#include "app/shell/BramelSettingRecord.h"
#include "app/shell/EngineMidiCiState.h"
#include "core/program/KnownPackages.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvanePackageInstalled.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace vesk::bramel {

using vesk::uilayer::BramelAssignableControlLayer;
using vesk::uilayer::BramelProgramLayer;
using vesk::uilayer::BramelTrackUILayer;

namespace {

// Indexed by the value of BramelInstrumentType. The same strings are compared with the engine's
// plug-in names and serve as keys in the knob tables, so order and spelling must both stay in
// step.
constexpr const char* kPindleNames[kBramelInstrumentCount] = {"BramelAPiano", "BramelEPiano", "BramelClav",
                                                              "BramelOrgan",  "BramelSample", "BramelVA"};

vesk::dspif::TrackUILayerTable& tableOf(int toolkit) {
    return toolkit == 0 ? GetLayer1KnobDescriptorTable() : GetLayer2KnobDescriptorTable();
}

} // namespace

// An index outside 0 to kBramelInstrumentCount - 1 gives null, so -1 is harmless here but the
// caller has to check the result.
const char* PindleNameForInstrument(int type) {
    return type >= 0 && type < kBramelInstrumentCount ? kPindleNames[type] : nullptr;
}

vesk::dspif::TrackUILayerTable& GetLayer1KnobDescriptorTable() {
    // Allocated on first use and never freed, so references and entry pointers taken from the
    // table outlast every binding.
    static auto* table = new vesk::dspif::TrackUILayerTable();
    return *table;
}

vesk::dspif::TrackUILayerTable& GetLayer2KnobDescriptorTable() {
    static auto* table = new vesk::dspif::TrackUILayerTable();
    return *table;
}

bool IsPackageAvailable(const vesk::uilayer::PackageDescriptor& package) {
    return orvane::extension::packageInstalled(package,
                                               orvane::platform::foundation::Bundle::resourceDirectory());
}

// An entry holding null counts as missing, just like no entry, so a toolkit whose plug-ins have
// not been looked up yet is incomplete.
bool BramelLayerToolkit::complete() const {
    for (int type = 0; type < kBramelInstrumentCount; ++type) {
        const auto it = plugins.find(BramelInstrumentType(type));
        if (it == plugins.end() || it->second == nullptr)
            return false;
    }
    return true;
}

BramelMainWindowBinding::BramelMainWindowBinding(Parts parts)
    : parts_(parts),
      // The program layers' file operations pause the app's audio output, which the engine is given
      // after this binding is made.
      fileOperations_(std::make_unique<vesk::morv::PluginFileOperations>(
          vesk::morv::PluginFileOperations::OutputSource([engine = parts.engine]() -> vesk::morv::AudioIO* {
              // The output is asked for at each use instead of being stored, and without an engine
              // the answer is null.
              return engine != nullptr ? engine->GetAudioOutput() : nullptr;
          }),
          [](const std::string& name) {
              return vesk::morv::PXPindleFactory::sharedInstance().create(name);
          })) {
    // Both observers capture this, so their tokens are kept for the destructor to remove. The
    // constructor does not scan the tracks itself; the first scan comes with a track notification
    // or a direct call of updateTrackKeys.
    if (parts_.center != nullptr) {
        observers_.push_back(parts_.center->addObserver(
            BramelEventTrackAdded,
            [this](const orvane::platform::foundation::Notification&) { updateTrackKeys(); }));
        observers_.push_back(parts_.center->addObserver(
            BramelEventMacroProgramChanged,
            [this](const orvane::platform::foundation::Notification&) { refreshViewPlugins(); }));
    }
}

BramelMainWindowBinding::~BramelMainWindowBinding() {
    // Observers go first, so that no notification can call into the binding while it is being
    // taken apart.
    if (parts_.center != nullptr) {
        for (const auto token : observers_)
            parts_.center->removeObserver(token);
    }
    // Undoes handOver_, and only if it ran. The manager holds raw pointers to adapters owned here,
    // so it has to let go of them before the members are destroyed.
    if (handedToSetLists_ && parts_.setLists != nullptr) {
        BramelSetListDataManager& manager = *parts_.setLists;
        manager.stopReceivingProgramChangeNotification();
        manager.setFirstProgramLayer(nullptr);
        manager.setSecondProgramLayer(nullptr);
        manager.setAssignableLayer(nullptr);
        manager.setEngine(nullptr);
        manager.setFirstLayerUI({});
        manager.setSecondLayerUI({});
    }
    // The source installed by createLayers_ returns a raw pointer to the control layer, so it is
    // cleared before assignable_ is reset below.
    if (parts_.settings != nullptr)
        parts_.settings->setAssignableLayerSource({});
    if (parts_.midiCi != nullptr)
        parts_.midiCi->SetLayers({}, {});
    // The control layer and the program layers go before the backends they drive; the knob tables keep
    // their entries, detached.
    assignable_.reset();
    for (auto& layer : programLayers_)
        layer.reset();
    for (int t = 0; t < 2; ++t) {
        for (auto& [type, ui] : toolkits_[std::size_t(t)].uis) {
            if (ui != nullptr)
                ui->SetBackend(nullptr);
        }
        // The toolkits' uis maps are filled only in createLayers_, while refreshMacroPlugins_
        // attaches backends to the table entries earlier. Walking the tables as well reaches those
        // entries in either state, and none is left pointing at a backend that dies with this
        // binding.
        for (auto& [name, ui] : tableOf(t)) {
            if (ui != nullptr)
                ui->SetBackend(nullptr);
        }
    }
}

// Gives each instrument of each layer the name of its track. Tracks are told apart by their first
// plug-in alone, and the result for an instrument without a matching track is an empty key.
void BramelMainWindowBinding::updateTrackKeys() {
    if (parts_.engine == nullptr)
        return;
    {
        auto tracks = parts_.engine->ReadTracks();
        for (int t = 0; t < 2; ++t) {
            for (int type = 0; type < kBramelInstrumentCount; ++type) {
                const std::string name = kPindleNames[type];
                int matches = 0;
                std::string key;
                for (const auto& track : tracks->instrumentTracks) {
                    if (track == nullptr || track->GetPluginCount() == 0)
                        continue;
                    const EnginePlugin* plugin = track->GetPluginAt(0);
                    if (plugin == nullptr || plugin->name != name)
                        continue;
                    // Layer t takes match number t in track order. With tracks A (BramelEPiano), B
                    // (BramelAPiano) and C (BramelAPiano), BramelAPiano becomes B for layer 0; for
                    // layer 1, B counts as match 0 and C as match 1, so the key is C. BramelEPiano
                    // has no second match, and its key in layer 1 is empty.
                    if (matches++ == t) {
                        key = track->GetName();
                        break;
                    }
                }
                toolkits_[std::size_t(t)].trackKeys[BramelInstrumentType(type)] = key;
            }
        }
    }
    // Called after the block above has closed, so the track access taken there is released before
    // the next method opens its own.
    updatePluginPointers_();
}

// Resolves the track keys to plug-in components, then runs the three follow-up steps in a fixed
// order: the backends need the knob descriptors, and the program layers need both. Requires an
// engine, which updateTrackKeys has checked.
void BramelMainWindowBinding::updatePluginPointers_() {
    {
        auto tracks = parts_.engine->ReadTracks();
        for (auto& toolkit : toolkits_) {
            for (int type = 0; type < kBramelInstrumentCount; ++type) {
                const std::string& key = toolkit.trackKeys[BramelInstrumentType(type)];
                if (key.empty())
                    continue;
                Track* track = parts_.engine->FindTrackByName(key);
                if (track == nullptr || track->GetPluginCount() == 0)
                    continue;
                // A plug-in that is not a HostedPlugin has no component to offer and is passed
                // over. An instrument that never gets a component keeps its toolkit incomplete,
                // which holds back the later steps.
                auto* hosted = dynamic_cast<HostedPlugin*>(track->GetPluginAt(0));
                if (hosted != nullptr)
                    toolkit.plugins[BramelInstrumentType(type)] = &hosted->component();
            }
        }
    }
    setupUILayer_();
    refreshMacroPlugins_();
    refreshViewPlugins();
}

// Knob descriptors and DSP assigns of both layers, once. It waits for both layers' plug-ins: a layer
// taken half-known would keep instruments without a backend for the whole run.
void BramelMainWindowBinding::setupUILayer_() {
    if (uiLayerInitialized_ || !bothLayersComplete_())
        return;
    for (int t = 0; t < 2; ++t) {
        BramelLayerToolkit& toolkit = toolkits_[std::size_t(t)];
        for (int type = 0; type < kBramelInstrumentCount; ++type) {
            const auto instrument = BramelInstrumentType(type);
            auto& knobs = toolkit.knobDescs[instrument];
            // Descriptors and DSP assigns are filled together, so a non-empty knob list stands for
            // both.
            if (knobs.empty()) {
                knobs = OrvaneAUv3KnobTable::KnobList(type);
                toolkit.dspAssigns[instrument] = OrvaneAUv3KnobTable::DspAssigns(type);
            }
            vesk::dspif::GetOrCreateTrackUILayer(tableOf(t), kPindleNames[type])->SetKnobs(knobs);
        }
    }
    uiLayerInitialized_ = true;
}

// Makes one backend for each plug-in and attaches it to the table entry of the same name. It runs
// after setupUILayer_, since the backends are built from the knob descriptors and DSP assigns
// stored there.
void BramelMainWindowBinding::refreshMacroPlugins_() {
    if (backendInitialized_ || !bothLayersComplete_())
        return;
    backendInitialized_ = true;
    for (int t = 0; t < 2; ++t) {
        BramelLayerToolkit& toolkit = toolkits_[std::size_t(t)];
        for (int type = 0; type < kBramelInstrumentCount; ++type) {
            const auto instrument = BramelInstrumentType(type);
            vesk::dspif::TrackUILayer* entry =
                vesk::dspif::GetOrCreateTrackUILayer(tableOf(t), kPindleNames[type]);
            vesk::morv::AppPluginComponent* plugin = toolkit.plugins[instrument];
            if (plugin == nullptr)
                continue;
            // The vector owns the backends through unique_ptr, so the raw pointers handed out
            // below stay valid when it grows.
            backends_.push_back(std::make_unique<BramelTrackUILayer>(
                plugin->plugin.get(), toolkit.knobDescs[instrument], toolkit.dspAssigns[instrument]));
            toolkit.layers[instrument] = backends_.back().get();
            entry->SetBackend(backends_.back().get());
        }
    }
}

// Any index other than 0 means the second layer. The choice is a request: refreshViewPlugins may
// move it back if that layer is disabled in the engine.
void BramelMainWindowBinding::setCurrentLayerIndex(int index) {
    currentLayerIndex_ = index == 0 ? 0 : 1;
    refreshViewPlugins();
}

// The key belongs to the instrument currently selected in the shown layer, and is empty until
// createLayers_ has made the program layers.
std::string BramelMainWindowBinding::currentTrackKey() const {
    const BramelLayerToolkit& shown = toolkits_[std::size_t(currentLayerIndex_)];
    if (shown.programLayer == nullptr)
        return {};
    const auto it = shown.trackKeys.find(shown.programLayer->GetCurrentInstrument());
    return it == shown.trackKeys.end() ? std::string() : it->second;
}

// Brings the shown layer in line with the engine, creates the program layers once everything is
// ready, and reports to the listeners. Nothing is reported while the shown layer lacks a plug-in.
void BramelMainWindowBinding::refreshViewPlugins() {
    if (!toolkits_[std::size_t(currentLayerIndex_)].complete())
        return;
    if (parts_.engine != nullptr) {
        // The engine's numbers run against the index used here: its layer 1 is index 0 and its
        // layer 0 is index 1.
        const bool first = parts_.engine->IsLayerEnabled(1);
        const bool second = parts_.engine->IsLayerEnabled(0);
        // With index 0 shown and only the second layer enabled, the view moves to index 1. With
        // index 1 shown and the second layer off, it returns to 0, even if the first is off too.
        // When both are enabled the choice stays.
        if (currentLayerIndex_ == 0 && second && !first) {
            currentLayerIndex_ = 1;
        } else if (currentLayerIndex_ != 0 && !second) {
            currentLayerIndex_ = 0;
        }
    }
    bool firstBinding = false;
    // Holds once at most, because createLayers_ fills both pointers. If the shown layer is
    // complete but the other is not, the listener is still called, with false, so a false call can
    // come before the true one.
    if (programLayers_[0] == nullptr && programLayers_[1] == nullptr && uiLayerInitialized_ &&
        backendInitialized_) {
        createLayers_();
        firstBinding = true;
    }
    reportProgramNames_();
    if (onViewBound)
        onViewBound(firstBinding);
}

// Order matters throughout: each program layer takes the finished toolkit maps, the control layer
// takes both program layers, and the set lists come last.
void BramelMainWindowBinding::createLayers_() {
    for (int t = 0; t < 2; ++t) {
        BramelLayerToolkit& toolkit = toolkits_[std::size_t(t)];
        for (int type = 0; type < kBramelInstrumentCount; ++type) {
            toolkit.uis[BramelInstrumentType(type)] =
                vesk::dspif::GetOrCreateTrackUILayer(tableOf(t), kPindleNames[type]);
        }
        BramelProgramLayer::BackendMap backends(toolkit.layers.begin(), toolkit.layers.end());
        // LayerNumbering translates to the engine's layer number; the loop index must not be
        // passed in its place.
        const KeyboardLayer keyboardLayer = t == 0 ? KeyboardLayer::First : KeyboardLayer::Second;
        programLayers_[std::size_t(t)] = std::make_unique<BramelProgramLayer>(
            toolkit.trackKeys, toolkit.plugins, toolkit.uis, backends, toolkit.knobDescs, toolkit.dspAssigns,
            std::uint8_t(LayerNumbering::engineLayer(keyboardLayer)), parts_.layerEngine,
            fileOperations_.get());
        // Set before the instrument is reapplied, so currentTrackKey already has a layer to ask if
        // that call leads back here.
        toolkit.programLayer = programLayers_[std::size_t(t)].get();
        toolkit.programLayer->ReapplyCurrentInstrument();
    }
    auto backendsOf = [](const BramelLayerToolkit& toolkit) {
        return BramelAssignableControlLayer::BackendMap(toolkit.layers.begin(), toolkit.layers.end());
    };
    assignable_ = std::make_unique<BramelAssignableControlLayer>(
        programLayers_[0].get(), programLayers_[1].get(), toolkits_[0].trackKeys, toolkits_[1].trackKeys,
        backendsOf(toolkits_[0]), backendsOf(toolkits_[1]), toolkits_[0].knobDescs, toolkits_[1].knobDescs,
        parts_.controlEngine);
    // Without a settings manager the control layer starts from the default MIDI CC assignments.
    LoadControlChangeAssignments(*assignable_, parts_.settings != nullptr
                                                   ? parts_.settings->getMidiCCSettings()
                                                   : BramelSettingRecord::createDefaultMidiCCSettings());
    if (parts_.registerPackages)
        updatePackages();
    if (parts_.settings != nullptr) {
        parts_.settings->setAssignableLayerSource([control = assignable_.get()] { return control; });
    }
    if (parts_.midiCi != nullptr) {
        parts_.midiCi->SetLayers({programLayers_[0].get(), programLayers_[1].get()},
                                 {&GetLayer1KnobDescriptorTable(), &GetLayer2KnobDescriptorTable()});
    }
    // Comes last because it wraps the program layers and the control layer in adapters and loads
    // the current song through the manager, by which time the packages are registered.
    handOver_();
}

void BramelMainWindowBinding::handOver_() {
    if (parts_.setLists == nullptr || parts_.engine == nullptr)
        return;
    BramelSetListDataManager& manager = *parts_.setLists;
    // The adapters are owned here and the manager is given plain pointers to them, so they must
    // live until the destructor has cleared those pointers.
    engineAdapter_ = std::make_unique<EngineSetListAdapter>(*parts_.engine);
    for (std::size_t t = 0; t < 2; ++t)
        layerAdapters_[t] = std::make_unique<ProgramLayerSetListAdapter>(*programLayers_[t]);
    controlAdapter_ = std::make_unique<AssignableLayerSetListAdapter>(*assignable_);
    manager.setEngine(engineAdapter_.get());
    manager.setFirstProgramLayer(layerAdapters_[0].get());
    manager.setSecondProgramLayer(layerAdapters_[1].get());
    manager.setAssignableLayer(controlAdapter_.get());
    manager.setFirstLayerTrackKeys(toolkits_[0].trackKeys);
    manager.setSecondLayerTrackKeys(toolkits_[1].trackKeys);
    manager.setFirstLayerUI(
        BramelSetListDataManager::UILayerMap(toolkits_[0].uis.begin(), toolkits_[0].uis.end()));
    manager.setSecondLayerUI(
        BramelSetListDataManager::UILayerMap(toolkits_[1].uis.begin(), toolkits_[1].uis.end()));
    manager.startReceivingProgramChangeNotification();
    // Tells the destructor that there is something to take back from the manager.
    handedToSetLists_ = true;
    if (manager.shouldLoadPreset())
        manager.setupPresetProgram();
    // The song ID is read only after any preset setup, so the load uses whatever song is current
    // by then.
    manager.loadProgramWithSongID(manager.currentSongID());
    if (parts_.center != nullptr) {
        observers_.push_back(parts_.center->addObserver(
            BramelEventTrackProgramChange,
            [this](const orvane::platform::foundation::Notification& notification) {
                if (parts_.setLists == nullptr)
                    return;
                // A notification without a program number yields null and is ignored; otherwise
                // the number is used directly as the song's position in the order.
                if (const int* program = notification.value<int>(BramelEventInfoProgramNumber)) {
                    parts_.setLists->setCurrentSongOrder(*program);
                }
            }));
    }
}

// Registers or unregisters every known package according to what is installed now, so it can be
// repeated after a change. Called before the layers exist, it only sets the engine's sound
// transition option.
void BramelMainWindowBinding::updatePackages() {
    for (const vesk::uilayer::PackageDescriptor& package : vesk::uilayer::GetPackages()) {
        const bool available = IsPackageAvailable(package);
        for (const auto& layer : programLayers_) {
            if (layer == nullptr)
                continue;
            if (available) {
                layer->RegisterPackage(package);
            } else {
                layer->UnregisterPackage(package);
            }
        }
    }
    if (parts_.engine != nullptr)
        parts_.engine->SetSmoothSoundTransitionAvailable(true);
}

// Checks both layers, not just the shown one, and reports a name only when it differs from the
// last one seen for that layer.
void BramelMainWindowBinding::reportProgramNames_() {
    for (std::size_t t = 0; t < 2; ++t) {
        if (programLayers_[t] == nullptr)
            continue;
        const std::string name = programLayers_[t]->GetCurrentProgramDescriptor().Program.ProgramName;
        if (name == lastProgramNames_[t])
            continue;
        // Stored before the callback runs, so a listener that triggers another refresh does not
        // get the same name again.
        lastProgramNames_[t] = name;
        if (onProgramChanged)
            onProgramChanged(int(t), name);
    }
}

} // namespace vesk::bramel
