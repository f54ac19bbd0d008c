// The node pool of the engine's task mailbox. Nodes live in chunks that are never moved or freed before
// the pool, so any thread may hold a node pointer; the free list is a lock-free stack whose head carries
// a change count beside the node's index, so a node popped and pushed back between another thread's
// read and its compare-and-swap makes that swap fail instead of corrupting the list. Only growing the
// pool takes the mutex.
#pragma once

#include "app/engine/EngineConstants.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vesk::nubix::core::impl {

template <typename T> class MailServer {
public:
    struct Node {
        Node* next = nullptr;    // the inbox or batch chain
        std::optional<T> slot;   // the posted item while the node is in the inbox
        std::uint32_t index = 0; // position in the pool
        std::atomic<std::uint32_t> nextFree{
            0}; // free-list link: index + 1 of the next free node, 0 at the end
    };

    explicit MailServer(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            Node* node = AllocateNode();
            if (node == nullptr)
                break;
            node->next = nullptr;
            GiveBack(node, node);
        }
    }
    ~MailServer() {
        const std::uint32_t count = nodeCount_.load(std::memory_order_acquire);
        const std::size_t chunks = (count + kChunkNodes - 1) / kChunkNodes;
        for (std::size_t c = chunks; c-- > 0;)
            delete[] chunks_[c].load(std::memory_order_acquire);
    }
    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;

    // A new node appended to the pool (under the mutex); null when the pool is at its largest size.
    Node* AllocateNode() {
        std::lock_guard lock(mutex_);
        const std::uint32_t index = nodeCount_.load(std::memory_order_relaxed);
        const std::size_t chunk = index / kChunkNodes;
        if (chunk >= kMaxChunks)
            return nullptr;
        Node* nodes = chunks_[chunk].load(std::memory_order_relaxed);
        if (nodes == nullptr) {
            nodes = new Node[kChunkNodes];
            chunks_[chunk].store(nodes, std::memory_order_release);
        }
        Node* node = &nodes[index % kChunkNodes];
        node->index = index;
        nodeCount_.store(index + 1, std::memory_order_release);
        return node;
    }

    // A free node (popped from the free list, or a new one when the list is empty); null only when the
    // pool cannot grow any more.
    Node* Take() {
        std::uint64_t head = freeHead_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint32_t index = static_cast<std::uint32_t>(head);
            if (index == 0)
                return AllocateNode();
            Node* node = nodeAt_(index - 1);
            const std::uint64_t next =
                ((head >> 32) + 1) << 32 | node->nextFree.load(std::memory_order_acquire);
            if (freeHead_.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
                node->next = nullptr;
                return node;
            }
        }
    }

    // Returns a chain of nodes (first .. last, linked through `next`) to the free list at once.
    void GiveBack(Node* first, Node* last) {
        for (Node* node = first; node != last; node = node->next) {
            node->nextFree.store(node->next->index + 1, std::memory_order_relaxed);
        }
        std::uint64_t head = freeHead_.load(std::memory_order_acquire);
        for (;;) {
            last->nextFree.store(static_cast<std::uint32_t>(head), std::memory_order_release);
            const std::uint64_t next = ((head >> 32) + 1) << 32 | (first->index + 1);
            if (freeHead_.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
                return;
            }
        }
    }

    std::size_t NodeCount() const { return nodeCount_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kChunkNodes = vesk::bramel::kMailServerChunkNodes;
    static constexpr std::size_t kMaxChunks = vesk::bramel::kMailServerMaxChunks;

    Node* nodeAt_(std::uint32_t index) const {
        return &chunks_[index / kChunkNodes].load(std::memory_order_acquire)[index % kChunkNodes];
    }

    std::mutex mutex_;
    std::array<std::atomic<Node*>, kMaxChunks> chunks_{};
    std::atomic<std::uint32_t> nodeCount_{0};
    std::atomic<std::uint64_t> freeHead_{0}; // change count << 32 | (index + 1) of the top node, 0 when empty
};

} // namespace vesk::nubix::core::impl
