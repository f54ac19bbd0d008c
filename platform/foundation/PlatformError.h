// A failure reported by the platform layer: an error domain (the error category's name), a numeric code
// and a readable message.
#pragma once

#include <string>
#include <system_error>

namespace orvane::platform::foundation {

struct PlatformError {
    std::string domain;
    long code = 0;
    std::string message;

    static PlatformError fromErrorCode(const std::error_code& ec) {
        return PlatformError{ec.category().name(), static_cast<long>(ec.value()), ec.message()};
    }
};

} // namespace orvane::platform::foundation
