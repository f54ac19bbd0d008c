// The parameters an initiator sees of the current keyboard layer's instrument: the panel knobs that the
// CC assignment table addresses, with their CC numbers, defaults and current values, followed by the
// four edit knobs of the two master effects. CollectEntries reads them afresh; CollectChanges compares
// them with a cache and reports the first value that moved, for the "param" subscription.
//
// Threads: main thread only (it reads the knob layers, program layers and plug-ins there).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MIDI_CI_OrvaneProduct;

struct MidiCiParameterEntry {
    std::string name;
    std::int32_t knobIndex = 0;
    std::int32_t parameterIndex = 0; // the processor parameter of an effect edit knob, else 0
    std::int32_t controlCc = -1;     // -1: no CC assigned
    float value = 0.0f;              // normalised 0..1
    float defaultValue = 0.0f;       // normalised 0..1
    std::string ccLabel;
    std::int32_t instrumentType = 6; // 0..5 an instrument, 6 the master effects
};

// One message the subscription manager should send: a "notify" when full, else one "partial" per pair.
struct MidiCiSubscriptionUpdate {
    bool full = false;
    std::string subscribeId;
    std::vector<std::pair<std::string, std::string>> pairs; // (path, JSON value)
};

class MIDI_CI_ParameterModel {
public:
    static constexpr std::int32_t kEffectType = 6;
    static constexpr int kClavPickupCdCc = 69;
    static constexpr int kClavPickupAbCc = 70;
    static constexpr const char* kEffectName = "BramelEffect";

    // Takes the product's current instrument and its entries as the cache.
    explicit MIDI_CI_ParameterModel(MIDI_CI_OrvaneProduct& product);

    std::vector<MidiCiParameterEntry> CollectEntries() const;
    // False (nothing appended) when the current layer has no instrument.
    bool CollectChanges(std::vector<MidiCiSubscriptionUpdate>& updates);
    // The CC number of the label in the instrument's section of the table; -1 when absent.
    std::int32_t LookupControlCc(const std::string& instrumentName, const std::string& ccLabel) const;

    // The (knob index, CC label) pairs listed for an instrument type; the effect pairs for any other.
    static const std::vector<std::pair<std::int32_t, const char*>>& GetCcLabelList(std::int32_t type);
    // Instrument type of a plug-in name; 6 for any other name.
    static std::int32_t TypeOfInstrumentName(const std::string& name);

private:
    bool FillInstrumentEntry_(std::int32_t type, std::int32_t knob, const std::string& label,
                              MidiCiParameterEntry& entry, const std::string& instrumentName) const;
    std::string CurrentVariationName_() const;

    MIDI_CI_OrvaneProduct& m_product;
    std::vector<MidiCiParameterEntry> m_cachedEntries;
    std::int32_t m_cachedPluginId = -1;
};

// The text a panel shows for a knob value of an instrument type (6: the effect step "0" to "127").
std::string FormatDisplayValue(std::int32_t type, std::int32_t knobIndex, float value);
// value x 127 truncated toward zero, kept within 0..127; 0 for a value that is not a number.
std::int32_t ToControlValue(float value);
