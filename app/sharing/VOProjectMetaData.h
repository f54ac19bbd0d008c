// A small record of a shared item: a name that paths can hold, an identifier (a fresh UUID kept among
// its attributes) and further attributes by key. Nothing in the app makes one yet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vesk::bramel {

class VOProjectMetaData {
public:
    static constexpr const char* kIdentifierKey = "VOProjectItemAttrID";

    explicit VOProjectMetaData(const std::string& name);

    const std::string& name() const { return name_; }
    // Characters paths can't hold become "_".
    void setName(const std::string& name);
    std::string identifier() const { return attributeForKey(kIdentifierKey).value_or(""); }
    std::map<std::string, std::string>& attributes() { return attributes_; }
    void addAttribute(const std::string& value, const std::string& key) { attributes_[key] = value; }
    std::optional<std::string> attributeForKey(const std::string& key) const;
    std::uint64_t bgTask = 0; // identifier of a background task

    // The copy holds the name and the attributes (its background task is none).
    VOProjectMetaData copy() const;

private:
    std::string name_;
    std::map<std::string, std::string> attributes_;
};

} // namespace vesk::bramel
