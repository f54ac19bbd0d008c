// Reading and writing the JSON of property-exchange headers by plain text search, as the responder's peers
// expect it: no JSON library, no blanks written, values inserted verbatim.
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

// Text between `open` and `close` after the quoted key; `fallback` when any of them is missing.
std::string GetJsonStringValue(const std::string& json, const std::string& key, const std::string& fallback,
                               char open = '"', char close = '"');
// Decimal integer after the key's colon; `fallback` when missing, malformed or outside 32 bits.
std::int32_t GetJsonIntValue(const std::string& json, const std::string& key, std::int32_t fallback);
bool GetJsonBoolValue(const std::string& json, const std::string& key, bool fallback);
HeaderProperties ParseHeaderProperties(const std::string& header);
// {"status":N,"key":value,...} with each value inserted as given.
std::string GetHeaderStatusData(int status, const std::vector<std::pair<std::string, std::string>>& pairs = {});
// {"status":N,"subscribeId":"id"}; the id must be at most 8 characters.
std::string GetStartSubscriptionHeaderStatusData(const std::string& subscribeId, int status);

} // namespace MIDI_CI_PropertyExchangeUtil
