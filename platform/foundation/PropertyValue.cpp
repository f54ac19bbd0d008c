/*
 * Converts a stored property value to a boolean, integer or real, and picks the kind that holds an
 * unsigned number. The conversions test the kinds one by one and give nothing when none fits.
 * Strings go through one number parser, and reals through one range check before they become
 * integers.
 */
#include "platform/foundation/PropertyValue.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace orvane::platform::foundation {

namespace {

// A number at the start is enough: "12 px" gives 12. Text without one, or a number outside the
// range of double, gives nothing.
std::optional<double> parseReal(const std::string& s) {
    if (s.empty()) {
        return std::nullopt;
    }
    // strtod doesn't reset errno on success, so an old ERANGE would look like a failure of this
    // call.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || errno == ERANGE) {
        return std::nullopt;
    }
    return v;
}

std::optional<std::int64_t> realToInteger(double v) {
    // Both bounds are exact as doubles. 2^63 itself is refused, being one above the largest int64,
    // and a cast outside the range is undefined. Inside it the fraction is dropped: -2.7 gives -2.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
}

} // namespace

PropertyValue::PropertyValue(std::uint64_t v) {
    // Numbers that fit take the signed kind, so 5 compares equal whether it came in signed or
    // unsigned.
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        value_ = static_cast<std::int64_t>(v);
    } else {
        value_ = v;
    }
}

std::optional<bool> PropertyValue::toBool() const {
    if (const bool* b = getIf<bool>()) {
        return *b;
    }
    // The constructor puts only numbers above the signed maximum in this kind, so zero doesn't
    // occur here.
    if (getIf<std::uint64_t>() != nullptr) {
        return true;
    }
    if (const std::int64_t* i = getIf<std::int64_t>()) {
        return *i != 0;
    }
    if (const double* d = getIf<double>()) {
        return *d != 0.0;
    }
    if (const std::string* s = getIf<std::string>()) {
        const char* c = s->c_str();
        if (strcasecmp(c, "yes") == 0 || strcasecmp(c, "true") == 0) {
            return true;
        }
        if (strcasecmp(c, "no") == 0 || strcasecmp(c, "false") == 0) {
            return false;
        }
        if (auto r = parseReal(*s)) {
            return *r != 0.0;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::toInteger() const {
    if (const bool* b = getIf<bool>()) {
        return *b ? 1 : 0;
    }
    if (const std::int64_t* i = getIf<std::int64_t>()) {
        return *i;
    }
    if (const double* d = getIf<double>()) {
        return realToInteger(*d);
    }
    if (const std::string* s = getIf<std::string>()) {
        if (auto r = parseReal(*s)) {
            return realToInteger(*r);
        }
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::toReal() const {
    if (const bool* b = getIf<bool>()) {
        return *b ? 1.0 : 0.0;
    }
    if (const std::int64_t* i = getIf<std::int64_t>()) {
        return static_cast<double>(*i);
    }
    if (const double* d = getIf<double>()) {
        return *d;
    }
    if (const std::uint64_t* u = getIf<std::uint64_t>()) {
        return static_cast<double>(*u);
    }
    if (const std::string* s = getIf<std::string>()) {
        return parseReal(*s);
    }
    return std::nullopt;
}

} // namespace orvane::platform::foundation
