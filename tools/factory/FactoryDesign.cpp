#include "tools/factory/FactoryDesign.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/macro/MacroFormat.h"
#include "core/program/BramelProgramLayerTable.h"
#include "tools/pkggen/PackageDescription.h"

namespace orvane::tools::factory {
namespace {

using namespace vesk::morv::macroformat;
using namespace vesk::uilayer;

// Host parameter numbers of the sample-based instrument processor (timbre A, then the effect slots and
// the miscellaneous group). Normalised values: "Tenth" parameters are 0..10 as 0..1, velocities 1..127.
namespace qtg {
constexpr int kKeyAssignMode = 1;        // 2 steps: mono, poly
constexpr int kWave[4] = {6, 9, 12, 15}; // N + 1 steps, -1 (off) .. N - 1
constexpr int kBottomVelo[4] = {7, 10, 13, 16};
constexpr int kLayerLevel[4] = {8, 11, 14, 17}; // "Tenth"
constexpr int kAmpVelSens = 34;                 // 0..127
constexpr int kFilterCutoff = 21;
constexpr int kFilterVelInt = 22;
constexpr int kFilterEgInt = 23; // -10..10
constexpr int kFilterEgDecay = 28;
constexpr int kFilterEgSustain = 29;
constexpr int kAmpEgAttack = 36;
constexpr int kAmpEgTopHold = 37; // a key-off layer goes to its release after the hold
constexpr int kAmpEgDecay = 38;
constexpr int kAmpEgSustain = 39;
constexpr int kAmpEgRelease = 40;
constexpr int kMgFrequency = 48;
constexpr int kFilterResonance = 58;
constexpr int kMgDest = 59; // pitch, cutoff, amp, pan
constexpr int kMgDepth = 60;
constexpr int kInstrumentLevel = 200; // "Orvane Level"
// Timbre B (its parameters follow timbre A's 82): the instruments' extra layer for damper resonance
// or key-off noise.
constexpr int kTimbreB = 82;
constexpr int kNoteOnControl = 2; // 3 steps: key on, key + damper, key off
constexpr int kHoldKeyZone = 3;   // 129 steps, -1 (off) .. 127
constexpr int kFineTune = 19;     // -100..100 cents
constexpr int kTranspose = 20;    // -24..24 semitones
constexpr int kOutputVolume = 53;
constexpr float kNoteOnKeyDamper = 0.5f;
constexpr float kNoteOnKeyOff = 1.0f;
// Edit values 2..11 of the insert slot, by the insert effect each instrument's all-data chunk selects.
constexpr int kInsert = 164;
constexpr int kModFx = 176;  // the "Mod Fx" slot: type, switch, edits
constexpr int kAmbiFx = 188; // the "Ambi Fx" slot: type, switch, edits
constexpr int kFxTypeBins = 46, kFxEditBins = 128;
constexpr int kFxBypass = 0, kFxCompressor = 5;
namespace pianoeq { // "3-Band Piano EQ": gains in quarter dB around 64
constexpr int kLowGain = kInsert + 2, kMidGain = kInsert + 3, kHighGain = kInsert + 4;
}
namespace epfx { // "EP Effect": panel shelves in 0.75 dB steps around 64, tremolo, cabinet
constexpr int kType = kInsert + 2, kLowGain = kInsert + 3, kHighGain = kInsert + 4, kTremType = kInsert + 5,
              kTremSpeed = kInsert + 6, kTremDepth = kInsert + 7, kCabinetMix = kInsert + 8,
              kDrive = kInsert + 9;
}
namespace claveq { // "4-Band Clav EQ": four pickup switches (on from 64)
constexpr int kBrilliant = kInsert + 2, kTreble = kInsert + 3, kMedium = kInsert + 4, kSoft = kInsert + 5;
}
namespace organfx { // "Organ Effect": vibrato/chorus, rotary drive and speed
constexpr int kVcPreset = kInsert + 2, kVcWet = kInsert + 3, kDriveSwitch = kInsert + 4,
              kDriveGain = kInsert + 5, kSpeed = kInsert + 9;
}
} // namespace qtg

// Parameter numbers of the virtual-analogue synthesizer. Normalised values: a parameter of n bins takes
// bin k at (k + 0.5) / n; bipolar parameters are -1..1 as 0..1.
namespace va {
constexpr int kArpSwitch = 0;
constexpr int kArpType = 1;  // 10 bins: up, up 2 octaves, down, .., step sequence
constexpr int kArpSpeed = 2; // 11 bins: 1/2, dotted 1/4, 1/2 triplet, 1/4, .., 1/8, .., 1/16, ..
constexpr int kArpGate = 3;
constexpr int kAllocMode = 4; // 3 bins: poly, mono legato, mono retrigger
constexpr int kPortamento = 6;
constexpr int kVcoDetune = 9;
constexpr int kVcoSpread = 10;
constexpr int kVco1Wave = 16;   // 127 bins: 0 triangle, 1 saw, 2 square, 3 pulse, 4 sine
constexpr int kVco1Ratio = 17;  // 29 bins
constexpr int kVco1Coarse = 19; // bipolar, -24..24 semitones
constexpr int kVco1DPitch = 20;
constexpr int kVco1DPan = 21;
constexpr int kVco1Level = 22;
constexpr int kVco2Switch = 24;
constexpr int kVco2Wave = 25;
constexpr int kVco2Ratio = 26; // 29 bins
constexpr int kVco2Coarse = 28;
constexpr int kVco2DPitch = 29;
constexpr int kVco2DPan = 30;
constexpr int kVco2Level = 31;
constexpr int kNoiseLevel = 51;
constexpr int kFilterType = 55; // 127 bins: 0 high-pass, 1 band-pass, 2 low-pass 12 dB, 3 low-pass 24 dB
constexpr int kFilterCutoff = 56;
constexpr int kFilterPeak = 57;
constexpr int kFilterEgInt = 58;    // bipolar
constexpr int kFilterKeyTrack = 59; // bipolar
constexpr int kAmpLevel = 60;
constexpr int kFilterEgA = 61;
constexpr int kFilterEgD = 62;
constexpr int kFilterEgS = 63;
constexpr int kFilterEgR = 64;
constexpr int kAmpEgA = 65;
constexpr int kAmpEgD = 66;
constexpr int kAmpEgS = 67;
constexpr int kAmpEgR = 68;
constexpr int kMg1Speed = 80;
constexpr int kMg1Depth = 82;        // bipolar
constexpr int kMg1Target = 83;       // 512 bins: 1 pitch
constexpr int kPitchbendRange = 315; // semitones / 24
constexpr int kMidiPitchbend = 316;  // the wheel: 16384 positions, centre 8192
constexpr int kMidiModWheel = 317;
constexpr int kSubSwitch = 371;
constexpr int kSubLoopOn = 373;
constexpr int kSubSnapOn = 374;
constexpr int kSubSemi = 379; // -24..24 semitones as 0..1
constexpr int kSubLevel = 380;
constexpr int kSubFolder = 383; // 32768 bins: the sample folder's number
constexpr int kSubSample = 384; // 32768 bins: the sample file's number in its folder
constexpr int kInstLevel = 654;
// The plug-in's effect slots after the tone generator's parameters: twelve each (type, switch, edits
// 1..10) for the insert, the modulation ("Mod Fx") and the ambience ("Ambi Fx") slot.
constexpr int kModFxFirst = 674, kAmbiFxFirst = 686;
constexpr int kFxType = 0, kFxSwitch = 1, kFxEdit1 = 2, kFxEdit2 = 3;
constexpr int kFxTypeBins = 46, kFxEditBins = 128;
constexpr int kFxBypass = 0, kFxChorusFlanger = 18, kFxDelay = 28, kFxRoomReverb = 32, kFxChamberReverb = 33,
              kFxHallReverb = 34;
// The ambience delay that follows the host tempo: its time edit picks a note length (72..82 a quarter).
constexpr int kFxTempoDelay = 35;
constexpr int kWaveBins = 127;
constexpr int kRatioBins = 29;
constexpr int kArpTypeBins = 10;
constexpr int kArpSpeedBins = 11;
constexpr int kAllocBins = 3;
constexpr int kFilterTypeBins = 127;
constexpr int kTargetBins = 512;
constexpr int kSubFileBins = 32768;
// The pulse (wave 3) is left out: its table is offset (mean 2/3), which thumps at every note.
constexpr int kTriangle = 0, kSaw = 1, kSquare = 2, kSine = 4;
constexpr int kRatioHalf = 2, kRatioOne = 4, kRatioTwo = 6, kRatioThree = 7,
              kRatioFour = 8; // ratio table indices
constexpr int kLowPass12 = 2, kLowPass24 = 3;
constexpr int kPoly = 0, kMonoLegato = 1;
constexpr int kArpUpTwoOctaves = 1;
constexpr int kArpEighth = 6;
constexpr int kTargetPitch = 1;
constexpr float kPitchbendSemitones = 2.0f;
// The sub oscillator's sample sets (folder, file) as the sample generator writes them.
constexpr int kSubSamples[][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
constexpr int kSubSineOctaveDown = 4, kSubBell = 6;
} // namespace va

float bin(int k, int n);

// How many of each sample-based instrument's first controls are its knobs.
constexpr std::size_t kAcousticPianoKnobs = 6, kElectricPianoKnobs = 10, kClavKnobs = 7, kOrganKnobs = 5,
                      kSampleInstrumentKnobs = 7;

CurveSpec linear(int parameter, float low = 0.0f, float high = 1.0f) {
    CurveSpec c;
    c.type = kCurveLinear;
    c.parameter = parameter;
    c.low = low;
    c.high = high;
    return c;
}

CurveSpec squared(int parameter, float low = 0.0f, float high = 1.0f) {
    CurveSpec c = linear(parameter, low, high);
    c.type = kCurveSquared;
    return c;
}

// Rises fast from `low` and flattens toward `high`.
CurveSpec logCurved(int parameter, float low, float high) {
    CurveSpec c = linear(parameter, low, high);
    c.type = kCurveLogCurved;
    return c;
}

CurveSpec quantized(int parameter, std::vector<float> values) {
    CurveSpec c;
    c.type = kCurveQuantized;
    c.parameter = parameter;
    c.values = std::move(values);
    return c;
}

// A parameter the control holds at one value whatever its position.
CurveSpec fixed(int parameter, float value) {
    return linear(parameter, value, value);
}

// An effect edit value 0..127 as the normalised value the processor quantises back to it.
float edit(int value) {
    return static_cast<float>(value) / 127.0f;
}

// Off at the knob's minimum, `on` from its first step up (128 knob steps).
CurveSpec onFromFirstStep(int parameter, float on) {
    std::vector<float> values(128, on);
    values[0] = 0.0f;
    return quantized(parameter, std::move(values));
}

ControlSpec control(std::string name, std::vector<CurveSpec> curves, float defaultValue) {
    return ControlSpec{std::move(name), std::move(curves), defaultValue};
}

// Builds programs from named control values; a control a program does not name keeps its default.
class ProgramTable {
public:
    explicit ProgramTable(InstrumentSpec& instrument) : instrument_(instrument) {}

