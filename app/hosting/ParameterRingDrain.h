// The first step of every wrapper's render: apply the parameter changes queued in the block's ring, in
// order, before the block is rendered (the entries' sample offsets are not used).
#pragma once

#include "core/plugin/ProcessDataStructure.h"

namespace vesk::morv {

// Calls set(index, value) for every queued change; true when at least one was taken.
template <class Set> bool drainParameterRing(ProcessDataStructure& data, Set&& set) {
    if (data.parameterRing == nullptr) {
        return false;
    }
    bool applied = false;
    ParameterChangeEntry entry;
    while (data.parameterRing->pop(entry)) {
        set(entry.index, entry.value);
        applied = true;
    }
    return applied;
}

} // namespace vesk::morv
