/*
 * Turns the numbered parameters of one slot into requests on the slot and into text for display.
 * Writes are clamped here and go to the owner as a type request, a switch request or an edit
 * value; reads come from the owner's atomic values, as this object keeps no copy. Edit names and
 * value texts follow the type stored at the moment of the call. The holder supplies default values
 * and the lookup from name to index.
 */
#include "effects/framework/MultiEffectorParam.h"

#include "effects/framework/OrvaneEffectTypeTable.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vesk::bramel::effect {

namespace {

bool IsSlotParameter(int index) {
    return index >= 0 && index < kSlotParameterCount;
}

} // namespace

// The owner is held by reference, so it must be alive for every later call. The holder is used
// without a null check and must be present.
MultiEffectorParam::MultiEffectorParam(OrvaneMultiEffect& owner,
                                       std::unique_ptr<Q52190DrumGenericParameter> holder)
    : owner_(owner), descriptionHolder_(std::move(holder)) {}

int MultiEffectorParam::MaximumOf(int index) {
    switch (index) {
    case kTypeParameter:
        return kMaxEffectType;
    case kSwitchParameter:
        return 1;
    default:
        return kMaxEditValue;
    }
}

int MultiEffectorParam::getNumParameter() {
    return kSlotParameterCount;
}

void MultiEffectorParam::setParameter(int index, int& value) {
    if (!IsSlotParameter(index)) {
        return;
    }
    // The clamped result goes back through the reference: a caller passing 200 for an edit sees
    // 127 afterwards. An index outside the slot leaves the value untouched.
    value = std::clamp(value, 0, MaximumOf(index));
    if (index == kTypeParameter) {
        owner_.RequestType_(value);
    } else if (index == kSwitchParameter) {
        owner_.RequestSwitch_(value);
    } else {
        owner_.SetEditValue_(index, value);
    }
}

int MultiEffectorParam::getParameter(int index) {
    if (!IsSlotParameter(index)) {
        return 0;
    }
    return owner_.parameterValues_[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
}

std::string MultiEffectorParam::getValueExpression(int index, int value) {
    if (index == kTypeParameter) {
        const char* name = OrvaneEffectTypeTable::DisplayName(value);
        if (name == nullptr) {
            return {};
        }
        std::string text = name;
        // Type 0 is the bypass itself, so the suffix is kept for other types that this slot
        // reports as bypass units.
        if (value != 0 && owner_.IsBypassUnit(value)) {
            text += " (unavailable)";
        }
        return text;
    }
    if (index == kSwitchParameter) {
        const char* text = OrvaneEffectTypeTable::SwitchText(value);
        return text != nullptr ? text : std::string();
    }
    if (!IsSlotParameter(index)) {
        return {};
    }
    return OrvaneEffectTypeTable::EditValueText(index, getParameter(kTypeParameter), value);
}

bool MultiEffectorParam::describeParameter(int index, ParameterDescription& out, char* name,
                                           std::size_t nameSize) {
    if (!IsSlotParameter(index)) {
        out = sm_unknownDescription;
        CopyName(sm_unknownDescription.name, out, name, nameSize);
        return false;
    }
    out.minimum = 0;
    out.maximum = MaximumOf(index);
    out.defaultValue = descriptionHolder_->getParameterDescription(index)->defaultValue;
    if (index == kTypeParameter) {
        CopyName("Effect Type", out, name, nameSize);
    } else if (index == kSwitchParameter) {
        CopyName("Effect Switch", out, name, nameSize);
    } else {
        // Names follow the type in force now: index 2 is "Low Gain" under type 1 but "Cutoff"
        // under type 8.
        const int type = getParameter(kTypeParameter);
        const int edit = index - kFirstEditParameter;
        // Only a null entry falls through to the numbered name; an empty string counts as a name
        // and is copied as it is. Index 6 without a name is edit 4 and becomes "Edit5".
        if (const char* own = OrvaneEffectTypeTable::EditNameEntry(type, edit)) {
            CopyName(own, out, name, nameSize);
        } else {
            char numbered[16];
            std::snprintf(numbered, sizeof numbered, "Edit%d", edit + 1);
            CopyName(numbered, out, name, nameSize);
        }
    }
    return true;
}

const IParameter::ParameterDescription* MultiEffectorParam::getParameterDescription(int index) {
    if (!IsSlotParameter(index)) {
        return &sm_unknownDescription;
    }
    // Each index has its own record and buffer, so results for different indexes can be held
    // together; another call for the same index overwrites the earlier result.
    ParameterDescription& record = descriptions_[index];
    describeParameter(index, record, nameBuffers_[index], kNameBufferSize);
    return &record;
}

int MultiEffectorParam::getIdFromName(const std::string& name) {
    return descriptionHolder_->getIdFromName(name);
}

} // namespace vesk::bramel::effect
