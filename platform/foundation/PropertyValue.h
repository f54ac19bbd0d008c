// One value of a property list: a boolean, a signed integer, a real number, a string, raw data, an array
// or a dictionary of further values. User defaults and property-list files hold these. An unsigned
// integer above the signed range (a 64-bit persistent ID) is kept as its own kind, so it is written back
// unchanged; every smaller integer is a signed one. A UID (the object reference of a keyed archive) is a
// kind of its own too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::platform::foundation {

// A keyed archive's reference to an entry of its object table.
struct PropertyUid {
    std::uint64_t value = 0;
    bool operator==(const PropertyUid&) const = default;
};

class PropertyValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;
    enum class Type { Bool, Integer, Real, String, Data, Array, Dictionary, Unsigned, Uid };

    PropertyValue() : value_(Dictionary{}) {}
    PropertyValue(bool v) : value_(v) {}
    PropertyValue(int v) : value_(static_cast<std::int64_t>(v)) {}
    PropertyValue(std::int64_t v) : value_(v) {}
    PropertyValue(std::uint64_t v);
    PropertyValue(double v) : value_(v) {}
    PropertyValue(const char* v) : value_(std::string(v)) {}
    PropertyValue(std::string v) : value_(std::move(v)) {}
    PropertyValue(Data v) : value_(std::move(v)) {}
    PropertyValue(Array v) : value_(std::move(v)) {}
    PropertyValue(Dictionary v) : value_(std::move(v)) {}
    PropertyValue(PropertyUid v) : value_(v) {}

    Type type() const { return static_cast<Type>(value_.index()); }

    template <typename T> const T* getIf() const { return std::get_if<T>(&value_); }
    template <typename T> T* getIf() { return std::get_if<T>(&value_); }

    // Conversions in the manner of user defaults: numbers and booleans convert into each other, strings
    // that hold a number convert to it; anything else gives nothing. An unsigned value above the signed
    // range has no integer conversion.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInteger() const;
    std::optional<double> toReal() const;

    bool operator==(const PropertyValue& other) const { return value_ == other.value_; }
    bool operator!=(const PropertyValue& other) const { return !(*this == other); }

private:
    std::variant<bool, std::int64_t, double, std::string, Data, Array, Dictionary, std::uint64_t, PropertyUid>
        value_;
};

} // namespace orvane::platform::foundation
