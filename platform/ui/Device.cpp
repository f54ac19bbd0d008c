/*
 * Answers questions about the device from several sources: an idiom variable kept here, the screen
 * scale and language list held by other modules, and battery text files read afresh on each call.
 * A setter writes where its getter reads, so the next query sees the change. Screen size and
 * insets depend on the idiom passed in, not on the one currently set.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/Locale.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orvane::platform::ui {

namespace {
UserInterfaceIdiom g_idiom = UserInterfaceIdiom::Pad;

// The first line of a small text file, without surrounding blanks; empty when it cannot be read.
std::string readLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return {};
    // The cut comes before the trim, so blanks left at the end by the cut go too.
    if (line.size() > 64)
        line.resize(64);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}
} // namespace

UserInterfaceIdiom Device::idiom() {
    return g_idiom;
}
void Device::setIdiom(UserInterfaceIdiom idiom) {
    g_idiom = idiom;
}
double Device::scale() {
    return mainScreenScale();
}
void Device::setScale(double scale) {
    setMainScreenScale(scale);
}

Size Device::screenSize(UserInterfaceIdiom idiom) {
    return idiom == UserInterfaceIdiom::Phone ? Size{812, 375} : Size{1024, 768};
}

EdgeInsets Device::safeAreaInsets(UserInterfaceIdiom idiom) {
    // A phone held in landscape keeps its sides clear for the sensor housing and the bottom for the
    // home indicator; a pad keeps only the status bar's strip.
    return idiom == UserInterfaceIdiom::Phone ? EdgeInsets{0, 44, 21, 44} : EdgeInsets{20, 0, 0, 0};
}

// Takes leading letters until a non-letter or a third letter: "ja-JP" stops at the dash and gives
// "ja". "C" yields one letter and an empty list none, so both give "en".
std::string Device::preferredLanguage() {
    const auto languages = foundation::Locale::preferredLanguages();
    const std::string lang = languages.empty() ? std::string() : languages.front();
    std::string out;
    for (char c : lang) {
        if (!std::isalpha(static_cast<unsigned char>(c)) || out.size() == 2)
            break;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out.size() == 2 ? out : "en";
}

void Device::setPreferredLanguage(const std::string& language) {
    foundation::Locale::setPreferredLanguages(language.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{language});
}

BatteryStatus Device::battery(const std::string& folder) {
    BatteryStatus status;
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    // The error_code forms end the loop instead of throwing; a missing folder leaves the list
    // empty.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        supplies.push_back(it->path());
    // Directory order is unspecified; sorting makes the choice among several batteries repeatable.
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        if (readLine(supply / "type") != "Battery")
            continue;
        const std::string capacity = readLine(supply / "capacity");
        char* end = nullptr;
        const long percent = capacity.empty() ? -1 : std::strtol(capacity.c_str(), &end, 10);
        // The whole line must be a number from 0 to 100: "87" gives level 0.87, while "87%" stops
        // at the percent sign and the next supply is tried.
        if (capacity.empty() || !end || *end != '\0' || percent < 0 || percent > 100)
            continue;
        status.level = static_cast<double>(percent) / 100.0;
        const std::string s = readLine(supply / "status");
        // An unreadable status file gives an empty string, hence Unknown, but the level already
        // read is kept.
        status.state = s == "Charging"                             ? BatteryState::Charging
                       : s == "Full"                               ? BatteryState::Full
                       : s == "Discharging" || s == "Not charging" ? BatteryState::Unplugged
                                                                   : BatteryState::Unknown;
        return status;
    }
    return status;
}

const char* idiomName(UserInterfaceIdiom idiom) {
    return idiom == UserInterfaceIdiom::Phone ? "phone" : "pad";
}

} // namespace orvane::platform::ui
