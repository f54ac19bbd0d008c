// Parses JSON text from outside (a service's answer, a stored account or page): picojson throws for a
// number it cannot hold as a double (1e999), which is an unreadable text here like any other error.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <picojson.h>

namespace orvane::platform::services {

// Parses the whole text into `out`; the error text, empty on success.
inline std::string parseJsonText(picojson::value& out, std::string_view text) {
    std::string error;
    try {
        picojson::parse(out, text.begin(), text.end(), &error);
    } catch (const std::exception& e) {
        out = picojson::value();
        error = std::string("unreadable number: ") + e.what();
    }
    return error;
}

} // namespace orvane::platform::services
