/*
 * Keeps named values in a map and converts them from and to the string members of a JSON object.
 * Loading takes a fixed set of keys and stores ints, while saving writes whichever integers the
 * map holds, including those put there through setControllerValue.
 */
#include "app/hosting/PXController.h"

#include <optional>
#include <sstream>

namespace vesk::morv {

namespace {

int readInt(const std::string& text) {
    std::istringstream stream(text);
    int value = 0;
    stream >> value; // a failed read leaves 0, an overflow the nearest limit
    return value;
}

template <class T> std::optional<std::int32_t> heldAs(const any& value) {
    if (const T* held = value.get<T>()) {
        return static_cast<std::int32_t>(*held);
    }
    return std::nullopt;
}

// Probes one integer type after another, because callers may store different ones. A value that
// none of the four matches gives nothing, and saveControllerValues then leaves its key out.
std::optional<std::int32_t> heldInteger(const any& value) {
    if (auto v = heldAs<int>(value))
        return v;
    if (auto v = heldAs<long>(value))
        return v;
    if (auto v = heldAs<long long>(value))
        return v;
    if (auto v = heldAs<unsigned>(value))
        return v;
    return std::nullopt;
}

} // namespace

void PXMockController::loadControllerValues(const std::string&, const picojson::value& value) {
    const picojson::object& object = value.get<picojson::object>(); // throws unless an object
    for (const char* key : kKeys) {
        const auto member = object.find(key);
        // Strings are what saveControllerValues writes. An unquoted 3 is skipped and an earlier
        // value stays, while "12abc" is stored as 12.
        if (member != object.end() && member->second.is<std::string>()) {
            setControllerValue(key, any(readInt(member->second.get<std::string>())));
        }
    }
}

void PXMockController::saveControllerValues(const std::string&, picojson::object& object) {
    for (const auto& [key, value] : values_) {
        if (const auto number = heldInteger(value)) {
            object[key] = picojson::value(std::to_string(*number));
        }
    }
}

void PXMockController::setControllerValue(const std::string& key, const any& value) {
    values_[key] = value;
}

any PXMockController::getControllerValue(const std::string& key) const {
    const auto found = values_.find(key);
    // The default is not stored, so asking for a missing key does not make hasControllerValue
    // true.
    return found != values_.end() ? found->second : any(0L);
}

bool PXMockController::hasControllerValue(const std::string& key) const {
    return values_.count(key) != 0;
}

} // namespace vesk::morv