    void add(const std::string& name, std::int32_t category, const std::map<std::string, float>& values,
             const std::string& variation = "") {
        ProgramSpec program;
        program.name = name;
        program.variation = variation;
        program.category = category;
        for (const ControlSpec& c : instrument_.controls) {
            program.values.push_back(c.defaultValue);
        }
        for (const auto& [controlName, value] : values) {
            program.values.at(indexOf_(controlName)) = value;
        }
        instrument_.programs.push_back(std::move(program));
    }

private:
    std::size_t indexOf_(const std::string& name) const {
        for (std::size_t i = 0; i < instrument_.controls.size(); ++i) {
            if (instrument_.controls[i].name == name) {
                return i;
            }
        }
        throw std::invalid_argument("factory program names an unknown macro control: " + name);
    }

    InstrumentSpec& instrument_;
};

// Gives every program the variation it is played over (`table`: program name, variation name) and makes
// the variations from the programs: a variation takes the values of the first program that names it.
// Programs that share a variation must agree on every control but the instrument's knobs (its first
// `knobs` controls), since a program brings only its knob values over its variation; without `knobs`
// there is no such check (the synthesizer plays each program over itself). The variations named in
// `first` come first, in that order, the others follow in the order programs name them.
void nameVariations(InstrumentSpec& inst, std::optional<std::size_t> knobs,
                    const std::map<std::string, std::string>& table,
                    const std::vector<std::string>& first = {}) {
    constexpr std::size_t kMaxVariationName = 23;
    std::vector<std::string> order = first;
    std::map<std::string, const ProgramSpec*> made;
    for (ProgramSpec& program : inst.programs) {
        const auto named = table.find(program.name);
        if (named == table.end()) {
            throw std::invalid_argument("factory program without a variation: " + program.name);
        }
        program.variation = named->second;
        if (program.variation.empty() || program.variation.size() > kMaxVariationName ||
            program.variation.find_first_of("#$,") != std::string::npos) {
            throw std::invalid_argument("unfit variation name: " + program.variation);
        }
        const auto [it, isNew] = made.emplace(program.variation, &program);
        if (isNew) {
            if (std::find(order.begin(), order.end(), program.variation) == order.end()) {
                order.push_back(program.variation);
            }
            continue;
        }
        for (std::size_t k = knobs.value_or(program.values.size()); k < program.values.size(); ++k) {
            if (program.values[k] != it->second->values[k]) {
                throw std::invalid_argument(program.name + " and " + it->second->name + " share variation " +
                                            program.variation + " but differ in " + inst.controls[k].name);
            }
        }
    }
    for (const std::string& name : order) {
        const auto it = made.find(name);
        if (it == made.end()) {
            throw std::invalid_argument("no program names variation " + name);
        }
        ProgramSpec variation = *it->second;
        variation.name = name;
        variation.variation = name;
        inst.variations.push_back(std::move(variation));
    }
}

// A further variation: variation `from` with the named controls changed.
void addVariation(InstrumentSpec& inst, const std::string& name, const std::string& from,
                  const std::map<std::string, float>& changes) {
    const auto base = std::find_if(inst.variations.begin(), inst.variations.end(),
                                   [&from](const ProgramSpec& v) { return v.name == from; });
    if (base == inst.variations.end()) {
        throw std::invalid_argument("no variation " + from);
    }
    ProgramSpec variation = *base;
    variation.name = name;
    variation.variation = name;
    for (const auto& change : changes) {
        const auto& control = change.first;
        const auto& value = change.second;
        const auto c = std::find_if(inst.controls.begin(), inst.controls.end(),
                                    [&control](const ControlSpec& spec) { return spec.name == control; });
        if (c == inst.controls.end()) {
            throw std::invalid_argument("variation " + name + " names an unknown macro control: " + control);
        }
        variation.values.at(static_cast<std::size_t>(c - inst.controls.begin())) = value;
    }
    inst.variations.push_back(std::move(variation));
}

// Multisound choice of the built-in package as the wave-select parameter's normalised value.
class WaveTable {
public:
    WaveTable() {
        const auto packages = orvane::tools::pkggen::FactoryPackages();
        for (const auto& m : packages.at(0).multiSounds) {
            numbers_[m.name] = m.number;
        }
        count_ = static_cast<int>(packages.at(0).multiSounds.size());
    }
    float operator()(const std::string& name) const {
        return static_cast<float>(numbers_.at(name) + 1) / static_cast<float>(count_);
    }

private:
    std::map<std::string, int> numbers_;
    int count_ = 1;
};

float velocity(int v) {
    return static_cast<float>(v - 1) / 126.0f;
}
float tenth(float v) {
    return v / 10.0f;
}
// "Amp Vel Sens" 0..127.
float velSens(int v) {
    return static_cast<float>(v) / 127.0f;
}
float bipolarTenth(float v) {
    return (v + 10.0f) / 20.0f;
}
float mgDest(int d) {
    return static_cast<float>(d) / 3.0f;
}

// Timbre B as an extra layer that one effect knob owns: it sounds by `noteOn` (with the damper down, or
// at key release) from one multisound in every velocity zone, shaped by fixed pitch, filter and envelope;
// `volume` is the knob's curve onto its output volume.
struct LayerShape {
    int transpose = 0;                                                               // semitones
    int fineTune = 0;                                                                // cents
    float cutoff = 10.0f;                                                            // tenths
    float attack = 0.0f, hold = 0.0f, decay = 5.0f, sustain = 10.0f, release = 0.0f; // tenths
};

std::vector<CurveSpec> timbreBLayer(float wave, float noteOn, const LayerShape& s, CurveSpec volume) {
    const int b = qtg::kTimbreB;
    // Hold key zone off: the layer's keys release like timbre A's.
    std::vector<CurveSpec> curves = {fixed(b + qtg::kNoteOnControl, noteOn),
                                     fixed(b + qtg::kHoldKeyZone, 0.0f)};
    for (int layer : qtg::kWave) {
        curves.push_back(fixed(b + layer, wave));
    }
    curves.push_back(fixed(b + qtg::kTranspose, static_cast<float>(s.transpose + 24) / 48.0f));
    curves.push_back(fixed(b + qtg::kFineTune, static_cast<float>(s.fineTune + 100) / 200.0f));
    curves.push_back(fixed(b + qtg::kFilterCutoff, tenth(s.cutoff)));
    curves.push_back(fixed(b + qtg::kAmpEgAttack, tenth(s.attack)));
    curves.push_back(fixed(b + qtg::kAmpEgTopHold, tenth(s.hold)));
    curves.push_back(fixed(b + qtg::kAmpEgDecay, tenth(s.decay)));
    curves.push_back(fixed(b + qtg::kAmpEgSustain, tenth(s.sustain)));
    curves.push_back(fixed(b + qtg::kAmpEgRelease, tenth(s.release)));
    volume.parameter = b + qtg::kOutputVolume;
    curves.push_back(std::move(volume));
    return curves;
}

// The hidden controls every sample-based instrument has, after its knob controls: the four velocity
// zones' multisounds and splits, filter, envelopes, modulation and voice mode.
// How an instrument's programs are levelled: the touch (velocity sensitivity 0..127) and the "EP Red Comp"
// unit in the "Mod Fx" slot with its amount (threshold) and make-up gain as edit values. Where the
// instrument's transients stand far above its body the unit compresses; at amount 0 its threshold
// (+10 dB) lies above any signal, and it is a plain output gain that leaves every knob's effect and every
// note's attack as they are.
struct Leveling {
    int velSens = 64;
    bool compress = false;
    int amount = 127;
    int makeup = 100;
};

void addSampleControls(InstrumentSpec& inst, const WaveTable& wave, const std::string& defaultWave,
                       bool withCutoff, bool withRelease, bool withAttack, const Leveling& leveling = {}) {
    for (int i = 0; i < 4; ++i) {
        inst.controls.push_back(
            control("Wave " + std::to_string(i + 1), {linear(qtg::kWave[i])}, wave(defaultWave)));
    }
    const int splits[4] = {1, 45, 90, 127};
    for (int i = 1; i < 4; ++i) {
        inst.controls.push_back(
            control("Split " + std::to_string(i + 1), {linear(qtg::kBottomVelo[i])}, velocity(splits[i])));
    }
    if (withCutoff) {
        inst.controls.push_back(control("Cutoff", {linear(qtg::kFilterCutoff)}, tenth(9)));
    }
    inst.controls.push_back(control("Resonance", {linear(qtg::kFilterResonance)}, 0.0f));
    inst.controls.push_back(control("Flt Velocity", {linear(qtg::kFilterVelInt)}, bipolarTenth(3)));
    inst.controls.push_back(control("Flt EG Int", {linear(qtg::kFilterEgInt)}, bipolarTenth(0)));
    inst.controls.push_back(control("Flt EG Decay", {linear(qtg::kFilterEgDecay)}, tenth(5)));
    inst.controls.push_back(control("Flt EG Sustain", {linear(qtg::kFilterEgSustain)}, tenth(10)));
    if (withAttack) {
        inst.controls.push_back(control("Attack", {squared(qtg::kAmpEgAttack)}, 0.0f));
    }
    inst.controls.push_back(control("Decay", {linear(qtg::kAmpEgDecay)}, tenth(7)));
    inst.controls.push_back(control("Sustain", {linear(qtg::kAmpEgSustain)}, tenth(10)));
    if (withRelease) {
        inst.controls.push_back(control("Release", {linear(qtg::kAmpEgRelease)}, tenth(2)));
    }
    inst.controls.push_back(control("Mod Dest", {linear(qtg::kMgDest)}, mgDest(0)));
    inst.controls.push_back(control("Mod Depth", {linear(qtg::kMgDepth)}, 0.0f));
    inst.controls.push_back(control("Mod Rate", {linear(qtg::kMgFrequency)}, tenth(2.5f)));
    inst.controls.push_back(control("Key Mode", {linear(qtg::kKeyAssignMode)}, 1.0f));
    // Level trims: how much louder a harder touch plays, and the level of every velocity layer.
    inst.controls.push_back(control("Vel Sens", {linear(qtg::kAmpVelSens)}, velSens(leveling.velSens)));
    std::vector<CurveSpec> layers;
    for (int parameter : qtg::kLayerLevel) {
        layers.push_back(linear(parameter));
    }
    inst.controls.push_back(control("Layer Level", std::move(layers), tenth(8)));
    inst.controls.push_back(
        control("ModFx Type", {linear(qtg::kModFx)},
                bin(leveling.compress ? qtg::kFxCompressor : qtg::kFxBypass, qtg::kFxTypeBins)));
    inst.controls.push_back(control("ModFx Switch", {linear(qtg::kModFx + 1)}, 1.0f));
    inst.controls.push_back(
        control("ModFx Edit1", {linear(qtg::kModFx + 2)}, bin(leveling.amount, qtg::kFxEditBins)));
    inst.controls.push_back(
        control("ModFx Edit2", {linear(qtg::kModFx + 3)}, bin(leveling.makeup, qtg::kFxEditBins)));
}

// The "Ambi Fx" slot as controls, at the type and edit values the instrument's all-data chunk gives it
// (so a program sounds as before), for the screens' ambience knobs.
struct Ambience {
    int type;
    int edit1 = 64;
    int edit2 = 40;
};

void addAmbienceControls(InstrumentSpec& inst, const Ambience& ambience) {
    inst.controls.push_back(
        control("AmbiFx Type", {linear(qtg::kAmbiFx)}, bin(ambience.type, qtg::kFxTypeBins)));
    inst.controls.push_back(control("AmbiFx Switch", {linear(qtg::kAmbiFx + 1)}, 1.0f));
    inst.controls.push_back(
        control("AmbiFx Edit1", {linear(qtg::kAmbiFx + 2)}, bin(ambience.edit1, qtg::kFxEditBins)));
    inst.controls.push_back(
        control("AmbiFx Edit2", {linear(qtg::kAmbiFx + 3)}, bin(ambience.edit2, qtg::kFxEditBins)));
}

// Moves the level of each named program of a compressed instrument by its trim in dB through the
// compressor's make-up gain (about 0.25 dB an edit step), after the compression.
void trimMakeup(InstrumentSpec& inst, const std::map<std::string, float>& trimsDb) {
    constexpr float kDbPerStep = 0.25f;
    std::size_t makeup = inst.controls.size();
    for (std::size_t i = 0; i < inst.controls.size(); ++i) {
        if (inst.controls[i].name == "ModFx Edit2") {
            makeup = i;
        }
    }
    for (ProgramSpec& program : inst.programs) {
        const auto trim = trimsDb.find(program.name);
        if (trim == trimsDb.end()) {
            continue;
        }
        float& value = program.values.at(makeup);
        const int step = static_cast<int>(std::lround(value * qtg::kFxEditBins - 0.5f)) +
                         static_cast<int>(std::lround(trim->second / kDbPerStep));
        if (step < 0 || step >= qtg::kFxEditBins) {
            throw std::invalid_argument("program " + program.name + " cannot take its make-up trim");
        }
        value = bin(step, qtg::kFxEditBins);
    }
}

// Moves the level of each named program by its trim in dB through its level controls: `level` first
// (a squared law, up to its maximum), then, for a rise beyond that, `layers` (squared too).
void trimLevels(InstrumentSpec& inst, const std::map<std::string, float>& trimsDb, const std::string& level,
                const std::string& layers = "") {
    auto indexOf = [&inst](const std::string& name) {
        for (std::size_t i = 0; i < inst.controls.size(); ++i) {
            if (inst.controls[i].name == name) {
                return i;
            }
        }
        throw std::invalid_argument("no level control " + name);
    };
    for (const auto& [name, db] : trimsDb) {
        const std::string& programName = name; // a structured binding is not captured by clang 14
        auto program = std::find_if(inst.programs.begin(), inst.programs.end(),
                                    [&programName](const ProgramSpec& p) { return p.name == programName; });
        if (program == inst.programs.end()) {
            throw std::invalid_argument("no factory program " + name + " to level");
        }
        float& x = program->values.at(indexOf(level));
        double gain = std::pow(10.0, db / 20.0);
        const double raised = std::min(1.0, x * std::sqrt(gain));
        gain /= (raised / x) * (raised / x);
        x = static_cast<float>(raised);
        if (gain > 1.0 + 1e-6) {
            float& y = program->values.at(indexOf(layers.empty() ? level : layers));
            const double rest = y * std::sqrt(gain);
            if (layers.empty() || rest > 1.0 + 1e-6) {
                throw std::invalid_argument("program " + name + " cannot be raised by its trim");
            }
            y = static_cast<float>(rest);
        }
    }
}

InstrumentSpec acousticPiano(const WaveTable& w) {
    InstrumentSpec inst{"BramelAPiano", kSampleInstrumentChunkFileName, true, {}, {}, {}, {}};
    inst.controls = {
        // The EQ knobs are flat at their middle: low shelf -10..+10 dB, mid peak -9..+9 dB, high shelf
        // -12..+12 dB, the high knob also opening the filter.
        control("EQ Low", {linear(qtg::pianoeq::kLowGain, edit(24), edit(104))}, 0.5f),
        control("EQ Mid", {linear(qtg::pianoeq::kMidGain, edit(28), edit(100))}, 0.5f),
        control("EQ High",
                {linear(qtg::pianoeq::kHighGain, edit(16), edit(112)),
                 logCurved(qtg::kFilterCutoff, tenth(2), tenth(10))},
                0.5f),
        // Sympathetic strings while the damper is down: a soft, slowly swelling layer an octave up.
        control("Damper Level",
                timbreBLayer(w("PianoP"), qtg::kNoteOnKeyDamper,
                             LayerShape{12, 4, 7.0f, 3.0f, 0.0f, 9.0f, 5.0f, 6.0f},
                             linear(0, 0.0f, tenth(10))),
                0.5f),
        control("Release Time", {linear(qtg::kAmpEgRelease, 0.0f, tenth(6))}, 0.5f),
        control("Inst Level", {linear(qtg::kInstrumentLevel)}, tenth(8)),
    };
    // Hammer transients stand far above the decaying string: a gentler touch and the compressor.
    addSampleControls(inst, w, "PianoM", false, false, true, Leveling{32, true, 127, 120});
    addAmbienceControls(inst, Ambience{34});
    auto& c = inst;
    ProgramTable t(c);
    const int cat = BramelProgramCategoryAPiano;
    const float p = w("PianoP"), m = w("PianoM"), f = w("PianoF");
    t.add(
        "Concert Grand", cat,
        {{"Wave 1", p}, {"Wave 2", m}, {"Wave 3", f}, {"Wave 4", f}, {"Sustain", 0.0f}, {"Decay", tenth(8)}});
    t.add("Bright Grand", cat,
          {{"Wave 1", m},
           {"Wave 2", f},
           {"Wave 3", f},
           {"Wave 4", f},
           {"EQ High", 0.8f},
           {"Sustain", 0.0f},
           {"Decay", tenth(8)}});
    t.add("Mellow Grand", cat,
          {{"Wave 1", p},
           {"Wave 2", p},
           {"Wave 3", m},
           {"Wave 4", m},
           {"EQ High", 0.35f},
           {"Sustain", 0.0f},
           {"Decay", tenth(8.5f)}});
    t.add("Felt Piano", cat,
          {{"Wave 1", p},
           {"Wave 2", p},
           {"Wave 3", p},
           {"Wave 4", p},
           {"EQ High", 0.15f},
           {"Attack", 0.05f},
           {"Sustain", 0.0f},
           {"Decay", tenth(7)}});
    t.add("Rock Piano", cat,
          {{"Wave 1", f},
           {"Wave 2", f},
           {"Wave 3", f},
           {"Wave 4", f},
           {"EQ High", 0.75f},
           {"Vel Sens", velSens(16)},
           {"Sustain", 0.0f},
           {"Decay", tenth(7)},
           {"Release Time", 0.3f}});
    t.add("Ballad Piano", cat,
          {{"Wave 1", p},
           {"Wave 2", m},
           {"Wave 3", f},
           {"Wave 4", f},
           {"EQ High", 0.6f},
           {"Sustain", 0.0f},
           {"Decay", tenth(9)},
           {"Release Time", 0.8f}});
    t.add("Staccato Piano", cat,
          {{"Wave 1", m},
           {"Wave 2", m},
           {"Wave 3", f},
           {"Wave 4", f},
           {"Sustain", 0.0f},
           {"Decay", tenth(5)},
           {"Release Time", 0.1f}});
    t.add("Warm Room Piano", cat,
          {{"Wave 1", p},
           {"Wave 2", m},
           {"Wave 3", m},
           {"Wave 4", f},
           {"EQ High", 0.4f},
           {"Sustain", 0.0f},
           {"Decay", tenth(8)},
           {"Release Time", 0.6f}});
    t.add("Wide Piano", cat,
          {{"Wave 1", p},
           {"Wave 2", m},
           {"Wave 3", f},
           {"Wave 4", f},
           {"Sustain", 0.0f},
           {"Decay", tenth(8)},
           {"Vel Sens", velSens(16)},
           {"Mod Dest", mgDest(3)},
           {"Mod Depth", tenth(3)},
           {"Mod Rate", tenth(3)}});
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Concert Grand", 0.68f},
                {"Bright Grand", 0.83f},
                {"Mellow Grand", 0.70f},
                {"Felt Piano", 1.42f},
                {"Rock Piano", 0.24f},
                {"Ballad Piano", 0.68f},
                {"Staccato Piano", 1.47f},
                {"Warm Room Piano", 0.70f},
                {"Wide Piano", 0.85f}},
               "Inst Level", "Layer Level");
    // The rest of the way after the compressor.
    trimMakeup(inst, {{"Concert Grand", 0.63f},
                      {"Bright Grand", 0.37f},
                      {"Mellow Grand", 0.63f},
                      {"Felt Piano", 0.83f},
                      {"Ballad Piano", 0.63f},
                      {"Staccato Piano", 0.90f},
                      {"Warm Room Piano", 0.63f},
                      {"Wide Piano", 0.30f}});
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it. Where that would take the phrase
    // below -21 LUFS as heard through the stage, the cut stops there (ten loud notes stand 20 dB and more
    // above the phrases of the bright, rock, staccato and wide pianos).
    trimMakeup(inst, {{"Concert Grand", -2.25f},
                      {"Bright Grand", -1.75f},
                      {"Mellow Grand", -1.75f},
                      {"Felt Piano", -1.0f},
                      {"Rock Piano", -1.75f},
                      {"Ballad Piano", -2.25f},
                      {"Staccato Piano", -2.0f},
                      {"Warm Room Piano", -2.0f},
                      {"Wide Piano", -2.25f}});
    // The piano's voicings, named for how they play; the panel shortens some of the names.
    nameVariations(inst, kAcousticPianoKnobs,
                   {{"Concert Grand", "Grand Piano"},
                    {"Bright Grand", "Bright Grand Piano"},
                    {"Mellow Grand", "Heavy Touch Piano"},
                    {"Felt Piano", "Soft Felt Piano"},
                    {"Rock Piano", "Light Touch Piano"},
                    {"Ballad Piano", "Ballad Grand Piano"},
                    {"Staccato Piano", "Short Grand Piano"},
                    {"Warm Room Piano", "Warm Grand Piano"},
                    {"Wide Piano", "Chorus E.Grand"}});
    return inst;
}

InstrumentSpec electricPiano(const WaveTable& w) {
    InstrumentSpec inst{"BramelEPiano", kSampleInstrumentChunkFileName, true, {}, {}, {}, {}};
    inst.controls = {
        // Key release thump: a short, dull burst of the tine at the released key (a switch).
        control("Keyoff Noise",
                timbreBLayer(w("TineP"), qtg::kNoteOnKeyOff,
                             LayerShape{0, 0, 5.0f, 0.0f, 1.2f, 1.0f, 0.0f, 2.0f},
                             quantized(0, {0.0f, tenth(5)})),
                0.5f),
        control("Release Time", {linear(qtg::kAmpEgRelease, 0.0f, tenth(5))}, 0.4f),
        // The panel's shelves, flat at the middle: -9..+9 dB above 600 Hz and below 200 Hz; the high
        // knob also opens the filter.
        control("EQ High",
                {linear(qtg::epfx::kHighGain, edit(52), edit(76)),
                 logCurved(qtg::kFilterCutoff, tenth(5), tenth(10))},
                0.5f),
        control("EQ Low", {linear(qtg::epfx::kLowGain, edit(52), edit(76))}, 0.5f),
        // The panel's tremolo: off, mono (both channels alike) or stereo (the channels in turn); about
        // 1.3 to 11 Hz.
        control("Tremolo SW", {quantized(qtg::epfx::kTremType, {0.0f, edit(64), 1.0f})}, 0.0f),
        control("Tremolo Depth", {linear(qtg::epfx::kTremDepth, 0.0f, edit(110))}, 0.0f),
        control("Tremolo Speed", {linear(qtg::epfx::kTremSpeed, edit(20), edit(100))}, 0.5f),
        // The cabinet: off is the panel alone, on the speaker cabinet with its drive stage.
        control("Amp SW", {quantized(qtg::epfx::kCabinetMix, {0.0f, 1.0f})}, 0.0f),
        control("Amp Drive", {linear(qtg::epfx::kDrive, edit(8), edit(110))}, 0.5f),
        control("Inst Level", {linear(qtg::kInstrumentLevel)}, tenth(8)),
    };
    // The panel's knobs (tremolo, drive) act on the level: the compressor's threshold (-12.7 dB) lies above
    // everything but a fully driven amplifier, so it only reins in the drive's loudest settings; the
    // levels come from the make-up gain.
    addSampleControls(inst, w, "TineP", false, false, false, Leveling{40, true, 72, 80});
    addAmbienceControls(inst, Ambience{32});
    // The panel and cabinet voicing: tine (with its low cut) or reed.
    inst.controls.push_back(control("EP Type", {quantized(qtg::epfx::kType, {0.0f, edit(64), 1.0f})}, 0.0f));
    ProgramTable t(inst);
    const int cat = BramelProgramCategoryEPiano;
    const float tp = w("TineP"), tf = w("TineF"), rp = w("ReedP"), rf = w("ReedF");
    const float amp = 0.5f, pan = 1.0f; // mono and stereo tremolo
    auto tine = std::map<std::string, float>{{"Wave 1", tp}, {"Wave 2", tp},    {"Wave 3", tf},
                                             {"Wave 4", tf}, {"Sustain", 0.0f}, {"Decay", tenth(8)}};
    auto reed = std::map<std::string, float>{{"Wave 1", rp},   {"Wave 2", rp},    {"Wave 3", rf},
                                             {"Wave 4", rf},   {"Sustain", 0.0f}, {"Decay", tenth(7.5f)},
                                             {"EP Type", 1.0f}};
    const std::map<std::string, float> cabinet = {{"Amp SW", 1.0f}};
    auto with = [](std::map<std::string, float> base, const std::map<std::string, float>& more) {
        for (const auto& [k, v] : more) {
            base[k] = v;
        }
        return base;
    };
    t.add("Tine Classic", cat, tine);
    t.add("Tine Bright", cat, with(tine, {{"EQ High", 1.0f}, {"Wave 2", tf}}));
    t.add("Tine Soft", cat, with(tine, {{"EQ High", 0.4f}, {"Wave 3", tp}}));
    t.add("Tine Tremolo", cat,
          with(tine,
               {{"Tremolo SW", amp}, {"Tremolo Depth", 0.6f}, {"Tremolo Speed", 0.5f}, {"Amp SW", 1.0f}}));
    t.add("Tine Auto Pan", cat,
          with(tine, {{"Tremolo SW", pan},
                      {"Tremolo Depth", 0.8f},
                      {"Tremolo Speed", 0.4f},
                      {"Vel Sens", velSens(20)}}));
    t.add("Reed Classic", cat, with(reed, cabinet));
    t.add("Reed Bark", cat,
          with(reed,
               {{"Wave 1", rf}, {"Wave 2", rf}, {"EQ High", 0.8f}, {"Amp SW", 1.0f}, {"Amp Drive", 0.8f}}));
    t.add("Reed Mellow", cat,
          with(reed, {{"Wave 3", rp}, {"Wave 4", rp}, {"EQ High", 0.35f}, {"Vel Sens", velSens(20)}}));
    t.add("Reed Tremolo", cat,
          with(reed,
               {{"Tremolo SW", amp}, {"Tremolo Depth", 0.7f}, {"Tremolo Speed", 0.6f}, {"Amp SW", 1.0f}}));
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Tine Classic", 4.71f},
                {"Tine Bright", 3.75f},
                {"Tine Soft", 4.95f},
                {"Tine Tremolo", 4.14f},
                {"Tine Auto Pan", 4.64f},
                {"Reed Classic", 4.29f},
                {"Reed Bark", 3.12f},
                {"Reed Mellow", 5.06f},
                {"Reed Tremolo", 4.33f}},
               "Inst Level", "Layer Level");
    // The rest of the way through the make-up gain.
    trimMakeup(inst, {{"Tine Classic", 3.92f},
                      {"Tine Bright", 0.89f},
                      {"Tine Soft", 4.44f},
                      {"Tine Tremolo", -0.38f},
                      {"Tine Auto Pan", 2.96f},
                      {"Reed Classic", -0.31f},
                      {"Reed Bark", -5.94f},
                      {"Reed Mellow", 1.85f},
                      {"Reed Tremolo", 0.11f}});
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it. Where that would take the phrase
    // below -21 LUFS as heard through the stage, the cut stops there (ten loud notes stand 20 dB and more
    // above the phrases of the bright tine).
    trimMakeup(inst, {{"Tine Classic", -0.5f},
                      {"Tine Bright", -2.75f},
                      {"Tine Soft", -0.25f},
                      {"Tine Auto Pan", -2.75f},
                      {"Reed Mellow", -1.25f},
                      {"Reed Tremolo", -0.75f}});
    // A minute of the dense two-handed passage with pedal peaks below -1 dBFS through the output stage at
    // any host rate; the auto-panned tine stands 20 dB above its phrase there.
    trimMakeup(inst, {{"Tine Auto Pan", -0.75f}});
    // With the pedal held over two bars (40 and more notes sounding) too, with half a dB to spare.
    trimMakeup(inst, {{"Tine Classic", -0.75f}, {"Tine Soft", -0.5f}, {"Tine Auto Pan", -1.25f}});
    // Tine voicings (the tine's bell is an FM tone) and reed voicings.
    nameVariations(inst, kElectricPianoKnobs,
                   {{"Tine Classic", "Basic FM E.Piano"},
                    {"Tine Bright", "Bright FM E.Piano"},
                    {"Tine Soft", "Soft FM E.Piano"},
                    {"Tine Tremolo", "Dynamic FM EP"},
                    {"Tine Auto Pan", "Twinkle FM E.Piano"},
                    {"Reed Classic", "Normal Reed EP"},
                    {"Reed Bark", "Hard Reed EP"},
                    {"Reed Mellow", "Soft Reed EP"},
                    {"Reed Tremolo", "Tremolo Reed EP"}});
    // A reed with a resonant filter that closes after the attack; the make-up gain gives back what the
    // closed filter takes.
    addVariation(inst, "Synth Reed EP", "Normal Reed EP",
                 {{"Resonance", tenth(5)},
                  {"Flt EG Int", bipolarTenth(4)},
                  {"Flt EG Decay", tenth(4)},
                  {"Flt EG Sustain", 0.0f},
                  {"ModFx Edit2", bin(87, qtg::kFxEditBins)}});
    return inst;
}

