// Helpers the sharing service's classes share: readers of JSON answers that give nothing for a missing
// or wrong-typed value, and the notification registrations of several owners.
#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <picojson.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::bramel::service {

// The body as a JSON object; nothing when it is not one.
std::optional<picojson::object> parseObject(const std::string& body);
const picojson::object* objectAt(const picojson::object& object, const char* key);
std::optional<std::string> textAt(const picojson::object& object, const char* key);
// A whole number within 53 bits; nothing for null, texts, fractions and larger values.
std::optional<std::int64_t> wholeNumberAt(const picojson::object& object, const char* key);

// Registrations per owner, all removed at once by owner or when the registry goes away.
class ObserverRegistry {
public:
    using Method = std::function<void(const orvane::platform::foundation::Notification&)>;
    ~ObserverRegistry();
    // Registers `method` (when set) for `name` from `sender`.
    void add(const void* owner, const char* name, const Method& method, const void* sender);
    void remove(const void* owner);

private:
    std::map<const void*, std::vector<orvane::platform::foundation::NotificationCenter::Token>> tokens_;
};

} // namespace vesk::bramel::service
