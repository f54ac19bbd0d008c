/*
 * Reads typed values out of JSON and keeps notification registrations grouped by owner. A body is
 * parsed to an object first; the field readers then look up one key and check its stored type
 * before converting, so a caller sees an absent field and a mistyped one alike. The registry
 * stores the tokens that registering returns, because unregistering needs them.
 */
#include "app/sharing/service/VQSoundCloudSupport.h"

#include "platform/services/JsonText.h"

#include <cmath>

namespace vesk::bramel::service {

namespace {
constexpr double kLargestWholeNumber = 9.007199254740992e15; // 2^53
}

std::optional<picojson::object> parseObject(const std::string& body) {
    picojson::value root;
    const std::string error = orvane::platform::services::parseJsonText(root, body);
    if (!error.empty() || !root.is<picojson::object>()) {
        return std::nullopt;
    }
    return root.get<picojson::object>();
}

// The pointer leads into the caller's object, so it is valid only while that object lives
// unchanged.
const picojson::object* objectAt(const picojson::object& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->second.is<picojson::object>() ? &it->second.get<picojson::object>()
                                                                   : nullptr;
}

std::optional<std::string> textAt(const picojson::object& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->second.is<std::string>()
               ? std::optional<std::string>(it->second.get<std::string>())
               : std::nullopt;
}

std::optional<std::int64_t> wholeNumberAt(const picojson::object& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->second.is<double>()) {
        return std::nullopt;
    }
    const double value = it->second.get<double>();
    // The range is tested before the cast, which is undefined for a double the integer cannot
    // hold: 42.0 gives 42, while 42.5 and 1e300 give nothing.
    if (!std::isfinite(value) || std::fabs(value) > kLargestWholeNumber || std::floor(value) != value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

ObserverRegistry::~ObserverRegistry() {
    // remove() erases the entry it is given, so the loop takes the first owner afresh each time
    // instead of advancing an iterator that has become invalid.
    while (!tokens_.empty()) {
        remove(tokens_.begin()->first);
    }
}

void ObserverRegistry::add(const void* owner, const char* name, const Method& method, const void* sender) {
    if (method) {
        tokens_[owner].push_back(
            orvane::platform::foundation::NotificationCenter::defaultCenter().addObserver(name, method,
                                                                                          sender));
    }
}

void ObserverRegistry::remove(const void* owner) {
    auto it = tokens_.find(owner);
    if (it == tokens_.end()) {
        return;
    }
    for (auto token : it->second) {
        orvane::platform::foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
    tokens_.erase(it);
}

} // namespace vesk::bramel::service
