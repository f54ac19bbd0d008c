// The engine's task mailbox: any thread posts (lock-free, except when the node pool grows), and one
// consumer, the audio thread, drains at the start of each block and runs the items in posting order.
// Within one post items keep their order; across posts the order is that of their publication.
#pragma once

#include "app/engine/MailServer.h"

#include <atomic>
#include <memory>
#include <utility>

namespace vesk::bramel {

template <typename T> class TaskMailbox {
public:
    using Server = vesk::nubix::core::impl::MailServer<T>;
    using Node = typename Server::Node;

    explicit TaskMailbox(std::shared_ptr<Server> server) : server_(std::move(server)) {}
    TaskMailbox(const TaskMailbox&) = delete;
    TaskMailbox& operator=(const TaskMailbox&) = delete;

    // Posts copies of [first, last). False (nothing posted) only when the node pool cannot grow.
    template <typename It> bool Post(It first, It last) {
        Node* oldest = nullptr;
        Node* newest = nullptr;
        for (It it = first; it != last; ++it) {
            Node* node = server_->Take();
            if (node == nullptr) {
                if (oldest != nullptr)
                    release_(newest, oldest);
                return false;
            }
            node->slot.emplace(*it);
            node->next = newest; // each later node points to the one before it
            if (oldest == nullptr)
                oldest = node;
            newest = node;
        }
        if (newest == nullptr)
            return true;
        Node* head = inbox_.load(std::memory_order_relaxed);
        do {
            oldest->next = head;
        } while (!inbox_.compare_exchange_weak(head, newest, std::memory_order_release,
                                               std::memory_order_relaxed));
        return true;
    }
    bool Post(const T& item) { return Post(&item, &item + 1); }

    // Consumer only: runs `run(item)` for every posted item, oldest first, including items posted while
    // the drain runs. The number run.
    template <typename Fn> int Drain(Fn&& run) {
        int count = 0;
        for (;;) {
            if (cursor_ == nullptr) {
                Node* taken = inbox_.exchange(nullptr, std::memory_order_acquire);
                if (taken == nullptr)
                    return count;
                batchLast_ = taken;
                Node* reversed = nullptr;
                while (taken != nullptr) {
                    Node* next = taken->next;
                    taken->next = reversed;
                    reversed = taken;
                    taken = next;
                }
                batchFirst_ = cursor_ = reversed;
            }
            T item = std::move(*cursor_->slot);
            cursor_->slot.reset();
            cursor_ = cursor_->next;
            if (cursor_ == nullptr)
                server_->GiveBack(batchFirst_, batchLast_);
            run(item);
            ++count;
        }
    }

    // Consumer only: whether Drain would run anything (items posted since, or left by, the last drain).
    bool Pending() const { return cursor_ != nullptr || inbox_.load(std::memory_order_acquire) != nullptr; }

    const std::shared_ptr<Server>& server() const { return server_; }

    // Items still waiting are destroyed with their nodes, without running.
    ~TaskMailbox() {
        Node* node = inbox_.exchange(nullptr, std::memory_order_acquire);
        while (node != nullptr) {
            node->slot.reset();
            node = node->next;
        }
    }

private:
    // Gives back a chain built newest -> oldest through `next`.
    void release_(Node* newest, Node* oldest) {
        for (Node* node = newest; node != nullptr; node = node->next)
            node->slot.reset();
        server_->GiveBack(newest, oldest);
    }

    std::shared_ptr<Server> server_;
    std::atomic<Node*> inbox_{nullptr};
    Node* batchFirst_ = nullptr;
    Node* batchLast_ = nullptr;
    Node* cursor_ = nullptr;
};

} // namespace vesk::bramel
