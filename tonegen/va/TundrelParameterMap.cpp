/*
 * Turns a parameter index and a normalised value into what the synthesizer applies or shows.
 * GetRange sorts the index into a block, and GetDisplayText switches on that answer to choose a
 * formatter, a slot or a caller-supplied text function. ConvertToneGeneratorValue does the numeric
 * side for the tone generator: it clamps, finds the repeated group the index lies in, and reduces
 * it to a row number for a small helper. CollectKnobTargets reads the stored assignment rows and
 * returns the writes one knob movement causes, leaving the caller to carry them out. The methods
 * hold no state and share just the constant descriptor table.
 */
#include "tonegen/va/TundrelParameterMap.h"

#include "core/param/CParameter.h"
#include "core/param/TableParameterFormatter.h"
#include "effects/framework/IParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::bramel::plugin::va {
namespace {

// First indices of the tone generator's parameter groups.
constexpr int kArpSwitch = 0, kArpType = 1, kAllocMode = 4, kVoiceCount = 5, kTranspose = 7, kFineTune = 8,
              kVcoDetune = 9, kVcoAnalog = 11, kVcoModType = 13, kVcoModMode = 14;
// Four oscillators of nine rows fill 15..50. The product of rows and count marks the end of the
// group, so a changed row count moves the boundary as well as the meaning of each row.
constexpr int kVcoFirst = 15, kVcoRows = 9, kVcoCount = 4;
// These two stand alone rather than in a repeated group, so the final switch in
// ConvertToneGeneratorValue handles them.
constexpr int kFilterMode = 54, kFilterType = 55;
// Two blocks of seven rows fill 77..90. Index 91 is already the first "Arp Active" row, which is
// stored and converted without any special rule.
constexpr int kMgFirst = 77, kMgRows = 7, kMgCount = 2;
// The sixteen note rows fill 107..122. kArpSteps also serves as the width of the runs inside an MG
// step block, so changing it would affect convertMgStep too.
constexpr int kArpNoteFirst = 107, kArpSteps = 16;
// A block is 80 rows, five runs of 16, and kMgCount blocks follow one another, filling 123..282.
// The next index, 283, starts the first patch block.
constexpr int kMgStepFirst = 123, kMgStepRows = 80;
// The sixteen virtual patches lie in two separate blocks of eight, 283..314 and 339..370. The rows
// 315..338 between them belong to other parameters, which is why one group test cannot cover both.
constexpr int kPatchFirstA = 283, kPatchFirstB = 339, kPatchRows = 4, kPatchesPerBlock = 8;
// All three lie in the gap between the two patch blocks. The warp selectors take 318..321, one per
// oscillator, and the "Warp Depth" rows after them are not part of that group.
constexpr int kPitchBend = 316, kWarpFirst = 318, kDamper = 338;
// The numbers are not contiguous: 372 and 376..378 lie between them and pass through unchanged, so
// this set cannot be replaced by a range test.
constexpr int kSubSwitch = 371, kSubLoopOn = 373, kSubSnapOn = 374, kSubReverse = 375, kSubSemi = 379;
// Scale and offset together map 0..1 to -24..+24, with 0.5 landing on 0. The two must change
// together, offset being minus half the range, to keep the centre at zero.
constexpr float kSubSemiRange = 48.0f, kSubSemiOffset = -24.0f;

// Picks one of `count` positions and shifts it by `offset`. The counts used here pair with the
// steps of the descriptor table, where the step is 1 / (count - 1): 10 positions go with 1/9, and
// 127 with 1/126. Change one and the other has to follow, or a host stepping through the parameter
// will no longer land on one position per step. The cast to float loses nothing, as the results
// are small integers.
float bins(float x, int count, int offset = 0) {
    return static_cast<float>(CParameter::Quantize(x, count, offset));
}
// Maps 0 to -1, 0.5 to 0 and 1 to +1. It does not clamp, and relies on ConvertToneGeneratorValue
// having limited x before any helper sees it.
float bipolar(float x) {
    return 2.0f * x - 1.0f;
}
// The threshold belongs to CParameter::SwitchOn; the result is exactly 0 or 1, so callers can
// treat it as a flag even though it travels as a float.
float switchValue(float x) {
    return CParameter::SwitchOn(x) ? 1.0f : 0.0f;
}

// Oscillator rows: Switch, Wave, Ratio, Tune, Coarse, D Pitch, D Pan, Level, Mod Depth.
float convertOscillator(int row, float x) {
    // Row 2 (Ratio), row 7 (Level) and row 8 (Mod Depth) reach the default and stay in 0..1.
    switch (row) {
    case 0:
        return switchValue(x);
    case 1:
        // 127 positions match the 1/126 step of the "Wave" rows, whose default of 1/126 is
        // therefore position 1, not 0.
        return bins(x, 127);
    // The four signed rows share one rule. Coarse is among them although its stored default is far
    // above 1: the clamp in ConvertToneGeneratorValue turns that default into 1, which becomes +1
    // here.
    case 3:
    case 4:
    case 5:
    case 6:
        return bipolar(x);
    default:
        return x;
    }
}

// MG rows: Key Sync, BPM Sync, Oneshot, Speed, Sync Speed, Depth, Target.
float convertMg(int row, float x) {
    // Rows 3 and 4, the two speeds, take the default and stay normalised; the row that selects BPM
    // sync does not change how either of them is converted here.
    switch (row) {
    case 0:
        // Key Sync has three positions rather than two, matching its table step of 0.5, so it must
        // not be folded in with the switches below.
        return bins(x, 3);
    case 1:
    case 2:
        return switchValue(x);
    case 5:
        return bipolar(x);
    case 6:
        // The same 512 positions are used for the Target row of a virtual patch, so both kinds of
        // target selector cover a number range of equal size.
        return bins(x, 512);
    default:
        return x;
    }
}

// MG step rows: 16 each of Active, Shape, Skew, Depth, Roll.
float convertMgStep(int row, float x) {
    // Integer division turns the row within the 80-row block into the number of its run of 16: row
    // 20 gives 1 (Shape) and row 64 gives 4 (Roll). The step number inside the run is irrelevant,
    // since all 16 steps of a run convert alike. Runs 0 (Active) and 3 (Depth) fall to the
    // default, so Active leaves here as the clamped value and not as a forced 0 or 1.
    switch (row / kArpSteps) {
    case 1:
        return bins(x, 9);
    case 2:
        return bipolar(x);
    case 4:
        // Sixteen positions become multiples of a quarter: position 0 gives 0.25, position 3 gives
        // 1.0 and position 15 gives 4.0. Adding 1 before scaling keeps the result above zero.
        return (bins(x, 16) + 1.0f) * 0.25f;
    default:
        return x;
    }
}

// Virtual patch rows: Source, Control, Target, Depth.
float convertPatch(int row, float x) {
    // Source and Control share one selector size. Depth is the default case, so a row number
    // outside 0..2 is treated as a bipolar amount; the callers take the row modulo 4, which keeps
    // it within 0..3.
    switch (row) {
    case 0:
    case 1:
        return bins(x, 64);
    case 2:
        return bins(x, 512);
    default:
        return bipolar(x);
    }
}

// Tests a half-open interval: the end, first + rows * count, is excluded. For the oscillators that
// is 15 + 9 * 4 = 51, so 50 is in and 51 is out. An index below `first` is rejected too, which is
// what lets the callers subtract `first` and use % without meeting a negative remainder.
bool inGroup(int index, int first, int rows, int count) {
    return index >= first && index < first + rows * count;
}

} // namespace

