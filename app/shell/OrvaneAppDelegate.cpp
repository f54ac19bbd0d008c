/*
 * Drives the app from launch to termination by calling out to the bound parts and hosted services,
 * and passes over a part whose pointer is null. Start-up runs caller-supplied steps that fill in
 * those pointers, then sets initialized_, which gates the work done on background, foreground and
 * activation events. Going to the background arms a watch on two settings and notes their values;
 * polling later compares the store with those notes and applies a difference. Termination saves
 * first and then takes the parts down in dependency order, with the engine last.
 */
#include "app/shell/OrvaneAppDelegate.h"

#include "app/engine/BramelAudioSession.h"
#include "app/hosting/VOApplicationPaths.h"
#include "app/shell/ShellConstants.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <thread>

namespace fs = std::filesystem;
using orvane::platform::foundation::Bundle;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::foundation::UserDefaults;

namespace vesk::morv {

namespace {

// A missing key and a value that isn't a string both give nullopt. The text is copied out because
// the pointer refers into the local value, which ends with the call.
std::optional<std::string> bundleText(const char* key) {
    const auto value = Bundle::infoDictionaryValue(key);
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// Both ends of the range are allowed, but a count between two steps is not, even when it lies
// inside the range.
bool isValidVoiceCount(std::int64_t voices) {
    return voices % shell::kVoiceStep == 0 && voices >= shell::kMinVoices && voices <= shell::kMaxVoices;
}

// Decides whether setupMaxVoice() may use a stored value. Anything else, such as a string, is
// treated there as if nothing had been stored, and so gets overwritten with the default.
bool isNumber(const PropertyValue& value) {
    const auto type = value.type();
    return type == PropertyValue::Type::Bool || type == PropertyValue::Type::Integer ||
           type == PropertyValue::Type::Real;
}

} // namespace

OrvaneAppDelegate::Folders OrvaneAppDelegate::defaultFolders() {
    return Folders{VOApplicationPaths::applicationDocumentsDirectory(),
                   Bundle::resourceDirectory() / shell::kPreinstalledFolder};
}

OrvaneAppDelegate::OrvaneAppDelegate(UserDefaults& defaults)
    : OrvaneAppDelegate(defaults, defaultFolders()) {}

// Only a reference to the defaults is kept, so the store must outlive this object. The
// notification center is held as a pointer because setNotificationCenter() may swap it later.
OrvaneAppDelegate::OrvaneAppDelegate(UserDefaults& defaults, Folders folders)
    : defaults_(defaults), folders_(std::move(folders)), center_(&NotificationCenter::defaultCenter()),
      deviceGeneration_(shell::kHostDeviceGeneration), terminationPause_(shell::kTerminationPause) {}

// ---- start-up ----

bool OrvaneAppDelegate::didFinishLaunching(const StartUpSteps& steps) {
    // Calling an empty std::function throws, so steps the caller left out are passed over here.
    auto run = [](const std::function<void()>& step) {
        if (step) {
            step();
        }
    };
    // Life-cycle events that arrive while the steps below run then find start-up unfinished and
    // leave audio, MIDI-CI and the saved settings alone.
    initialized_ = false;
    if (services_ != nullptr) {
        const HostedServiceSettings settings = HostedServiceSettings::read(defaults_);
        if (settings.backendConfigured()) {
            services_->configureBackend(settings);
        }
        if (settings.ratingConfigured()) {
            services_->configureRatingPrompt(settings);
        }
    }
    run(steps.createWindow);
    preparePreinstalledData(folders_);
    run(steps.preparePindleFactory);
    run(steps.createEngine);
    run(steps.createAudioOutput);
    run(steps.createMidiClient);
    // Looked up only now because the creating steps above bind the part through parts().
    if (parts_.audio != nullptr && parts_.audio->open()) {
        parts_.audio->start();
    }
    // Must follow the creating steps: it pushes values into the MIDI and screen parts and skips
    // them while they are unbound.
    loadSettingBundle();
    setupAppGroup();
    run(steps.setupViewController);
    run(steps.showWindow);
    onInitializeApp();
    // Loading comes before the flag is raised, so a background event can't save settings that
    // haven't been read yet.
    loadSettings();
    initialized_ = true;
    return true;
}

// The output is stopped while the voice limit and the engine change, then started again. The limit
// is set first, so it is already in force when the engine's own initialisation runs.
void OrvaneAppDelegate::onInitializeApp() {
    if (parts_.audio != nullptr) {
        parts_.audio->stop();
    }
    setupMaxVoice();
    if (parts_.engine != nullptr) {
        parts_.engine->onInitializeApp();
    }
    if (parts_.audio != nullptr) {
        parts_.audio->start();
    }
}

// Matches exact values, not ranges: 245 gives 32 and 250 gives 64, while an unlisted number such
// as 251 falls through to 72.
std::int32_t OrvaneAppDelegate::defaultVoiceNumber(int generation) {
    switch (generation) {
    case 110:
    case 120:
    case 130:
    case 240:
    case 245:
        return 32;
    case 140:
    case 250:
    case 255:
        return 64;
    default:
        return 72;
    }
}

std::int32_t OrvaneAppDelegate::setupMaxVoice() {
    const std::optional<PropertyValue> stored = defaults_.objectForKey(shell::kMaxVoiceNumKey);
    const bool read = stored && isNumber(*stored);
    // A number too large for an integer is as invalid as any other number outside the list.
    std::int64_t voices =
        read ? stored->toInteger().value_or(shell::kInvalidVoiceFallback) : defaultVoiceNumber();
    // A 0 that fails the check is taken as "no choice made" and gets the device default; other
    // numbers off the list get the fixed fallback. On a generation 250 device a rejected 0
    // therefore becomes 64.
    if (!isValidVoiceCount(voices)) {
        voices = voices == 0 ? defaultVoiceNumber() : shell::kInvalidVoiceFallback;
    }
    const auto limit = static_cast<std::int32_t>(voices);
    vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(limit);
    // Only a missing or non-numeric entry is written back. An invalid number stays in the store as
    // it is and is replaced again on each call.
    if (!read) {
        defaults_.setInteger(shell::kMaxVoiceNumKey, limit);
        defaults_.synchronize();
    }
    return limit;
}

int OrvaneAppDelegate::preparePreinstalledData(const Folders& folders) {
    const fs::path marker = folders.documents / shell::kPreinstalledMarker;
    std::error_code error;
    // The link itself is examined, so a dangling link also counts as a marker. A status that can't
    // be read isn't "not found" either, and ends the call with nothing copied.
    if (fs::symlink_status(marker, error).type() != fs::file_type::not_found) {
        return 0;
    }
    fs::create_directories(folders.documents, error);
    int copied = 0;
    std::vector<fs::path> sources;
    // If the folder can't be opened, the iterator starts at its end and no sources are gathered;
    // the marker is still written below.
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.preinstalled, error)) {
        // extension() includes the dot, hence the one put in front of the constant.
        if (entry.path().extension() == std::string(".") + shell::kPreinstalledExtension &&
            entry.is_regular_file(error)) {
            sources.push_back(entry.path());
        }
    }
    for (const fs::path& source : sources) {
        // A document of the same name that is already there is kept.
        if (!FileManager::copyFile(source, folders.documents / source.filename())) {
            ++copied;
        }
    }
    // The marker comes with the first copy, so documents the user deletes later don't come back.
    if (fs::symlink_status(marker, error).type() == fs::file_type::not_found) {
        PropertyList::writeFile(marker, PropertyValue(PropertyValue::Dictionary{}));
    }
    return copied;
}

