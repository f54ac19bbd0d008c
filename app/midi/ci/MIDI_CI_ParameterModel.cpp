/*
 * Turns the knobs of the current instrument and its effects into one ordered list of parameter
 * entries, and reports what changed in it. CollectEntries gets the instrument from the product,
 * picks the label list of its type, looks up a CC number for each label in the app's settings and
 * reads names and values from the knob layer, the effect table and the plug-in. CollectChanges
 * compares a fresh list with the cached one, which the constructor fills first. An entry's
 * position in the list is also its address in the updates, so the order matters throughout.
 */
#include "app/midi/ci/MIDI_CI_ParameterModel.h"

#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/TrackUILayer.h"
#include "app/midi/ClavPickups.h"
#include "app/midi/ci/MIDI_CI_OrvaneProduct.h"
#include "app/midi/ci/MIDI_CI_SubscriptionDeviceManager.h"
#include "core/param/CParameter.h"
#include "core/program/BramelAssignableParameterLibrary.h"
#include "core/program/BramelInstrumentLayer.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/FxSlotDetector.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using LabelList = std::vector<std::pair<std::int32_t, const char*>>;

constexpr std::size_t kPluginNamePrefixLength = 6; // "Bramel"
constexpr const char* kSectionKeyPrefix = "BramelMidiSettings";
constexpr const char* kCcNameKey = "Name";
constexpr const char* kCcValueKey = "Value";
constexpr const char* kNoName = "-";
constexpr const char* kNoVariation = ".";
constexpr const char* kPickupCdName = "Pickup CD";
constexpr const char* kPickupAbName = "Pickup AB";

// Level texts: 128 steps of 0.078125 up to step 125, then 9.9 and 10.0.
constexpr std::int32_t kSteps = 128;
constexpr float kLevelPerStep = 0.078125f;
constexpr std::int32_t kStepNinePointNine = 126;
constexpr std::int32_t kTopStep = 127;
constexpr float kControlScale = 127.0f;

// Scale and offset are applied to a level from 0 to 10. Step 64 is 64 * 0.078125 = 5.0, which
// prints "5.0" with offset 0 and scale 1, but "0.0" with offset -10 and scale 2. The two top steps
// are set by hand because the plain product would print 9.8 and 9.9, and the range would not end
// at 10.0.
std::string Level(float value, float offset, float scale) {
    const std::int32_t k = CParameter::Quantize(value, kSteps, 0);
    const float v = k == kTopStep             ? 10.0f
                    : k == kStepNinePointNine ? 9.9f
                                              : static_cast<float>(k) * kLevelPerStep;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v * scale + offset));
    return text;
}

std::string Switch(float value) {
    return CParameter::QuantizeToInt(value, 2, 0) == 1 ? "On" : "Off";
}

// The array's length is the number of steps and its order the step order, so adding a text also
// moves the values at which the others appear.
template <std::size_t N> std::string Choice(float value, const char* const (&texts)[N]) {
    return texts[CParameter::QuantizeToInt(value, static_cast<std::int32_t>(N), 0)];
}

constexpr const char* kTremoloModes[] = {"Off", "Mono", "Stereo"};
constexpr const char* kRotationModes[] = {"Stop", "Slow", "Fast"};
constexpr const char* kVibratoChorusModes[] = {"V-1", "C-1", "V-2", "C-2", "V-3", "C-3"};

// Knob numbers here and in the functions below are those of GetCcLabelList; a renumbered knob has
// to change in both places.
std::string PianoDisplay(std::int32_t knob, float value) {
    if (knob >= 1 && knob <= 3)
        return Level(value, -10.0f, 2.0f);
    if (knob >= 4 && knob <= 6)
        return Level(value, 0.0f, 1.0f);
    return kNoName;
}

std::string ElectricPianoDisplay(std::int32_t knob, float value) {
    switch (knob) {
    case 1:
    case 8:
        return Switch(value);
    case 3:
    case 4:
        return Level(value, -10.0f, 2.0f);
    case 5:
        return Choice(value, kTremoloModes);
    case 2:
    case 6:
    case 7:
    case 9:
    case 10:
        return Level(value, 0.0f, 1.0f);
    default:
        return kNoName;
    }
}

std::string ClavDisplay(std::int32_t knob, float value) {
    if (knob >= 1 && knob <= 4)
        return Switch(value);
    if (knob >= 5 && knob <= 7)
        return Level(value, 0.0f, 1.0f);
    // Pairs with FillInstrumentEntry_, which stores 0.0 when pickup C or A is on and 1.0
    // otherwise.
    if (knob == 8)
        return value > 0.5f ? "D" : "C";
    if (knob == 9)
        return value > 0.5f ? "B" : "A";
    return kNoName;
}

