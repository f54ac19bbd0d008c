// The device the screens run on: the interface idiom (phone or pad), the screen's scale and size in
// points, the user's preferred language and the battery. Tests and the screenshot tool switch the idiom
// and the language; the battery is read from the system's power-supply data. Main thread only.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>

namespace orvane::platform::ui {

enum class UserInterfaceIdiom { Phone, Pad };
enum class BatteryState { Unknown, Unplugged, Charging, Full };

struct BatteryStatus {
    BatteryState state = BatteryState::Unknown;
    double level = -1; // 0..1, or -1 when unknown
};

class Device {
public:
    static UserInterfaceIdiom idiom();
    static void setIdiom(UserInterfaceIdiom idiom);
    static bool isPhone() { return idiom() == UserInterfaceIdiom::Phone; }
    // Device pixels per point (the same value as mainScreenScale()).
    static double scale();
    static void setScale(double scale);
    // The screen in points, landscape, for the idiom, and the insets the system keeps clear.
    static Size screenSize(UserInterfaceIdiom idiom);
    static EdgeInsets safeAreaInsets(UserInterfaceIdiom idiom);
    // The first two letters of the first preferred language ("en", "ja", ...), else "en". Setting it
    // sets the process's preferred languages (every localized text follows at its next use); empty:
    // from the environment again.
    static std::string preferredLanguage();
    static void setPreferredLanguage(const std::string& language);

    // The main battery from `powerSupplyFolder` (the system's /sys/class/power_supply by default):
    // the first supply of type "Battery" with a readable capacity; Unknown with level -1 when there is
    // none (desktops) or its files cannot be read.
    static BatteryStatus battery(const std::string& powerSupplyFolder = "/sys/class/power_supply");
};

const char* idiomName(UserInterfaceIdiom idiom);

} // namespace orvane::platform::ui