void OrvaneAppDelegate::setupAppGroup() {
    OrvanePCMFileManager::excludeAllFilesFromBackup();
    const std::optional<std::string> version = bundleText(shell::kShortVersionKey);
    // This runs at start-up and again for each opened URL, so the version is written only when it
    // differs from the recorded one.
    if (version && OrvanePCMFileManager::groupVersion() != version) {
        OrvanePCMFileManager::writeGroupVersion(*version);
    }
}

void OrvaneAppDelegate::loadSettingBundle() {
    if (parts_.midi != nullptr) {
        parts_.midi->reloadNetworkMidiSetting();
    }
    loadKnobGestureSetting();
    if (parts_.screen != nullptr) {
        // With no stored value the idle timer is disabled, but a stored value that can't be read
        // as a boolean leaves it enabled.
        const auto lock = defaults_.objectForKey(shell::kDisableAutoLockKey);
        parts_.screen->setIdleTimerDisabled(lock ? lock->toBool().value_or(false) : true);
    }
    const std::optional<std::string> version = bundleText(shell::kShortVersionKey);
    if (version) {
        // Version "1.2" with build "34" is stored as "1.2 (34)"; without a build number it becomes
        // "1.2 ()".
        defaults_.setString(shell::kApplicationVersionKey,
                            *version + " (" + bundleText(shell::kBuildVersionKey).value_or(std::string()) +
                                ")");
    }
}