std::string OrganDisplay(std::int32_t knob, float value) {
    switch (knob) {
    case 1:
        return Choice(value, kRotationModes);
    case 2:
        return Switch(value);
    case 3:
        return Choice(value, kVibratoChorusModes);
    case 4:
    case 5:
        return Level(value, 0.0f, 1.0f);
    default:
        return kNoName;
    }
}

} // namespace

// Cuts the fraction: 0.5 * 127 = 63.5 gives 63. Anything not finite gives 0, positive infinity
// included. The limits are tested before the cast, since casting a double that does not fit the
// integer is undefined.
std::int32_t ToControlValue(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // In single precision, as the values are kept: 64/127 gives 64. The result stays a control value.
    const float product = value * kControlScale;
    const double scaled = static_cast<double>(product);
    if (scaled <= 0.0)
        return 0;
    if (scaled >= kControlScale)
        return static_cast<std::int32_t>(kControlScale);
    return static_cast<std::int32_t>(scaled);
}

// Works from its arguments alone, so the reply bodies can call it with entries of a snapshot.
// Instrument knobs count from 1 and an unknown knob or type gives "-"; effect knobs ignore the
// index and show the bare step number.
std::string FormatDisplayValue(std::int32_t type, std::int32_t knobIndex, float value) {
    switch (type) {
    case BramelInstrumentAPiano:
        return PianoDisplay(knobIndex, value);
    case BramelInstrumentEPiano:
        return ElectricPianoDisplay(knobIndex, value);
    case BramelInstrumentClav:
        return ClavDisplay(knobIndex, value);
    case BramelInstrumentOrgan:
        return OrganDisplay(knobIndex, value);
    case BramelInstrumentSample:
        return knobIndex >= 1 && knobIndex <= 7 ? Level(value, 0.0f, 1.0f) : kNoName;
    case BramelInstrumentVA:
        return knobIndex >= 1 && knobIndex <= 9 ? Level(value, 0.0f, 1.0f) : kNoName;
    case MIDI_CI_ParameterModel::kEffectType:
        return std::to_string(CParameter::Quantize(value, kSteps, 0));
    default:
        return kNoName;
    }
}

// The outer list is indexed by instrument type, with the effects at kEffectType, so its rows must
// follow the type numbers. The order within a row is the order of the entries sent, which need not
// be the knob order: the first row has knob 5 before knob 4. The labels are also search keys and
// must equal the "Name" texts of the CC settings exactly.
const LabelList& MIDI_CI_ParameterModel::GetCcLabelList(std::int32_t type) {
    static const std::vector<LabelList> lists = {
        {{1, "Equalizer - Low"},
         {2, "Equalizer - Mid"},
         {3, "Equalizer - High"},
         {5, "Release Time"},
         {4, "Damper/Layer Level"},
         {6, "Output"}},
        {{1, "Key-off Noise"},
         {2, "Release Time"},
         {3, "High"},
         {4, "Low"},
         {5, "Tremolo - On"},
         {6, "Tremolo - Depth"},
         {7, "Tremolo - Speed"},
         {8, "Amp - On"},
         {9, "Drive"},
         {10, "Output"}},
        {{1, "Filter - Presence"},
         {2, "Filter - Treble"},
         {3, "Filter - Medium"},
         {4, "Filter - Bass"},
         {8, "Pickup - C/D"},
         {9, "Pickup - A/B"},
         {6, "Keyoff Noise"},
         {5, "Output"},
         {7, "Mute"}},
        {{1, "Rotation - Slow/Fast"},
         {2, "Vibration & Chorus - On"},
         {3, "Vibration & Chorus - V-C"},
         {4, "Overdrive"},
         {5, "Output"}},
        {{1, "Edit 1"},
         {2, "Edit 2"},
         {3, "Edit 3"},
         {4, "Edit 4"},
         {5, "Amplifier - Attack Time"},
         {6, "Amplifier - Release Time"},
         {7, "Output"}},
        {{1, "Edit 1"},
         {2, "Edit 2"},
         {3, "Edit 3"},
         {4, "Edit 4"},
         {5, "Edit 5"},
         {6, "Edit 6"},
         {7, "Edit 7"},
         {8, "Edit 8"},
         {9, "Output"}},
        {{vesk::uilayer::FxKnobModEdit1, "Modulation Edit 1"},
         {vesk::uilayer::FxKnobModEdit2, "Modulation Edit 2"},
         {vesk::uilayer::FxKnobAmbiEdit1, "Ambience Edit 1"},
         {vesk::uilayer::FxKnobAmbiEdit2, "Ambience Edit 2"}},
    };
    return type >= 0 && type < kEffectType ? lists[static_cast<std::size_t>(type)] : lists[kEffectType];
}

