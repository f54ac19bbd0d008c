// Set-up half of the render kernel: instruments from their folders, knob lists, public parameters,
// content packages, the program layer, and the values the host reads and sets.
#include "extension/audiounit/OrvaneAUv3Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/container/OrvaneAppGroupContainer.h"
#include "core/content/BramelStoreItemDescriptor.h"
#include "core/param/CParameter.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/program/KnownPackages.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "extension/audiounit/OrvaneAUv3InstrumentFolder.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "extension/audiounit/OrvaneMacroChunkLoader.h"
#include "extension/audiounit/OrvanePackageInstalled.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopTimer.h"

namespace {

using orvane::extension::InstrumentFolderDescription;

constexpr const char* kReadmeName = "readme.json";
// Where the user bank of an instrument lives in the container, and its file name's ending.
constexpr const char* kUserProgramFolders[] = {"Orvane Pro", "AUv3 Extension", "User Programs"};
constexpr const char* kUserProgramSuffix = "_User.prog";
// The instruments in the order the host lists their parameters.
constexpr BramelInstrumentType kPublicOrder[] = {BramelInstrumentAPiano, BramelInstrumentEPiano,
                                                 BramelInstrumentOrgan,  BramelInstrumentClav,
                                                 BramelInstrumentSample, BramelInstrumentVA};
// Effect-knob positions (0..5 after the own knobs) that are not public: the two effect types.
constexpr std::int32_t kModTypeKnob = 0;
constexpr std::int32_t kAmbiTypeKnob = 3;
// How often the main thread looks for due notices.
constexpr std::chrono::milliseconds kServiceInterval{10};

// A plain function, because `clock_` is a bare function pointer that setHostClock can replace.
std::uint64_t systemClock() {
    return orvane::platform::dispatch::HostClock::nowNanoseconds();
}

// Compares the full 64-bit value before any cast to the enum, so a huge address cannot be cut down
// to a valid type.
bool knownType(std::uint64_t type) {
    return type < static_cast<std::uint64_t>(kBramelInstrumentCount);
}

} // namespace

OrvaneAUv3Kernel::OrvaneAUv3Kernel()
    : fsConverter_(std::make_unique<OrvaneAUv3::CFsConverterWrapper>(this)), clock_(&systemClock) {}

OrvaneAUv3Kernel::~OrvaneAUv3Kernel() {
    // The timer's callback captures `this`, so it is stopped before anything it could reach is
    // torn down.
    if (mainThreadTimer_) {
        mainThreadTimer_->invalidate();
    }
    // Users go before what they use: the program layer was given raw pointers to controllers and
    // processors, and each controller was given one to its processor.
    programLayer_.reset();
    macroControllers_.clear();
    instruments_.clear();
}

// The directories must be set before this call, since the instruments and user banks are read from
// them here. The converter runs from the engine's rate to the host's.
void OrvaneAUv3Kernel::initialize() {
    fsConverter_->reset();
    fsConverter_->setInputSampleRate(dspSampleRate_);
    fsConverter_->setOutputSampleRate(hostSampleRate_);
    // The converter's output for the largest call is reserved now, so rendering never allocates.
    tempBufferForFsConverter_.assign(2 * static_cast<std::size_t>(kMaxProcessFrames), 0.0f);
    if (resourceDirectory_.empty()) {
        resourceDirectory_ = orvane::platform::foundation::Bundle::resourceDirectory();
    }
    setupVst_();
    // The host clock counts nanoseconds: numerator and denominator of its timebase are both 1.
    interval_ = kNoticeIntervalNanoseconds;
    mainThreadTimer_ = orvane::platform::foundation::RunLoopTimer::schedule(
        orvane::platform::foundation::RunLoop::main(), kServiceInterval, true,
        [this](orvane::platform::foundation::RunLoopTimer& timer) {
            // A callback that arrives for an invalidated timer does nothing.
            if (timer.isValid()) {
                serviceMainThread();
            }
        });
}

