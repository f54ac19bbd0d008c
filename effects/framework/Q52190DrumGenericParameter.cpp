/*
 * Keeps integer parameters addressed by position, with descriptions and values appended together
 * so that one index serves both. Reads and writes by index first go through the same range check:
 * an unknown index drops the write, reads as 0 or yields the shared unknown description.
 */
#include "effects/framework/Q52190DrumGenericParameter.h"

#include <cstring>

namespace vesk::bramel::effect {

void Q52190DrumGenericParameter::addParameterDescriptions(const ParameterDescription* records, int count) {
    for (int i = 0; i < count; ++i) {
        ParameterDescription copy = records[i];
        const char* source = copy.name != nullptr ? copy.name : "";
        const std::size_t length = std::strlen(source);
        // The text gets its own heap block, so the pointer put into the description survives
        // growth of either vector and the caller releasing its records.
        auto name = std::make_unique<char[]>(length + 1);
        std::memcpy(name.get(), source, length + 1);
        copy.name = name.get();
        nameCopies_.push_back(std::move(name));
        descriptions_.push_back(copy);
        values_.push_back(copy.defaultValue);
    }
}

int Q52190DrumGenericParameter::getNumParameter() {
    return static_cast<int>(descriptions_.size());
}

void Q52190DrumGenericParameter::setParameter(int index, int& value) {
    if (IsKnown_(index)) {
        values_[static_cast<std::size_t>(index)] = value;
    }
}

int Q52190DrumGenericParameter::getParameter(int index) {
    return IsKnown_(index) ? values_[static_cast<std::size_t>(index)] : 0;
}

std::string Q52190DrumGenericParameter::getValueExpression(int, int value) {
    return std::to_string(value);
}

const IParameter::ParameterDescription* Q52190DrumGenericParameter::getParameterDescription(int index) {
    // The pointer leads into the vector, so a later append may invalidate it.
    return IsKnown_(index) ? &descriptions_[static_cast<std::size_t>(index)] : &sm_unknownDescription;
}

int Q52190DrumGenericParameter::getIdFromName(const std::string& name) {
    for (std::size_t i = names_.size(); i-- > 0;) {
        if (names_[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace vesk::bramel::effect
