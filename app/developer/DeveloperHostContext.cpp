#include "app/developer/DeveloperHostContext.h"

#include "platform/foundation/NotificationCenter.h"

namespace vesk::morv {

orvane::platform::foundation::NotificationCenter& DeveloperHostContext::notificationCenter() const {
    return center != nullptr ? *center : orvane::platform::foundation::NotificationCenter::defaultCenter();
}

} // namespace vesk::morv