std::int32_t MIDI_CI_ParameterModel::TypeOfInstrumentName(const std::string& name) {
    for (std::int32_t type = 0; type < kBramelInstrumentCount; ++type) {
        if (name == kBramelInstrumentFolders[type]) {
            return type;
        }
    }
    // Doubles as "no known instrument": CollectEntries then lists the effect knobs alone.
    return kEffectType;
}

// CollectEntries reads m_product, and members are initialised in the order the class declares
// them, so m_product has to be declared before m_cachedEntries. The list taken here is the
// baseline of the first CollectChanges.
MIDI_CI_ParameterModel::MIDI_CI_ParameterModel(MIDI_CI_OrvaneProduct& product)
    : m_product(product), m_cachedEntries(CollectEntries()),
      m_cachedPluginId(product.GetCurrentInstrumentPluginId()) {}

std::int32_t MIDI_CI_ParameterModel::LookupControlCc(const std::string& instrumentName,
                                                     const std::string& ccLabel) const {
    const MidiCiAppState* app = m_product.App();
    if (app == nullptr || instrumentName.size() < 2) {
        return -1;
    }
    // The first six characters are dropped without being compared, and the rest is appended to
    // "BramelMidiSettings". A name of two to six characters gives the bare prefix as key.
    const std::string key = kSectionKeyPrefix + (instrumentName.size() > kPluginNamePrefixLength
                                                     ? instrumentName.substr(kPluginNamePrefixLength)
                                                     : std::string());
    // Held in a local for the whole search, because rows, entry and label point into it.
    const auto table = app->MidiCCSettings();
    const auto section = table.find(key);
    const auto* rows = section != table.end()
                           ? section->second.getIf<orvane::platform::foundation::PropertyValue::Array>()
                           : nullptr;
    if (rows == nullptr) {
        return -1;
    }
    for (const auto& row : *rows) {
        const auto* entry = row.getIf<orvane::platform::foundation::PropertyValue::Dictionary>();
        if (entry == nullptr) {
            continue;
        }
        const auto name = entry->find(kCcNameKey);
        const std::string* label = name != entry->end() ? name->second.getIf<std::string>() : nullptr;
        if (label == nullptr || *label != ccLabel) {
            continue;
        }
        const auto value = entry->find(kCcValueKey);
        // The first row with the label decides: if its value is missing or not an integer, the
        // result is -1 and later rows are not tried.
        const std::int64_t cc = value != entry->end() ? value->second.toInteger().value_or(-1) : -1;
        // Guards only the narrowing to 32 bits. A number such as 200 passes, and ParameterListBody
        // then leaves it out.
        return cc >= std::numeric_limits<std::int32_t>::min() &&
                       cc <= std::numeric_limits<std::int32_t>::max()
                   ? static_cast<std::int32_t>(cc)
                   : -1;
    }
    return -1;
}

std::string MIDI_CI_ParameterModel::CurrentVariationName_() const {
    const MidiCiAppState* app = m_product.App();
    const vesk::uilayer::BramelProgramLayer* layer =
        app != nullptr ? app->ProgramLayer(m_product.GetCurrentLayer() != 0 ? 1 : 0) : nullptr;
    return layer != nullptr ? layer->GetCurrentProgramDescriptor().Program.VariationName : kNoVariation;
}

// The caller must set entry.controlCc first, as the clav branch decides by it. False means the
// knob has nothing to show and the caller drops the entry, which may be partly filled by then.
bool MIDI_CI_ParameterModel::FillInstrumentEntry_(std::int32_t type, std::int32_t knob,
                                                  const std::string& label, MidiCiParameterEntry& entry,
                                                  const std::string& instrumentName) const {
    const MidiCiAppState* app = m_product.App();
    const vesk::dspif::TrackUILayer* knobs =
        app != nullptr ? app->KnobLayer(m_product.GetCurrentLayer() == 1 ? 1 : 0, instrumentName) : nullptr;
    if (knobs == nullptr || knobs->GetKnobCount() == 0) {
        return false;
    }
    entry.knobIndex = knob;
    entry.ccLabel = label;
    entry.instrumentType = type;
    // The clav's pickup switches are told by their CC number: they show the loaded variation's pickups.
    if (type == BramelInstrumentClav &&
        (entry.controlCc == kClavPickupCdCc || entry.controlCc == kClavPickupAbCc)) {
        const std::string variation = CurrentVariationName_();
        entry.defaultValue = 0.0f;
        if (entry.controlCc == kClavPickupCdCc) {
            entry.name = kPickupCdName;
            // Inverted on purpose of the display: pickup C on gives 0.0, shown as "C" with control
            // value 0; otherwise 1.0, shown as "D" with 127.
            entry.value = vesk::uilayer::ClavPickupCIsOn(variation) ? 0.0f : 1.0f;
        } else {
            entry.name = kPickupAbName;
            entry.value = vesk::uilayer::ClavPickupAIsOn(variation) ? 0.0f : 1.0f;
        }
        return true;
    }
    const vesk::dspif::UIKnobInfo info = knobs->GetKnobInfo(knob);
    if (info.name.empty()) {
        return false;
    }
    entry.name = info.name;
    entry.defaultValue = info.initialValue;
    entry.value = knobs->GetParameter(knob);
    // The assignable "Edit" knobs are named by the loaded variation.
    const bool assignable = (type == BramelInstrumentVA && knob >= 1 && knob <= 8) ||
                            (type == BramelInstrumentSample && knob >= 1 && knob <= 4);
    if (assignable) {
        // The library counts from 0, so knob 1 asks for index 0. A knob without a name stays in
        // the list as "-", which keeps the positions of the entries after it.
        const std::string name =
            BramelAssignableParameterLibrary::getParameterName(type, CurrentVariationName_(), knob - 1);
        entry.name = name.empty() ? kNoName : name;
    }
    return true;
}

