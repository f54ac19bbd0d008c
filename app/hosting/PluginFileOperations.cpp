/*
 * Saves, loads, resets and copies the state of a component: its programs, macro controls and
 * parameter values. Exports write a named folder inside a private temporary folder on the calling
 * thread, then zip it on the global queue and report on the main queue. Imports run on the calling
 * thread from start to end: the audio output is stopped, the archive is unpacked, a callback loads
 * it, and the output is started again if it had been running. The output is asked for when such an
 * operation begins, so it may change between calls.
 */
#include "app/hosting/PluginFileOperations.h"

#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/hosting/FileNameSafety.h"
#include "app/hosting/MacroProgramWriter.h"
#include "app/hosting/OrvaneAUv3ExtensionCompanion.h"
#include "app/hosting/PrivateTemporaryFolder.h"
#include "app/hosting/ProgramBundle.h"
#include "app/hosting/ProgramChange.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/macro/MacroProgramFile.h"
#include "core/macro/MacroSetFactory.h"
#include "core/macro/MacroSetLinear.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/HostClock.h"
#include "platform/foundation/FileManager.h"

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::dispatch::DispatchQueue;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::ZipArchive;

namespace {

using Controller = MacroController<Generator<float>>;

constexpr const char* kImportFolderPrefix = "ProgramImport";
constexpr const char* kExportFolderPrefix = "ProgramExport";
constexpr const char* kCloneFolderPrefix = "ProgramClone";

// The completion goes through the main queue even when the caller is already on it, so an early
// failure arrives the same way as the result of a background job and not from inside the call.
// With an empty completion the result is dropped.
void finish(const PluginFileOperations::Completion& done, FileOperationResult result) {
    if (done) {
        DispatchQueue::main().async([done, result = std::move(result)] { done(result); });
    }
}

bool isKnownBankVersion(std::uint32_t version) {
    return version == macroformat::kBankVersion300 || version == macroformat::kBankVersion200 ||
           version == macroformat::kBankVersion100;
}

FileOperationResult failed(std::string error) {
    return {false, {}, std::move(error)};
}

// A macro control as it stands, to be built again after the controller is cleared: its header (name),
// step count, value and curves (type code and stored form).
struct KeptControl {
    std::size_t index = 0;
    MacroControl<Generator<float>>::Header header{};
    std::int32_t steps = 0;
    float value = 0.0f;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> curves;
};

// The curves of a control as type codes and stored forms.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
curveFormsOf(const MacroControl<Generator<float>>& control) {
    // The curves are copied as bytes so that the copies outlast the curve objects when the
    // controls are cleared; MacroSetFactory::create builds curves again from the type code and
    // these bytes.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> forms;
    for (std::size_t c = 0; c < control.getNumCurves(); ++c) {
        const MacroSetBase& curve = control.getCurve(c);
        std::vector<std::uint8_t> form(curve.getChunkSize());
        curve.store(form.data());
        forms.emplace_back(std::uint32_t(curve.getType()), std::move(form));
    }
    return forms;
}

// The value of a kept control whose first curve on another parameter gives it the value it has now
// (its own value when that does; else the nearest found in three ever finer sweeps), so the control, applied
// again by a program load, leaves the sound as it is even where its parameter was edited apart from it.
float valueMeeting(const KeptControl& k, const Controller& controller) {
    constexpr int kSearchSteps = 1024;
    if (k.curves.empty() || controller.getProcessor() == nullptr) {
        return k.value;
    }
    // The first curve on another parameter than the control's own (its own one routes nowhere here).
    std::unique_ptr<MacroSetBase> curve;
    for (const auto& [type, form] : k.curves) {
        curve = MacroSetFactory::create(type, form.data(), form.size());
        if (curve && std::size_t(curve->getIndex()) != k.index) {
            break;
        }
    }
    if (!curve) {
        return k.value;
    }
    // The target is what the generator holds now, read before the control gets its curves back, so
    // the control is fitted to the parameter and not the other way round.
    const float target = controller.getProcessor()->getParameter(curve->getIndex());
    float best = k.value;
    // Starting from the kept value's own error, with a strict comparison below, means the kept
    // value wins ties: where a flat or stepped curve gives the target over a range, the control
    // does not jump to another position in it.
    float error = std::fabs(curve->getValue(k.value) - target);
    // Steps over the whole range, then twice over the step around the best value found.
    float from = 0.0f, width = 1.0f;
    // Three passes narrow the step from 1/1024 (about 0.001) to about 1.9e-6 and then 3.7e-9. An
    // error of 1e-7 or less ends them early, so a kept value that already fits is returned without
    // a search.
    for (int pass = 0; pass < 3 && error > 1e-7f; ++pass) {
        for (int s = 0; s <= kSearchSteps; ++s) {
            const float v = std::clamp(from + width * float(s) / float(kSearchSteps), 0.0f, 1.0f);
            const float e = std::fabs(curve->getValue(v) - target);
            if (e < error) {
                best = v;
                error = e;
            }
        }
        // The new range spans one old step either side of the best value: with best at 0.5, the
        // second pass covers 0.5 - 1/1024 to 0.5 + 1/1024. Near 0 or 1 the range sticks out, which
        // is why v is clamped.
        width = 2.0f / float(kSearchSteps) * width;
        from = best - width / 2;
    }
    return best;
}

// Gives the kept controls their curves again after the parameter controls are built: a kept control
// that is a parameter control keeps its linear curve first (its own parameter) and drives what it drove
// besides; one beyond them is built again at its index with its name and step count (controls in
// between stay empty). With the values kept, a kept control takes its value back while it has no
// curve, so no parameter moves: the sound stays as it is.
void restoreControls(Controller& controller, const std::vector<KeptControl>& kept, bool keepValues) {
    for (const KeptControl& k : kept) {
        // Taken before the loop below appends controls, because afterwards the index is below the
        // count in either case and a control built here would pass for a parameter control, losing
        // its name and step count.
        const bool parameterControl = k.index < controller.getNumControls();
        while (controller.getNumControls() <= k.index) {
            controller.appendControl();
        }
        auto& control = controller.getControl(k.index);
        auto forms = curveFormsOf(control);
        if (!parameterControl) {
            control.setHeader(k.header);
            control.setStepCount(k.steps);
        }
        control.clearCurves();
        if (keepValues) {
            // The value goes in between clearing the curves and adding them. Applied after
            // addCurve it would run through the curves and could move parameters.
            control.applyValue(valueMeeting(k, controller));
        }
        forms.insert(forms.end(), k.curves.begin(), k.curves.end());
        for (const auto& [type, form] : forms) {
            control.addCurve(MacroSetFactory::create(type, form.data(), form.size()));
        }
    }
}

// The listed controls of the controller as they stand.
std::vector<KeptControl> keepControls(const Controller& controller,
                                      const std::vector<std::int32_t>& indices) {
    std::vector<KeptControl> kept;
    for (const std::int32_t index : indices) {
        if (index < 0 || std::size_t(index) >= controller.getNumControls()) {
            continue;
        }
        const auto& control = controller.getControl(std::size_t(index));
        kept.push_back({std::size_t(index), control.header(), control.getStepCount(), control.getValue(),
                        curveFormsOf(control)});
    }
    return kept;
}

// The step count of a parameter whose step is `step`: ceil(1 / step) + 1 (1/127 gives 128), 0 when
// continuous.
std::int32_t stepCountFor(float step) {
    if (!(step > 0.0f)) {
        return 0;
    }
    // A step of 0.25 gives ceil(4) + 1 = 5, one for each of 0, 0.25, 0.5, 0.75 and 1.
    const double steps = std::ceil(1.0 / static_cast<double>(step)) + 1.0;
    // Checked before the cast, since converting a double beyond the int32 range is undefined. A
    // step of 1e-10 would give about 1e10, so it is treated as continuous.
    return steps < 2147483647.0 ? static_cast<std::int32_t>(steps) : 0;
}

void nameControl(MacroControl<Generator<float>>& control, const char* name) {
    MacroControl<Generator<float>>::Header header = control.header();
    // The whole name field is zeroed first, so a short name leaves no tail of a longer one and a
    // null name gives an empty field; the rest of the header is carried over.
    std::fill_n(header.begin(), macroformat::kControlNameBytes, std::uint8_t{0});
    if (name != nullptr) {
        std::memcpy(header.data(), name, strnlen(name, ParameterDescription::kNameSize));
    }
    control.setHeader(header);
}

// A description's default as a normalised value (0..1).
float normalisedDefault(const ParameterDescription& description) {
    // A range with no width can't be scaled, so its default is taken as already normalised. The
    // clamp covers what lies outside 0 to 1: a default of 3 in a 0 to 0 range becomes 1.
    const float v =
        description.maximum > description.minimum
            ? CParameter::Regulate(description.defaultValue, description.minimum, description.maximum)
            : description.defaultValue;
    return std::clamp(v, 0.0f, 1.0f);
}

// Empties a bank from its front; the controller's current program index follows each removal down.
void emptyBank(Controller& controller, std::size_t bank) {
    MacroProgramDatabase& programs = controller.getBank(bank);
    while (programs.getNumPrograms() > 0) {
        programs.removeProgram(0);
        // The index is unsigned, so it is held at 0 instead of wrapping: with three programs and
        // index 2 it goes 1, 0, 0.
        const std::uint32_t index = controller.getCurrentProgramIndex();
        controller.setCurrentProgramLocation(index > 0 ? index - 1 : 0, controller.getCurrentProgramBank());
    }
}

// The folder of an extracted archive: named like the archive, else like it with each known instrument
// extension in turn.
std::optional<fs::path> findProgramFolder(const fs::path& extracted, const fs::path& archiveName) {
    fs::path candidate = extracted / archiveName;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link with the right name is not taken for the
    // folder, and the error code keeps a failed lookup from throwing.
    if (fs::is_directory(fs::symlink_status(candidate, ec))) {
        return candidate;
    }
    for (const char* extension : fileoperations::kImportFolderExtensions) {
        candidate.replace_extension(extension);
        if (fs::is_directory(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

PluginFileOperations::PluginFileOperations(AudioIO* output, Creator creator)
    : PluginFileOperations(OutputSource([output] { return output; }), std::move(creator)) {}

PluginFileOperations::PluginFileOperations(OutputSource output, Creator creator)
    : output_(std::move(output)), creator_(std::move(creator)) {}

AudioIO* PluginFileOperations::outputNow_() const {
    return output_ ? output_() : nullptr;
}

void PluginFileOperations::stopOutput_(AudioIO* output, bool& wasRunning) {
    wasRunning = output != nullptr && output->isRunning();
    if (wasRunning) {
        output->stop();
    }
}

std::string PluginFileOperations::timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime returns 0 when the text does not fit the 64 bytes, which gives an empty string
    // rather than a cut one.
    const std::size_t length = std::strftime(text, sizeof text, fileoperations::kTimestampFormat, &local);
    return std::string(text, length);
}

void PluginFileOperations::initializeMacroProgram(AppPluginComponent& component, bool keepValues,
                                                  const std::vector<std::int32_t>& keptControls) {
    AudioIO* output = outputNow_();
    bool wasRunning = false;
    stopOutput_(output, wasRunning);
    AppPluginControllable& plugin = *component.plugin;
    Generator<float>& generator = *plugin.generator;
    Controller& controller = *plugin.macroController;
    const std::vector<KeptControl> kept = keepControls(controller, keptControls);
    controller.clearMacros();
    const std::int32_t count = generator.numParameters();
    for (std::int32_t i = 0; i < count; ++i) {
        MacroControl<Generator<float>>& control = controller.appendControl();
        ParameterDescription description{};
        const bool described = generator.getParameterDescription(i, description);
        // Control i is given parameter i over the full 0 to 1 range. restoreControls counts on
        // this one-to-one order to tell parameter controls from added ones by index alone.
        control.addCurve(std::make_unique<MacroSetLinear>(i, 0.0f, 1.0f));
        if (described) {
            control.setStepCount(stepCountFor(description.step));
        }
        float value = generator.getParameter(i);
        if (!keepValues) {
            // The description's default is in the parameter's own units; controls and parameter events
            // take the normalised value.
            value = described ? normalisedDefault(description) : value;
            // When defaults are wanted, the parameter change is queued with the current host time
            // for the engine to apply, and the control is set to the same value below so that both
            // agree.
            plugin.eventRing->push(PluginEvent{kPluginEventParameter, i, value, 0,
                                               orvane::platform::dispatch::HostClock::nowNanoseconds()});
        }
        control.applyValue(value);
        nameControl(control, described ? description.name : nullptr);
    }
    // Has to follow the loop: kept controls add their curves behind the linear ones built there,
    // and an index beyond the parameters is recognised by the control count.
    restoreControls(controller, kept, keepValues);
    emptyBank(controller, Controller::kFactoryBank);
    emptyBank(controller, Controller::kUserBank);
    if (output != nullptr) {
        output->start();
    }
}

bool PluginFileOperations::programFileExistsInDocuments(const AppPluginComponent& component,
                                                        const std::string& name) {
    const std::string fileName = name + "." + component.plugin->name;
    // Both the bare name and the joined one are checked before a path is built; "Warm" for the
    // plug-in "HallReverb" is looked up as "Warm.HallReverb". A refused name and a file system
    // error both read as not existing.
    if (!isPlainFileName(name) || !isPlainFileName(fileName)) {
        return false;
    }
    std::error_code ec;
    return fs::exists(fs::path(VOApplicationPaths::applicationDocumentsDirectory()) / fileName, ec);
}

bool PluginFileOperations::importArchive_(const std::string& archivePath, std::string* error,
                                          const std::function<bool(const fs::path&, std::string&)>& read) {
    AudioIO* output = outputNow_();
    bool wasRunning = false;
    stopOutput_(output, wasRunning);
    std::string why;
    // The lambda lets each failure return early while control still reaches the restart below, and
    // the temporary folder object goes out of scope before the output starts.
    const bool imported = [&] {
        const PrivateTemporaryFolder extracted(kImportFolderPrefix);
        if (!extracted.valid()) {
            why = "can't make a private temporary folder";
            return false;
        }
        const auto unzipped =
            ZipArchive::extract(archivePath, extracted.path(), fileoperations::kImportLimits);
        if (!unzipped) {
            why = unzipped.error;
            return false;
        }
        return read(extracted.path(), why);
    }();
    if (wasRunning) {
        output->start();
    }
    if (!imported && error != nullptr) {
        *error = why;
    }
    return imported;
}

// The archive's own file name selects the folder inside it, so an archive renamed to another stem
// is refused although its content is intact.
bool PluginFileOperations::importProgramArchive(AppPluginComponent& component, const std::string& archivePath,
                                                std::string* error) {
    const fs::path archiveName = fs::path(archivePath).filename();
    return importArchive_(archivePath, error, [&](const fs::path& extracted, std::string& why) {
        const std::optional<fs::path> folder = findProgramFolder(extracted, archiveName);
        if (!folder) {
            why = archiveName.string() + " holds no program folder of its name";
            return false;
        }
        const ProgramBundleResult read = ProgramBundleReader(component, folder->string(), true, true);
        if (!read) {
            why = read.error;
            return false;
        }
        if (component.plugin->macroController->getBank(Controller::kFactoryBank).getNumPrograms() > 0) {
            postProgramChange(*component.plugin, makeProgramSelection(0, 0));
        }
        component.programFileName = archiveName.stem().string();
        return true;
    });
}

void PluginFileOperations::dumpVoicingText(const std::string& name, const std::string& text,
                                           Completion done) {
    const std::optional<std::string> safe = safeFileName(name);
    if (!safe) {
        finish(done, failed("\"" + name + "\" can't name a file"));
        return;
    }
    // The path, with its timestamp, is fixed on the calling thread, so it tells when the dump was
    // asked for and not when the queue got to it. The job holds copies and touches no plug-in
    // state.
    const fs::path path = fs::path(VOApplicationPaths::applicationVoicingBackupDirectory()) /
                          (*safe + "." + timestamp() + "." + fileoperations::kTextDumpExtension);
    DispatchQueue::global().async([path, text, done] {
        const std::error_code ec = FileManager::writeFileAtomically(path, text);
        finish(done, ec ? failed("can't write " + path.string() + ": " + ec.message())
                        : FileOperationResult{true, path.string(), {}});
    });
}

void PluginFileOperations::backupVoicingDirectory(AppPluginComponent& component, const std::string& name,
                                                  bool backup, Completion done) {
    const std::string& plugin = component.plugin->name;
    const std::optional<std::string> safe = safeFileName(name);
    if (!safe) {
        finish(done, failed("\"" + name + "\" can't name a file"));
        return;
    }
    auto temporary = std::make_shared<PrivateTemporaryFolder>(kExportFolderPrefix);
    // Named without a timestamp for both uses. An export of "Warm" from "HallReverb" is zipped to
    // a file of this same name, which is what findProgramFolder tries first on import.
    const fs::path folder = fs::path(temporary->path()) / (*safe + "." + plugin);
    std::error_code ec;
    std::string error;
    if (!temporary->valid() || !fs::create_directory(folder, ec)) {
        finish(done, failed("can't make a private temporary folder"));
        return;
    }
    if (!ProgramBundleWriter(component, folder.string(), &error)) {
        finish(done, failed(error));
        return;
    }
    const fs::path destination =
        backup ? fs::path(VOApplicationPaths::applicationVoicingBackupDirectory()) /
                     (*safe + "." + timestamp() + "." + plugin)
               : fs::path(VOApplicationPaths::applicationDocumentsDirectory()) / (*safe + "." + plugin);
    // A backup passes no target: it is a side copy, so the component keeps the program name it
    // had.
    archiveInBackground(std::move(temporary), folder.string(), destination.string(),
                        backup ? nullptr : &component, *safe, std::move(done));
}

// The target is a plain pointer used later on the main queue, so the component has to live until
// that block has run.
void PluginFileOperations::archiveInBackground(std::shared_ptr<PrivateTemporaryFolder> temporary,
                                               const std::string& folder, const std::string& destination,
                                               AppPluginComponent* target, const std::string& name,
                                               Completion done) {
    DispatchQueue::global().async([temporary, folder, destination, target, name, done]() mutable {
        std::error_code ignored;
        fs::create_directories(fs::path(destination).parent_path(), ignored);
        const auto zipped = ZipArchive::createFromFolder(folder, destination);
        temporary.reset();
        FileOperationResult result =
            zipped ? FileOperationResult{true, destination, {}} : failed(zipped.error);
        DispatchQueue::main().async([target, name, done, result] {
            // The name is changed on the main queue and before done runs, so the completion
            // already sees it; after a failure it stays as it was.
            if (result.ok && target != nullptr) {
                target->programFileName = name;
            }
            if (done) {
                done(result);
            }
        });
    });
}

void PluginFileOperations::exportMacroProgramArchive(AppPluginComponent& component, const std::string& name,
                                                     Completion done) {
    const std::optional<std::string> safe = safeFileName(name);
    if (!safe) {
        finish(done, failed("\"" + name + "\" can't name a file"));
        return;
    }
    // Folder and archive share this one name, for example "Warm_HallReverb" plus the extension,
    // because importMacroProgramArchive accepts no other folder name.
    const std::string fileName =
        *safe + "_" + component.plugin->name + "." + fileoperations::kMacroProgramArchiveExtension;
    auto temporary = std::make_shared<PrivateTemporaryFolder>(kExportFolderPrefix);
    const fs::path folder = fs::path(temporary->path()) / fileName;
    std::error_code ec;
    if (!temporary->valid() || !fs::create_directory(folder, ec)) {
        finish(done, failed("can't make a private temporary folder"));
        return;
    }
    // The bank is read here, on the thread that edits it; only the finished folder goes to the queue.
    const fs::path file = folder / fileoperations::kMacroProgramFileName;
    if (!writeMacroProgramFile(*component.plugin, file.string(), Controller::kFactoryBank)) {
        finish(done, failed("can't write " + file.string()));
        return;
    }
    const fs::path destination = fs::path(VOApplicationPaths::applicationDocumentsDirectory()) / fileName;
    archiveInBackground(std::move(temporary), folder.string(), destination.string(), &component, *safe,
                        std::move(done));
}

// Loads into the factory bank alone: unlike importProgramArchive it selects no program and leaves
// programFileName as it was.
bool PluginFileOperations::importMacroProgramArchive(AppPluginComponent& component,
                                                     const std::string& archivePath, std::string* error) {
    const fs::path archiveName = fs::path(archivePath).filename();
    return importArchive_(archivePath, error, [&](const fs::path& extracted, std::string& why) {
        const fs::path folder = extracted / archiveName;
        const fs::path file = folder / fileoperations::kMacroProgramFileName;
        std::error_code ec;
        // The status is that of the entry itself, so a symbolic link in place of the folder or the
        // file is refused instead of being followed.
        if (!fs::is_directory(fs::symlink_status(folder, ec)) ||
            !fs::is_regular_file(fs::symlink_status(file, ec))) {
            why = archiveName.string() + " holds no " + fileoperations::kMacroProgramFileName +
                  " in a folder of its name";
            return false;
        }
        Controller& controller = *component.plugin->macroController;
        MacroProgramDatabase& bank = controller.getBank(Controller::kFactoryBank);
        // Tried on a scratch bank first: a file the bank's reader would pass over leaves the bank as it
        // was and is reported.
        MacroProgramDatabase scratch(&controller);
        // The order counts: the conditions short-circuit, so the real bank is read last, after the
        // scratch read and the version check have both passed.
        if (!MacroProgramFile::readFile(file.string(), scratch) ||
            !isKnownBankVersion(scratch.getChunkVersion()) ||
            !MacroProgramFile::readFile(file.string(), bank)) {
            why = "can't read " + file.filename().string();
            return false;
        }
        // A file written for another number of controls would leave records the controls don't match.
        bank.resizePrograms(static_cast<std::uint32_t>(controller.getNumControls()));
        return true;
    });
}

bool PluginFileOperations::saveUserProgram(AppPluginComponent& component) {
    const std::string& plugin = component.plugin->name;
    const std::string path = VOApplicationPaths::userProgramFilePath(plugin);
    if (path.empty() || !writeMacroProgramFile(*component.plugin, path, Controller::kUserBank)) {
        return false;
    }
    // Follows the write so that a failed save uploads nothing; the returned true speaks for the
    // local file and not for the upload.
    OrvaneAUv3ExtensionCompanion::uploadUserProgramToAppGroups(plugin);
    return true;
}

// Copies an instance by writing its bundle to disk and reading it into a new component of the same
// plug-in, which the caller then owns. The steps run one after another on the calling thread, and
// a failure in one of them gives null without a reason.
std::unique_ptr<AppPluginComponent>
PluginFileOperations::cloneThroughTemporaryDirectory(AppPluginComponent& instance) {
    const std::string& plugin = instance.plugin->name;
    const PrivateTemporaryFolder temporary(kCloneFolderPrefix);
    const std::optional<std::string> safe = safeFileName(plugin);
    std::error_code ec;
    if (!temporary.valid() || !safe || !creator_) {
        return nullptr;
    }
    const fs::path folder = fs::path(temporary.path()) / *safe;
    if (!fs::create_directory(folder, ec) || !ProgramBundleWriter(instance, folder.string())) {
        return nullptr;
    }
    std::unique_ptr<AppPluginComponent> clone = creator_(plugin);
    if (!clone || !ProgramBundleReader(*clone, folder.string(), false, false)) {
        return nullptr;
    }
    return clone;
}

} // namespace vesk::morv
