/*
 * Default way to describe a parameter without writing shared memory: the record behind
 * getParameterDescription is copied to the caller and its name is moved into the caller's buffer.
 */
#include "effects/framework/IParameter.h"

#include <cstring>

namespace vesk::bramel::effect {

const IParameter::ParameterDescription IParameter::sm_unknownDescription = {"----", 0, 0, 0};

void IParameter::CopyName(const char* text, ParameterDescription& out, char* name, std::size_t nameSize) {
    if (name == nullptr || nameSize == 0) {
        out.name = "";
        return;
    }
    // One byte stays free for the terminator, so a 32-byte buffer takes at most 31 characters.
    const std::size_t length = text != nullptr ? strnlen(text, nameSize - 1) : 0;
    std::memcpy(name, text, length);
    name[length] = '\0';
    out.name = name;
}

bool IParameter::describeParameter(int index, ParameterDescription& out, char* name, std::size_t nameSize) {
    const ParameterDescription* description = getParameterDescription(index);
    const bool known = description != nullptr && description != &sm_unknownDescription;
    if (description == nullptr) {
        description = &sm_unknownDescription;
    }
    out = *description;
    // Must follow the record copy, which leaves out.name pointing at the source's own text.
    CopyName(description->name, out, name, nameSize);
    return known;
}

} // namespace vesk::bramel::effect
