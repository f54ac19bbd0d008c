// The registry through which every plug-in instance of the app's engine is made by name: a creator
// per plug-in name with its type (0 instrument, 1 effect, 2 mixer). The start-up registers the
// creators once (PXPindleFactoryBuilder); the engine, the plug-in clone and the developer host then
// ask it for components.
//
// Threads: main thread only (registration and creation); no lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/PluginComponent.h"

namespace vesk::morv {

// The factory's classification (not the generator's kind).
enum PXPindleType : std::int32_t {
    kPXPindleTypeInstrument = 0,
    kPXPindleTypeEffect = 1,
    kPXPindleTypeMixer = 2,
};

// Builds one plug-in component for a title; keeps no state.
class PXPindleCreator {
public:
    virtual ~PXPindleCreator() = default;
    // A new component the caller owns, or null. When the shipped program bundle cannot be read the
    // component is still returned and `error` (when given) tells why.
    virtual std::unique_ptr<AppPluginComponent> createWithTitle(const std::string& title,
                                                                std::string* error = nullptr) const = 0;
    virtual std::int32_t type() const = 0;
};

class PXPindleFactory {
public:
    struct Entry {
        std::shared_ptr<const PXPindleCreator> creator;
        std::int32_t type = 0; // the creator's type, read once at registration
    };

    // The one factory of the process.
    static PXPindleFactory& sharedInstance();

    PXPindleFactory();
    ~PXPindleFactory();
    PXPindleFactory(const PXPindleFactory&) = delete;
    PXPindleFactory& operator=(const PXPindleFactory&) = delete;

    // Registers `creator` under `name`, replacing an earlier one of that name.
    void submitCreator(std::shared_ptr<const PXPindleCreator> creator, const std::string& name);
    // The registered creator's component for `name` (the name is its title); null for an unknown name.
    std::unique_ptr<AppPluginComponent> create(const std::string& name, std::string* error = nullptr) const;
    std::size_t count() const { return map_.size(); }
    // Every registered name, sorted ascending without regard to case.
    std::vector<std::string> keys() const;
    // The registered type; 0 for an unknown name.
    std::int32_t typeForKey(const std::string& name) const;
    const std::map<std::string, Entry>& map() const { return map_; }

    // Hooks with nothing to do in this build.
    void cleanup() {}
    void savePindleInfo() {}
    void loadPindleInfo() {}

private:
    std::map<std::string, Entry> map_;
};

class PXPindleFactoryBuilder {
public:
    // Registers one creator of each plug-in, in the app's fixed order: "GenericMixer", "ChannelStrip",
    // "MasterLimiter", "HallReverb", "Bypass", "BramelAPiano", "BramelEPiano", "BramelClav",
    // "BramelOrgan", "BramelSample", "BramelVA".
    static void preparePindleFactory(PXPindleFactory& factory);
};

} // namespace vesk::morv
