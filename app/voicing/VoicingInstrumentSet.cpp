/*
 * Builds all the instruments of one layer and connects them from the bottom up: plug-in component,
 * backend over its plug-in, panel knobs over the backend, then one program layer over them all.
 * The set owns these objects, while the layer is handed plain pointers to them. The current
 * instrument is chosen last and, if asked, initialised.
 */
#include "app/voicing/VoicingInstrumentSet.h"

#include "app/hosting/PXPindleFactory.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"

namespace vesk::voicing {

VoicingInstrumentSet::VoicingInstrumentSet(BramelInstrumentType current, bool initialise) {
    auto& factory = vesk::morv::PXPindleFactory::sharedInstance();
    // The factory is shared, so its creators are registered only when it is empty; a second set
    // reuses them.
    if (factory.count() == 0)
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(factory);
    vesk::uilayer::BramelProgramLayer::TrackKeyMap keys;
    vesk::uilayer::BramelProgramLayer::ComponentMap components;
    vesk::uilayer::BramelProgramLayer::UILayerMap uiLayers;
    vesk::uilayer::BramelProgramLayer::BackendMap backends;
    vesk::uilayer::BramelProgramLayer::KnobMap knobs;
    vesk::uilayer::BramelProgramLayer::AssignMap assigns;
    for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
        const auto type = static_cast<BramelInstrumentType>(t);
        m_components[type] = factory.create(kBramelInstrumentFolders[t]);
        knobs[type] = OrvaneAUv3KnobTable::KnobList(type);
        assigns[type] = OrvaneAUv3KnobTable::DspAssigns(type);
        // The backend takes a plain pointer to the plug-in, so the component has to be created
        // first.
        m_backends[type] = std::make_unique<vesk::uilayer::BramelTrackUILayer>(
            m_components[type]->plugin.get(), knobs[type], assigns[type]);
        m_uiLayers[type] = std::make_unique<vesk::dspif::TrackUILayer>(knobs[type]);
        m_uiLayers[type]->SetBackend(m_backends[type].get());
        keys[type] = kBramelInstrumentFolders[t];
        components[type] = m_components[type].get();
        uiLayers[type] = m_uiLayers[type].get();
        backends[type] = m_backends[type].get();
    }
    // The captured reference is to the shared factory, not to a local, so the callback can still
    // be used after the constructor returns.
    m_fileOperations = std::make_unique<vesk::morv::PluginFileOperations>(
        nullptr, [&factory](const std::string& name) { return factory.create(name); });
    m_layer = std::make_unique<vesk::uilayer::BramelProgramLayer>(
        keys, components, uiLayers, backends, knobs, assigns, 0, nullptr, m_fileOperations.get());
    // Must come before InitProgram, which takes no instrument and works on the current one.
    m_layer->SetCurrentInstrument(current);
    if (initialise)
        m_layer->InitProgram(true);
}

VoicingInstrumentSet::~VoicingInstrumentSet() {
    // The layer points at everything else.
    m_layer.reset();
}

} // namespace vesk::voicing