// Returns a pointer into the constant table, so the caller does not own it and it stays valid for
// the whole run of the program. The order of the rows in the table is what ties an index to its
// descriptor.
const TundrelParameterDescriptor* TundrelParameterMap::GetDescriptor(int index) {
    // The check has to come first because operator[] of std::array does no bounds check of its
    // own.
    if (index < 0 || index >= kTundrelParameterCount) {
        return nullptr;
    }
    return &TundrelParameterTable()[index];
}

// Clamping matters for the rows whose stored default lies outside the range: the "Coarse" rows
// hold 2880000 and "Pitchbend Range" holds 2, and both are published as 1. The descriptor itself
// keeps the raw number, so code that needs a usable start value has to come through here rather
// than read defaultValue.
float TundrelParameterMap::GetPublishedDefault(int index) {
    const auto* row = GetDescriptor(index);
    // An unknown index gives 0, which cannot be told apart from a genuine default of 0; callers
    // that care must test the index or call GetDescriptor.
    return row ? std::clamp(row->defaultValue, 0.0f, 1.0f) : 0.0f;
}

// Classifies by testing the blocks from low to high. GetDisplayText relies on the answer to choose
// its branch, and its slot and row arithmetic is valid just because the index was placed in the
// right block here.
TundrelParameterRange TundrelParameterMap::GetRange(int index) {
    // Handling both ends first lets the later tests drop bounds: the tone generator test needs no
    // lower limit and the knob test no upper one.
    if (index < 0 || index >= kTundrelParameterCount) {
        return TundrelParameterRange::OutOfRange;
    }
    if (index < kToneGeneratorParameterCount) {
        return TundrelParameterRange::ToneGenerator;
    }
    if (index == kInstLevelIndex) {
        return TundrelParameterRange::InstLevel;
    }
    if (index == kOversamplingIndex) {
        return TundrelParameterRange::Oversampling;
    }
    // Both limits are inclusive: 662 + 3 * 12 - 1 = 697. The last index is derived from the slot
    // constants, so it follows a change in their number or size.
    if (index >= kEffectSlotFirstIndex && index <= kEffectSlotLastIndex) {
        return TundrelParameterRange::EffectSlot;
    }
    // 30 assignments of 5 rows give 734 + 150 - 1 = 883, directly below the first knob at 884.
    if (index >= kAssignFirstIndex && index <= kAssignLastIndex) {
        return TundrelParameterRange::Assignment;
    }
    // No upper limit is needed, since indices from 899 up were rejected at the top.
    if (index >= kKnobFirstIndex) {
        return TundrelParameterRange::Knob;
    }
    // What is left is the two gaps, 656..661 and 698..733. They are valid indices with "N/A" rows
    // in the table, so they get their own answer instead of OutOfRange.
    return TundrelParameterRange::Unused;
}