// Works in three stages that depend on each other: the instruments, then the knob lists and public
// addresses, then the program layer built from both. An instrument that failed to load is missing
// from the processor and controller maps, yet its knobs and public parameters are still listed.
void OrvaneAUv3Kernel::setupVst_() {
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        setupInstrument_(static_cast<BramelInstrumentType>(type), kBramelInstrumentFolders[type]);
    }
    for (BramelInstrumentType type : kPublicOrder) {
        knobDescs_[type] = OrvaneAUv3KnobTable::KnobList(type);
        dspAssigns_[type] = OrvaneAUv3KnobTable::DspAssigns(type);
        const auto& knobs = knobDescs_[type];
        const auto& assigns = dspAssigns_[type];
        const std::int32_t firstEffect = OrvaneAUv3KnobTable::FirstEffectKnob(type);
        // Index 0 is skipped, so the first knob of a list is never public.
        for (std::int32_t index = 1; index < static_cast<std::int32_t>(knobs.size()); ++index) {
            // Negative for the instrument's own knobs, which are public only with a DSP assignment
            // of 0 or more. With firstEffect 10, index 9 gives -1 and is looked up in `assigns`,
            // 10 and 13 give 0 and 3 and stay hidden, and 14 gives 4 and is public. The assignment
            // list is not indexed for effect knobs.
            const std::int32_t effect = index - firstEffect;
            const bool isPublic = effect < 0 ? assigns[static_cast<std::size_t>(index)] >= 0
                                             : effect != kModTypeKnob && effect != kAmbiTypeKnob;
            if (!isPublic) {
                continue;
            }
            // Type 2 with knob 5 gives 2 << 16 | 5 = 131077; getAUParameter and setAUParameter
            // split it again with the same shift and mask.
            const std::uint64_t address =
                static_cast<std::uint64_t>(type) << kAddressTypeShift | static_cast<std::uint64_t>(index);
            auPublicParams_.push_back(address);
            auPublicParamNames1_[address] = kBramelInstrumentDisplayNames[type];
            auPublicParamNames2_[address] = knobs[static_cast<std::size_t>(index)].name;
        }
    }

    OrvaneAUv3ProgramLayer::ProcessorMap processors;
    OrvaneAUv3ProgramLayer::ControllerMap controllers;
    // The layer gets bare pointers; ownership stays with the kernel's maps, whose entries must
    // therefore outlive the layer.
    for (const auto& [type, processor] : instruments_) {
        processors[type] = processor.get();
    }
    for (const auto& [type, controller] : macroControllers_) {
        controllers[type] = controller.get();
    }
    programLayer_ = std::make_unique<OrvaneAUv3ProgramLayer>(processors, controllers, knobDescs_, dspAssigns_,
                                                             containerDirectory_);
    // The listener and the installed packages are in place before start(), so the layer has both
    // when it begins.
    programLayer_->setListener(this);
    registerPackageInformation_();
    programLayer_->start();
}

// Records the failure for setupErrors() and prints it; the caller decides whether set-up of that
// instrument goes on.
void OrvaneAUv3Kernel::reportSetupError_(const std::string& folder, const std::string& why) {
    setupErrors_.push_back(folder + ": " + why);
    std::fprintf(stderr, "Orvane Pro: instrument folder %s not loaded: %s\n", folder.c_str(), why.c_str());
}

