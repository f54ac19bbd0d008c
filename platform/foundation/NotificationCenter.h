// Notifications by name: observers register a callback for a name (or for every name), posters send a
// name with a sender and a user-info dictionary from any thread, and each notification is delivered on
// the main queue to the observers registered at delivery time. An observer removed before delivery is
// not called. Safe to use from any thread. A center of one's own must outlive the deliveries it has
// handed to its deliverer; the default center lives for the whole process.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::platform::foundation {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by address only
    std::map<std::string, std::any> userInfo;

    // The user-info value of `key` when it holds a T.
    template <typename T> const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;
    // Hands a delivery to the thread that runs it; the default center uses the main queue.
    using Deliverer = std::function<void(std::function<void()>)>;

    static NotificationCenter& defaultCenter();

    explicit NotificationCenter(Deliverer deliverer);

    // Observes `name` (every name when empty), from `sender` only when it is not null.
    Token addObserver(std::string name, Observer observer, const void* sender = nullptr);
    void removeObserver(Token token);

    void post(std::string name, const void* object = nullptr, std::map<std::string, std::any> userInfo = {});
    void post(Notification notification);

private:
    struct Entry {
        Token token;
        std::string name;
        const void* sender;
        std::shared_ptr<Observer> observer;
    };

    void deliver_(const Notification& notification);
    bool isRegistered_(Token token);

    Deliverer deliverer_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

} // namespace orvane::platform::foundation
