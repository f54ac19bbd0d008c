// The device's model identifier and the generation code the default voice limit is chosen by. On this
// system the identifier is the machine's product name (DMI), else the processor architecture: neither a
// pad nor a phone, so its generation is 0.
#pragma once

#include <string>

namespace vesk::morv {

class UIDeviceHardware {
public:
    UIDeviceHardware();
    explicit UIDeviceHardware(std::string modelIdentifier) : m_platform(std::move(modelIdentifier)) {}

    const std::string& platform() const { return m_platform; }
    std::string platformString() const { return m_platform; }
    bool isDevicePad() const;
    bool isDevicePhone() const;
    int generation() const;

    static int generationOf(const std::string& modelIdentifier);
    // The DMI product name in `dmiFile` (trimmed) when it is readable and not empty, else `uname -m`.
    static std::string readModelIdentifier(const std::string& dmiFile = "/sys/class/dmi/id/product_name");

private:
    std::string m_platform;
};

} // namespace vesk::morv
