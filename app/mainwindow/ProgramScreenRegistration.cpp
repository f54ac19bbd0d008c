// The program screen as the main window's page 1: bound to the app's engine (notes to its tracks,
// master effects through its plug-ins), program layers, set lists and scale host.
#include "app/engine/Engine.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListAppBinding.h"
#include "app/widgets/ScaleHost.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace vesk::bramel {

namespace {

constexpr const char* kFlatModeKey = "Orvane:ProgramViewFlatMode";

// The instrument tracks of both keyboard layers and their instrument plug-ins: per instrument, the first
// track whose instrument plug-in bears the instrument's plug-in name belongs to layer 1, the second to
// layer 2.
struct EngineTracks {
    std::array<BramelProgramViewController::TrackKeyMap, 2> keys;
    std::array<std::map<BramelInstrumentType, EnginePlugin*>, 2> plugins;
};

EngineTracks engineTracks(Engine& engine) {
    const auto& names = Engine::InstrumentNames();
    EngineTracks found;
    auto tracks = engine.ReadTracks();
    for (const auto& track : tracks->instrumentTracks) {
        EnginePlugin* plugin = engine.GetPlugin(track->GetInstrumentPluginId());
        if (plugin == nullptr)
            continue;
        auto it = std::find(names.begin(), names.end(), plugin->name);
        if (it == names.end())
            continue;
        const auto type = static_cast<BramelInstrumentType>(it - names.begin());
        const int layer = found.keys[0].count(type) ? 1 : 0;
        if (found.keys[static_cast<std::size_t>(layer)].count(type))
            continue;
        found.keys[static_cast<std::size_t>(layer)][type] = track->GetName();
        found.plugins[static_cast<std::size_t>(layer)][type] = plugin;
    }
    return found;
}

void bindEngine(BramelProgramViewController& screen, Engine& engine, const EngineTracks& tracks) {
    screen.setFirstLayerTrackKeys(tracks.keys[0]);
    screen.setSecondLayerTrackKeys(tracks.keys[1]);
    screen.setMidiSender(
        [&engine](const std::string& track, std::uint64_t time, const std::vector<std::uint8_t>& bytes) {
            engine.SendKeyboardMidi(track, time, bytes);
        });
}

// The master effects edited are those of the edited layer's instruments (again after every layer switch).
void bindMasterEffects(BramelProgramViewController& screen, const EngineTracks& tracks) {
    const std::size_t edited = screen.currentLayerIndex() == 1 ? 1 : 0;
    for (const auto& [type, plugin] : tracks.plugins[edited])
        screen.setPlugin(plugin, type);
}

// The program layer of a keyboard layer: the main window's, or the one the set lists play.
vesk::uilayer::BramelProgramLayer* programLayerOf(const BramelAppContext& context, int layer) {
    if (auto* l = context.programLayers[static_cast<std::size_t>(layer)])
        return l;
    if (context.setLists == nullptr)
        return nullptr;
    auto* played =
        layer == 0 ? context.setLists->firstProgramLayer() : context.setLists->secondProgramLayer();
    auto* adapter = dynamic_cast<ProgramLayerSetListAdapter*>(played);
    return adapter ? &adapter->layer() : nullptr;
}

// The app's scale: the main window's, or one of the screen's own kept for the run.
vesk::zx9app::scale::ScaleHost* scaleHostOf(const BramelAppContext& context) {
    if (context.scaleHost)
        return context.scaleHost;
    static vesk::zx9app::scale::ScaleHostEventListener listener;
    static vesk::zx9app::scale::ScaleHost host(&listener);
    return &host;
}

void rebindScreen(BramelProgramViewController& screen, const BramelAppContext& context, bool& revealed) {
    const bool complete = screen.firstLayerTrackKeys().size() == Engine::InstrumentNames().size() &&
                          screen.secondLayerTrackKeys().size() == Engine::InstrumentNames().size();
    if (context.engine) {
        const EngineTracks tracks = engineTracks(*context.engine);
        if (!complete)
            bindEngine(screen, *context.engine, tracks);
        bindMasterEffects(screen, tracks);
    }
    // The panels read and write macros through the edited keyboard layer's track UI layers; the main
    // window fills in the same objects once it knows the instruments.
    auto& table =
        screen.currentLayerIndex() == 1 ? GetLayer2KnobDescriptorTable() : GetLayer1KnobDescriptorTable();
    const auto& names = Engine::InstrumentNames();
    for (std::size_t type = 0; type < names.size() && type < static_cast<std::size_t>(kBramelInstrumentCount);
         ++type)
        screen.setUILayer(vesk::dspif::GetOrCreateTrackUILayer(table, names[type]),
                          static_cast<BramelInstrumentType>(type));
    if (screen.firstProgramLayer() == nullptr)
        if (auto* layer = programLayerOf(context, 0))
            screen.setFirstProgramLayer(MakeProgramScreenLayer(layer));
    if (screen.secondProgramLayer() == nullptr)
        if (auto* layer = programLayerOf(context, 1))
            screen.setSecondProgramLayer(MakeProgramScreenLayer(layer));
    // Once the program layers are bound the program and master-effect sections drop into sight (when
    // the layers are there before the screen's view, at its first appearance).
    if (!revealed && screen.firstProgramLayer() != nullptr && screen.isViewLoaded()) {
        screen.startupProgramSectionViewAnimated(true);
        revealed = true;
    }
}

} // namespace

void RegisterProgramScreen(BramelAppScreens& screens) {
    screens.programScreen =
        [&screens](const BramelAppContext& context) -> std::shared_ptr<orvane::platform::ui::ViewController> {
        auto screen = BramelProgramViewController::create();
        screen->setPopoverFactories(&screens, context);
        screen->setCurrentLayerIndex(0);
        screen->setScaleHost(scaleHostOf(context));
        screen->setSetLists(context.setLists);
        screen->setIsFlat(orvane::platform::foundation::UserDefaults::standard().boolForKey(kFlatModeKey));
        screen->setRebinder([context, revealed = std::make_shared<bool>(false)](
                                BramelProgramViewController& s) { rebindScreen(s, context, *revealed); });
        screen->rebind();
        return screen;
    };
}

} // namespace vesk::bramel
