#include "app/developer/macro/DeveloperProgramName.h"

#include "core/program/ProgramDescriptor.h"

#include <optional>
#include <stdexcept>

namespace vesk::morv {

namespace {

// The decoded form of an encoded stored name; none for plain text (which decodes to the defaults).
std::optional<vesk::uilayer::ProgramDescriptor> decoded(const std::string& stored) {
    vesk::uilayer::ProgramDescriptor d = vesk::uilayer::ProgramDescriptor::DecodeName(stored);
    if (d == vesk::uilayer::ProgramDescriptor{})
        return std::nullopt;
    return d;
}

} // namespace

std::string displayedProgramName(const std::string& stored) {
    const auto d = decoded(stored);
    return d ? d->ProgramName : stored;
}

std::string renamedStoredProgramName(const std::string& stored, const std::string& name) {
    auto d = decoded(stored);
    if (!d)
        return name;
    if (d->ProgramName == name)
        return stored;
    d->ProgramName = name;
    try {
        return vesk::uilayer::EncodeName(*d);
    } catch (const std::length_error&) {
        return name;
    }
}

} // namespace vesk::morv
