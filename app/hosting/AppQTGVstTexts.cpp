// Parameter descriptions and display texts of the app's sample-based tone generator.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/hosting/AppQTGVst.h"
#include "core/param/CParameter.h"
#include "core/pcm/PCMConstants.h"
#include "core/pcm/storage/BramelPCMStorage.h"
#include "tonegen/qtg/QTGStorageSampleSource.h"

namespace vesk::bramel::plugin::QTG {

namespace {

// Descriptor types with their own step size or text.
constexpr std::uint32_t kTypeSteps = 2;
// TimbreStepUnits and TimbreText_ both switch on these numbers, so a type added here needs a look
// at both. A type with no case of its own gets a step of one unit and a text from its value table,
// or else a number with two decimals.
constexpr std::uint32_t kTypeTenth = 5;
constexpr std::uint32_t kTypeSigned2 = 6;
constexpr std::uint32_t kTypeFine7 = 7;
constexpr std::uint32_t kTypeFine8 = 8;
constexpr std::uint32_t kTypeSigned10 = 10;
constexpr std::uint32_t kTypeSigned11 = 11;
constexpr std::uint32_t kTypeSignedSteps = 12;
constexpr std::uint32_t kTypeSigned20 = 20;
constexpr std::uint32_t kTypePadded = 29;
constexpr std::uint32_t kTypeTruncated = 30;
constexpr std::uint32_t kTypePercent150 = 31;

constexpr int kHoldKeyZoneRow = 3;
constexpr int kPackageRow = 61;
constexpr int kPackageSteps = 256;
constexpr int kFirstAssignDestRow = 2; // then every fifth row up to 72
constexpr int kLastAssignDestRow = 72;
constexpr int kAssignDestStride = 5;
constexpr float kMaxPercent150 = 150.0f;

const char* const kNoAssign = "No Assign";
const char* const kReserved = "reserved";
const char* const kOff = "OFF";

// The result holds at most 63 characters: snprintf cuts a longer text to the buffer and still ends
// it with a zero, so a long effect or parameter name cannot run past the array.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

const char* Sign(float v) {
    return v < 0.0f ? "-" : "+";
}

// The step is handed out as a share of the range, not in the parameter's own units: a step of 1
// over a range of 0 to 4 becomes 0.25. A range with equal ends gets a step of 0, which avoids a
// division by zero.
void Fill(morv::ParameterDescription& out, const char* name, float minimum, float maximum, float defaultValue,
          float stepUnits) {
    // Clearing comes first because the copy below adds no terminator. A shorter name is ended by
    // these zeros; a name that fills the field has no end mark, so readers must bound their read
    // by the field size.
    std::memset(out.name, 0, sizeof out.name);
    if (name != nullptr) {
        std::memcpy(out.name, name, strnlen(name, sizeof out.name));
    }
    out.minimum = minimum;
    out.maximum = maximum;
    out.defaultValue = defaultValue;
    out.step = maximum != minimum ? stepUnits / (maximum - minimum) : 0.0f;
}

float TimbreStepUnits(std::uint32_t type) {
    switch (type) {
    case kTypeTenth:
    case kTypeSigned2:
    case kTypeFine7:
    case kTypeFine8:
    case kTypeSigned10:
    case kTypeSigned20:
    case kTypePercent150:
        return 0.01f;
    case kTypeSigned11:
        return 0.1f;
    default:
        return 1.0f;
    }
}

int Step(const QTGParamDesc& d, float x) {
    return CParameter::QuantizeToInt(x, d.steps, CParameter::Truncate(d.minimum));
}

// Row 7 passes because (7 - 2) % 5 is 0, and row 8 fails with a remainder of 1. The bounds are
// needed as well: row 77 would divide evenly too, but lies past the last assign row.
bool IsAssignDestRow(int row) {
    return row >= kFirstAssignDestRow && row <= kLastAssignDestRow &&
           (row - kFirstAssignDestRow) % kAssignDestStride == 0;
}

} // namespace

// Relies on the slots lying in the order insert, modulation, ambience. Below kModFxFirst the
// answer depends on m_activeTG, so one host index can mean another effect object after a timbre
// switch. The result can be null, and callers test for it.
effect::OrvaneMultiEffect* AppQTGVst::EffectSlotOf_(int hostIndex) const {
    if (hostIndex < VstParam::kModFxFirst) {
        return InsertEffect(static_cast<std::size_t>(m_activeTG));
    }
    return hostIndex < VstParam::kAmbiFxFirst ? m_modEffect.get() : m_ambiEffect.get();
}

int AppQTGVst::Multisounds_(int index) {
    QTGTG* tg = TG(static_cast<std::size_t>(m_activeTG));
    if (tg == nullptr) {
        return 0;
    }
    // Each half of the timbre parameters has its own package row, so the count must come from the
    // half that index lies in. Reading the other half's row would count the multisounds of the
    // wrong package.
    const int set = index < VstParam::kTimbreBFirst ? 0 : VstParam::kTimbreBFirst;
    const int package = CParameter::QuantizeToInt(StoredParameter(set + kPackageRow), kPackageSteps, 0);
    return tg->GetNumMultisounds(package);
}

std::string AppQTGVst::MultisoundName_(int index, int multisound) {
    QTGTG* tg = TG(static_cast<std::size_t>(m_activeTG));
    // Names exist only in a storage-backed source. With no tone generator, or one whose source is
    // of another type, the cast leaves null and the caller gets an empty name.
    auto* source = tg != nullptr ? dynamic_cast<QTGStorageSampleSource*>(&tg->Source()) : nullptr;
    if (source == nullptr) {
        return {};
    }
    const int set = index < VstParam::kTimbreBFirst ? 0 : VstParam::kTimbreBFirst;
    const int package = CParameter::QuantizeToInt(StoredParameter(set + kPackageRow), kPackageSteps, 0);
    const auto& list = source->Storage().MultiSounds(package);
    if (multisound < 0 || static_cast<std::size_t>(multisound) >= list.size()) {
        return {};
    }
    const char* name = list[static_cast<std::size_t>(multisound)].name;
    // The stored name may fill its whole field without a terminator, so its length is bounded by
    // the field size.
    return std::string(name, strnlen(name, sizeof list[0].name));
}

// ---- descriptions ------------------------------------------------------------------------------------

void AppQTGVst::DescribeTimbre_(int index, morv::ParameterDescription& out) {
    // Both halves share one descriptor table, so the index is folded back to a row of the first
    // half.
    const int row = index % QTGParamCount::kTimbre;
    const QTGParamDesc& d = QTGParameterDescriptor::sm_amProgParamDesc[row];
    float maximum = d.maximum;
    // The table's maximum does not hold for a wave select, whose range depends on the chosen
    // package. With 10 multisounds the highest number is 9; without a tone generator the count is
    // 0 and the maximum becomes -1.
    if (QTGParameterDescriptor::IsWaveSelect(row)) {
        maximum = static_cast<float>(Multisounds_(index) - 1);
    }
    Fill(out, d.name, d.minimum, maximum, d.defaultValue, TimbreStepUnits(d.kind));
}

void AppQTGVst::DescribeEffect_(int index, morv::ParameterDescription& out) {
    effect::OrvaneMultiEffect* slot = EffectSlotOf_(index);
    const auto* d = slot != nullptr ? slot->getParameterIF()->getParameterDescription(
                                          (index - VstParam::kInsertFirst) % VstParam::kSlotParams)
                                    : nullptr;
    // An empty slot, or a parameter the effect does not have, is described with no name and a
    // range of zero, for which Fill also sets the step to 0.
    if (d == nullptr) {
        Fill(out, "", 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    Fill(out, d->name, static_cast<float>(d->minimum), static_cast<float>(d->maximum),
         static_cast<float>(d->defaultValue), 1.0f);
}

void AppQTGVst::DescribeMisc_(int row, morv::ParameterDescription& out) const {
    const QTGParamDesc& d = QTGParameterDescriptor::sm_amProgMiscParamDesc[row];
    Fill(out, d.name, d.minimum, d.maximum, d.defaultValue, d.kind == kTypeTenth ? 0.01f : 1.0f);
}

// Returns true for every index. One outside the three ranges is described by the reserved row, so
// a caller walking the indices finds an entry at each.
bool AppQTGVst::GetParameterDescription(int index, morv::ParameterDescription& out) {
    if (index >= 0 && index < VstParam::kTimbreEnd) {
        DescribeTimbre_(index, out);
    } else if (index >= VstParam::kInsertFirst && index < VstParam::kMiscFirst) {
        DescribeEffect_(index, out);
    } else if (index >= VstParam::kMiscFirst && index < VstParam::kCount) {
        DescribeMisc_(index - VstParam::kMiscFirst, out);
    } else {
        DescribeMisc_(AppVst::kReservedRow, out);
    }
    return true;
}

// ---- display texts -----------------------------------------------------------------------------------

std::string AppQTGVst::TimbreText_(int index, float x) {
    const int row = index % QTGParamCount::kTimbre;
    const QTGParamDesc& d = QTGParameterDescriptor::sm_amProgParamDesc[row];
    const float value = CParameter::Convert(x, d.minimum, d.maximum);
    if (QTGParameterDescriptor::IsWaveSelect(row)) {
        // One step more than there are multisounds, counted from -1, makes room for the off
        // position: with 3 multisounds the steps are -1, 0, 1 and 2, and -1 shows as "OFF".
        const int multisound = CParameter::QuantizeToInt(x, Multisounds_(index) + 1, -1);
        if (multisound < 0) {
            return kOff;
        }
        return Format("%d", multisound) + " " + MultisoundName_(index, multisound);
    }
    if (row == kPackageRow) {
        const int package = Step(d, x);
        // Tested before the switch on the type, since the parameter has more steps than there are
        // packages and the later ones have nothing to name.
        if (package >= static_cast<int>(PCM::kPackageCount)) {
            return kReserved;
        }
    }
    switch (d.kind) {
    case kTypeSteps: {
        const int step = Step(d, x);
        if (row == kHoldKeyZoneRow || row == kPackageRow) {
            const char* text = QTGParameterDescriptor::ValueText(kParamTableTimbre, row, step);
            return text != nullptr ? text : std::string();
        }
        return Format("%d", step);
    }
    case kTypeSigned2:
    case kTypeSigned10:
        return Format("%s%4.2f", Sign(value), std::fabs(value));
    case kTypeSigned11:
        return Format("%s%5.1f", Sign(value), std::fabs(value));
    case kTypeSignedSteps: {
        const int step = Step(d, x);
        // The sign stands before the padding, so the digits line up: -5 reads "- 5" and 12 reads
        // "+12".
        return Format("%s%2d", step < 0 ? "-" : "+", std::abs(step));
    }
    case kTypeSigned20:
        return Format("%s%5.2f", Sign(value), std::fabs(value));
    case kTypePadded:
        return Format("%3d", Step(d, x));
    case kTypeTruncated:
        return Format("%2d", CParameter::Truncate(value));
    case kTypePercent150:
        // The text uses a scale of 0 to 150 of its own and leaves the descriptor's range aside.
        return Format("%0.1f", CParameter::Convert(x, 0.0f, kMaxPercent150));
    default:
        break;
    }
    if (d.values != nullptr) {
        const char* text = QTGParameterDescriptor::ValueText(
            kParamTableTimbre, row,
            QTGParameterDescriptor::ConvertFloatToIntValue(kParamTableTimbre, row, x));
        return text != nullptr ? text : std::string();
    }
    return Format("%0.2f", value);
}

// Takes a host parameter index, which must not be negative: the remainder would then index before
// the table. MiscText_ keeps negative destinations out by showing them as unassigned.
std::string AppQTGVst::AssignedName_(int destination) {
    if (destination < VstParam::kTimbreEnd) {
        return QTGParameterDescriptor::sm_amProgParamDesc[destination % QTGParamCount::kTimbre].name;
    }
    if (destination < VstParam::kMiscFirst) {
        effect::OrvaneMultiEffect* slot = EffectSlotOf_(destination);
        const auto* d = slot != nullptr ? slot->getParameterIF()->getParameterDescription(
                                              (destination - VstParam::kInsertFirst) % VstParam::kSlotParams)
                                        : nullptr;
        // A null name has to become "" here, because a std::string cannot be built from a null
        // pointer.
        return d != nullptr && d->name != nullptr ? d->name : "";
    }
    return QTGParameterDescriptor::sm_amProgMiscParamDesc[0].name;
}

std::string AppQTGVst::MiscText_(int row, float x) {
    const QTGParamDesc& d = QTGParameterDescriptor::sm_amProgMiscParamDesc[row];
    if (IsAssignDestRow(row)) {
        const int destination = Step(d, x);
        if (destination < 0) {
            return kNoAssign;
        }
        // Destinations are stored from zero and shown from one, so destination 0 reads "(1)". The
        // text dump of the program layer numbers parameters the same way, so the two can be
        // compared.
        return Format("%s (%d)", AssignedName_(destination).c_str(), destination + 1);
    }
    if (d.kind == kTypeSteps) {
        return Format("%d", Step(d, x));
    }
    return Format("%0.2f", CParameter::Convert(x, d.minimum, d.maximum));
}

std::string AppQTGVst::GetParameterDisplay(int index) {
    if (index < 0 || index >= VstParam::kCount) {
        return {};
    }
    const float x = StoredParameter(index);
    if (index < VstParam::kTimbreEnd) {
        return TimbreText_(index, x);
    }
    if (index < VstParam::kMiscFirst) {
        effect::OrvaneMultiEffect* slot = EffectSlotOf_(index);
        if (slot == nullptr) {
            return {};
        }
        effect::IParameter* p = slot->getParameterIF();
        const int i = (index - VstParam::kInsertFirst) % VstParam::kSlotParams;
        const auto* d = p->getParameterDescription(i);
        if (d == nullptr) {
            return {};
        }
        // The step count includes both ends of the range: 0 to 127 gives 128 steps, counted from
        // the effect's own minimum.
        return p->getValueExpression(i,
                                     CParameter::QuantizeToInt(x, d->maximum - d->minimum + 1, d->minimum));
    }
    return MiscText_(index - VstParam::kMiscFirst, x);
}

} // namespace vesk::bramel::plugin::QTG
