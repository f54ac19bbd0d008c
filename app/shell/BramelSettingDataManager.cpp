/*
 * Carries setting values between the stored record, the engine and the screens. A setter brings a
 * number into range, hands it to the engine or control layer if there is one, then calls store_(),
 * which updates the record and gives the saver a full snapshot. loadData() runs the other way: it
 * flushes, re-reads the record and pushes the values out through the same getters the screens use.
 * The engine may be null, and then engine settings are only stored. Nothing here locks, so the
 * record and the pointers rely on calls coming from one thread.
 */
#include "app/shell/BramelSettingDataManager.h"

#include "app/midi/BramelAssignableControlLayer.h"
#include "app/shell/LinearVelocityCurve.h"
#include "app/shell/SettingsEngine.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

namespace {

// Master tune is stored in tenths of a hertz.
constexpr float kHertzPerTuneStep = 0.1f;
// The settings hand the sequencer their tempo with host time 0.
constexpr std::uint64_t kSettingsTempoTime = 0;

} // namespace

BramelSettingDataManager& BramelSettingDataManager::sharedManager() {
    // Built without an engine. setEngine() only keeps the pointer, so a loadData() after it is
    // what brings all the stored values to the engine.
    static BramelSettingDataManager manager(orvane::platform::foundation::UserDefaults::standard());
    return manager;
}

BramelSettingDataManager::BramelSettingDataManager(orvane::platform::foundation::UserDefaults& defaults,
                                                   SettingsEngine* engine,
                                                   std::chrono::nanoseconds saveQuietSpell)
    : record_(defaults), engine_(engine), saver_(
                                              [&defaults](const SettingDictionary& snapshot) {
                                                  // The lambda holds the defaults by reference and the
                                                  // flush in the destructor may still write through
                                                  // it, so the defaults must outlive the manager.
                                                  return defaults.setDictionary(kOrvaneSettingsKey, snapshot);
                                              },
                                              saveQuietSpell) {}

BramelSettingDataManager::~BramelSettingDataManager() {
    saver_.flush();
}

bool BramelSettingDataManager::saveData() {
    // Takes the record as it stands now, so edits made directly through settingRecord() are
    // written too.
    return saver_.writeNow(record_.dictionarySetting());
}

bool BramelSettingDataManager::loadData() {
    // A change not yet written would be lost by the reload.
    saver_.flush();
    // Fails only when nothing is stored under the key. Damaged content is repaired inside the
    // record and still counts as loaded.
    if (!record_.loadData())
        return false;
    applyVelocityCurve_(velocityCurvePoint());
    if (engine_ != nullptr)
        engine_->SetMidiChannel(getMidiChannel());
    // The update functions are used here, not the setters, because a setter would store the value
    // again and schedule another write. Both check for a null engine themselves.
    updateSyncMode(getSyncMode());
    updateTempo(getTempo());
    if (engine_ != nullptr) {
        // Tenths become hertz: a stored 4400 reaches the engine as 440.
        engine_->SetMasterTune(float(getMasterTune()) * kHertzPerTuneStep);
        engine_->SetTranspose(getTranspose());
        engine_->SetMonoMix(isMonoMix());
        engine_->SetSmoothSoundTransitionEnabled(isSmoothSoundTransitionEnabled());
    }
    // Before the main window has built the layer there is no object to call, so the value goes to
    // a static function of the class instead.
    vesk::uilayer::BramelAssignableControlLayer* layer = assignableLayer_ ? assignableLayer_() : nullptr;
    if (layer != nullptr) {
        layer->SetOrganPedalRotary(isOrganPedalRotary());
    } else {
        vesk::uilayer::BramelAssignableControlLayer::SetInitialOrganPedalRotary(isOrganPedalRotary());
    }
    return true;
}

// ---- Getters ---------------------------------------------------------------------------------------

