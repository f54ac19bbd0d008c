// One keyboard layer's six instruments as the voicing editor edits them when it runs without the app's
// engine (the cell gallery of the screenshot tool): each instrument made by the plug-in factory with
// its built content, its panel knobs and their backend, a program layer over them, and (unless asked
// not to) the current instrument rebuilt as its initial macro program (one macro control per parameter).
#pragma once

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/TrackUILayer.h"
#include "core/program/BramelInstrumentType.h"

#include <map>
#include <memory>

namespace vesk::voicing {

class VoicingInstrumentSet {
public:
    // Registers the factory's creators when none are registered yet. With `initialise` off every
    // instrument keeps the factory programs it was made with.
    explicit VoicingInstrumentSet(BramelInstrumentType current, bool initialise = true);
    ~VoicingInstrumentSet();

    vesk::morv::AppPluginComponent& component(BramelInstrumentType type) { return *m_components.at(type); }
    vesk::morv::AppPluginControllable& plugin(BramelInstrumentType type) {
        return *m_components.at(type)->plugin;
    }
    vesk::dspif::TrackUILayer& uilayer(BramelInstrumentType type) { return *m_uiLayers.at(type); }
    vesk::uilayer::BramelProgramLayer& programLayer() { return *m_layer; }

private:
    std::map<BramelInstrumentType, std::unique_ptr<vesk::morv::AppPluginComponent>> m_components;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::uilayer::BramelTrackUILayer>> m_backends;
    std::map<BramelInstrumentType, std::unique_ptr<vesk::dspif::TrackUILayer>> m_uiLayers;
    std::unique_ptr<vesk::morv::PluginFileOperations> m_fileOperations;
    std::unique_ptr<vesk::uilayer::BramelProgramLayer> m_layer;
};

} // namespace vesk::voicing
