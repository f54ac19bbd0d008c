/*
 * Keeps a mutex-guarded list of observers and matches a notification against it when the delivery
 * runs, not when it is posted. A post wraps the notification in a closure that calls deliver_ and
 * hands it to the deliverer. deliver_ collects the matching entries under the lock, then calls
 * them unlocked, so a callback may itself add, remove or post.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <memory>

namespace orvane::platform::foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated once and never deleted, so closures that captured this center stay valid through
    // static destruction at exit.
    static NotificationCenter* center = new NotificationCenter(
        [](std::function<void()> delivery) { dispatch::DispatchQueue::main().async(std::move(delivery)); });
    return *center;
}

NotificationCenter::NotificationCenter(Deliverer deliverer) : deliverer_(std::move(deliverer)) {}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer,
                                                          const void* sender) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    entries_.push_back(
        Entry{token, std::move(name), sender, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
        entries_.end());
}

void NotificationCenter::post(std::string name, const void* object,
                              std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    // The closure must be copyable to fit std::function; sharing the notification keeps such
    // copies from duplicating its user info.
    auto shared = std::make_shared<const Notification>(std::move(notification));
    deliverer_([this, shared] { deliver_(*shared); });
}

bool NotificationCenter::isRegistered_(Token token) {
    // Takes the non-recursive mutex itself, so it must not be called with the lock held.
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::deliver_(const Notification& notification) {
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_) {
            if ((e.name.empty() || e.name == notification.name) &&
                (!e.sender || e.sender == notification.object)) {
                // Copying the shared pointer keeps the callable alive if the observer removes
                // itself while running.
                matching.emplace_back(e.token, e.observer);
            }
        }
    }
    for (const auto& [token, observer] : matching) {
        // An observer removed by an earlier one in this delivery is skipped.
        if (isRegistered_(token)) {
            (*observer)(notification);
        }
    }
}

} // namespace orvane::platform::foundation
