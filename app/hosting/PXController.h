// A plug-in instance's controller value store: a few keyboard and scale settings, kept by name, that
// travel unchanged from a program bundle that is read to a bundle that is written. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <picojson.h>

#include "core/macro/Any.h"

namespace vesk::morv {

class PXController {
public:
    virtual ~PXController() = default;
    // Reads the bundle's "controller" object. Throws std::runtime_error (picojson's type mismatch)
    // when `value` is not an object; a bundle reader treats that as a failed read.
    virtual void loadControllerValues(const std::string& folder, const picojson::value& value) = 0;
    // Fills the bundle's "controller" object.
    virtual void saveControllerValues(const std::string& folder, picojson::object& object) = 0;
    virtual void setControllerValue(const std::string& key, const any& value) = 0;
    virtual any getControllerValue(const std::string& key) const = 0;
    virtual bool hasControllerValue(const std::string& key) const = 0;
};

class PXMockController final : public PXController {
public:
    // The keys read from a bundle, in reading order.
    static constexpr const char* kKeys[] = {"oct_range",  "oct_position", "scale_steps",
                                            "scale_mode", "key_bottom",   "number_of_keys"};

    // Each listed key whose member is a string is read as an integer the way a text stream reads
    // an int (leading blanks skipped, reading stops at the first character that cannot continue
    // the number, no number gives 0); other keys and members of other types are left alone.
    void loadControllerValues(const std::string& folder, const picojson::value& value) override;
    // Every stored integer value as a decimal string, in ascending key order.
    void saveControllerValues(const std::string& folder, picojson::object& object) override;
    void setControllerValue(const std::string& key, const any& value) override;
    // A copy of the stored value; a key that is not stored gives the long 0.
    any getControllerValue(const std::string& key) const override;
    bool hasControllerValue(const std::string& key) const override;

private:
    std::map<std::string, any> values_;
};

} // namespace vesk::morv
