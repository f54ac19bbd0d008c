/*
 * Builds a ready plug-in component for a title, in a fixed order that the creators cannot change:
 * sound object, component around it, shipped programs, user programs, hand-over to the extension.
 * The creators below only supply the sound object and switch the last steps on or off. Once there
 * is a sound object, problems with program files do not stop the creation.
 */
#include "app/hosting/PXPindleCreators.h"

#include <filesystem>
#include <system_error>

#include "app/hosting/AppQTGVst.h"
#include "app/hosting/AppTundrelPlugin.h"
#include "app/hosting/EffectBypass.h"
#include "app/hosting/OrvaneAUv3ExtensionCompanion.h"
#include "app/hosting/OrvaneSynth.h"
#include "app/hosting/ProgramBundle.h"
#include "app/hosting/VOApplicationPaths.h"
#include "tonegen/qtg/QTGTG.h"

namespace vesk::morv {

namespace {

constexpr std::uint32_t kUserBank = 1;
constexpr const char* kBypassTitle = "Bypass";

bool isFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace

std::unique_ptr<AppPluginComponent> PXPindleCreatorBase::createWithTitle(const std::string& title,
                                                                         std::string* error) const {
    std::unique_ptr<Generator<float>> generator = makeGenerator_(title);
    if (!generator) {
        return nullptr;
    }
    std::unique_ptr<AppPluginComponent> component = makePluginComponent(title, std::move(generator));
    AppPluginControllable& controllable = *component->plugin;

    // Looked up by the controllable's own name, whereas the user file below goes by the title.
    if (const auto folder = ShippedProgramBundlePath(controllable.name)) {
        const ProgramBundleResult result = ProgramBundleReader(*component, *folder, true, true);
        // A failed bundle only fills the error text and the component is still returned. A caller
        // can thus tell the cases apart: null means no sound object was built, a component with a
        // text means its shipped programs did not load properly.
        if (!result && error != nullptr) {
            *error = result.error;
        }
    }

    const std::string userFile = VOApplicationPaths::userProgramFilePath(title);
    const bool loaded = isFile(userFile) && loadUserProgramFile(controllable, userFile, kUserBank);
    if (instrument_() && !loaded) {
        // No user programs (or a file that was refused): an empty user bank whose records fit the
        // macro controls, so programs saved into it later have the right size.
        auto& controller = *controllable.macroController;
        controller.getBank(kUserBank).resizePrograms(static_cast<std::uint32_t>(controller.getNumControls()));
    }
    // Runs whether or not the user file was loaded, and the result is dropped: a missing container
    // must not keep the plug-in from being made.
    if (uploadsUserPrograms_()) {
        OrvaneAUv3ExtensionCompanion::uploadUserProgramToAppGroups(title);
    }
    return component;
}

std::unique_ptr<Generator<float>> PXPindleEffectCreator::makeGenerator_(const std::string& title) const {
    // Null makes createWithTitle return before anything is wrapped or read.
    if (title != kBypassTitle) {
        return nullptr;
    }
    return std::make_unique<effect::PluginEffect<effect::EffectBypass>>();
}

std::unique_ptr<Generator<float>> PXBramelQTGInstrumentCreator::makeGenerator_(const std::string&) const {
    using bramel::plugin::QTG::AppQTGVst;
    using bramel::plugin::QTG::QTGTG;
    // OrvaneSynth keeps the flag for itself and applies it once the tone generator is built; the
    // lambda is forwarded to AppQTGVst's constructor as a factory for the QTGTG.
    return std::make_unique<bramel::OrvaneSynth<AppQTGVst>>(forcePoly_,
                                                            [] { return std::make_unique<QTGTG>(); });
}

std::unique_ptr<Generator<float>> PXBramelVAInstrumentCreator::makeGenerator_(const std::string&) const {
    return std::make_unique<bramel::plugin::va::AppTundrelPlugin>();
}

} // namespace vesk::morv