// Clamps, then looks for a repeated group, then for a single index. The groups do not overlap one
// another or the indices of the switch, so the order of the tests affects speed but not the
// result. An index matching nothing, including one outside the tone generator, gets the clamped x
// back without any sign of an error.
float TundrelParameterMap::ConvertToneGeneratorValue(int index, float x) {
    // NaN becomes 0 like every other out-of-range value.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    // Subtracting the start and taking the remainder drops the oscillator number and keeps the
    // row. Index 28 gives 13, and 13 % 9 = 4, the Coarse row of the second oscillator; it converts
    // just as index 19 does for the first.
    if (inGroup(index, kVcoFirst, kVcoRows, kVcoCount)) {
        return convertOscillator((index - kVcoFirst) % kVcoRows, x);
    }
    // Index 89 gives 12, and 12 % 7 = 5, so the second block's Depth is converted as a bipolar
    // value.
    if (inGroup(index, kMgFirst, kMgRows, kMgCount)) {
        return convertMg((index - kMgFirst) % kMgRows, x);
    }
    // One row repeated 16 times, so no row number is needed. With offset -25 the 50 positions run
    // from -25 to +24; the stored default of 25/49 is position 25 and so converts to 0.
    if (inGroup(index, kArpNoteFirst, 1, kArpSteps)) {
        return bins(x, 50, -25);
    }
    // The remainder here is a row of 0..79, which convertMgStep divides again into runs. Index 267
    // gives 144, then 144 % 80 = 64, and 64 / 16 = 4, so it is a Roll row.
    if (inGroup(index, kMgStepFirst, kMgStepRows, kMgCount)) {
        return convertMgStep((index - kMgStepFirst) % kMgStepRows, x);
    }
    // First eight patches. Index 285 gives remainder 2, a Target row.
    if (inGroup(index, kPatchFirstA, kPatchRows, kPatchesPerBlock)) {
        return convertPatch((index - kPatchFirstA) % kPatchRows, x);
    }
    // Second eight patches, with the same row order but their own start. Index 342 gives 3, a
    // Depth row; using the first block's start would give 59 % 4 = 3 as well, but only because the
    // two starts happen to differ by 56, a multiple of 4.
    if (inGroup(index, kPatchFirstB, kPatchRows, kPatchesPerBlock)) {
        return convertPatch((index - kPatchFirstB) % kPatchRows, x);
    }
    // One warp selector for each oscillator, hence kVcoCount as the length. The depth rows that
    // follow at 322 lie past the end and pass through unchanged.
    if (inGroup(index, kWarpFirst, 1, kVcoCount)) {
        return bins(x, 16);
    }
    // Single indices with rules of their own. Rows without a case, such as the envelope times and
    // levels, are used as stored.
    switch (index) {
    case kArpSwitch:
    case kSubSwitch:
    case kSubLoopOn:
    case kSubSnapOn:
    case kSubReverse:
        return switchValue(x);
    case kArpType:
        return bins(x, 10);
    case kAllocMode:
        return bins(x, 3);
    case kVoiceCount:
        // The offset of 1 makes the 32 positions read 1..32, so a voice count of zero cannot come
        // out. The default of 15/31 is position 15 and gives 16 voices.
        return bins(x, 32, 1);
    case kTranspose:
        // 49 positions from -24 to +24. The odd number gives a true middle, so the default of 0.5
        // lands on position 24 and converts to 0.
        return bins(x, 49, -24);
    case kFineTune:
        return bipolar(x);
    case kVcoDetune:
    case kVcoAnalog:
        // Squaring keeps 0 and 1 in place but gives finer control near zero: 0.1 becomes 0.01 and
        // 0.5 becomes 0.25. "Vco Spread", at index 10 between these two, does not share the rule.
        return x * x;
    case kVcoModType:
    case kVcoModMode:
        return bins(x, 16);
    case kFilterMode:
        return bins(x, 4);
    case kFilterType:
        return bins(x, 127);
    case kPitchBend:
        // The value goes through a whole-number position first, so the bend moves in the 16384
        // steps of PitchBendPosition instead of following x continuously.
        return PitchBendAmount(PitchBendPosition(x));
    case kDamper:
        // Multiplying by 128 and dropping the fraction gives 64 for 0.5, and 128 just when x is
        // exactly 1. The range is therefore 0..128, one value more than the 128 steps suggest.
        return static_cast<float>(CParameter::Truncate(kDamperSteps * x));
    case kSubSemi:
        // Stays continuous, without rounding to whole steps. The table step of 1/4800 moves the
        // result by 48/4800 = 0.01, and the stored default of 0.005 gives -23.76.
        return kSubSemiRange * x + kSubSemiOffset;
    default:
        return x;
    }
}