// Failures up to the readme leave the type without processor and controller. Once the processor
// exists, a bad chunk or patch no longer stops the instrument from being installed.
void OrvaneAUv3Kernel::setupInstrument_(BramelInstrumentType type, const std::string& folderName) {
    const std::filesystem::path folder = resourceDirectory_ / folderName;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return; // a type without folder has no processor; its parameters still exist
    }
    const auto readme = orvane::extension::ReadInstrumentFile(folder / kReadmeName);
    if (!readme) {
        reportSetupError_(folderName, "readme.json cannot be read");
        return;
    }
    std::string error;
    const auto description =
        orvane::extension::ParseInstrumentReadme(std::string(readme->begin(), readme->end()), error);
    if (!description) {
        reportSetupError_(folderName, "readme.json: " + error);
        return;
    }

    std::unique_ptr<AbstractOrvaneAUProcessor> processor;
    // The VA type gets the synthesizer and the other types share one processor class, whose flag
    // is false only for the Sample type.
    if (type == BramelInstrumentVA) {
        processor = std::make_unique<OrvaneAUProcessorTundrel>();
    } else {
        processor = std::make_unique<OrvaneAUProcessorQTG>(type != BramelInstrumentSample);
    }
    // The engine's own rate, not the host's; the converter bridges the two.
    processor->setSampleRate(dspSampleRate_);
    // The controller gets the processor's raw address. Moving the unique_ptr into `instruments_`
    // below does not move the processor itself, so the address stays valid.
    auto controller = std::make_unique<OrvaneAUMacroController>(processor.get());

    if (!description->pluginChunk.empty()) {
        // A plug-in chunk that cannot be read is passed over without a set-up error, and the
        // processor keeps its initial state.
        if (const auto chunk = orvane::extension::ReadInstrumentFile(folder / description->pluginChunk)) {
            processor->setChunk(chunk->data(), chunk->size());
        }
    }
    if (!description->macroChunk.empty()) {
        // A missing or empty macro chunk is skipped silently; only one that the loader refuses is
        // reported. The bytes are moved into the loader, so `chunk` must not be used afterwards.
        if (auto chunk = orvane::extension::ReadInstrumentFile(folder / description->macroChunk);
            chunk && !chunk->empty()) {
            if (!loadMacroChunk(*controller, std::move(*chunk), true)) {
                reportSetupError_(folderName, "macro chunk " + description->macroChunk + " is damaged");
            }
        }
    }
    // Patches are added after the macro chunk and in the readme's order; unreadable or empty files
    // are left out without a message.
    for (const std::string& patch : description->patches) {
        const auto bytes = orvane::extension::ReadInstrumentFile(folder / patch);
        if (bytes && !bytes->empty()) {
            addPatchChunk(*controller, bytes->data(), bytes->size());
        }
    }
    loadUserPrograms_(*controller, folderName);
    // Only here does the instrument become visible to setupVst_, which collects the maps' entries
    // for the program layer.
    instruments_[type] = std::move(processor);
    macroControllers_[type] = std::move(controller);
}

void OrvaneAUv3Kernel::loadUserPrograms_(OrvaneAUMacroController& controller, const std::string& folderName) {
    std::optional<std::string> root;
    // A container folder set on this instance takes precedence over the app-group container. With
    // neither, the function returns and no user programs are loaded.
    if (!containerDirectory_.empty()) {
        root = containerDirectory_.string();
    } else if (OrvaneAppGroupContainer* container = OrvaneAppGroupContainer::orvaneContainer()) {
        root = container->rootDirectory();
    }
    if (!root || folderName.empty()) {
        return;
    }
    std::filesystem::path path(*root);
    for (const char* part : kUserProgramFolders) {
        path /= part;
    }
    // For a folder named "X" the path is <root>/Orvane Pro/AUv3 Extension/User
    // Programs/X_User.prog.
    path /= folderName + kUserProgramSuffix;
    const auto bytes = orvane::extension::ReadInstrumentFile(path);
    // A missing, unreadable or empty file is passed over without a message. A damaged one is
    // printed but not added to `setupErrors_`.
    if (bytes && !bytes->empty() && !loadUserProgramFile(controller, bytes->data(), bytes->size())) {
        std::fprintf(stderr, "Orvane Pro: user program file %s is damaged; the user bank stays empty\n",
                     path.c_str());
    }
}

