// The second half of the set-list manager: selecting and loading songs, storing the layers' state
// into the current song, the preset songs, and the layer settings applied to the engine, the program
// layers and the control layer.
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListConstants.h"
#include "app/setlists/SetListFieldRanges.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdio>

namespace vesk::bramel {

namespace {

// The status byte of a MIDI note-off; its low four bits are zero, which is the first MIDI channel.
constexpr std::uint8_t kNoteOff = 0x80;
// MIDI note numbers run from 0 to 127.
constexpr int kNoteCount = 128;

// A stored number as a real; 0 for a missing value or one of another kind.
double numberOf(const std::optional<BramelSetListRecord::Value>& value) {
    if (!value)
        return 0.0;
    // Listing the number types keeps text out: a stored text such as "12" gives 0 here, whatever
    // toReal would make of it.
    switch (value->type()) {
    case BramelSetListRecord::Value::Type::Bool:
    case BramelSetListRecord::Value::Type::Integer:
    case BramelSetListRecord::Value::Type::Real:
    case BramelSetListRecord::Value::Type::Unsigned:
        return value->toReal().value_or(0.0);
    default:
        return 0.0;
    }
}

int channelRuleOf(double value) {
    return ClampLayerMidiChannel(value);
}

// A stored instrument type outside the six reads as the acoustic piano.
BramelInstrumentType instrumentOf(std::uint64_t type) {
    // The comparison is made on the unsigned stored number before the cast, so a huge value cannot
    // narrow into a valid type.
    return type < std::uint64_t(kBramelInstrumentCount) ? BramelInstrumentType(type) : BramelInstrumentAPiano;
}

constexpr KeyboardLayer kLayers[] = {KeyboardLayer::First, KeyboardLayer::Second};

} // namespace

SetListProgramLayer* BramelSetListDataManager::programLayer_(KeyboardLayer layer) const {
    return layer == KeyboardLayer::First ? firstProgramLayer_ : secondProgramLayer_;
}

const BramelSetListDataManager::TrackKeyMap& BramelSetListDataManager::trackKeys_(KeyboardLayer layer) const {
    return layer == KeyboardLayer::First ? firstLayerTrackKeys_ : secondLayerTrackKeys_;
}

// Gives the track that plays the layer's current instrument. Empty text stands for no program
// layer or no track for the instrument, and allNoteOffNow takes it as nothing to do.
std::string BramelSetListDataManager::currentTrackOf_(KeyboardLayer layer) const {
    const SetListProgramLayer* programLayer = programLayer_(layer);
    if (programLayer == nullptr)
        return {};
    const TrackKeyMap& keys = trackKeys_(layer);
    const auto it = keys.find(programLayer->GetCurrentInstrument());
    return it == keys.end() ? std::string() : it->second;
}

// ---- Selection --------------------------------------------------------------------------------------------

void BramelSetListDataManager::setCurrentSongID(SongID id) {
    // Choosing the current song again does nothing. The song table relies on this: its observer
    // selects the current row while a song is still loading, and that nested call ends here.
    if (id == currentSongID_)
        return;
    removePlayer_();
    // Stores the knobs under currentSongID_, so it must run while that still names the song being
    // left; after the assignment the old knobs would land in the new song.
    syncRecordWithUIState();
    // Set before loading, because loading ends in syncAudioHostWithAllRecords, which works on
    // currentSongID_ and not on a passed ID.
    currentSongID_ = id;
    loadProgramWithSongID(id);
    // Posted last, so observers find the new ID in place and its program loaded.
    post_(BramelSetListDidChangeCurrentSongIDNotification);
}

void BramelSetListDataManager::setCurrentSongOrder(std::int64_t order) {
    if (order == currentSongOrder())
        return;
    const SongID id = searchSongIDWithSongOrder(order);
    // 0 means that no song has this order; the current song then stays and nothing is posted.
    if (id == 0)
        return;
    setCurrentSongID(id);
    post_(BramelSetListDidChangeCurrentSongOrderNotification);
}

// Knob values by index from the layer's UI state, up to the first index without a value.
std::vector<float> BramelSetListDataManager::knobValues_(SongID id, KeyboardLayer layer) const {
    std::vector<float> values;
    const auto state = programUIStateWithSongID(id, LayerNumbering::setListLayer(layer));
    if (!state)
        return values;
    // The keys are decimal indices and the first gap ends the list: with "0", "1" and "3" stored,
    // two values come back. So a value never slips to another knob's place.
    for (std::size_t i = 0; i < state->size(); ++i) {
        const auto it = state->find(std::to_string(i));
        // Text ends the list as well, even if toReal could read a number from it.
        if (it == state->end() || !it->second.toReal() || it->second.getIf<std::string>() != nullptr)
            break;
        values.push_back(ClampKnobValue(*it->second.toReal()));
    }
    return values;
}

void BramelSetListDataManager::loadProgramWithSongID(SongID id) {
    // With a stored descriptor the layers get that program and its knob values back. Otherwise
    // they get factory program 0 of the song's instrument, and stored knob values are not used.
    const bool initialized = isProgramDescriptorInitializedWithSongID(id);
    for (KeyboardLayer layer : kLayers) {
        SetListProgramLayer* programLayer = programLayer_(layer);
        if (programLayer == nullptr)
            continue;
        // Record, engine and assignable layer are each addressed by a LayerNumbering function of
        // their own, so a number made for one must not be passed to another.
        const int setListLayer = LayerNumbering::setListLayer(layer);
        if (initialized) {
            programLayer->LoadProgramByDescriptor(totalDescriptorWithSongID(id, setListLayer),
                                                  knobValues_(id, layer));
        } else {
            programLayer->LoadFactoryProgram(instrumentOf(instrumentTypeWithSongID(id, setListLayer)), 0);
        }
    }
    syncAudioHostWithAllRecords();
}

// The reverse of onProgramChanged: it puts together from the song's fields the descriptor that is
// taken apart there, so a field added to one belongs in the other too. A missing name becomes
// empty text, and the stored numbers are narrowed to 32 bits.
vesk::uilayer::TotalDescriptor BramelSetListDataManager::totalDescriptorWithSongID(SongID id,
                                                                                   int layer) const {
    vesk::uilayer::TotalDescriptor descriptor;
    descriptor.Macro.Instrument = instrumentOf(instrumentTypeWithSongID(id, layer));
    descriptor.Program.Version = std::int32_t(programVersionWithSongID(id, layer));
    descriptor.Program.PresetType = std::int32_t(programPresetTypeWithSongID(id, layer));
    descriptor.Program.CategoryID = std::int32_t(programCategoryIDWithSongID(id, layer));
    descriptor.Program.Package.CompanyID = std::int32_t(programCompanyIDWithSongID(id, layer));
    descriptor.Program.Package.PackageID = std::int32_t(programPackageIDWithSongID(id, layer));
    descriptor.Program.ProgramName = programNameWithSongID(id, layer).value_or("");
    descriptor.Program.VariationName = variationNameWithSongID(id, layer).value_or("");
    return descriptor;
}

// ---- The layers' state into the song
// ------------------------------------------------------------------------

void BramelSetListDataManager::storeUIState_(SetListProgramLayer* layer, const UILayerMap& uiLayers,
                                             int key) {
    // `layer` must not be null. Without a UI layer for the current instrument the song keeps the
    // knob state it had.
    const auto it = uiLayers.find(layer->GetCurrentInstrument());
    if (it == uiLayers.end() || it->second == nullptr)
        return;
    // A new dictionary is stored as a whole, so no knob of a former instrument stays behind. Its
    // keys "0", "1" and so on are those knobValues_ reads.
    Dictionary state;
    const vesk::dspif::TrackUILayer& knobs = *it->second;
    for (std::int32_t i = 0; i < knobs.GetKnobCount(); ++i)
        state[std::to_string(i)] = double(knobs.GetParameter(i));
    setField_(currentSongID_, key, std::move(state));
}

void BramelSetListDataManager::syncRecordWithUIState() {
    // Without the first layer nothing is stored, even if there is a second one.
    if (firstProgramLayer_ == nullptr)
        return;
    storeUIState_(firstProgramLayer_, firstLayerUI_, SongKeyProgramUIState);
    if (secondProgramLayer_ != nullptr)
        storeUIState_(secondProgramLayer_, secondLayerUI_, SongKeyProgramUIStateLayer2);
}

void BramelSetListDataManager::onProgramChanged() {
    syncAudioHostWithAllRecords();
    const SongID id = currentSongID_;
    // Kept by set-list layer, 0 and 1, so that the names can be written in a second pass, after
    // the numbers of both layers.
    vesk::uilayer::TotalDescriptor descriptors[2];
    bool present[2] = {false, false};
    for (KeyboardLayer layer : kLayers) {
        SetListProgramLayer* programLayer = programLayer_(layer);
        // A skipped layer is not marked present either, so its stored numbers and names stay as
        // they are.
        if (programLayer == nullptr)
            continue;
        const int l = LayerNumbering::setListLayer(layer);
        const vesk::uilayer::TotalDescriptor d = programLayer->GetCurrentProgramDescriptor();
        setField_(id, layerKey_(l, SongKeyProgramVersion, SongKeyProgramVersionLayer2), d.Program.Version);
        setField_(id, layerKey_(l, SongKeyProgramPresetType, SongKeyProgramPresetTypeLayer2),
                  d.Program.PresetType);
        setField_(id, layerKey_(l, SongKeyProgramCategoryID, SongKeyProgramCategoryIDLayer2),
                  d.Program.CategoryID);
        setField_(id, layerKey_(l, SongKeyProgramCompanyID, SongKeyProgramCompanyIDLayer2),
                  d.Program.Package.CompanyID);
        setField_(id, layerKey_(l, SongKeyProgramPackageID, SongKeyProgramPackageIDLayer2),
                  d.Program.Package.PackageID);
        setField_(id, layerKey_(l, SongKeyInstrumentType, SongKeyInstrumentTypeLayer2), d.Macro.Instrument);
        descriptors[l] = d;
        present[l] = true;
    }
    // From here on loadProgramWithSongID restores the song by its descriptor and shouldLoadPreset
    // gives false, so the numbers have to be stored first.
    setProgramDescriptorInitialized(id, true);
    for (int l = 0; l < 2; ++l) {
        if (present[l])
            setProgramName(id, l, descriptors[l].Program.ProgramName);
    }
    for (int l = 0; l < 2; ++l) {
        if (present[l])
            setVariationName(id, l, descriptors[l].Program.VariationName);
    }
}

// ---- Preset songs -----------------------------------------------------------------------------------------

bool BramelSetListDataManager::shouldLoadPreset() const {
    // One song with a stored program is enough for false; a list without songs gives true.
    for (SongID id : songIDsSortedWithSongOrder()) {
        if (isProgramDescriptorInitializedWithSongID(id))
            return false;
    }
    return true;
}

void BramelSetListDataManager::setupPresetProgram() {
    // The reset leaves one song, so the loop starts at 1 and adds kPresetSongCount - 1 more.
    record_.resetAllRecords();
    for (int i = 1; i < kPresetSongCount; ++i)
        record_.addNewSong();
    const std::vector<SongID> ids = songIDsSortedWithSongOrder();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Song order and instrument type run together: k = 0 is "Song 1" with type 0, k = 1 is
        // "Song 2" with type 1.
        const auto instrument = BramelInstrumentType(k);
        char title[32];
        std::snprintf(title, sizeof title, "Song %d", int(k + 1));
        setSongTitle(ids[k], title);
        setInstrumentType(ids[k], 0, std::uint64_t(k));
        // Factory program 0 is also what loadProgramWithSongID loads for a song without a stored
        // descriptor, so the name fits what will sound.
        if (firstProgramLayer_ != nullptr) {
            setProgramName(
                ids[k], 0,
                firstProgramLayer_->GetFactoryProgramDescriptor(instrument, 0).Program.ProgramName);
        }
    }
    post_(BramelSetListDidChangeNumOfSongsNotification);
}