void OrvaneAppDelegate::loadKnobGestureSetting() {
    if (parts_.screen != nullptr) {
        parts_.screen->setRotaryKnobGesture(defaults_.integerForKey(shell::kKnobGestureKey) ==
                                            shell::kRotaryKnobGesture);
    }
}

// ---- life cycle ----

void OrvaneAppDelegate::didEnterBackground() {
    // Sent even when start-up hasn't finished; the check below holds back only the rest.
    post_(vesk::bramel::kApplicationDidEnterBackgroundNotification);
    if (!initialized_) {
        return;
    }
    suspendAudio();
    // Without force, MIDI-CI keeps running if background audio is allowed, the same condition
    // suspendAudio() has just used.
    suspendMidiCi(false);
    saveData();
    saveSettings();
}

void OrvaneAppDelegate::willEnterForeground() {
    post_(vesk::bramel::kApplicationWillEnterForegroundNotification);
    if (!initialized_) {
        return;
    }
    resumeAudio();
    resumeMidiCi();
    // The settings may have been edited while the app was away, so both the pane values and the
    // stores are read again.
    loadSettingBundle();
    loadSettings();
    if (services_ != nullptr) {
        services_->enteredForeground();
    }
}

void OrvaneAppDelegate::didBecomeActive() {
    if (!initialized_) {
        return;
    }
    // After a return to the foreground this is a second call; resumeAudio() starts the output and
    // the sequencer only if they aren't running.
    resumeAudio();
}

void OrvaneAppDelegate::willTerminate() {
    // Settings live in memory until saved; a desktop program may quit without ever going to the
    // background, so they are saved here first (not before start-up has loaded them).
    if (initialized_) {
        // Delivered on the main queue: served here, so what the screens store is in the save below.
        post_(vesk::bramel::kApplicationWillTerminateNotification);
        orvane::platform::foundation::RunLoop::main().runPending();
        saveData();
        saveSettings();
    }
    suspendMidiCi(true);
    // Ends both watches, so a later poll can't start MIDI-CI again during or after the teardown.
    observedBackgroundAudio_ = false;
    observedEnableMidiCi_ = false;
    std::this_thread::sleep_for(terminationPause_);
    // The sequencer and the output are halted before the engine is destroyed, since one lives in
    // the engine and the other has it as listener. Clearing the pointers makes a second call skip
    // them.
    cancelSequencerThread();
    if (parts_.audio != nullptr) {
        parts_.audio->stop();
    }
    if (parts_.engine != nullptr) {
        parts_.engine->destroy();
        parts_.engine = nullptr;
        parts_.sequencer = nullptr; // the sequencer lives in the engine
    }
}

OrvaneURLScheme::Outcome OrvaneAppDelegate::openURL(std::string_view url,
                                                    const std::optional<std::string>& sourceApplication) {
    setupAppGroup();
    return OrvaneURLScheme::open(url, sourceApplication);
}

// When audio may continue, nothing is stopped and the background-audio key is watched instead.
// Otherwise the sources go first, then the output, then the session. The MIDI-CI key is watched in
// both cases.
void OrvaneAppDelegate::suspendAudio() {
    if (backgroundAudioPlaybackEnabled()) {
        registerObserver_(shell::kBackgroundAudioKey, observedBackgroundAudio_, lastBackgroundAudio_);
    } else {
        pauseAudioPlayer();
        cancelSequencerThread();
        if (parts_.audio != nullptr) {
            parts_.audio->requestSuspend();
            parts_.audio->stop();
            parts_.audio->deactivate();
        }
    }
    registerObserver_(shell::kEnableMidiCiKey, observedEnableMidiCi_, lastEnableMidiCi_);
}

void OrvaneAppDelegate::resumeAudio() {
    if (parts_.audio != nullptr) {
        parts_.audio->requestResume();
        // The session category and activation come before start(), and a running output is left
        // undisturbed.
        if (!parts_.audio->isRunning()) {
            parts_.audio->resumeSessionCategory();
            parts_.audio->activate();
            parts_.audio->start();
        }
    }
    if (!isSequencerThreadRunning()) {
        restartSequencerThread();
    }
}

