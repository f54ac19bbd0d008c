/*
 * Reads a model identifier from a text file or from uname and maps it to a number through rule
 * tables. The family prefix picks the table, the first matching rule in it gives the code, and 0
 * means that nothing matched. The identifier is fixed when the object is made.
 */
#include "app/info/UIDeviceHardware.h"

#include <sys/utsname.h>

#include <array>
#include <fstream>

namespace vesk::morv {

namespace {

// Exact rules are there where one family splits: "iPad3,3" gives 130 but "iPad3,4" gives 140,
// which a common prefix could not tell apart.
struct GenerationRule {
    const char* text;
    bool prefix; // else the identifier must equal the text
    int code;
};

// Tested in order; the pad rules first.
constexpr std::array kPadRules{
    GenerationRule{"iPad1", true, 110},    GenerationRule{"iPad2", true, 120},
    GenerationRule{"iPad3,1", false, 130}, GenerationRule{"iPad3,2", false, 130},
    GenerationRule{"iPad3,3", false, 130}, GenerationRule{"iPad3,4", false, 140},
    GenerationRule{"iPad3,5", false, 140}, GenerationRule{"iPad3,6", false, 140},
    GenerationRule{"iPad4", true, 150},    GenerationRule{"iPad5", true, 160},
};
constexpr std::array kPhoneRules{
    GenerationRule{"iPhone3", true, 240}, GenerationRule{"iPhone4", true, 245},
    GenerationRule{"iPhone5", true, 250}, GenerationRule{"iPhone6", true, 255},
    GenerationRule{"iPhone7", true, 260}, GenerationRule{"iPod5", true, 245},
    GenerationRule{"iPod6", true, 255},
};

template <std::size_t N> int codeOf(const std::array<GenerationRule, N>& rules, const std::string& id) {
    for (const auto& rule : rules)
        if (rule.prefix ? id.starts_with(rule.text) : id == rule.text)
            return rule.code;
    return 0;
}

bool isPad(const std::string& id) {
    return id.starts_with("iPad");
}
// An iPod counts as a phone here, so "iPod5,1" goes to the phone rules and gives 245.
bool isPhone(const std::string& id) {
    return id.starts_with("iPhone") || id.starts_with("iPod");
}

} // namespace

UIDeviceHardware::UIDeviceHardware() : m_platform(readModelIdentifier()) {}

bool UIDeviceHardware::isDevicePad() const {
    return isPad(platformString());
}
bool UIDeviceHardware::isDevicePhone() const {
    return isPhone(m_platform);
}
int UIDeviceHardware::generation() const {
    return generationOf(m_platform);
}

int UIDeviceHardware::generationOf(const std::string& id) {
    if (isPad(id))
        return codeOf(kPadRules, id);
    if (isPhone(id))
        return codeOf(kPhoneRules, id);
    return 0;
}

std::string UIDeviceHardware::readModelIdentifier(const std::string& dmiFile) {
    std::ifstream in(dmiFile);
    std::string line;
    // Only the first line is used. If it is blank, or the file can't be read, control falls
    // through to uname.
    if (in && std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r\n");
        const auto last = line.find_last_not_of(" \t\r\n");
        if (first != std::string::npos)
            return line.substr(first, last - first + 1);
    }
    utsname names{};
    if (::uname(&names) == 0)
        return names.machine;
    return {};
}

} // namespace vesk::morv