InstrumentSpec clavinet(const WaveTable& w) {
    InstrumentSpec inst{"BramelClav", kSampleInstrumentChunkFileName, true, {}, {}, {}, {}};
    inst.controls = {
        // The four pickup switches of the clav EQ (all on: the plain pickup sound).
        control("Presence", {quantized(qtg::claveq::kBrilliant, {0.0f, 1.0f})}, 1.0f),
        control("Treble", {quantized(qtg::claveq::kTreble, {0.0f, 1.0f})}, 1.0f),
        control("Medium", {quantized(qtg::claveq::kMedium, {0.0f, 1.0f})}, 1.0f),
        control("Bass", {quantized(qtg::claveq::kSoft, {0.0f, 1.0f})}, 1.0f),
        control("Inst Level", {linear(qtg::kInstrumentLevel)}, tenth(8)),
        // The damper pad's thump at key release: a short, muted burst.
        control("Keyoff Noise",
                timbreBLayer(w("ClavMute"), qtg::kNoteOnKeyOff,
                             LayerShape{0, 0, 6.0f, 0.0f, 1.2f, 1.0f, 0.0f, 2.0f}, linear(0, 0.0f, tenth(8))),
                0.0f),
        control("Mute", {linear(qtg::kAmpEgDecay, tenth(7), tenth(3))}, 0.0f),
    };
    addSampleControls(inst, w, "Clav", true, true, false, Leveling{32, true, 127, 120});
    addAmbienceControls(inst, Ambience{32});
    // The mute knob owns the amplitude decay.
    std::erase_if(inst.controls, [](const ControlSpec& c) { return c.name == "Decay"; });
    ProgramTable t(inst);
    const int cat = BramelProgramCategoryClav;
    const float o = w("Clav"), mu = w("ClavMute");
    auto all = [](float v) {
        return std::map<std::string, float>{{"Wave 1", v},    {"Wave 2", v},         {"Wave 3", v},
                                            {"Wave 4", v},    {"Sustain", 0.0f},     {"Release", tenth(1)},
                                            {"Cutoff", 1.0f}, {"Keyoff Noise", 0.3f}};
    };
    auto with = [](std::map<std::string, float> base, const std::map<std::string, float>& more) {
        for (const auto& [k, v] : more) {
            base[k] = v;
        }
        return base;
    };
    t.add("Clav Bright", cat, all(o));
    t.add("Clav Round", cat, with(all(o), {{"Cutoff", tenth(5.0f)}, {"Presence", 0.0f}}));
    t.add("Clav Muted", cat, with(all(mu), {{"Mute", 0.5f}, {"Vel Sens", velSens(0)}}));
    t.add("Clav Funk Wah", cat,
          with(all(o), {{"Cutoff", tenth(7.2f)},
                        {"Medium", 0.0f},
                        {"Resonance", tenth(6)},
                        {"Flt EG Int", bipolarTenth(6)},
                        {"Flt EG Decay", tenth(4)},
                        {"Flt EG Sustain", 0.0f}}));
    t.add("Clav Auto Wah", cat,
          with(all(o), {{"Cutoff", tenth(7.6f)},
                        {"Resonance", tenth(6)},
                        {"Mod Dest", mgDest(1)},
                        {"Mod Depth", tenth(5)},
                        {"Mod Rate", tenth(4)}}));
    t.add("Clav Staccato", cat,
          with(all(mu), {{"Mute", 0.6f}, {"Release", 0.0f}, {"Bass", 0.0f}, {"Vel Sens", velSens(0)}}));
    t.add("Clav Dark", cat,
          with(all(o), {{"Cutoff", tenth(6)}, {"Presence", 0.0f}, {"Treble", 0.0f}, {"Inst Level", 1.0f}}));
    t.add("Clav Split Mute", cat, with(all(mu), {{"Wave 3", o}, {"Wave 4", o}}));
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Clav Bright", 0.04f},
                {"Clav Round", 2.29f},
                {"Clav Muted", 0.48f},
                {"Clav Funk Wah", 1.45f},
                {"Clav Auto Wah", 0.91f},
                {"Clav Staccato", 0.85f},
                {"Clav Dark", 2.17f},
                {"Clav Split Mute", 0.81f}},
               "Inst Level", "Layer Level");
    // The rest of the way after the compressor.
    trimMakeup(inst, {{"Clav Round", 1.12f},
                      {"Clav Muted", 0.28f},
                      {"Clav Funk Wah", 0.93f},
                      {"Clav Auto Wah", 0.45f},
                      {"Clav Staccato", 0.62f},
                      {"Clav Dark", 1.75f},
                      {"Clav Split Mute", 0.51f}});
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it. Where that would take the phrase
    // below -21 LUFS as heard through the stage, the cut stops there (ten loud notes stand 20 dB and more
    // above the phrases of the muted and staccato clavs).
    // The four open-string voicings that the pickup switches load keep their levels to one another.
    trimMakeup(inst, {{"Clav Bright", -3.25f},
                      {"Clav Round", -3.25f},
                      {"Clav Muted", -1.75f},
                      {"Clav Funk Wah", -3.25f},
                      {"Clav Auto Wah", -2.0f},
                      {"Clav Staccato", -1.75f},
                      {"Clav Dark", -3.25f},
                      {"Clav Split Mute", -2.0f}});
    // Every variation carries the code of its pickup setting, the position of the panel's two pickup
    // switches: "C" or "D", then "A" or "B". The switches load the first variation with their code, so
    // the four open-string voicings come first: the neck pickup alone (round), both pickups (dark),
    // the bridge pickup alone (bright) and both against each other (thin and nasal, under a wah).
    nameVariations(inst, kClavKnobs,
                   {{"Clav Bright", "Bridge Pickup DA"},
                    {"Clav Round", "Neck Pickup CA"},
                    {"Clav Muted", "Muted Neck CA"},
                    {"Clav Funk Wah", "Wah Pickups DB"},
                    {"Clav Auto Wah", "Auto Wah DA"},
                    {"Clav Staccato", "Muted Short CB"},
                    {"Clav Dark", "Dark Pickups CB"},
                    {"Clav Split Mute", "Velocity Mute DB"}},
                   {"Neck Pickup CA", "Dark Pickups CB", "Bridge Pickup DA", "Wah Pickups DB"});
    return inst;
}