// Instrument knobs come first, in label order, followed by the effect knobs, which are listed even
// without an app or a known instrument.
std::vector<MidiCiParameterEntry> MIDI_CI_ParameterModel::CollectEntries() const {
    const std::string name = m_product.GetCurrentInstrumentName();
    const std::int32_t type = TypeOfInstrumentName(name);
    std::vector<MidiCiParameterEntry> entries;
    if (type != kEffectType) {
        for (const auto& [knob, label] : GetCcLabelList(type)) {
            MidiCiParameterEntry entry;
            entry.controlCc = LookupControlCc(name, label);
            if (FillInstrumentEntry_(type, knob, label, entry, name)) {
                entries.push_back(std::move(entry));
            }
        }
    }
    const MidiCiAppState* app = m_product.App();
    const std::optional<MidiCiPluginEntry> plugin =
        m_product.FindInstrumentPlugin(m_product.GetCurrentInstrumentPluginId());
    for (const auto& [knob, label] : GetCcLabelList(kEffectType)) {
        const vesk::dspif::UIKnobInfo& info =
            vesk::uilayer::BramelInstrumentLayer::fxdesc[static_cast<std::size_t>(knob)];
        MidiCiParameterEntry entry;
        entry.name = info.name;
        entry.knobIndex = knob;
        entry.defaultValue = info.initialValue;
        // The slot depends on the instrument's type, so the same effect knob can map to another
        // plug-in parameter on another instrument.
        entry.parameterIndex = vesk::uilayer::FxSlotDetector::GetFxEditSlot(type, knob);
        entry.controlCc = LookupControlCc(kEffectName, label);
        // The app pointer is not tested here: this relies on FindInstrumentPlugin finding nothing
        // when there is no app. Without a plug-in the value is 0.
        entry.value =
            plugin.has_value() ? app->PluginParameter(plugin->pluginId, entry.parameterIndex) : 0.0f;
        entry.ccLabel = label;
        entry.instrumentType = kEffectType;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// False means there is no current instrument plug-in; true alone does not mean that an update was
// added. A call adds at most one, for the first entry whose value differs. Later differences stay
// uncached, so a following call still finds them.
bool MIDI_CI_ParameterModel::CollectChanges(std::vector<MidiCiSubscriptionUpdate>& updates) {
    const std::int32_t pluginId = m_product.GetCurrentInstrumentPluginId();
    if (pluginId < 0) {
        return false;
    }
    std::vector<MidiCiParameterEntry> fresh = CollectEntries();
    if (pluginId != m_cachedPluginId || fresh.size() != m_cachedEntries.size()) {
        // A new instrument: the program-change handling sends the full notifications.
        m_cachedPluginId = pluginId;
        // Replacing the whole cache keeps the next call from comparing values of two different
        // instruments.
        m_cachedEntries = std::move(fresh);
        return true;
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // Compares the raw floats, so a move from 0.5 to 0.501 counts as a change although both
        // give control value 63.
        if (fresh[i].value == m_cachedEntries[i].value) {
            continue;
        }
        m_cachedEntries[i] = fresh[i];
        const MidiCiParameterEntry& entry = m_cachedEntries[i];
        const std::string display =
            entry.name == kNoName ? kNoName
                                  : FormatDisplayValue(entry.instrumentType, entry.knobIndex, entry.value);
        const std::string path = "currentValues/" + std::to_string(i);
        // Both values are JSON text: the number stands bare, while the display text needs its own
        // quotes and escaping.
        updates.push_back(
            {false,
             MIDI_CI_SubscriptionDeviceManager::kProgramEditId,
             {{path + "/value", std::to_string(ToControlValue(entry.value))},
              {path + "/displayValue", "\"" + MIDI_CI_OrvaneProduct::EscapeJsonText(display) + "\""}}});
        return true;
    }
    return true;
}
