// vesk::nubix::core::FastList: intrusive doubly linked list with a head, a tail and a count. Nodes carry
// their own links and belong to at most one list at a time; nothing is allocated.
#pragma once

#include <cstddef>

namespace vesk::nubix::core {

template <typename T> class FastList {
public:
    struct Node {
        T value{};
        Node* prev = nullptr;
        Node* next = nullptr;
    };

    Node* Head() const { return head_; }
    Node* Tail() const { return tail_; }
    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    void Clear() {
        head_ = tail_ = nullptr;
        count_ = 0;
    }

    void PushBack(Node* node) {
        node->prev = tail_;
        node->next = nullptr;
        if (tail_ != nullptr) {
            tail_->next = node;
        } else {
            head_ = node;
        }
        tail_ = node;
        ++count_;
    }

    // The node must belong to this list.
    void Remove(Node* node) {
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            head_ = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            tail_ = node->prev;
        }
        node->prev = node->next = nullptr;
        --count_;
    }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace vesk::nubix::core