InstrumentSpec organ(const WaveTable& w) {
    InstrumentSpec inst{"BramelOrgan", kSampleInstrumentChunkFileName, true, {}, {}, {}, {}};
    inst.controls = {
        // Rotary speaker: stop, slow, fast.
        control("Rotation", {quantized(qtg::organfx::kSpeed, {0.0f, edit(64), 1.0f})}, 0.5f),
        // The vibrato and chorus ahead of the rotor: off or fully wet, and its six presets (vibrato and
        // chorus at three depths).
        control("Vibrato SW", {quantized(qtg::organfx::kVcWet, {0.0f, 1.0f})}, 0.0f),
        control("Vibrato Preset", {quantized(qtg::organfx::kVcPreset, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f})},
                0.0f),
        // The rotary speaker's drive stage: off at the minimum, then more gain into it.
        control("Drive",
                {onFromFirstStep(qtg::organfx::kDriveSwitch, 1.0f),
                 linear(qtg::organfx::kDriveGain, edit(48), edit(127)),
                 linear(qtg::kOutputVolume, tenth(8), tenth(10))},
                0.0f),
        control("Inst Level", {linear(qtg::kInstrumentLevel)}, tenth(8)),
    };
    // An organ plays every key at one level whatever the touch.
    addSampleControls(inst, w, "OrgJazz", true, true, false, Leveling{0});
    addAmbienceControls(inst, Ambience{33});
    ProgramTable t(inst);
    const int cat = BramelProgramCategoryOrgan;
    const float slow = 0.5f, fast = 1.0f;
    auto reg = [&](const char* wave, float rotor) {
        const float v = w(wave);
        return std::map<std::string, float>{{"Wave 1", v},   {"Wave 2", v},       {"Wave 3", v},
                                            {"Wave 4", v},   {"Rotation", rotor}, {"Release", tenth(0.5f)},
                                            {"Cutoff", 1.0f}};
    };
    // Effect settings on top of a registration: vibrato/chorus (switch, preset 0..5 as 0..1) and drive.
    auto with = [](std::map<std::string, float> base, const std::map<std::string, float>& more) {
        for (const auto& [k, v] : more) {
            base[k] = v;
        }
        return base;
    };
    const std::map<std::string, float> chorus3 = {{"Vibrato SW", 1.0f}, {"Vibrato Preset", 1.0f}};
    const std::map<std::string, float> vibrato2 = {{"Vibrato SW", 1.0f}, {"Vibrato Preset", 0.4f}};
    t.add("Jazz Drawbars Slow", cat, with(reg("OrgJazz", slow), chorus3));
    t.add("Jazz Drawbars Fast", cat, with(reg("OrgJazz", fast), chorus3));
    t.add("Full Organ Slow", cat, reg("OrgFull", slow));
    t.add("Full Organ Fast", cat, with(reg("OrgFull", fast), {{"Drive", 0.35f}}));
    t.add("Soft Flutes Slow", cat, with(reg("OrgSoft", slow), vibrato2));
    t.add("Soft Flutes Fast", cat, reg("OrgSoft", fast));
    t.add("Bright Drawbars", cat, with(reg("OrgBrite", slow), {{"Drive", 0.2f}}));
    auto gospel = reg("OrgFull", fast);
    gospel["Vibrato SW"] = 1.0f;
    gospel["Vibrato Preset"] = 0.6f;
    t.add("Gospel Vibrato", cat, gospel);
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Jazz Drawbars Slow", -4.14f},
                {"Jazz Drawbars Fast", -4.21f},
                {"Full Organ Slow", -3.39f},
                {"Full Organ Fast", -4.43f},
                {"Soft Flutes Slow", -0.47f},
                {"Soft Flutes Fast", -3.50f},
                {"Bright Drawbars", -2.46f},
                {"Gospel Vibrato", -5.39f}},
               "Inst Level", "Layer Level");
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it.
    trimLevels(inst,
               {{"Jazz Drawbars Slow", -0.8f},
                {"Jazz Drawbars Fast", -1.25f},
                {"Full Organ Slow", -0.4f},
                {"Soft Flutes Fast", -0.5f},
                {"Gospel Vibrato", -1.5f}},
               "Inst Level", "Layer Level");
    // Headroom on the dense two-handed passage with pedal, where every key of a bar sounds on under the
    // pedal: its peak below full scale through the output stage, whatever the rotor's and the vibrato's
    // phase. No cut takes the phrase below -20.8 LUFS as heard through the stage.
    trimLevels(inst,
               {{"Jazz Drawbars Slow", -3.5f},
                {"Jazz Drawbars Fast", -3.2f},
                {"Full Organ Slow", -4.2f},
                {"Full Organ Fast", -1.0f},
                {"Soft Flutes Slow", -4.3f},
                {"Soft Flutes Fast", -4.0f},
                {"Gospel Vibrato", -2.9f}},
               "Inst Level", "Layer Level");
    // A minute of it at any host rate peaks below -1 dBFS through the output stage, with a few tenths of a
    // dB to spare for the rotor's phase. These registrations stand 20 dB and more above their phrase there,
    // which takes the quieter ones a little below -21 LUFS.
    trimLevels(inst,
               {{"Jazz Drawbars Slow", -0.9f},
                {"Jazz Drawbars Fast", -0.75f},
                {"Full Organ Slow", -0.4f},
                {"Full Organ Fast", -1.0f},
                {"Soft Flutes Slow", -0.9f},
                {"Soft Flutes Fast", -0.75f},
                {"Bright Drawbars", -0.75f},
                {"Gospel Vibrato", -0.75f}},
               "Inst Level", "Layer Level");
    // With the pedal held over two bars (40 and more notes sounding) too, with half a dB to spare for the
    // rotor's phase.
    trimLevels(inst,
               {{"Jazz Drawbars Slow", -2.0f},
                {"Jazz Drawbars Fast", -2.0f},
                {"Full Organ Slow", -1.3f},
                {"Soft Flutes Slow", -1.0f},
                {"Soft Flutes Fast", -0.7f},
                {"Gospel Vibrato", -1.3f}},
               "Inst Level", "Layer Level");
    // One variation per registration: rotor, vibrato and drive are the panel's.
    nameVariations(inst, kOrganKnobs,
                   {{"Jazz Drawbars Slow", "Jazz Drawbars"},
                    {"Jazz Drawbars Fast", "Jazz Drawbars"},
                    {"Full Organ Slow", "Full Drawbars"},
                    {"Full Organ Fast", "Full Drawbars"},
                    {"Soft Flutes Slow", "Soft Flutes"},
                    {"Soft Flutes Fast", "Soft Flutes"},
                    {"Bright Drawbars", "Bright Drawbars"},
                    {"Gospel Vibrato", "Full Drawbars"}});
    return inst;
}

