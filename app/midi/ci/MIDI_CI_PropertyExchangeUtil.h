// Reading and writing the JSON of property-exchange headers. Headers that peers send are read as JSON
// (blanks, field order and the same words inside other values do not matter); headers the responder
// writes are joined from text pieces with no blanks and the values inserted verbatim.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HeaderProperties {
    std::string resource;
    std::string resId;
    std::string mutualEncoding = "ASCII";
    std::int32_t offset = -1;
    std::int32_t limit = -1;
    bool setPartial = false;
};

namespace MIDI_CI_PropertyExchangeUtil {

// The value of a top-level field of a JSON object text; `fallback` when the text is not one JSON object,
// the field is missing, or its value has another type (a number must be a whole number within 32 bits).
std::string GetJsonStringValue(const std::string& json, const std::string& key, const std::string& fallback);
std::int32_t GetJsonIntValue(const std::string& json, const std::string& key, std::int32_t fallback);
bool GetJsonBoolValue(const std::string& json, const std::string& key, bool fallback);
// The request's fields, each with its default when missing or of another type; all defaults when the
// header is not a JSON object or names no resource.
HeaderProperties ParseHeaderProperties(const std::string& header);
// {"status":N,"key":value,...} with each value inserted as given.
std::string GetHeaderStatusData(int status,
                                const std::vector<std::pair<std::string, std::string>>& pairs = {});
// {"status":N,"subscribeId":"id"}; the id must be at most 8 characters.
std::string GetStartSubscriptionHeaderStatusData(const std::string& subscribeId, int status);

} // namespace MIDI_CI_PropertyExchangeUtil
