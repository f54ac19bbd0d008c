// The program screen as the main window's page 1: bound to the app's engine (notes to its tracks,
// master effects through its plug-ins), program layers, set lists and scale host.
#include "app/engine/Engine.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace vesk::bramel {

namespace {

constexpr const char* kFlatModeKey = "Orvane:ProgramViewFlatMode";

// The instrument tracks of both keyboard layers: per instrument, the first track whose instrument
// plug-in bears the instrument's plug-in name belongs to layer 1, the second to layer 2.
void bindEngine(BramelProgramViewController& screen, Engine& engine) {
    const auto& names = Engine::InstrumentNames();
    std::array<BramelProgramViewController::TrackKeyMap, 2> keys;
    std::array<std::map<BramelInstrumentType, EnginePlugin*>, 2> plugins;
    {
        auto tracks = engine.ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            EnginePlugin* plugin = engine.GetPlugin(track->GetInstrumentPluginId());
            if (plugin == nullptr) continue;
            auto it = std::find(names.begin(), names.end(), plugin->name);
            if (it == names.end()) continue;
            const auto type = static_cast<BramelInstrumentType>(it - names.begin());
            const int layer = keys[0].count(type) ? 1 : 0;
            if (keys[static_cast<std::size_t>(layer)].count(type)) continue;
            keys[static_cast<std::size_t>(layer)][type] = track->GetName();
            plugins[static_cast<std::size_t>(layer)][type] = plugin;
        }
    }
    screen.setFirstLayerTrackKeys(keys[0]);
    screen.setSecondLayerTrackKeys(keys[1]);
    // The master effects edited are those of the edited layer's instruments.
    const std::size_t edited = screen.currentLayerIndex() == 1 ? 1 : 0;
    for (const auto& [type, plugin] : plugins[edited]) screen.setPlugin(plugin, type);
    screen.setMidiSender([&engine](const std::string& track, std::uint64_t time, const std::vector<std::uint8_t>& bytes) {
        engine.SendKeyboardMidi(track, time, bytes);
    });
}

}  // namespace

void RegisterProgramScreen(BramelAppScreens& screens) {
    screens.programScreen = [&screens](const BramelAppContext& context) -> std::shared_ptr<orvane::platform::ui::ViewController> {
        auto screen = BramelProgramViewController::create();
        screen->setPopoverFactories(&screens, context);
        screen->setCurrentLayerIndex(0);
        screen->setScaleHost(context.scaleHost);
        screen->setSetLists(context.setLists);
        screen->setIsFlat(orvane::platform::foundation::UserDefaults::standard().boolForKey(kFlatModeKey));
        if (context.engine) bindEngine(*screen, *context.engine);
        screen->setFirstProgramLayer(MakeProgramScreenLayer(context.programLayers[0]));
        screen->setSecondProgramLayer(MakeProgramScreenLayer(context.programLayers[1]));
        return screen;
    };
}

}  // namespace vesk::bramel