InstrumentSpec multi(const WaveTable& w) {
    InstrumentSpec inst{"BramelSample", kSampleInstrumentChunkFileName, true, {}, {}, {}, {}};
    inst.controls = {
        control("Edit 1", {linear(qtg::kFilterCutoff, tenth(3), tenth(10))}, 0.8f),
        control("Edit 2", {linear(qtg::kFilterResonance, 0.0f, tenth(7))}, 0.0f),
        control("Edit 3", {linear(qtg::kFilterEgInt)}, bipolarTenth(0)),
        control("Edit 4", {linear(qtg::kMgDepth, 0.0f, tenth(3))}, 0.0f),
        control("Attack", {squared(qtg::kAmpEgAttack, 0.0f, tenth(8))}, 0.0f),
        control("Release", {linear(qtg::kAmpEgRelease, 0.0f, tenth(8))}, 0.3f),
        control("Inst Level", {linear(qtg::kInstrumentLevel)}, tenth(8)),
    };
    addSampleControls(inst, w, "Strings", false, false, false, Leveling{48});
    addAmbienceControls(inst, Ambience{34});
    std::erase_if(inst.controls, [](const ControlSpec& c) {
        return c.name == "Resonance" || c.name == "Flt EG Int" || c.name == "Mod Depth";
    });
    ProgramTable t(inst);
    auto one = [&](const char* wave) {
        const float v = w(wave);
        return std::map<std::string, float>{{"Wave 1", v}, {"Wave 2", v}, {"Wave 3", v}, {"Wave 4", v}};
    };
    auto with = [](std::map<std::string, float> base, const std::map<std::string, float>& more) {
        for (const auto& [k, v] : more) {
            base[k] = v;
        }
        return base;
    };
    t.add("Warm Strings", BramelProgramCategoryStringsChoir,
          with(one("Strings"), {{"Attack", 0.35f}, {"Release", 0.5f}, {"Edit 1", 0.7f}}));
    t.add("Slow Strings", BramelProgramCategoryStringsChoir,
          with(one("Strings"), {{"Attack", 0.6f}, {"Release", 0.7f}, {"Edit 1", 0.6f}}));
    t.add("Soft Pad", BramelProgramCategorySynth,
          with(one("Pad"), {{"Attack", 0.5f}, {"Release", 0.8f}, {"Edit 1", 0.55f}}));
    t.add("Bright Pad", BramelProgramCategorySynth,
          with(one("Pad"), {{"Attack", 0.3f}, {"Release", 0.7f}, {"Edit 1", 1.0f}, {"Edit 2", 0.2f}}));
    t.add("Finger Bass", BramelProgramCategoryBass,
          with(one("FngrBass"), {{"Sustain", 0.0f},
                                 {"Decay", tenth(6)},
                                 {"Release", 0.1f},
                                 {"Key Mode", 0.0f},
                                 {"ModFx Type", bin(qtg::kFxCompressor, qtg::kFxTypeBins)},
                                 {"ModFx Edit1", bin(127, qtg::kFxEditBins)},
                                 {"ModFx Edit2", bin(127, qtg::kFxEditBins)}}));
    t.add("Synth Bass", BramelProgramCategoryBass,
          with(one("SynBass"), {{"Edit 1", 0.5f},
                                {"Edit 2", 0.4f},
                                {"Edit 3", bipolarTenth(6)},
                                {"Flt EG Decay", tenth(3)},
                                {"Flt EG Sustain", 0.0f},
                                {"Release", 0.05f},
                                {"Key Mode", 0.0f},
                                {"ModFx Type", bin(qtg::kFxCompressor, qtg::kFxTypeBins)},
                                {"ModFx Edit1", bin(127, qtg::kFxEditBins)},
                                {"ModFx Edit2", bin(127, qtg::kFxEditBins)}}));
    t.add("Brass Section", BramelProgramCategoryBrassWind,
          with(one("Brass"), {{"Attack", 0.1f}, {"Release", 0.25f}, {"Edit 1", 0.85f}}));
    t.add("Soft Brass", BramelProgramCategoryBrassWind,
          with(one("Brass"), {{"Attack", 0.25f}, {"Release", 0.35f}, {"Edit 1", 0.5f}}));
    t.add("Strings and Brass", BramelProgramCategoryBrassWind,
          with(one("Strings"),
               {{"Wave 3", w("Brass")}, {"Wave 4", w("Brass")}, {"Attack", 0.2f}, {"Release", 0.4f}}));
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Warm Strings", 6.46f},
                {"Slow Strings", 5.72f},
                {"Soft Pad", 3.05f},
                {"Bright Pad", 4.76f},
                {"Finger Bass", 2.75f},
                {"Synth Bass", 3.13f},
                {"Brass Section", 7.54f},
                {"Soft Brass", 7.54f},
                {"Strings and Brass", 6.61f}},
               "Inst Level", "Layer Level");
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it.
    trimLevels(inst,
               {{"Warm Strings", -0.45f},
                {"Bright Pad", -0.9f},
                {"Brass Section", -1.1f},
                {"Soft Brass", -1.05f},
                {"Strings and Brass", -0.6f}},
               "Inst Level", "Layer Level");
    // Headroom on the dense two-handed passage with pedal as the plug-in plays it at 44.1 to 96 kHz.
    trimLevels(inst, {{"Warm Strings", -0.5f}, {"Brass Section", -1.0f}, {"Soft Brass", -0.5f}}, "Inst Level",
               "Layer Level");
    // A minute of it peaks below -1 dBFS through the output stage, with half a dB to spare.
    trimLevels(inst, {{"Slow Strings", -1.5f}, {"Strings and Brass", -1.5f}, {"Soft Pad", -0.75f}},
               "Inst Level", "Layer Level");
    // With the pedal held over two bars (40 and more notes sounding) too, with half a dB to spare.
    trimLevels(inst,
               {{"Warm Strings", -1.5f}, {"Soft Brass", -0.75f}, {"Soft Pad", -1.1f}, {"Bright Pad", -1.0f}},
               "Inst Level", "Layer Level");
    nameVariations(inst, kSampleInstrumentKnobs,
                   {{"Warm Strings", "Warm String Section"},
                    {"Slow Strings", "Slow String Section"},
                    {"Soft Pad", "Soft Synth Pad"},
                    {"Bright Pad", "Bright Synth Pad"},
                    {"Finger Bass", "Fingered Bass"},
                    {"Synth Bass", "Filter Synth Bass"},
                    {"Brass Section", "Bright Brass"},
                    {"Soft Brass", "Mellow Brass"},
                    {"Strings and Brass", "Strings Over Brass"}});
    inst.editLabels = {"Brightness", "Resonance", "Filter Env", "Vibrato"};
    return inst;
}

