#include "app/midi/ci/MIDI_CI_PropertyExchangeUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace MIDI_CI_PropertyExchangeUtil {

namespace {

constexpr std::size_t kMaxSubscribeIdLength = 8;

// Position just after the first occurrence of "key", or npos.
std::size_t AfterQuotedKey(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\"";
    const std::size_t at = json.find(quoted);
    return at == std::string::npos ? std::string::npos : at + quoted.size();
}

// The raw value after the key's colon, up to the first comma or else the first closing brace.
bool RawValue(const std::string& json, const std::string& key, std::string& value) {
    const std::size_t after = AfterQuotedKey(json, key);
    if (after == std::string::npos) {
        return false;
    }
    const std::size_t colon = json.find(':', after);
    if (colon == std::string::npos) {
        return false;
    }
    std::size_t end = json.find(',', colon + 1);
    if (end == std::string::npos) {
        end = json.find('}', colon + 1);
    }
    if (end == std::string::npos) {
        return false;
    }
    value = json.substr(colon + 1, end - colon - 1);
    return true;
}

} // namespace

std::string GetJsonStringValue(const std::string& json, const std::string& key, const std::string& fallback,
                               char open, char close) {
    const std::size_t after = AfterQuotedKey(json, key);
    if (after == std::string::npos) {
        return fallback;
    }
    const std::size_t first = json.find(open, after);
    if (first == std::string::npos) {
        return fallback;
    }
    const std::size_t last = json.find(close, first + 1);
    if (last == std::string::npos) {
        return fallback;
    }
    return json.substr(first + 1, last - first - 1);
}

std::int32_t GetJsonIntValue(const std::string& json, const std::string& key, std::int32_t fallback) {
    std::string value;
    if (!RawValue(json, key, value) || value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-')) {
        return fallback;
    }
    // Decimal from the start; trailing characters are ignored. No exception can leave here.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || parsed < std::numeric_limits<std::int32_t>::min() ||
        parsed > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(parsed);
}

bool GetJsonBoolValue(const std::string& json, const std::string& key, bool fallback) {
    std::string value;
    if (!RawValue(json, key, value)) {
        return fallback;
    }
    if (value.find("true") != std::string::npos) {
        return true;
    }
    if (value.find("false") != std::string::npos) {
        return false;
    }
    return fallback;
}

HeaderProperties ParseHeaderProperties(const std::string& header) {
    HeaderProperties properties;
    if (header.empty() || header.front() != '{' || header.back() != '}') {
        return properties;
    }
    properties.resource = GetJsonStringValue(header, "resource", "");
    if (properties.resource.empty()) {
        return properties;
    }
    properties.resId = GetJsonStringValue(header, "resId", "");
    properties.setPartial = GetJsonBoolValue(header, "setPartial", false);
    properties.mutualEncoding = GetJsonStringValue(header, "mutualEncoding", "ASCII");
    properties.offset = GetJsonIntValue(header, "offset", -1);
    properties.limit = GetJsonIntValue(header, "limit", -1);
    return properties;
}

std::string GetHeaderStatusData(int status, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text = "{\"status\":" + std::to_string(status);
    for (const auto& [key, value] : pairs) {
        text += ",\"" + key + "\":" + value;
    }
    return text + "}";
}

std::string GetStartSubscriptionHeaderStatusData(const std::string& subscribeId, int status) {
    if (subscribeId.size() > kMaxSubscribeIdLength) {
        std::abort(); // the ids are fixed by the product: a longer one is a programming error
    }
    return GetHeaderStatusData(status, {{"subscribeId", "\"" + subscribeId + "\""}});
}

} // namespace MIDI_CI_PropertyExchangeUtil
