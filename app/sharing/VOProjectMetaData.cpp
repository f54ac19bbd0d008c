/*
 * Cleans the name on its way in and gives a record built from a name a new UUID.
 */
#include "app/sharing/VOProjectMetaData.h"

#include "app/shell/VeskUtil.h"
#include "core/macro/ProgramUuid.h"

namespace vesk::bramel {

VOProjectMetaData::VOProjectMetaData(const std::string& name) {
    setName(name);
    attributes_[kIdentifierKey] = vesk::morv::ProgramUuid::generateText();
}

void VOProjectMetaData::setName(const std::string& name) {
    name_ = vesk::morv::VeskUtil::stringByReplacingIllegalPathCharacters(name, "_");
}

std::optional<std::string> VOProjectMetaData::attributeForKey(const std::string& key) const {
    auto it = attributes_.find(key);
    return it == attributes_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

VOProjectMetaData VOProjectMetaData::copy() const {
    VOProjectMetaData other(*this);
    // The identifier lies among the attributes, so the copy shares the UUID of its source; only
    // the task is reset.
    other.bgTask = 0;
    return other;
}

} // namespace vesk::bramel