int TundrelParameterMap::PitchBendPosition(float x) {
    return CParameter::QuantizeToInt(x, kPitchBendPositions, 0);
}

// Centres the position and scales the two halves separately, because there are 8192 positions
// below the centre but 8191 above it. Position 0 gives -8192 / 8192 = -1, 8192 gives 0, and 16383
// gives 8191 / 8191 = +1. A single divisor would miss one of the two ends. The position is not
// checked, so the caller has to supply one within 0..16383, as PitchBendPosition is meant to.
float TundrelParameterMap::PitchBendAmount(int position) {
    const int offset = position - kPitchBendCentre;
    return offset < 0 ? offset / 8192.0f : offset / 8191.0f;
}

// Applies the limits itself, since it does not pass through ConvertToneGeneratorValue. The default
// of 0.8 gives a gain of 0.64. Note that the display text shows the unsquared setting, 8.00, not
// this gain.
float TundrelParameterMap::InstLevelGain(float x) {
    // NaN needs its own test because std::clamp compares with <, which is false for NaN, and would
    // hand the NaN straight back.
    const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    return clamped * clamped;
}

// Returns the position, not the rate; OversamplingRate turns it into the factor. The text is built
// from this same position, which keeps display and effect in agreement about which bin a value is
// in.
int TundrelParameterMap::OversamplingStep(float x) {
    return CParameter::Quantize(x, kOversamplingPositions, 0);
}

// Just step 1 doubles the rate. With the table step of 1/64 that is the first step above zero,
// while steps 2..64 behave like step 0.
float TundrelParameterMap::OversamplingRate(int step) {
    return step == 1 ? 2.0f : 1.0f;
}

// Splits the index by division and remainder. Index 675 gives 13, so slot 1 and parameter 1, the
// "Fx2 SW" row. The index is not checked: 698 would give slot 3, one past the last slot, so test
// the range with GetRange first, as GetDisplayText does.
TundrelParameterMap::EffectSlotAddress TundrelParameterMap::GetEffectSlotAddress(int index) {
    const int offset = index - kEffectSlotFirstIndex;
    return {offset / kEffectSlotParameterCount, offset % kEffectSlotParameterCount};
}