// A normalised value that selects bin k of a parameter with n bins.
float bin(int k, int n) {
    return (static_cast<float>(k) + 0.5f) / static_cast<float>(n);
}
// A bipolar -24..24 semitone parameter (oscillator coarse tune, sub-oscillator transpose) at `semitones`.
float semitones(float semitones) {
    return 0.5f + semitones / 48.0f;
}

// The synthesizer: eight edit knobs and the level, then the hidden controls that shape each program's
// oscillators, sub oscillator, filter, envelopes, modulation, voice mode and arpeggiator. Every
// oscillator and the sub oscillator is tuned explicitly: the stored coarse defaults lie outside 0..1
// and the stored ratio default falls just short of the 1:1 bin.
InstrumentSpec hybrid() {
    InstrumentSpec inst{"BramelVA", "", false, {}, {}, {}, {}};
    const std::size_t subCount = std::size(va::kSubSamples);
    std::vector<float> subFolders, subFiles;
    for (const auto& sample : va::kSubSamples) {
        subFolders.push_back(bin(sample[0], va::kSubFileBins));
        subFiles.push_back(bin(sample[1], va::kSubFileBins));
    }
    // The folder is set before the file: setting the file loads the sample.
    CurveSpec subFolder{kCurveQuantized, va::kSubFolder, 0.0f, 1.0f, subFolders};
    CurveSpec subFile{kCurveQuantized, va::kSubSample, 0.0f, 1.0f, subFiles};
    auto subWave = [&](int i) { return static_cast<float>(i) / static_cast<float>(subCount - 1); };
    inst.controls = {
        control("Edit 1", {linear(va::kFilterCutoff, 0.35f, 0.95f)}, 0.7f), // cutoff, ~100 Hz .. 5 kHz
        control("Edit 2", {linear(va::kFilterPeak, 0.0f, 0.9f)}, 0.1f),     // resonance
        control("Edit 3", {linear(va::kFilterEgInt)}, 0.6f),                // filter envelope amount
        control("Edit 4", {linear(va::kAmpEgA, 0.0f, 0.5f)}, 0.2f),         // attack, 0 .. 1.2 s
        control("Edit 5", {linear(va::kAmpEgR, 0.0f, 0.5f)}, 0.5f),         // release
        control("Edit 6", {linear(va::kMg1Depth, 0.5f, 0.51f)}, 0.0f),      // vibrato, 0 .. 1 semitone
        control("Edit 7", {linear(va::kVcoDetune, 0.0f, 0.4f)}, 0.5f),      // oscillator detune
        control("Edit 8", {linear(va::kPortamento, 0.0f, 0.5f)}, 0.0f),     // glide
        control("Level", {linear(va::kInstLevel)}, 0.8f),
        control("Vco1 Wave", {linear(va::kVco1Wave)}, bin(va::kSaw, va::kWaveBins)),
        control("Vco1 Ratio", {linear(va::kVco1Ratio)}, bin(va::kRatioOne, va::kRatioBins)),
        control("Vco1 Coarse", {linear(va::kVco1Coarse)}, semitones(0)),
        control("Vco1 Level", {linear(va::kVco1Level)}, 1.0f),
        control("Vco2 Switch", {linear(va::kVco2Switch)}, 1.0f),
        control("Vco2 Wave", {linear(va::kVco2Wave)}, bin(va::kSaw, va::kWaveBins)),
        control("Vco2 Ratio", {linear(va::kVco2Ratio)}, bin(va::kRatioTwo, va::kRatioBins)),
        control("Vco2 Coarse", {linear(va::kVco2Coarse)}, semitones(0)),
        control("Vco2 Level", {linear(va::kVco2Level)}, 0.6f),
        // Oscillator 1 pans left by as much as oscillator 2 pans right. Only oscillator 2 detunes (up, by
        // the detune knob), so the fundamental stays where the key is.
        control(
            "Vco Spread",
            {linear(va::kVcoSpread), linear(va::kVco1DPan, 0.5f, 0.0f), linear(va::kVco2DPan, 0.5f, 1.0f)},
            0.5f),
        control("Vco1 Detune", {linear(va::kVco1DPitch)}, 0.5f),
        control("Vco2 Detune", {linear(va::kVco2DPitch)}, 1.0f),
        control("Noise", {linear(va::kNoiseLevel)}, 0.0f),
        control("Sub Switch", {linear(va::kSubSwitch)}, 0.0f),
        control("Sub Wave", {subFolder, subFile}, subWave(va::kSubSineOctaveDown)),
        control("Sub Level", {linear(va::kSubLevel)}, 0.0f),
        control("Sub Semi", {linear(va::kSubSemi)}, semitones(0)),
        // Programs play the sub-oscillator samples once: the bell the pads use decays, and a loop would
        // strike it again every two seconds.
        control("Sub Loop", {linear(va::kSubLoopOn), linear(va::kSubSnapOn)}, 0.0f),
        control("Flt Type", {linear(va::kFilterType)}, bin(va::kLowPass12, va::kFilterTypeBins)),
        control("Flt KeyTrack", {linear(va::kFilterKeyTrack)}, 0.5f),
        control("Flt EG A", {linear(va::kFilterEgA)}, 0.0f),
        control("Flt EG D", {linear(va::kFilterEgD)}, 0.35f),
        control("Flt EG S", {linear(va::kFilterEgS)}, 0.5f),
        control("Flt EG R", {linear(va::kFilterEgR)}, 0.3f),
        control("Amp Level", {linear(va::kAmpLevel)}, 0.7f),
        control("Amp EG D", {linear(va::kAmpEgD)}, 0.5f),
        control("Amp EG S", {linear(va::kAmpEgS)}, 1.0f),
        control("MG1 Target", {linear(va::kMg1Target)}, bin(va::kTargetPitch, va::kTargetBins)),
        control("MG1 Speed", {linear(va::kMg1Speed)}, 0.38f), // about 5.5 Hz
        control("Bend Range", {linear(va::kPitchbendRange)}, va::kPitchbendSemitones / 24.0f),
        control("Voice Mode", {linear(va::kAllocMode)}, bin(va::kPoly, va::kAllocBins)),
        control("Arp Switch", {linear(va::kArpSwitch)}, 0.0f),
        control("Arp Type", {linear(va::kArpType)}, bin(va::kArpUpTwoOctaves, va::kArpTypeBins)),
        control("Arp Speed", {linear(va::kArpSpeed)}, bin(va::kArpEighth, va::kArpSpeedBins)),
        control("Arp Gate", {linear(va::kArpGate)}, 0.6f),
        // The modulation slot (chorus) and the ambience slot (delay, reverb), both off by default. The
        // type comes before its edits: a type change starts the new effect with every edit at 0, so
        // each program sets the two edits its types use explicitly.
        control("ModFx Type", {linear(va::kModFxFirst + va::kFxType)}, bin(va::kFxBypass, va::kFxTypeBins)),
        control("ModFx Switch", {linear(va::kModFxFirst + va::kFxSwitch)}, 0.0f),
        control("ModFx Edit 1", {linear(va::kModFxFirst + va::kFxEdit1)}, 0.0f),
        control("ModFx Edit 2", {linear(va::kModFxFirst + va::kFxEdit2)}, 0.0f),
        control("AmbiFx Type", {linear(va::kAmbiFxFirst + va::kFxType)}, bin(va::kFxBypass, va::kFxTypeBins)),
        control("AmbiFx Switch", {linear(va::kAmbiFxFirst + va::kFxSwitch)}, 0.0f),
        control("AmbiFx Edit 1", {linear(va::kAmbiFxFirst + va::kFxEdit1)}, 0.0f),
        control("AmbiFx Edit 2", {linear(va::kAmbiFxFirst + va::kFxEdit2)}, 0.0f),
        // The panels' wheels write these two controls; a program starts with the bend centred.
        control("Pitch Bend", {linear(va::kMidiPitchbend)}, 0.5f),
        control("Mod Wheel", {linear(va::kMidiModWheel)}, 0.0f),
    };
    ProgramTable t(inst);
    const float mono = bin(va::kMonoLegato, va::kAllocBins);
    const float lp24 = bin(va::kLowPass24, va::kFilterTypeBins);
    auto wave = [](int w) { return bin(w, va::kWaveBins); };
    auto ratio = [](int r) { return bin(r, va::kRatioBins); };
    using Values = std::map<std::string, float>;
    auto fxEdit = [](int v) { return bin(v, va::kFxEditBins); };
    // Chorus/Flanger: speed, depth (a depth to 32 mixes the chorus in without feedback).
    auto chorus = [&](int speed, int depth) {
        return Values{{"ModFx Type", bin(va::kFxChorusFlanger, va::kFxTypeBins)},
                      {"ModFx Switch", 1.0f},
                      {"ModFx Edit 1", fxEdit(speed)},
                      {"ModFx Edit 2", fxEdit(depth)}};
    };
    // A delay (time, feedback) or reverb (time, level) in the ambience slot.
    auto ambience = [&](int type, int edit1, int edit2) {
        return Values{{"AmbiFx Type", bin(type, va::kFxTypeBins)},
                      {"AmbiFx Switch", 1.0f},
                      {"AmbiFx Edit 1", fxEdit(edit1)},
                      {"AmbiFx Edit 2", fxEdit(edit2)}};
    };
    auto withFx = [](Values v, std::initializer_list<Values> extras) {
        for (const Values& e : extras)
            v.insert(e.begin(), e.end());
        return v;
    };
    t.add("Saw Lead", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.72f},
                  {"Edit 2", 0.15f},
                  {"Edit 3", 0.6f},
                  {"Edit 4", 0.4f},
                  {"Edit 5", 0.5f},
                  {"Edit 6", 0.1f},
                  {"Edit 7", 0.5f},
                  {"Edit 8", 0.3f},
                  {"Flt KeyTrack", 0.75f},
                  {"Flt EG A", 0.15f},
                  {"Voice Mode", mono}},
                 {ambience(va::kFxDelay, 77, 100)}));
    t.add("Square Lead", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.75f},
                  {"Edit 2", 0.2f},
                  {"Edit 4", 0.4f},
                  {"Edit 5", 0.5f},
                  {"Edit 6", 0.15f},
                  {"Edit 8", 0.25f},
                  {"Vco1 Wave", wave(va::kSquare)},
                  {"Vco2 Wave", wave(va::kSquare)},
                  {"Vco2 Level", 0.45f},
                  {"Flt Type", lp24},
                  {"Flt KeyTrack", 0.75f},
                  {"Voice Mode", mono}},
                 {ambience(va::kFxHallReverb, 60, 35)}));
    t.add("Soft Sine Lead", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.9f},
                  {"Edit 3", 0.5f},
                  {"Edit 4", 0.45f},
                  {"Edit 5", 0.55f},
                  {"Edit 6", 0.15f},
                  {"Edit 8", 0.45f},
                  {"Vco1 Wave", wave(va::kSine)},
                  {"Vco2 Wave", wave(va::kTriangle)},
                  {"Vco2 Level", 0.35f},
                  {"Voice Mode", mono}},
                 {ambience(va::kFxDelay, 70, 95)}));
    t.add("Deep Bass", BramelProgramCategoryBass,
          {{"Edit 1", 0.17f},
           {"Edit 2", 0.25f},
           {"Edit 3", 0.85f},
           {"Edit 4", 0.36f},
           {"Edit 5", 0.35f},
           {"Edit 7", 0.0f},
           {"Vco2 Wave", wave(va::kSine)},
           {"Vco2 Ratio", ratio(va::kRatioHalf)},
           {"Vco2 Level", 0.85f},
           {"Flt Type", lp24},
           {"Flt EG D", 0.27f},
           {"Flt EG S", 0.0f},
           {"Amp EG D", 0.45f},
           {"Amp EG S", 0.7f},
           {"Vco Spread", 0.0f},
           {"Voice Mode", mono}});
    t.add("Square Bass", BramelProgramCategoryBass,
          withFx({{"Edit 1", 0.22f},
                  {"Edit 2", 0.25f},
                  {"Edit 3", 0.8f},
                  {"Edit 4", 0.36f},
                  {"Edit 5", 0.35f},
                  {"Edit 7", 0.0f},
                  {"Vco1 Wave", wave(va::kSquare)},
                  {"Vco2 Ratio", ratio(va::kRatioHalf)},
                  {"Vco2 Level", 0.75f},
                  {"Flt Type", lp24},
                  {"Flt EG D", 0.3f},
                  {"Flt EG S", 0.1f},
                  {"Amp EG D", 0.4f},
                  {"Amp EG S", 0.6f},
                  {"Vco Spread", 0.0f},
                  {"Voice Mode", mono}},
                 {ambience(va::kFxRoomReverb, 20, 14)}));
    t.add("Warm Pad", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.3f},
                  {"Edit 2", 0.1f},
                  {"Edit 3", 0.62f},
                  {"Edit 4", 0.85f},
                  {"Edit 5", 0.8f},
                  {"Edit 7", 0.6f},
                  {"Level", 0.48f},
                  {"Vco2 Level", 0.7f},
                  {"Vco Spread", 0.9f},
                  {"Flt EG A", 0.4f},
                  {"Flt EG D", 0.5f},
                  {"Flt EG S", 0.7f},
                  {"Flt EG R", 0.4f}},
                 {chorus(20, 16), ambience(va::kFxHallReverb, 80, 45)}));
    t.add("Glass Pad", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.95f},
                  {"Edit 3", 0.5f},
                  {"Edit 4", 0.8f},
                  {"Edit 5", 0.8f},
                  {"Edit 6", 0.05f},
                  {"Edit 7", 0.4f},
                  {"Level", 0.45f},
                  {"Vco1 Wave", wave(va::kTriangle)},
                  {"Vco2 Wave", wave(va::kSine)},
                  {"Vco2 Ratio", ratio(va::kRatioFour)},
                  {"Vco2 Level", 0.55f},
                  {"Vco Spread", 0.9f},
                  {"Sub Switch", 1.0f},
                  {"Sub Wave", subWave(va::kSubBell)},
                  {"Sub Level", 0.3f}},
                 {chorus(30, 12), ambience(va::kFxHallReverb, 90, 50)}));
    t.add("Brass Stab", BramelProgramCategoryBrassWind,
          withFx({{"Edit 1", 0.42f},
                  {"Edit 2", 0.1f},
                  {"Edit 3", 0.8f},
                  {"Edit 4", 0.35f},
                  {"Edit 5", 0.45f},
                  {"Edit 7", 0.6f},
                  {"Level", 0.65f},
                  {"Vco2 Level", 0.5f},
                  {"Flt EG A", 0.2f},
                  {"Flt EG S", 0.4f},
                  {"Amp EG D", 0.4f},
                  {"Amp EG S", 0.6f}},
                 {ambience(va::kFxChamberReverb, 40, 30)}));
    t.add("Pulse Sequence", BramelProgramCategorySynth,
          withFx({{"Edit 1", 0.45f},
                  {"Edit 2", 0.45f},
                  {"Edit 3", 0.68f},
                  {"Edit 4", 0.36f},
                  {"Edit 5", 0.35f},
                  {"Edit 7", 0.0f},
                  {"Vco1 Wave", wave(va::kSquare)},
                  {"Vco2 Switch", 0.0f},
                  {"Flt Type", lp24},
                  {"Flt EG D", 0.3f},
                  {"Flt EG S", 0.15f},
                  {"Amp EG D", 0.3f},
                  {"Amp EG S", 0.5f},
                  {"Arp Switch", 1.0f},
                  {"Arp Gate", 0.75f}},
                 {ambience(va::kFxTempoDelay, 76, 20)}));
    t.add("Bell Keys", BramelProgramCategoryBellMallet,
          withFx({{"Edit 1", 0.9f},
                  {"Edit 3", 0.5f},
                  {"Edit 4", 0.2f},
                  {"Edit 5", 0.6f},
                  {"Edit 7", 0.3f},
                  {"Level", 0.52f},
                  {"Vco1 Wave", wave(va::kSine)},
                  {"Vco1 Level", 0.8f},
                  {"Vco2 Wave", wave(va::kSine)},
                  {"Vco2 Ratio", ratio(va::kRatioThree)},
                  {"Vco2 Level", 0.45f},
                  {"Sub Switch", 1.0f},
                  {"Sub Wave", subWave(va::kSubBell)},
                  {"Sub Level", 0.6f},
                  {"Amp EG D", 0.45f},
                  {"Amp EG S", 0.0f}},
                 {chorus(25, 10), ambience(va::kFxRoomReverb, 60, 35)}));
    // Level trims (dB) that bring each program's demo phrase to the common loudness with headroom for
    // a hard-played chord.
    trimLevels(inst,
               {{"Saw Lead", -4.97f},
                {"Square Lead", -8.86f},
                {"Soft Sine Lead", -4.72f},
                {"Deep Bass", -2.12f},
                {"Square Bass", -4.44f},
                {"Warm Pad", -2.38f},
                {"Glass Pad", -2.19f},
                {"Brass Stab", -3.48f},
                {"Pulse Sequence", -5.12f},
                {"Bell Keys", -0.34f}},
               "Level");
    // Headroom for the output stage of the plug-in and the app (a gain of 1.24 that bends into full scale
    // above 0.42): ten notes played loud stay below -1 dBTP through it. Where that would take the phrase
    // below -21 LUFS as heard through the stage, the cut stops there (ten loud notes stand 20 dB and more
    // above the phrases of the bell keys).
    trimLevels(inst,
               {{"Warm Pad", -2.1f}, {"Brass Stab", -0.2f}, {"Pulse Sequence", -2.55f}, {"Bell Keys", -2.7f}},
               "Level");
    // Headroom on the dense two-handed passage with pedal: its peak stays below full scale through the
    // output stage.
    trimLevels(inst, {{"Glass Pad", -0.6f}, {"Brass Stab", -2.0f}}, "Level");
    // A minute of it peaks below -1 dBFS through the output stage, with half a dB to spare; the bell keys'
    // long rings under the pedal stand more than 20 dB above their phrase there.
    trimLevels(inst,
               {{"Brass Stab", -1.75f}, {"Warm Pad", -0.25f}, {"Glass Pad", -2.0f}, {"Bell Keys", -2.0f}},
               "Level");
    // With the pedal held over two bars (40 and more notes sounding) too, with half a dB to spare.
    trimLevels(inst, {{"Warm Pad", -0.8f}, {"Glass Pad", -0.7f}, {"Pulse Sequence", -0.85f}}, "Level");
    // The synthesizer plays every program over itself: its variations are the kinds of sound, which
    // name the edit knobs.
    nameVariations(inst, std::nullopt,
                   {{"Saw Lead", "Mono Lead"},
                    {"Square Lead", "Mono Lead"},
                    {"Soft Sine Lead", "Mono Lead"},
                    {"Deep Bass", "Mono Bass"},
                    {"Square Bass", "Mono Bass"},
                    {"Warm Pad", "Wide Pad"},
                    {"Glass Pad", "Wide Pad"},
                    {"Brass Stab", "Poly Brass"},
                    {"Pulse Sequence", "Arpeggio"},
                    {"Bell Keys", "Poly Bell"}});
    inst.editLabels = {"Cutoff",  "Resonance", "Filter Env", "Attack",
                       "Release", "Vibrato",   "Detune",     "Glide"};
    return inst;
}

} // namespace