bool OrvaneAppDelegate::backgroundAudioPlaybackEnabled() const {
    return parts_.audio != nullptr && parts_.audio->isBackgroundAudioRunnable();
}

// A missing value means enabled; a value that can't be read as a boolean means disabled.
// registerObserver_() uses the same defaults, and the two must agree or the first poll would see a
// change that never happened.
bool OrvaneAppDelegate::midiCIEnabled() {
    const auto value = defaults_.objectForKey(shell::kEnableMidiCiKey);
    return value ? value->toBool().value_or(false) : true;
}

void OrvaneAppDelegate::resumeMidiCi() {
    if (midiCIEnabled()) {
        if (parts_.midi != nullptr) {
            parts_.midi->startMidiCi();
        }
    } else {
        // Forced, because a setting that is off must stop MIDI-CI even while background audio is
        // allowed.
        suspendMidiCi(true);
    }
}

void OrvaneAppDelegate::suspendMidiCi(bool force) {
    if ((force || !backgroundAudioPlaybackEnabled()) && parts_.midi != nullptr) {
        parts_.midi->suspendMidiCi();
    }
}

void OrvaneAppDelegate::registerObserver_(const char* key, bool& flag, bool& lastValue) {
    // Only the first registration takes the starting value. Later trips to the background keep the
    // last applied one, so a change made in between is still noticed.
    if (flag) {
        return;
    }
    flag = true;
    const auto value = defaults_.objectForKey(key);
    // Wrapping the key in a string_view compares the text rather than the two pointers.
    lastValue = value ? value->toBool().value_or(false) : std::string_view(key) == shell::kEnableMidiCiKey;
}

void OrvaneAppDelegate::observeValueForKeyPath(const std::string& key) {
    const bool watched = (key == shell::kBackgroundAudioKey && observedBackgroundAudio_) ||
                         (key == shell::kEnableMidiCiKey && observedEnableMidiCi_);
    if (!watched) {
        return;
    }
    // The new value is recorded before it is applied, so the next poll finds no difference.
    const bool on = key == shell::kEnableMidiCiKey ? midiCIEnabled() : defaults_.boolForKey(key);
    (key == shell::kBackgroundAudioKey ? lastBackgroundAudio_ : lastEnableMidiCi_) = on;
    // Both keys act on MIDI-CI alone. Turning background audio on still passes through
    // resumeMidiCi(), which starts it only if its own setting is on.
    if (on) {
        resumeMidiCi();
    } else {
        suspendMidiCi(true);
    }
}

void OrvaneAppDelegate::pollObservedSettings() {
    // Brings the store up to date before comparing. If the last value was true and the store now
    // says false, the change is applied once and the next poll finds them equal.
    defaults_.synchronize();
    if (observedBackgroundAudio_ &&
        defaults_.boolForKey(shell::kBackgroundAudioKey) != lastBackgroundAudio_) {
        observeValueForKeyPath(shell::kBackgroundAudioKey);
    }
    if (observedEnableMidiCi_ && midiCIEnabled() != lastEnableMidiCi_) {
        observeValueForKeyPath(shell::kEnableMidiCiKey);
    }
}

void OrvaneAppDelegate::post_(const char* name) {
    center_->post(name);
}

void OrvaneAppDelegate::pauseAudioPlayer() {
    if (parts_.player != nullptr) {
        parts_.player->pause();
    }
}

void OrvaneAppDelegate::restartSequencerThread() {
    if (parts_.sequencer != nullptr) {
        parts_.sequencer->restart();
    }
}

void OrvaneAppDelegate::cancelSequencerThread() {
    if (parts_.sequencer != nullptr) {
        parts_.sequencer->cancel();
    }
}

// A missing sequencer counts as not running; resumeAudio() then asks for a restart, which does
// nothing without one.
bool OrvaneAppDelegate::isSequencerThreadRunning() const {
    return parts_.sequencer != nullptr && parts_.sequencer->isRunning();
}

void OrvaneAppDelegate::saveData() {
    if (parts_.stores != nullptr) {
        parts_.stores->saveSetListBackup();
    }
}

void OrvaneAppDelegate::saveSettings() {
    if (parts_.stores != nullptr) {
        parts_.stores->saveSettings();
    }
}

void OrvaneAppDelegate::loadSettings() {
    if (parts_.stores != nullptr) {
        parts_.stores->loadSettings();
    }
}

} // namespace vesk::morv