// Turns the normalised value into the integer the effect expects, using the range the effect
// itself reports. That range is asked for on each call instead of taken from the descriptor table,
// so the number of positions follows the slot's own description.
void TundrelParameterMap::ApplyEffectSlotValue(effect::IParameter* slot, int parameter, float x) {
    if (slot == nullptr) {
        return;
    }
    effect::IParameter::ParameterDescription description{};
    slot->describeParameter(parameter, description, nullptr, 0); // the range is all this needs
    // A range of 0..127 gives 128 positions; the + 1 is there because both limits count.
    // FormatEffectSlot_ computes its integer with the same count and offset, so the text describes
    // the number sent here. Change both together.
    int value = CParameter::Quantize(x, description.maximum - description.minimum + 1, 0);
    slot->setParameter(parameter, value);
}

// Walks the assignments in order and writes one entry for each that has this knob as its source
// and a valid destination. Two assignments from one knob to the same parameter produce two
// entries, and a caller applying them in order ends on the later one. Entries beyond the returned
// count are left as they were, so the caller must not read them.
int TundrelParameterMap::CollectKnobTargets(int knob, float b, std::span<const float> values,
                                            KnobTargets& targets) {
    // Requiring the full set of stored values up front covers the unchecked span accesses in the
    // loop, whose highest index is 883. On a bad knob or a short span nothing is written to
    // `targets`. Knob numbers start at 1 because 0 as a source means none.
    if (knob < 1 || knob > kKnobCount || values.size() < static_cast<std::size_t>(kTundrelParameterCount)) {
        return 0;
    }
    int count = 0;
    // At most one entry is added per pass and KnobTargets has kAssignCount elements, so the array
    // cannot overflow even if all 30 assignments name the same knob.
    for (int a = 0; a < kAssignCount; ++a) {
        // The five rows of an assignment are adjacent, so this is its source row and + 1 to + 4
        // are destination, minimum, middle and maximum. The third assignment (a = 2) starts at 734
        // + 10 = 744.
        const int row = kAssignFirstIndex + a * kAssignRowCount;
        // The source is stored normalised with 129 positions, so knob 3 is held as 3/128. Since
        // `knob` is at least 1 here, an assignment whose source is position 0 never matches.
        if (CParameter::Quantize(values[row], kAssignSourcePositions, 0) != knob) {
            continue;
        }
        const int destination = CParameter::Quantize(values[row + 1], kAssignDestinationPositions, 0);
        // Destinations are numbered one above the parameter index so that 0 can mean none. The
        // highest one accepted, 734, targets index 733, the last before the assignment rows. A
        // knob can therefore never rewrite an assignment or another knob, which rules out knobs
        // driving knobs.
        if (destination == 0 || destination > kAssignFirstIndex) {
            continue;
        }
        const float lo = values[row + 2], mid = values[row + 3], hi = values[row + 4];
        // Two straight lines that meet at the middle value. With lo 0.2, mid 0.6 and hi 1.0, b =
        // 0.25 gives 0.2 + 0.4 * 0.5 = 0.4, and b = 0.75 gives 0.6 * 0.5 + 1.0 * 0.5 = 0.8. At b =
        // 0.5 the second form yields mid, and at 1 it yields hi, as the weight of mid is then
        // exactly 0. With the default rows 0, 0.5, 1 the result is b itself. Nothing requires lo
        // to be below hi, so an assignment may run backwards.
        const float value = b < 0.5f ? std::fma(mid - lo, 2.0f * b, lo)
                                     : std::fma(mid, 2.0f - 2.0f * b, hi * (2.0f * b - 1.0f));
        // Undoes the shift of one, so the caller receives a plain parameter index.
        targets[count++] = {destination - 1, value};
    }
    return count;
}