// Every known package is either registered or unregistered, so a repeated call also withdraws a
// package that is no longer installed. Needs the program layer and does nothing without it.
void OrvaneAUv3Kernel::registerPackageInformation_() {
    if (!programLayer_) {
        return;
    }
    for (const vesk::uilayer::PackageDescriptor& package : vesk::uilayer::GetPackages()) {
        if (orvane::extension::packageInstalled(package, resourceDirectory_)) {
            programLayer_->RegisterPackage(package);
        } else {
            programLayer_->UnregisterPackage(package);
        }
    }
}

// An index past the end answers kNoAddress. Its type part is far above the known types, so passing
// it on to getAUParameter yields 0.
std::uint64_t OrvaneAUv3Kernel::getAUParameterAddress(std::size_t index) const {
    return index < auPublicParams_.size() ? auPublicParams_[index] : kNoAddress;
}

// Address 131077 splits into type 2 and knob 5. Only the type is checked here; the knob index goes
// to the program layer as it is, whether or not it is public.
float OrvaneAUv3Kernel::getAUParameter(std::uint64_t address) const {
    const std::uint64_t type = address >> kAddressTypeShift;
    if (!programLayer_ || !knownType(type)) {
        return 0.0f;
    }
    return programLayer_->getParameter(static_cast<BramelInstrumentType>(type),
                                       static_cast<std::int32_t>(address & kAddressIndexMask));
}

// Stays 0 until initialize has built the program layer.
std::uint64_t OrvaneAUv3Kernel::parameterChangeCount() const {
    return programLayer_ ? programLayer_->parameterChangeCount() : 0;
}

float OrvaneAUv3Kernel::setAUParameter(std::uint64_t address, float value) {
    const std::uint64_t type = address >> kAddressTypeShift;
    // A NaN or infinite value is handed back unchanged and never reaches the program layer; the
    // same goes for an unknown type or a call before initialize.
    if (!programLayer_ || !knownType(type) || !std::isfinite(value)) {
        return value;
    }
    const auto t = static_cast<BramelInstrumentType>(type);
    const auto index = static_cast<std::int32_t>(address & kAddressIndexMask);
    // Snapped before it is applied, so the value given to the layer and the value answered to the
    // host are the same.
    const float snapped = alignParameterValue_(t, index, value);
    programLayer_->setParameterViaAU(t, index, snapped);
    return snapped;
}

// Builds "[Instrument] Knob" from the two name maps filled in setupVst_. An address that is not
// public is in neither map and gives an empty name.
std::string OrvaneAUv3Kernel::getAUParameterName(std::uint64_t address) const {
    std::string name;
    if (const auto it = auPublicParamNames1_.find(address);
        it != auPublicParamNames1_.end() && !it->second.empty()) {
        name = "[" + it->second + "]";
    }
    if (const auto it = auPublicParamNames2_.find(address);
        it != auPublicParamNames2_.end() && !it->second.empty()) {
        name += " " + it->second;
    }
    return name;
}

std::string OrvaneAUv3Kernel::getAUParameterExpression(std::uint64_t address, float value) const {
    const std::uint64_t type = address >> kAddressTypeShift;
    // Two different answers for no value: "N/A" while there is no program layer, an empty text for
    // an unknown type.
    if (!programLayer_) {
        return "N/A";
    }
    if (!knownType(type)) {
        return {};
    }
    return programLayer_->getParameterExpression(static_cast<BramelInstrumentType>(type),
                                                 static_cast<std::int32_t>(address & kAddressIndexMask),
                                                 value);
}

// Uses no member of the kernel, so the answer does not depend on whether initialize has run.
float OrvaneAUv3Kernel::alignParameterValue_(BramelInstrumentType type, std::int32_t index,
                                             float value) const {
    return OrvaneAUv3KnobTable::AlignValue(static_cast<std::int32_t>(type), index, value);
}