std::int64_t BramelSettingDataManager::integerSetting_(int index) const {
    // An absent value and one that does not convert both read as 0, so a caller cannot tell either
    // from a stored 0.
    const auto value = record_.getSettingInformation(index);
    return value ? value->toInteger().value_or(0) : 0;
}

bool BramelSettingDataManager::boolSetting_(int index) const {
    const auto value = record_.getSettingInformation(index);
    return value ? value->toBool().value_or(false) : false;
}

SettingPoint BramelSettingDataManager::velocityCurvePoint() const {
    const auto value = record_.getSettingInformation(BramelSettingVelocityCurvePoint);
    const auto* text = value ? value->getIf<std::string>() : nullptr;
    if (text == nullptr)
        return {};
    return ClampSettingPoint(SettingPointFromString(*text).value_or(SettingPoint{}));
}

bool BramelSettingDataManager::isMonoMix() const {
    return boolSetting_(BramelSettingMonoMix);
}

bool BramelSettingDataManager::isSmoothSoundTransitionEnabled() const {
    return boolSetting_(BramelSettingSSTOn);
}

bool BramelSettingDataManager::isOrganPedalRotary() const {
    return boolSetting_(BramelSettingOrganPedalRotary);
}

// The getters answer values inside each key's range whatever the dictionary holds (the record repairs
// what it loads; a value set from elsewhere is checked here again).
int BramelSettingDataManager::getMidiChannel() const {
    // Clamped while still 64 bits wide. Narrowing to int first could turn a huge stored number
    // into one that looks valid.
    return int(std::clamp<std::int64_t>(integerSetting_(BramelSettingMidiChannel), kMidiChannelMin,
                                        kMidiChannelMax));
}

int BramelSettingDataManager::getMasterTune() const {
    // Zero means the default tuning, so it is tested before the clamp, which would treat it as an
    // ordinary number.
    const std::int64_t tune = integerSetting_(BramelSettingMasterTune);
    return tune == 0 ? int(kDefaultMasterTune)
                     : int(std::clamp<std::int64_t>(tune, kMasterTuneMin, kMasterTuneMax));
}

int BramelSettingDataManager::getTranspose() const {
    return int(
        std::clamp<std::int64_t>(integerSetting_(BramelSettingTranspose), kTransposeMin, kTransposeMax));
}

int BramelSettingDataManager::getSyncMode() const {
    const std::int64_t mode = integerSetting_(BramelSettingMidiSyncMode);
    // Modes are choices, not amounts, so an unknown one becomes the default instead of the nearest
    // valid mode.
    return mode >= kSyncModeMin && mode <= kSyncModeMax ? int(mode) : int(kDefaultSyncMode);
}

float BramelSettingDataManager::getTempo() const {
    const auto value = record_.getSettingInformation(BramelSettingTempo);
    const double tempo = value ? value->toReal().value_or(0.0) : 0.0;
    // Converted to float only once inside the range (a double beyond float's range does not convert).
    return std::isfinite(tempo) && tempo != 0.0 ? float(std::clamp(tempo, kTempoMin, kTempoMax)) : 0.0f;
}

SettingDictionary BramelSettingDataManager::getMidiCCSettings() const {
    const auto value = record_.getSettingInformation(BramelSettingMidiCCSettings);
    const auto* table = value ? value->getIf<SettingDictionary>() : nullptr;
    // Answers a copy; changes to it reach the record only when passed to setMidiCCSettings().
    return table != nullptr ? *table : SettingDictionary{};
}

SettingDictionary BramelSettingDataManager::getDefaultMidiCCSettings() {
    return BramelSettingRecord::createDefaultMidiCCSettings();
}

// ---- Setters ---------------------------------------------------------------------------------------

void BramelSettingDataManager::store_(int index, SettingValue value) {
    // The record must change first because the snapshot is taken from it. Each snapshot holds all
    // the settings, so the latest one can stand for several quick changes.
    record_.setSettingInformation(index, std::move(value));
    saver_.changed(record_.dictionarySetting());
}