// Macro-control numbers the plug-in's knobs drive (its knob table): the own knobs of the sample-based
// instruments from 276 in knob order; the synthesizer's eight edit knobs from 884, its level at 654 and
// its wheels' controls at 316 and 317; every instrument's master-effect knobs at their effect slots'
// parameter numbers. Every other control takes the free numbers from 0 in design order; numbers left
// over are empty controls that drive nothing.
constexpr int kOwnKnobFirstControl = 276;
constexpr int kSynthesizerEditFirstControl = 884;
constexpr int kSynthesizerEditKnobs = 8;
constexpr int kSynthesizerLevelControl = 654;

void layOutControls(InstrumentSpec& inst, const std::map<std::size_t, int>& fixedSlots) {
    int last = -1;
    std::map<int, std::size_t> bySlot;
    for (const auto& [control, slot] : fixedSlots) {
        bySlot[slot] = control;
        last = std::max(last, slot);
    }
    int next = 0;
    for (std::size_t i = 0; i < inst.controls.size(); ++i) {
        if (fixedSlots.count(i) != 0) {
            continue;
        }
        while (bySlot.count(next) != 0) {
            ++next;
        }
        bySlot[next] = i;
        last = std::max(last, next);
    }
    std::vector<ControlSpec> controls(static_cast<std::size_t>(last + 1), ControlSpec{"", {}, 0.0f});
    for (const auto& [slot, control] : bySlot) {
        controls[static_cast<std::size_t>(slot)] = inst.controls[control];
    }
    for (std::vector<ProgramSpec>* records : {&inst.programs, &inst.variations}) {
        for (ProgramSpec& record : *records) {
            std::vector<float> values(controls.size(), 0.0f);
            for (const auto& [slot, control] : bySlot) {
                values[static_cast<std::size_t>(slot)] = record.values.at(control);
            }
            record.values = std::move(values);
        }
    }
    inst.controls = std::move(controls);
}