// Reads the stored value and sends it to the formatter for its block. Nothing is converted through
// ConvertToneGeneratorValue here: the tone generator's text function gets the stored value and
// must apply its own rules.
std::string
TundrelParameterMap::GetDisplayText(int index, std::span<const float> values,
                                    const ToneGeneratorText& toneGenerator,
                                    std::span<effect::IParameter* const, kEffectSlotCount> slots) {
    // The test for a negative index has to precede the cast, which would turn it into a huge
    // unsigned number. Comparing with the size of the span as well means a short set of values
    // gives the placeholder instead of a read past its end.
    if (index < 0 || index >= kTundrelParameterCount || static_cast<std::size_t>(index) >= values.size()) {
        return kNoDisplayText;
    }
    const float x = values[index];
    switch (GetRange(index)) {
    case TundrelParameterRange::ToneGenerator:
        // Calling an empty std::function throws std::bad_function_call, so it is tested first. The
        // result without a tone generator is an empty string, not the "----" used elsewhere, and
        // callers may see either.
        return toneGenerator ? toneGenerator(index, x) : std::string();
    case TundrelParameterRange::InstLevel:
        return FormatTenths_(x);
    case TundrelParameterRange::Oversampling:
        return FormatOversampling_(x);
    case TundrelParameterRange::EffectSlot: {
        const auto address = GetEffectSlotAddress(index);
        // GetRange has already confined the index to 662..697, so address.slot is 0..2 and fits
        // the fixed extent of the span. A null slot pointer is passed on and dealt with by the
        // formatter.
        return FormatEffectSlot_(slots[address.slot], address.parameter, x);
    }
    case TundrelParameterRange::Assignment:
        // The remainder names the row within its assignment: index 740 gives 6 % 5 = 1, the
        // destination of the second assignment. Row 0, the source, has no text of its own and gets
        // the placeholder.
        switch ((index - kAssignFirstIndex) % kAssignRowCount) {
        case 1:
            return FormatAssignDestination_(x);
        case 2:
        case 3:
        case 4:
            return FormatTenths_(x);
        default:
            return kNoDisplayText;
        }
    // Knobs and the unused gaps arrive here. OutOfRange cannot, because such an index has already
    // been turned away above.
    default:
        return kNoDisplayText;
    }
}

// Shows a 0..1 setting on a scale of 0 to 10 with two decimals: 0.8 reads "8.00". It serves both
// the output level and the three curve points of an assignment. snprintf cuts the text to the
// buffer and always ends it, so an extreme stored value gives a shortened number, not an overrun.
std::string TundrelParameterMap::FormatTenths_(float x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 10.0 * x);
    return text;
}

// Decodes the destination with the same position count as CollectKnobTargets, so the name shown is
// that of the parameter the knob will move.
std::string TundrelParameterMap::FormatAssignDestination_(float x) {
    const int destination = CParameter::Quantize(x, kAssignDestinationPositions, 0);
    // Must come before the table access: destination 0 would otherwise index the row at -1.
    if (destination == 0) {
        return kNoAssignText;
    }
    // Room for the longest result: a whole descriptor is 32 bytes, so its name has fewer than 32
    // characters, and the number adds at most a space, two brackets and three digits.
    char text[48];
    // Destination 1 reads "Arp Switch (0)". The index is included because names are not unique:
    // many rows are called "N/A", and the number is what tells them apart.
    std::snprintf(text, sizeof text, "%s (%d)", TundrelParameterTable()[destination - 1].name,
                  destination - 1);
    return text;
}

std::string TundrelParameterMap::FormatOversampling_(float x) {
    // In the order of the first two steps, so that "Off" stands for a rate of 1 and "x2" for a
    // rate of 2, as OversamplingRate returns them.
    static const char* const kTexts[] = {"Off", "x2"};
    TableParameterFormatter formatter(kTexts, kOversamplingPositions);
    formatter.setMaximum(2);
    // Shown at the exact position of the bin the value selects, so the text names the applied rate.
    return formatter.FormatValue(CParameter::RegulateFromInt(OversamplingStep(x), kOversamplingPositions, 0));
}

// Asks the effect for the text, since the meaning of an edit value belongs to the effect and not
// to this map. A missing slot shows the same placeholder as an unused index.
std::string TundrelParameterMap::FormatEffectSlot_(effect::IParameter* slot, int parameter, float x) {
    if (slot == nullptr) {
        return kNoDisplayText;
    }
    const auto* description = slot->getParameterDescription(parameter);
    // The position is computed as in ApplyEffectSlotValue, from the range the slot describes, so
    // the text is for the integer that would be applied and not for the raw fraction.
    return slot->getValueExpression(
        parameter, CParameter::Quantize(x, description->maximum - description->minimum + 1, 0));
}

} // namespace vesk::bramel::plugin::va
