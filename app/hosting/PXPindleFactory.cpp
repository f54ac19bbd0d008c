/*
 * Registers plug-in creators under names and builds components by name. preparePindleFactory
 * submits the app's creators and has to run before create can find them; create then delegates to
 * the creator found. The type is read once at registration and kept in the entry, so typeForKey
 * does not ask the creator again.
 */
#include "app/hosting/PXPindleFactory.h"

#include <algorithm>
#include <cctype>

#include "app/hosting/PXPindleCreators.h"

namespace vesk::morv {

namespace {

// The characters are taken as unsigned char because tolower is undefined for negative values other
// than EOF, which a plain char can hold for non-ASCII text.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

} // namespace

PXPindleFactory& PXPindleFactory::sharedInstance() {
    // Built on the first call and destroyed at normal program exit, which is when the destructor
    // saves the info.
    static PXPindleFactory factory;
    return factory;
}

PXPindleFactory::PXPindleFactory() {
    loadPindleInfo();
}

PXPindleFactory::~PXPindleFactory() {
    // Comes before the clearing, so the entries still exist while the info is saved.
    savePindleInfo();
    map_.clear();
}

void PXPindleFactory::submitCreator(std::shared_ptr<const PXPindleCreator> creator, const std::string& name) {
    if (!creator) {
        return;
    }
    // Read before the creator is moved into the entry, since the pointer is null afterwards.
    // Submitting a name again replaces its earlier entry.
    const std::int32_t type = creator->type();
    map_[name] = Entry{std::move(creator), type};
}

std::unique_ptr<AppPluginComponent> PXPindleFactory::create(const std::string& name,
                                                            std::string* error) const {
    const auto it = map_.find(name);
    if (it == map_.end()) {
        return nullptr;
    }
    return it->second.creator->createWithTitle(name, error);
}

std::vector<std::string> PXPindleFactory::keys() const {
    std::vector<std::string> names;
    names.reserve(map_.size());
    for (const auto& [name, entry] : map_) {
        names.push_back(name);
    }
    // Names that differ only in case compare as equal; the stable sort leaves those in map order.
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::int32_t PXPindleFactory::typeForKey(const std::string& name) const {
    const auto it = map_.find(name);
    return it == map_.end() ? 0 : it->second.type;
}

void PXPindleFactoryBuilder::preparePindleFactory(PXPindleFactory& factory) {
    // The name given here is later passed to createWithTitle as the title, which also picks the
    // user's program file. An entry under a new name would no longer find the programs saved under
    // the old one.
    factory.submitCreator(std::make_shared<PXPindleMixerCreator>(), "GenericMixer");
    factory.submitCreator(std::make_shared<PXPindleEffectChannelStripCreator>(), "ChannelStrip");
    factory.submitCreator(std::make_shared<PXPindleLimiterEffectCreator>(), "MasterLimiter");
    factory.submitCreator(std::make_shared<PXPindleReverbHallEffectCreator>(), "HallReverb");
    // Must equal kBypassTitle in PXPindleCreators.cpp, or this creator returns null.
    factory.submitCreator(std::make_shared<PXPindleEffectCreator>(), "Bypass");
    factory.submitCreator(std::make_shared<PXBramelAPianoInstrumentCreator>(), "BramelAPiano");
    factory.submitCreator(std::make_shared<PXBramelEPianoInstrumentCreator>(), "BramelEPiano");
    factory.submitCreator(std::make_shared<PXBramelClavInstrumentCreator>(), "BramelClav");
    factory.submitCreator(std::make_shared<PXBramelOrganInstrumentCreator>(), "BramelOrgan");
    factory.submitCreator(std::make_shared<PXBramelSampleInstrumentCreator>(), "BramelSample");
    factory.submitCreator(std::make_shared<PXBramelVAInstrumentCreator>(), "BramelVA");
}

} // namespace vesk::morv
