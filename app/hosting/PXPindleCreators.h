// The creators of the app's plug-ins, one per registered name. Each builds its sound object, wraps it
// in a plug-in component (controllable, edit interface, empty controller value store), reads the program
// bundle shipped under the plug-in's name and loads the user's program file of the plug-in into the
// user bank.
#pragma once

#include <memory>
#include <string>

#include "app/hosting/ChannelStrip.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"

namespace vesk::morv {

// The steps every creator shares; a creator supplies its generator and how it treats its user bank.
class PXPindleCreatorBase : public PXPindleCreator {
public:
    std::unique_ptr<AppPluginComponent> createWithTitle(const std::string& title,
                                                        std::string* error = nullptr) const final;

protected:
    // The sound object for the title; null builds nothing.
    virtual std::unique_ptr<Generator<float>> makeGenerator_(const std::string& title) const = 0;
    // Instruments size an empty user bank to their macro controls when no user file loads.
    virtual bool instrument_() const { return false; }
    // The sample-based instruments hand their user file to the extension's place after creation.
    virtual bool uploadsUserPrograms_() const { return false; }
};

// A creator whose generator is built with no arguments.
template <class G, std::int32_t kType> class PXPindleGeneratorCreator final : public PXPindleCreatorBase {
public:
    std::int32_t type() const override { return kType; }

private:
    std::unique_ptr<Generator<float>> makeGenerator_(const std::string&) const override {
        return std::make_unique<G>();
    }
};

using PXPindleMixerCreator = PXPindleGeneratorCreator<PXMixerPlugin, kPXPindleTypeMixer>;
using PXPindleEffectChannelStripCreator = PXPindleGeneratorCreator<ChannelStrip, kPXPindleTypeEffect>;
using PXPindleLimiterEffectCreator =
    PXPindleGeneratorCreator<effect::PluginEffect<effect::MasteringLimiter>, kPXPindleTypeEffect>;
using PXPindleReverbHallEffectCreator =
    PXPindleGeneratorCreator<effect::PluginEffect<effect::ReverbSmoothHall>, kPXPindleTypeEffect>;

// The pass-through effect; builds only for the title "Bypass".
class PXPindleEffectCreator final : public PXPindleCreatorBase {
public:
    std::int32_t type() const override { return kPXPindleTypeEffect; }

private:
    std::unique_ptr<Generator<float>> makeGenerator_(const std::string& title) const override;
};

// The five sample-based instruments: the app's build of the sample-based tone generator, with voices
// assigned polyphonically whatever the program says except for the sample instrument.
class PXBramelQTGInstrumentCreator : public PXPindleCreatorBase {
public:
    std::int32_t type() const override { return kPXPindleTypeInstrument; }

protected:
    explicit PXBramelQTGInstrumentCreator(bool forcePoly) : forcePoly_(forcePoly) {}

private:
    std::unique_ptr<Generator<float>> makeGenerator_(const std::string&) const override;
    bool instrument_() const override { return true; }
    bool uploadsUserPrograms_() const override { return true; }

    bool forcePoly_;
};

class PXBramelAPianoInstrumentCreator final : public PXBramelQTGInstrumentCreator {
public:
    PXBramelAPianoInstrumentCreator() : PXBramelQTGInstrumentCreator(true) {}
};
class PXBramelEPianoInstrumentCreator final : public PXBramelQTGInstrumentCreator {
public:
    PXBramelEPianoInstrumentCreator() : PXBramelQTGInstrumentCreator(true) {}
};
class PXBramelClavInstrumentCreator final : public PXBramelQTGInstrumentCreator {
public:
    PXBramelClavInstrumentCreator() : PXBramelQTGInstrumentCreator(true) {}
};
class PXBramelOrganInstrumentCreator final : public PXBramelQTGInstrumentCreator {
public:
    PXBramelOrganInstrumentCreator() : PXBramelQTGInstrumentCreator(true) {}
};
class PXBramelSampleInstrumentCreator final : public PXBramelQTGInstrumentCreator {
public:
    PXBramelSampleInstrumentCreator() : PXBramelQTGInstrumentCreator(false) {}
};

// The synthesizer: the app's build of the virtual-analogue plug-in. Its user file reaches the
// extension's place only when a user program is saved.
class PXBramelVAInstrumentCreator final : public PXPindleCreatorBase {
public:
    std::int32_t type() const override { return kPXPindleTypeInstrument; }

private:
    std::unique_ptr<Generator<float>> makeGenerator_(const std::string&) const override;
    bool instrument_() const override { return true; }
};

} // namespace vesk::morv