// ---- Program volume, boost and layer settings
// ----------------------------------------------------------------

void BramelSetListDataManager::setProgramVolumeWithSongID(SongID id, float decibels) {
    // The song is written even without an engine. With one, the engine takes the value whichever
    // song `id` names; there is no comparison with currentSongID_.
    setField_(id, SongKeyProgramVolumedB, double(decibels));
    if (engine_ != nullptr)
        engine_->SetProgramVolume(decibels);
}

void BramelSetListDataManager::setProgramBoostWithSongID(SongID id, bool on) {
    setField_(id, SongKeyProgramBoost, on);
    if (engine_ != nullptr)
        engine_->SetProgramBoost(on);
}

void BramelSetListDataManager::syncAudioHostWithAllRecords() {
    const SongID id = currentSongID_;
    if (engine_ != nullptr) {
        engine_->SetProgramVolume(programVolumeWithSongID(id));
        engine_->SetProgramBoost(isProgramBoostWithSongID(id));
    }
    // The mode last: its application has the final word over the single settings.
    for (int parameter = 1; parameter <= kLayerSettingCount; ++parameter) {
        // The remainder gives the wanted order: with ten settings it runs from 1 to 9, and then 10
        // % 10 = 0 is the mode.
        const int p = parameter % kLayerSettingCount;
        // A missing setting is applied as 0 and, since the setter also stores, is then written
        // into the song as 0.
        setLayerSettingWithSongID(id, p, layerSettingWithSongID(id, p).value_or(Value(0)));
    }
}