void BramelSettingDataManager::applyVelocityCurve_(SettingPoint point) {
    if (engine_ == nullptr)
        return;
    // Each change builds a new curve and gives its ownership to the engine.
    auto curve = std::make_unique<LinearVelocityCurve>();
    curve->SetControlPoint(float(point.x), float(point.y));
    engine_->SetVelocityCurve(std::move(curve));
}

void BramelSettingDataManager::setVelocityCurvePoint(SettingPoint point) {
    // Clamped before both uses so the engine and the stored text agree: (1.5, -0.2) is applied as
    // (1, 0) and stored as {1, 0}.
    point = ClampSettingPoint(point);
    applyVelocityCurve_(point);
    store_(BramelSettingVelocityCurvePoint, SettingValue(StringFromSettingPoint(point)));
}

void BramelSettingDataManager::setMidiChannel(int channel) {
    channel = ClampMidiChannel(channel);
    if (engine_ != nullptr)
        engine_->SetMidiChannel(channel);
    store_(BramelSettingMidiChannel, SettingValue(channel));
}

void BramelSettingDataManager::setMasterTune(int tenthsOfHertz) {
    tenthsOfHertz = std::clamp(tenthsOfHertz, kMasterTuneMin, kMasterTuneMax);
    if (engine_ != nullptr)
        engine_->SetMasterTune(float(tenthsOfHertz) * kHertzPerTuneStep);
    store_(BramelSettingMasterTune, SettingValue(tenthsOfHertz));
}

void BramelSettingDataManager::setTranspose(int semitones) {
    semitones = ClampTranspose(semitones);
    if (engine_ != nullptr)
        engine_->SetTranspose(semitones);
    store_(BramelSettingTranspose, SettingValue(semitones));
}

void BramelSettingDataManager::setSyncMode(int mode) {
    if (mode < kSyncModeMin || mode > kSyncModeMax)
        mode = int(kDefaultSyncMode);
    updateSyncMode(mode);
    store_(BramelSettingMidiSyncMode, SettingValue(mode));
}

void BramelSettingDataManager::setTempo(float beatsPerMinute) {
    // NaN is caught first because std::clamp would let it through: both of its comparisons with
    // NaN are false. Infinities simply take a bound.
    beatsPerMinute = std::isnan(beatsPerMinute)
                         ? float(kDefaultTempo)
                         : std::clamp(beatsPerMinute, float(kTempoMin), float(kTempoMax));
    updateTempo(beatsPerMinute);
    store_(BramelSettingTempo, SettingValue(double(beatsPerMinute)));
}

void BramelSettingDataManager::setMonoMix(bool mono) {
    if (engine_ != nullptr)
        engine_->SetMonoMix(mono);
    store_(BramelSettingMonoMix, SettingValue(mono));
}

void BramelSettingDataManager::setSmoothSoundTransitionEnabled(bool enabled) {
    if (engine_ != nullptr)
        engine_->SetSmoothSoundTransitionEnabled(enabled);
    store_(BramelSettingSSTOn, SettingValue(enabled));
}

void BramelSettingDataManager::setOrganPedalRotary(bool on) {
    vesk::uilayer::BramelAssignableControlLayer* layer = assignableLayer_ ? assignableLayer_() : nullptr;
    if (layer != nullptr)
        layer->SetOrganPedalRotary(on);
    store_(BramelSettingOrganPedalRotary, SettingValue(on));
}

void BramelSettingDataManager::setMidiCCSettings(SettingDictionary table) {
    // The rows are taken as given; they are checked and repaired when the settings are next
    // loaded.
    store_(BramelSettingMidiCCSettings, SettingValue(std::move(table)));
}

void BramelSettingDataManager::updateSyncMode(int mode) {
    if (engine_ != nullptr)
        engine_->SetSyncMode(mode);
}

void BramelSettingDataManager::updateTempo(float beatsPerMinute) {
    if (engine_ != nullptr)
        engine_->SetTempo(kSettingsTempoTime, beatsPerMinute);
}

} // namespace vesk::bramel