// A sample-based instrument whose first `ownKnobs` controls are its knobs in knob order; its effect
// slots' controls sit at their parameter numbers, where the master-effect knobs read and write them.
InstrumentSpec withKnobSlots(InstrumentSpec inst, std::size_t ownKnobs) {
    std::map<std::size_t, int> slots;
    for (std::size_t k = 0; k < ownKnobs; ++k) {
        slots[k] = kOwnKnobFirstControl + static_cast<int>(k);
    }
    const std::pair<const char*, int> effects[] = {
        {"ModFx Type", qtg::kModFx},        {"ModFx Switch", qtg::kModFx + 1},
        {"ModFx Edit1", qtg::kModFx + 2},   {"ModFx Edit2", qtg::kModFx + 3},
        {"AmbiFx Type", qtg::kAmbiFx},      {"AmbiFx Switch", qtg::kAmbiFx + 1},
        {"AmbiFx Edit1", qtg::kAmbiFx + 2}, {"AmbiFx Edit2", qtg::kAmbiFx + 3}};
    for (const auto& [name, slot] : effects) {
        for (std::size_t i = 0; i < inst.controls.size(); ++i) {
            if (inst.controls[i].name == name) {
                slots[i] = slot;
            }
        }
    }
    layOutControls(inst, slots);
    return inst;
}

// The synthesizer: edit knobs 1..8, then the level knob, first; the effect knobs by name.
InstrumentSpec withSynthesizerSlots(InstrumentSpec inst) {
    std::map<std::size_t, int> slots;
    for (int k = 0; k < kSynthesizerEditKnobs; ++k) {
        slots[static_cast<std::size_t>(k)] = kSynthesizerEditFirstControl + k;
    }
    slots[kSynthesizerEditKnobs] = kSynthesizerLevelControl;
    const std::pair<const char*, int> effects[] = {{"ModFx Type", va::kModFxFirst + va::kFxType},
                                                   {"ModFx Edit 1", va::kModFxFirst + va::kFxEdit1},
                                                   {"ModFx Edit 2", va::kModFxFirst + va::kFxEdit2},
                                                   {"AmbiFx Type", va::kAmbiFxFirst + va::kFxType},
                                                   {"AmbiFx Edit 1", va::kAmbiFxFirst + va::kFxEdit1},
                                                   {"AmbiFx Edit 2", va::kAmbiFxFirst + va::kFxEdit2},
                                                   {"Pitch Bend", va::kMidiPitchbend},
                                                   {"Mod Wheel", va::kMidiModWheel}};
    for (const auto& [name, slot] : effects) {
        for (std::size_t i = 0; i < inst.controls.size(); ++i) {
            if (inst.controls[i].name == name) {
                slots[i] = slot;
            }
        }
    }
    layOutControls(inst, slots);
    return inst;
}

std::vector<InstrumentSpec> FactoryInstruments() {
    const WaveTable waves;
    return {withKnobSlots(acousticPiano(waves), kAcousticPianoKnobs),
            withKnobSlots(electricPiano(waves), kElectricPianoKnobs),
            withKnobSlots(clavinet(waves), kClavKnobs),
            withKnobSlots(organ(waves), kOrganKnobs),
            withKnobSlots(multi(waves), kSampleInstrumentKnobs),
            withSynthesizerSlots(hybrid())};
}

} // namespace orvane::tools::factory