std::optional<BramelSetListDataManager::Value>
BramelSetListDataManager::layerSettingWithSongID(SongID id, int parameter) const {
    if (parameter < 0 || parameter >= kLayerSettingCount)
        return std::nullopt;
    const Value* value = record_.getSongInformation(id, kLayerSettingKeys[std::size_t(parameter)]);
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

void BramelSetListDataManager::applySplitPoint_(double splitPoint) {
    if (engine_ == nullptr)
        return;
    // The split key belongs to the second layer. A range holds its top key in the high byte and
    // its bottom key in the low one: with p = 60 the first layer gets 59 << 8, keys 0 to 59, and
    // the second starts at 60.
    const int p = ClampSplitPoint(splitPoint);
    engine_->SetLayerKeyRange(LayerNumbering::engineLayer(KeyboardLayer::Second),
                              std::uint16_t(kFullKeyRange | p));
    // With p = 0 no key is left below the split and p - 1 would be negative, so the first layer
    // gets the empty range.
    engine_->SetLayerKeyRange(LayerNumbering::engineLayer(KeyboardLayer::First),
                              p >= 1 ? std::uint16_t((p - 1) << 8) : kNoKeyRange);
}

void BramelSetListDataManager::setLayerSettingWithSongID(SongID id, int parameter, const Value& value) {
    if (parameter < 0 || parameter >= kLayerSettingCount)
        return;
    // This number serves for applying the setting; the song stores `value` as given, before any
    // clamping.
    const double number = numberOf(value);
    // Holds for settings 1 to 4, where the odd numbers are the first layer's. From 6 on the first
    // layer has the even numbers, so those cases work out their own layer.
    const KeyboardLayer layer = parameter % 2 == 1 ? KeyboardLayer::First : KeyboardLayer::Second;
    const int key = kLayerSettingKeys[std::size_t(parameter)];
    // Cases that break are stored by the last line; the dampers and the mode store for themselves,
    // since steps of theirs have to follow the storing.
    switch (parameter) {
    case 1:
    case 2:
        if (SetListProgramLayer* programLayer = programLayer_(layer))
            programLayer->SetLayerLevel(ClampLayerLevel(number));
        break;
    case 3:
    case 4:
        if (engine_ != nullptr)
            engine_->SetLayerOctave(LayerNumbering::engineLayer(layer), ClampLayerOctave(number));
        break;
    case 5:
        applySplitPoint_(number);
        break;
    case 6:
    case 7: {
        const KeyboardLayer damperLayer = parameter == 6 ? KeyboardLayer::First : KeyboardLayer::Second;
        const int index = LayerNumbering::assignableIndex(damperLayer);
        const bool on = number != 0.0;
        bool changed = false;
        if (assignableLayer_ != nullptr) {
            // Read before the switch is set, otherwise the comparison would find no change.
            changed = assignableLayer_->IsDamperEnabled(index) != on;
            assignableLayer_->SetDamperEnabled(index, on);
        }
        setField_(id, key, value);
        // Notes are cut when the damper switch really changed and the layer is on; without an
        // assignable layer `changed` stays false and none are.
        if (changed && engine_ != nullptr &&
            engine_->IsLayerEnabled(LayerNumbering::engineLayer(damperLayer))) {
            allNoteOffNow(currentTrackOf_(damperLayer));
        }
        return;
    }
    case 8:
    case 9: {
        const KeyboardLayer channelLayer = parameter == 8 ? KeyboardLayer::First : KeyboardLayer::Second;
        if (engine_ != nullptr)
            engine_->SetLayerMidiChannel(LayerNumbering::engineLayer(channelLayer), channelRuleOf(number));
        break;
    }
    case 0:
        // Stored before the notification, so an observer that reads the mode back, as the song
        // table does for its texts and icons, gets the new one.
        setField_(id, key, value);
        center_.post(BramelSetListDidChnageLayerModeSettingsNotification, nullptr);
        applyLayerMode_(id, number);
        return;
    }
    setField_(id, key, value);
}

void BramelSetListDataManager::applyLayerMode_(SongID id, double mode) {
    const int first = LayerNumbering::engineLayer(KeyboardLayer::First);
    const int second = LayerNumbering::engineLayer(KeyboardLayer::Second);
    // The tracks are assigned whatever the mode is, also for a number that matches none of the
    // three modes below and so changes nothing else.
    if (engine_ != nullptr) {
        for (const auto& [type, track] : firstLayerTrackKeys_)
            engine_->AssignTrackToLayer(track, first);
        for (const auto& [type, track] : secondLayerTrackKeys_)
            engine_->AssignTrackToLayer(track, second);
    }
    const int assignableFirst = LayerNumbering::assignableIndex(KeyboardLayer::First);
    const int assignableSecond = LayerNumbering::assignableIndex(KeyboardLayer::Second);
    if (mode == double(LayerModeLayer) || mode == double(LayerModeSplit)) {
        auto setting = [&](int parameter) { return numberOf(layerSettingWithSongID(id, parameter)); };
        if (engine_ != nullptr)
            engine_->SetLayerChannelMode(true);
        if (firstProgramLayer_ != nullptr) {
            firstProgramLayer_->SetLayerLevel(ClampLayerLevel(setting(1)));
            firstProgramLayer_->EnableLayer();
        }
        if (secondProgramLayer_ != nullptr) {
            secondProgramLayer_->SetLayerLevel(ClampLayerLevel(setting(2)));
            secondProgramLayer_->EnableLayer();
        }
        if (engine_ != nullptr) {
            engine_->SetLayerOctave(first, ClampLayerOctave(setting(3)));
            engine_->SetLayerOctave(second, ClampLayerOctave(setting(4)));
        }
        if (assignableLayer_ != nullptr) {
            assignableLayer_->SetDamperEnabled(assignableFirst, setting(6) != 0.0);
            assignableLayer_->SetDamperEnabled(assignableSecond, setting(7) != 0.0);
        }
        if (engine_ == nullptr)
            return;
        // The stored rules are clamped here as in the single setting; the song keeps them as stored.
        engine_->SetLayerMidiChannel(first, channelRuleOf(setting(8)));
        engine_->SetLayerMidiChannel(second, channelRuleOf(setting(9)));
        // Layer gives both programs the full keyboard; Split divides it at the stored split point,
        // setting 5.
        if (mode == double(LayerModeLayer)) {
            engine_->SetLayerKeyRange(first, kFullKeyRange);
            engine_->SetLayerKeyRange(second, kFullKeyRange);
        } else {
            applySplitPoint_(setting(5));
        }
        engine_->SetSplitMode(mode == double(LayerModeSplit));
    } else if (mode == double(LayerModeSingle)) {
        if (engine_ != nullptr) {
            // Notes of the second layer are ended before it is switched off below, so that none is
            // left sounding on it.
            if (engine_->IsLayerEnabled(second))
                allNoteOffNow(currentTrackOf_(KeyboardLayer::Second));
            engine_->SetLayerChannelMode(false);
        }
        if (firstProgramLayer_ != nullptr) {
            // Single applies fixed values and leaves the stored settings alone: a damper stored as
            // 1 is off here and on again when the mode returns to Layer or Split.
            firstProgramLayer_->SetLayerLevel(1.0f);
            firstProgramLayer_->EnableLayer();
        }
        if (secondProgramLayer_ != nullptr) {
            secondProgramLayer_->SetLayerLevel(1.0f);
            secondProgramLayer_->DisableLayer();
        }
        if (engine_ != nullptr) {
            engine_->SetLayerOctave(first, 0);
            engine_->SetLayerOctave(second, 0);
            engine_->SetLayerKeyRange(first, kFullKeyRange);
            engine_->SetLayerKeyRange(second, kFullKeyRange);
            engine_->SetSplitMode(false);
        }
        if (assignableLayer_ != nullptr) {
            assignableLayer_->SetDamperEnabled(assignableFirst, false);
            assignableLayer_->SetDamperEnabled(assignableSecond, false);
        }
    }
}

void BramelSetListDataManager::allNoteOffNow(const std::string& trackName) {
    if (engine_ == nullptr || trackName.empty())
        return;
    // One time is read for the whole batch, so the 128 messages carry the same stamp.
    const std::uint64_t now = engine_->HostTime();
    for (int note = 0; note < kNoteCount; ++note) {
        // Each note number gets a note-off with velocity 0, so there is no need to know which
        // notes are sounding.
        engine_->SendMidiToTrack(trackName, now, {kNoteOff, std::uint8_t(note), 0x00});
    }
}

} // namespace vesk::bramel
