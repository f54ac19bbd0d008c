/*
 * Reads fields out of JSON header text and writes the JSON status headers that go back. Reading
 * first turns the whole text into one object, then looks up a key with a check of its type;
 * unreadable text, a missing key and a wrong type all end in the caller's fallback instead of an
 * error. The writing side joins strings directly, without the JSON library. Nothing is kept
 * between calls, so each single-value getter parses the text anew.
 */
#include "app/midi/ci/MIDI_CI_PropertyExchangeUtil.h"

#include <picojson.h>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>

namespace MIDI_CI_PropertyExchangeUtil {

namespace {

// Counted in bytes; an id of exactly 8 is accepted.
constexpr std::size_t kMaxSubscribeIdLength = 8;

bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text as one JSON object, with nothing but blanks after it; none for anything else. picojson limits
// the nesting depth; a number it cannot hold (1e999) throws, which is an unreadable text here.
std::optional<picojson::object> ParseObject(const std::string& json) {
    picojson::value value;
    std::string error;
    std::string::const_iterator end;
    try {
        // The iterator form of parse stops after the first value and returns that position, which
        // lets the loop below reject text such as {"a":1} x.
        end = picojson::parse(value, json.begin(), json.end(), &error);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!error.empty() || !value.is<picojson::object>()) {
        return std::nullopt;
    }
    for (auto it = end; it != json.end(); ++it) {
        if (!IsJsonBlank(*it)) {
            return std::nullopt;
        }
    }
    return std::move(value.get<picojson::object>());
}

// The pointer refers into `object`, so it is valid only while that object lives and keeps the
// entry. Null means the key is absent.
const picojson::value* Field(const picojson::object& object, const std::string& key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

std::string StringField(const picojson::object& object, const std::string& key, const std::string& fallback) {
    const picojson::value* value = Field(object, key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : fallback;
}

std::int32_t IntField(const picojson::object& object, const std::string& key, std::int32_t fallback) {
    const picojson::value* value = Field(object, key);
    if (value == nullptr || !value->is<double>()) {
        return fallback;
    }
    const double number = value->get<double>();
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined. 5.0 gives 5, while 5.5 and 3000000000 give the fallback.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        number > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return fallback;
    }
    return static_cast<std::int32_t>(number);
}

// Accepts only JSON true and false; 1 or "true" gives the fallback.
bool BoolField(const picojson::object& object, const std::string& key, bool fallback) {
    const picojson::value* value = Field(object, key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : fallback;
}

} // namespace

std::string GetJsonStringValue(const std::string& json, const std::string& key, const std::string& fallback) {
    const std::optional<picojson::object> object = ParseObject(json);
    return object.has_value() ? StringField(*object, key, fallback) : fallback;
}

std::int32_t GetJsonIntValue(const std::string& json, const std::string& key, std::int32_t fallback) {
    const std::optional<picojson::object> object = ParseObject(json);
    return object.has_value() ? IntField(*object, key, fallback) : fallback;
}

bool GetJsonBoolValue(const std::string& json, const std::string& key, bool fallback) {
    const std::optional<picojson::object> object = ParseObject(json);
    return object.has_value() ? BoolField(*object, key, fallback) : fallback;
}

HeaderProperties ParseHeaderProperties(const std::string& header) {
    HeaderProperties properties;
    const std::optional<picojson::object> object = ParseObject(header);
    if (!object.has_value()) {
        return properties;
    }
    properties.resource = StringField(*object, "resource", "");
    // Without a resource the other fields are not read and keep the struct's defaults, the same
    // result as for unreadable text.
    if (properties.resource.empty()) {
        return properties;
    }
    properties.resId = StringField(*object, "resId", "");
    properties.setPartial = BoolField(*object, "setPartial", false);
    properties.mutualEncoding = StringField(*object, "mutualEncoding", "ASCII");
    // A result of -1 covers an absent, fractional or out-of-range number, and also a literal -1 in
    // the header.
    properties.offset = IntField(*object, "offset", -1);
    properties.limit = IntField(*object, "limit", -1);
    return properties;
}

std::string GetHeaderStatusData(int status, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text = "{\"status\":" + std::to_string(status);
    for (const auto& [key, value] : pairs) {
        // Values are inserted as they stand, so each must already be valid JSON, with strings
        // quoted and escaped by the caller. Status 200 with the pair totalCount and 5 gives
        // {"status":200,"totalCount":5}.
        text += ",\"" + key + "\":" + value;
    }
    return text + "}";
}

std::string GetStartSubscriptionHeaderStatusData(const std::string& subscribeId, int status) {
    if (subscribeId.size() > kMaxSubscribeIdLength) {
        std::abort(); // the ids are fixed by the product: a longer one is a programming error
    }
    // The quotes are added here because GetHeaderStatusData adds none around values.
    return GetHeaderStatusData(status, {{"subscribeId", "\"" + subscribeId + "\""}});
}

} // namespace MIDI_CI_PropertyExchangeUtil
