// What a program bank asks of its owning controller: the current macro values and the current
// program's name, creator and time (used when the app stores a program into a bank).
#pragma once

#include <cstdint>
#include <string>

namespace vesk::morv {

class MacroConnection {
public:
    virtual float getMacroValue(std::int32_t index) const = 0;
    virtual std::string getProgramName() const = 0;
    virtual std::string getProgramCreator() const = 0;
    virtual std::int64_t getProgramModTime() const = 0;
    virtual ~MacroConnection() = default;
    virtual void notifyChanged() = 0;
};

} // namespace vesk::morv
